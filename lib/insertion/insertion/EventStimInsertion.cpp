#include "insertion/EventStimInsertion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "brainvision/BrainampVhdr.h"
#include "insertion/EventStimMap.h"
#include "platform/Platform.h"
#include "text/Json.h"
#include "text/Paths.h"

namespace {

constexpr std::int64_t kEventStimBase = 2000;
// The largest stimulation code whose EVENT_STIM code still fits a marker code.
constexpr std::int64_t kLargestCode = std::numeric_limits<std::uint16_t>::max() - kEventStimBase;
// Up to this many stimulations of one reason, or unpaired trials, get a line each; more get one
// line with their count and their first trials.
constexpr std::size_t kLinesEach = 5;
constexpr std::size_t kTrialsNamed = 10;

const char* const kReasonKeys[kNotPlacedReasons] = {"codeOutOfRange",      "positionNotASample", "afterLastMarker",
                                                    "beforeFirstTrial",    "noSyncMarker",       "trialNotPaired",
                                                    "trialContentDiffers", "betweenSamples",     "noMarkerAtOffset"};

const char* const kReasonTexts[kNotPlacedReasons] = {
    "its code is no EVENT_STIM code (0 to 63535)",
    "its position is no sample (1 to 4294967295)",
    "after the last marker of the synchronisation recording",
    "before the first trial",
    "no marker of the synchronisation recording at its sample",
    "its trial is paired with no reference marker of the recording",
    "its trial's markers differ from the recording's where it would stand",
    "its offset falls between two samples of the recording",
    "the recording holds no marker at its offset from the trial's reference marker",
};

// A pairing is tried this many steps past a trial or a place whose markers disagree.
constexpr std::size_t kResyncSteps = 4;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

bool IsReference(const CMarker& marker, std::int16_t referenceTrigger)
{
    return marker.kind == Stimulus && marker.code == static_cast<std::uint16_t>(referenceTrigger);
}

// The reference markers of list that open a trial, in list order: a reference marker at the
// place of the one before it (a trigger seen on two samples, merged into one place by the marker
// reader) opens none. A merged-away marker still opens its trial: the merge joins the samples of
// one trigger, it does not remove the trial. segmentFirsts, when given, receives those that are
// the first of their segment (the list's start counts as a segment start); segmentOf receives the
// number of segment starts before each.
std::vector<std::size_t> ReferenceMarkers(const std::vector<CMarker>& list, std::int16_t referenceTrigger,
                                          std::vector<std::size_t>* segmentFirsts = nullptr,
                                          std::vector<std::size_t>* segmentOf = nullptr)
{
    std::vector<std::size_t> anchors;
    bool segmentStart = true;
    std::size_t segment = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].kind == NewSegment) {
            segmentStart = true;
            ++segment;
        }
        if (!IsReference(list[i], referenceTrigger)) continue;
        if (!segmentStart && !anchors.empty() && list[anchors.back()].position == list[i].position) continue;
        anchors.push_back(i);
        if (segmentStart && segmentFirsts) segmentFirsts->push_back(i);
        if (segmentOf) segmentOf->push_back(segment);
        segmentStart = false;
    }
    return anchors;
}

// The trial numbers (ascending, from 1) in runs: "6-20, 23".
std::string TrialRuns(const std::vector<std::uint32_t>& trials)
{
    std::string text;
    for (std::size_t i = 0; i < trials.size();) {
        std::size_t last = i;
        while (last + 1 < trials.size() && trials[last + 1] == trials[last] + 1) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(trials[i]);
        if (last > i) text += "-" + std::to_string(trials[last]);
        i = last + 1;
    }
    return text;
}

// How the samples of the two recordings relate. Offsets are times: each recording counts them in
// its own samples, through its own rate; a rate that is not known is taken as the other's.
struct SessionClock {
    double syncInterval = 0.0;  // microseconds, both 0 when either is not known
    double recordingInterval = 0.0;
    double ratio = 1.0;  // samples of the recording per sample of the synchronisation recording
    // In synchronisation samples, how far apart two times of one event may lie: 0 at one rate; at two,
    // each end of an offset (the reference and the marker) lies within half a sample of the coarser.
    double tolerance = 0.0;
    // What double arithmetic may add to an exact comparison.
    static constexpr double kSlack = 1e-6;

    bool RatesDiffer() const { return ratio != 1.0; }
    // The recording's offset for a synchronisation offset, or nothing when it falls between its samples.
    std::optional<std::int64_t> RecordingOffset(std::int64_t syncOffset) const
    {
        if (!RatesDiffer()) return syncOffset;
        const double exact = static_cast<double>(syncOffset) * ratio;
        // Beyond any sample of a recording: no marker stands there.
        if (!(std::fabs(exact) < 1e12)) return std::numeric_limits<std::int64_t>::max() / 2;
        const double nearest = std::round(exact);
        if (std::fabs(exact - nearest) > 1e-4) return std::nullopt;
        return static_cast<std::int64_t>(nearest);
    }
};

SessionClock ClockOf(double syncInterval, double recordingInterval)
{
    SessionClock clock;
    auto known = [](double interval) { return std::isfinite(interval) && interval > 0.0; };
    if (!known(syncInterval) || !known(recordingInterval)) return clock;
    clock.syncInterval = syncInterval;
    clock.recordingInterval = recordingInterval;
    if (syncInterval != recordingInterval) {
        clock.ratio = syncInterval / recordingInterval;
        clock.tolerance = std::max(syncInterval, recordingInterval) / syncInterval;
    }
    return clock;
}

// A stimulus marker of the synchronisation recording: where the trial rule puts it, where it was
// written, its code.
struct SyncMark {
    std::uint32_t position;
    std::uint32_t written;
    std::uint16_t code;
};

// A stimulus marker as the content check compares it: its offset from the reference, in
// synchronisation samples, and its code.
struct Mark {
    double at;
    std::uint16_t code;
};

// The content check: a kept trial and the place of the recording it is paired with agree when,
// over the time both cover, more of their stimulus markers find a counterpart in the other (its
// code at its offset from the reference, within the clock's tolerance) than do not, the reference
// markers, which agree by their place, counted once: a marker removed with a stretch of bad data,
// or one an analysis added, leaves a trial its place, while another trial's markers, at other
// offsets, do not, and a place that holds nothing of a trial but a reference marker proves nothing. The place runs from
// its reference marker to its segment's end, not to the next reference marker: a reference marker
// inside the trial's time is a marker the trial does not hold. Markers near the end of the time
// both cover may have their counterpart beyond it and are not asked for.
class ContentCheck {
public:
    // trialStart: each trial's place (its reference marker's); trialReference: the sample its
    // reference marker was written at, which offsets count from.
    ContentCheck(const std::vector<std::uint32_t>& trialStart, const std::vector<std::uint32_t>& trialReference,
                 const std::vector<SyncMark>& syncMarks, const std::vector<CMarker>& target, const SessionClock& clock,
                 std::uint64_t samples)
        : trialStart_(trialStart),
          trialReference_(trialReference),
          syncMarks_(syncMarks),
          target_(target),
          clock_(clock),
          samples_(samples)
    {
    }

    // How far the place at target[anchor] proves the trial: not (kDisagree), by its reference
    // marker alone (kByReference: the trial holds no other marker in the time both cover), or by
    // other markers too (kByContent).
    enum Proof { kDisagree, kByReference, kByContent };
    Proof Agree(std::size_t trial, std::size_t anchor)
    {
        const double tolerance = clock_.tolerance + SessionClock::kSlack;
        const double trialReference = trialReference_[trial];
        const double length =
            trial + 1 < trialStart_.size() ? static_cast<double>(trialStart_[trial + 1]) - trialReference : kUnbounded;
        // Offsets count from the sample each reference marker was written at: a reader may have
        // merged it onto the sample before in one recording and not in the other.
        const double reference = WrittenSample(target_, anchor);
        // The place: from the markers listed before the reference marker on its sample on.
        std::size_t i = anchor;
        while (i > 0 && target_[i - 1].kind != NewSegment && target_[i - 1].position == target_[anchor].position) --i;
        double end = kUnbounded;
        places_.clear();
        for (; i < target_.size(); ++i) {
            const CMarker& marker = target_[i];
            if (marker.kind == NewSegment) {
                end = (static_cast<double>(marker.position) - reference) / clock_.ratio;
                break;
            }
            const double at = (static_cast<double>(WrittenSample(target_, i)) - reference) / clock_.ratio;
            if (at > length + tolerance) break;
            if (marker.kind == Stimulus) places_.push_back({at, marker.code});
        }
        if (i == target_.size() && samples_ > 0) end = (static_cast<double>(samples_) - reference) / clock_.ratio;
        const double required = std::min(length, end) - tolerance;

        const std::uint32_t start = trialStart_[trial];
        auto from = std::lower_bound(syncMarks_.begin(), syncMarks_.end(), start,
                                     [](const SyncMark& m, std::uint32_t p) { return m.position < p; });
        trials_.clear();
        for (; from != syncMarks_.end() && from->position - start < length; ++from)
            trials_.push_back({static_cast<double>(from->written) - trialReference, from->code});

        auto byTime = [](const Mark& a, const Mark& b) { return a.at < b.at; };
        if (!std::is_sorted(places_.begin(), places_.end(), byTime)) std::sort(places_.begin(), places_.end(), byTime);
        if (!std::is_sorted(trials_.begin(), trials_.end(), byTime)) std::sort(trials_.begin(), trials_.end(), byTime);
        // Mostly both hold the same markers, one for one in time order.
        if (places_.size() == trials_.size() &&
            std::equal(places_.begin(), places_.end(), trials_.begin(), [&](const Mark& p, const Mark& t) {
                return p.code == t.code && std::fabs(p.at - t.at) <= tolerance;
            }))
            return places_.size() > 1 ? kByContent : kByReference;
        used_.assign(places_.size(), false);
        std::size_t low = 0, matched = 0, unmatched = 0;
        for (const Mark& mark : trials_) {
            while (low < places_.size() && places_[low].at < mark.at - tolerance) ++low;
            bool found = false;
            for (std::size_t k = low; k < places_.size() && places_[k].at <= mark.at + tolerance && !found; ++k)
                if (!used_[k] && places_[k].code == mark.code) used_[k] = found = true;
            if (found)
                ++matched;
            else if (mark.at < required)
                ++unmatched;
        }
        for (std::size_t k = 0; k < places_.size(); ++k)
            if (!used_[k] && places_[k].at < required) ++unmatched;
        // The reference markers agree by their place: what proves a pairing is the rest.
        if (matched <= unmatched) return kDisagree;
        return matched > 1 ? kByContent : kByReference;
    }

private:
    const std::vector<std::uint32_t>& trialStart_;
    const std::vector<std::uint32_t>& trialReference_;
    const std::vector<SyncMark>& syncMarks_;
    const std::vector<CMarker>& target_;
    const SessionClock& clock_;
    std::uint64_t samples_;
    std::vector<Mark> places_, trials_;
    std::vector<bool> used_;
};

// A trial as "trial N", or "no trial" before the first one.
std::string TrialText(std::uint32_t trial)
{
    return trial == 0 ? std::string("no trial") : "trial " + std::to_string(trial);
}

// The first trials of a list of trial numbers (ascending, repeats allowed), as "3 5 9 ...".
std::string FirstTrials(const std::vector<std::uint32_t>& trials)
{
    std::string text;
    std::size_t named = 0;
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        if (trials[i] == 0 || (named > 0 && trials[i] == last)) continue;
        if (named == kTrialsNamed) return text + " ...";
        if (named > 0) text += ' ';
        text += std::to_string(trials[i]);
        last = trials[i];
        ++named;
    }
    return text.empty() ? std::string("none") : text;
}

// A stimulation that was not placed, kept to be reported with the others of its reason.
struct Unplaced {
    const EventStim* stim;
    std::uint32_t trial;  // from 1; 0 when it lies in no trial
};

// A stimulation on its way into the target: directly after target[after] as target stands before
// any copy goes in.
struct Copy {
    std::size_t after;
    std::uint32_t position;  // the sample it stands on: its own offset from its trial's reference marker
    const EventStim* stim;
};

// Puts the copies into target in one pass: each goes directly after target.markers[copy.after] (on
// its own sample, the marker's or, beside a merged marker, the one after), so
// several after one marker stand newest first. Their `after` indices must not decrease. The list
// grows once and is filled from its end, each marker moved once: one marker at a time into the
// list would move its tail each time, minutes for a long study.
void CommitCopies(BrainampVmrk& target, const std::vector<Copy>& copies, bool byCode)
{
    if (copies.empty()) return;
    std::vector<CMarker>& list = target.markers;
    std::size_t from = list.size();
    // The list grows once, by exactly the copies.
    list.reserve(list.size() + copies.size());
    list.resize(list.size() + copies.size());
    std::size_t to = list.size();
    std::string text;
    // Walking back, each marker's copies (newest first after it) go in before the marker itself.
    for (std::size_t c = copies.size(); c > 0;) {
        const std::size_t after = copies[c - 1].after;
        while (from > after + 1) list[--to] = list[--from];
        std::size_t first = c;
        while (first > 0 && copies[first - 1].after == after) --first;
        for (std::size_t r = first; r < c; ++r) {
            const EventStim& stim = *copies[r].stim;
            const std::uint32_t position = copies[r].position;
            const auto code = static_cast<std::uint16_t>(kEventStimBase + stim.code);
            text = "Stimulus,";
            if (byCode) {
                text += 'S';
                text += std::to_string(code);
            } else {
                text += stim.name;
            }
            text += ',';
            text += std::to_string(static_cast<std::uint64_t>(position) + 1);
            text += ",1,0";
            list[--to] = CMarker(code, target.texts.Add(text), position);
        }
        c = first;
    }
}

// Reports the stimulations of one reason: each on a line, or one line for them all when they are many.
void ReportUnplaced(RunContext& context, NotPlacedReason reason, const std::vector<Unplaced>& unplaced,
                    const InsertionFiles& files)
{
    if (unplaced.empty()) return;
    const char* why = kReasonTexts[static_cast<std::size_t>(reason)];
    if (unplaced.size() <= kLinesEach) {
        for (const Unplaced& u : unplaced)
            context.Report(Site::InsertionStimulationNotPlaced,
                           {u.stim->name, std::to_string(u.stim->code), std::to_string(u.stim->position),
                            TrialText(u.trial), why, std::to_string(u.stim->line)},
                           files.eventStim);
        return;
    }
    std::vector<std::uint32_t> trials;
    trials.reserve(unplaced.size());
    for (const Unplaced& u : unplaced) trials.push_back(u.trial);
    std::sort(trials.begin(), trials.end());
    context.Report(Site::InsertionStimulationsNotPlaced, {std::to_string(unplaced.size()), why, FirstTrials(trials)},
                   files.eventStim);
}

// Reports the kept trials left without a place (notPaired) and those whose place held other
// markers: each on a line, or one line for them all, every trial named in runs.
void ReportUnpaired(RunContext& context, const std::vector<std::uint32_t>& notPaired,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& differing, const InsertionFiles& files)
{
    if (notPaired.size() <= kLinesEach) {
        for (const std::uint32_t trial : notPaired)
            context.Report(Site::InsertionTrialNotPaired, {std::to_string(trial), files.recording}, files.eventStim);
    } else {
        context.Report(Site::InsertionTrialsNotPaired,
                       {std::to_string(notPaired.size()), files.recording, TrialRuns(notPaired)}, files.eventStim);
    }
    if (differing.size() <= kLinesEach) {
        for (const auto& [trial, at] : differing)
            context.Report(Site::InsertionTrialContentDiffers,
                           {std::to_string(trial), std::to_string(static_cast<std::uint64_t>(at) + 1), files.recording},
                           files.eventStim);
    } else {
        std::vector<std::uint32_t> trials;
        for (const auto& entry : differing) trials.push_back(entry.first);
        context.Report(Site::InsertionTrialsContentDiffer,
                       {std::to_string(differing.size()), files.recording, TrialRuns(trials)}, files.eventStim);
    }
}

// The instant of each of list's markers that lies in a dated segment, from its segment start's
// date and its distance from that start; nothing for a marker before any segment start or in a
// segment without a date.
std::optional<double> InstantOf(const std::vector<CMarker>& list, std::size_t index,
                                const std::vector<std::optional<std::int64_t>>& segmentInstants,
                                const std::vector<std::size_t>& segmentStarts, std::size_t segment, double interval)
{
    if (segment == 0 || segment > segmentInstants.size() || !segmentInstants[segment - 1]) return std::nullopt;
    const double since =
        static_cast<double>(list[index].position) - static_cast<double>(list[segmentStarts[segment - 1]].position);
    return static_cast<double>(*segmentInstants[segment - 1]) + since * interval;
}

// Where each kept trial stands in the recording after rejection, and why one stands nowhere.
struct Pairs {
    std::vector<std::size_t> anchor;        // per trial: the index in the recording of its reference marker, or kNone
    std::vector<NotPlacedReason> why;       // per trial not paired: TrialNotPaired or TrialContentDiffers
    std::vector<std::uint32_t> comparedAt;  // per trial whose content differs: the place it was held to
};

}  // namespace

const char* NotPlacedKey(NotPlacedReason reason)
{
    return kReasonKeys[static_cast<std::size_t>(reason)];
}

std::size_t InsertionCounts::NotPlaced() const
{
    return std::accumulate(notPlaced.begin(), notPlaced.end(), std::size_t{0});
}

std::size_t InsertionCounts::UnplacedInSegments() const
{
    return notPlaced[static_cast<std::size_t>(NotPlacedReason::TrialNotPaired)] +
           notPlaced[static_cast<std::size_t>(NotPlacedReason::NoMarkerAtOffset)];
}

std::size_t InsertionCounts::UnplacedStimulations() const
{
    return NotPlaced() - UnplacedInSegments();
}

bool AccountBalances(const InsertionCounts& counts)
{
    return counts.rejected <= counts.trials &&
           counts.stimulations == counts.inserted + counts.inRejectedTrials + counts.NotPlaced() &&
           counts.Kept() == counts.paired + counts.unpairedTrials.size();
}

InsertionCounts InsertEventStimMarkers(RunContext& context, const EventStimMap& events, SyncRecording syncRecording,
                                       const std::vector<CleanFileEntry>& rejectedTrials,
                                       const InsertionOptions& options, BrainampVmrk& targetList,
                                       const InsertionFiles& files, StimulationMap& dictionary)
{
    std::vector<CMarker>& target = targetList.markers;
    std::vector<CMarker>& sync = syncRecording.markers;
    InsertionCounts counts;
    counts.stimulations = events.size();
    counts.syncInterval = syncRecording.samplingInterval;
    counts.recordingInterval = options.samplingInterval;
    for (const CMarker& marker : target)
        if (marker.kind == NewSegment) ++counts.segments;

    // One session, two rates: offsets are matched in time, each recording in its own samples.
    const SessionClock clock = ClockOf(syncRecording.samplingInterval, options.samplingInterval);
    if (clock.RatesDiffer())
        context.Report(
            Site::InsertionRatesDiffer,
            {JsonNumber(1e6 / clock.syncInterval), files.syncHeader, JsonNumber(1e6 / clock.recordingInterval)},
            files.recording);

    // Trials: each starts at a reference marker and runs up to the next one. A stimulation
    // belongs to the trial whose reference marker is the last at or before its sample, whatever
    // other markers share that sample.
    std::vector<std::size_t> syncSegmentOf;
    const std::vector<std::size_t> syncAnchors =
        ReferenceMarkers(sync, options.referenceTrigger, nullptr, &syncSegmentOf);
    const std::size_t trials = syncAnchors.size();
    counts.trials = trials;
    std::vector<std::uint32_t> trialStart(trials);
    std::vector<std::uint32_t> trialReference(trials);
    for (std::size_t t = 0; t < trials; ++t) {
        trialStart[t] = sync[syncAnchors[t]].position;
        trialReference[t] = WrittenSample(sync, syncAnchors[t]);
    }
    // A marker is found at its place and, merged onto the sample before its own, at its own sample.
    std::vector<std::uint32_t> syncPositions;
    syncPositions.reserve(sync.size());
    std::vector<SyncMark> syncMarks;
    std::vector<std::size_t> syncSegmentStarts;
    for (std::size_t i = 0; i < sync.size(); ++i) {
        const CMarker& marker = sync[i];
        const std::uint32_t written = WrittenSample(sync, i);
        syncPositions.push_back(marker.position);
        if (written != marker.position) syncPositions.push_back(written);
        if (marker.kind == Stimulus) syncMarks.push_back({marker.position, written, marker.code});
        if (marker.kind == NewSegment) syncSegmentStarts.push_back(i);
    }
    std::sort(syncPositions.begin(), syncPositions.end());
    // A marker file lists its markers in time order, all but hand-edited ones.
    const auto byPosition = [](const SyncMark& x, const SyncMark& y) { return x.position < y.position; };
    if (!std::is_sorted(syncMarks.begin(), syncMarks.end(), byPosition))
        std::stable_sort(syncMarks.begin(), syncMarks.end(), byPosition);
    std::vector<std::optional<double>> trialInstant(trials);
    if (clock.syncInterval > 0.0)
        for (std::size_t t = 0; t < trials; ++t)
            trialInstant[t] = InstantOf(sync, syncAnchors[t], syncRecording.segmentInstants, syncSegmentStarts,
                                        syncSegmentOf[t], clock.syncInterval);
    // The trials, places and marks are all the insertion asks of the synchronisation markers: their
    // list goes before the recording's list grows.
    sync = std::vector<CMarker>();

    // Trial numbers count from 1; one that names no trial rejects nothing and is named.
    std::vector<bool> rejected(trials, false);
    for (const CleanFileEntry& entry : rejectedTrials) {
        if (entry.trial < 1 || static_cast<std::uint64_t>(entry.trial) > trials) {
            context.Report(Site::InsertionCleanTrialOutOfRange,
                           {std::to_string(entry.trial), std::to_string(trials), std::to_string(entry.line)},
                           files.clean);
            continue;
        }
        const auto t = static_cast<std::size_t>(entry.trial - 1);
        if (rejected[t]) continue;  // a trial named twice is rejected once
        rejected[t] = true;
        ++counts.rejected;
    }
    std::vector<std::size_t> kept;
    kept.reserve(trials - counts.rejected);
    for (std::size_t t = 0; t < trials; ++t)
        if (!rejected[t]) kept.push_back(t);

    // Places: the recording after rejection holds the reference markers of the kept trials, in
    // trial order. When it holds one segment with reference markers per kept trial, each segment's
    // first one is its trial's (a segment cut longer than its trial may hold the next trial's
    // reference marker too); otherwise every reference marker opens the next kept trial, as in a
    // recording whose segments hold several kept trials in a row.
    std::vector<std::size_t> segmentFirsts, anchorSegment;
    const std::vector<std::size_t> targetAnchors =
        ReferenceMarkers(target, options.referenceTrigger, &segmentFirsts, &anchorSegment);
    // The reference markers of one session follow each other in time in both recordings.
    for (std::size_t k = 1; k < targetAnchors.size(); ++k)
        if (target[targetAnchors[k]].position < target[targetAnchors[k - 1]].position) {
            context.Report(Site::InsertionRecordingReferencesOutOfOrder,
                           {std::to_string(target[targetAnchors[k]].position + 1ULL),
                            std::to_string(target[targetAnchors[k - 1]].position + 1ULL)},
                           files.recording);
            break;
        }
    const bool bySegment = segmentFirsts.size() == kept.size();
    if (!bySegment && targetAnchors.size() != kept.size())
        context.Report(
            Site::InsertionPairingNotOneToOne,
            {std::to_string(kept.size()), std::to_string(targetAnchors.size()), std::to_string(segmentFirsts.size())},
            files.recording);

    ContentCheck content(trialStart, trialReference, syncMarks, target, clock, options.samples);
    Pairs pairs;
    pairs.anchor.assign(trials, kNone);
    pairs.why.assign(trials, NotPlacedReason::TrialNotPaired);
    pairs.comparedAt.assign(trials, 0);
    auto differs = [&](std::size_t t, std::size_t anchor) {
        pairs.why[t] = NotPlacedReason::TrialContentDiffers;
        pairs.comparedAt[t] = target[anchor].position;
    };

    // Where both recordings date their segments, each reference marker has an instant: a kept trial
    // stands where the recording's reference marker has its trial's instant. Dates that give some
    // reference marker of the recording no trial's instant are not the session's clock, and pairing
    // goes by order.
    std::vector<std::size_t> byInstant;  // per trial, the place its instant gives, or kNone
    if (options.provePairing && clock.recordingInterval > 0.0 && !targetAnchors.empty() &&
        std::all_of(trialInstant.begin(), trialInstant.end(), [](const auto& at) { return at.has_value(); })) {
        std::vector<std::optional<std::int64_t>> targetInstants;
        std::vector<std::size_t> targetSegmentStarts;
        for (std::size_t i = 0; i < target.size(); ++i)
            if (target[i].kind == NewSegment) {
                targetInstants.push_back(SegmentInstant(target[i].Date()));
                targetSegmentStarts.push_back(i);
            }
        std::vector<std::pair<double, std::size_t>> instants;
        for (std::size_t t = 0; t < trials; ++t) instants.push_back({*trialInstant[t], t});
        std::sort(instants.begin(), instants.end());
        const double within = std::max(clock.syncInterval, clock.recordingInterval) / 2.0 + 1.0;
        byInstant.assign(trials, kNone);
        for (std::size_t k = 0; k < targetAnchors.size(); ++k) {
            const std::optional<double> at = InstantOf(target, targetAnchors[k], targetInstants, targetSegmentStarts,
                                                       anchorSegment[k], clock.recordingInterval);
            const auto near =
                at ? std::lower_bound(instants.begin(), instants.end(), std::pair<double, std::size_t>{*at - within, 0})
                   : instants.end();
            if (near == instants.end() || near->first > *at + within) {
                byInstant.clear();
                break;
            }
            std::size_t& place = byInstant[near->second];
            const bool first = std::binary_search(segmentFirsts.begin(), segmentFirsts.end(), targetAnchors[k]);
            if (place == kNone || (first && !std::binary_search(segmentFirsts.begin(), segmentFirsts.end(), place)))
                place = targetAnchors[k];
        }
    }
    if (!byInstant.empty()) {
        for (const std::size_t t : kept) {
            if (byInstant[t] == kNone) continue;
            if (content.Agree(t, byInstant[t]) != ContentCheck::kDisagree)
                pairs.anchor[t] = byInstant[t];
            else
                differs(t, byInstant[t]);
        }
    } else {
        // By order: each kept trial takes the next place, when the place holds its markers and, in
        // the segment of the place paired before it, stands as far from that place as the trial
        // from its trial. A trial or place that disagrees is passed over: the pairing goes on with
        // the nearest trial and place that agree, never shifted.
        const std::vector<std::size_t>& places = bySegment ? segmentFirsts : targetAnchors;
        std::vector<std::size_t> placeSegment;
        if (bySegment) {
            for (std::size_t k = 0, f = 0; k < targetAnchors.size() && f < places.size(); ++k)
                if (targetAnchors[k] == places[f]) {
                    placeSegment.push_back(anchorSegment[k]);
                    ++f;
                }
        } else {
            placeSegment = anchorSegment;
        }
        std::size_t lastTrial = kNone, lastPlace = kNone;
        // fits: how far trial and place agree, the place standing as far from the place paired
        // last, in one segment, as the trial from its trial.
        auto fits = [&](std::size_t trial, std::size_t place) {
            if (!options.provePairing) return ContentCheck::kByContent;
            if (lastPlace != kNone && placeSegment[place] == placeSegment[lastPlace]) {
                const double apart =
                    (static_cast<double>(target[places[place]].position) - target[places[lastPlace]].position) /
                    clock.ratio;
                const double expected = static_cast<double>(trialStart[trial]) - trialStart[lastTrial];
                if (std::fabs(apart - expected) > clock.tolerance + SessionClock::kSlack)
                    return ContentCheck::kDisagree;
            }
            return content.Agree(trial, places[place]);
        };
        // Past a disagreement, the next trials and places are aligned in a window: the pairs that
        // agree are counted (by markers besides the reference twice, by the reference marker alone
        // once) and the alignment that counts most is followed up to its first pair. Trials are
        // passed over where their reference marker was cut away or their markers lost, places
        // where they hold a rejected trial's reference marker; a trial holding nothing but its
        // reference marker, which agrees with any place, does not decide alone.
        constexpr std::size_t kWindow = 2 * kResyncSteps;
        std::size_t i = 0, j = 0;
        while (i < kept.size() && j < places.size()) {
            if (fits(kept[i], j) != ContentCheck::kDisagree) {
                pairs.anchor[kept[i]] = places[j];
                lastTrial = kept[i++];
                lastPlace = j++;
                continue;
            }
            const std::size_t nt = std::min(kWindow, kept.size() - i), np = std::min(kWindow, places.size() - j);
            std::array<std::array<int, kWindow + 1>, kWindow + 1> best{};
            std::array<std::array<int, kWindow>, kWindow> proof{};
            for (std::size_t a = nt; a-- > 0;)
                for (std::size_t b = np; b-- > 0;) {
                    const ContentCheck::Proof agreed =
                        a == 0 && b == 0 ? ContentCheck::kDisagree : fits(kept[i + a], j + b);
                    proof[a][b] = agreed == ContentCheck::kByContent ? 2 : agreed == ContentCheck::kByReference ? 1 : 0;
                    best[a][b] = std::max(best[a + 1][b], best[a][b + 1]);
                    if (proof[a][b] > 0) best[a][b] = std::max(best[a][b], proof[a][b] + best[a + 1][b + 1]);
                }
            if (best[0][0] == 0) {  // nothing agrees in the window: the trial is given up with its place
                differs(kept[i++], places[j++]);
                continue;
            }
            // Up to the first pair. Where it costs nothing, a trial passed over takes its place with
            // it (a trial that lost its markers); else a trial is passed over before a place.
            std::size_t a = 0, b = 0;
            while (a < nt && b < np) {
                const bool skipTrial = best[a][b] == best[a + 1][b], skipPlace = best[a][b] == best[a][b + 1];
                if (a > b && skipPlace) {
                    ++b;
                } else if (b > a && skipTrial) {
                    differs(kept[i + a], places[j + b]);
                    ++a;
                } else if (proof[a][b] > 0 && best[a][b] == proof[a][b] + best[a + 1][b + 1]) {
                    break;
                } else if (skipTrial) {
                    differs(kept[i + a], places[j + b]);
                    ++a;
                } else {
                    ++b;
                }
            }
            i += a;
            j += b;
        }
    }
    std::vector<std::uint32_t> notPairedTrials;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> differingTrials;
    for (const std::size_t t : kept) {
        if (pairs.anchor[t] != kNone) {
            ++counts.paired;
            continue;
        }
        counts.unpairedTrials.push_back(static_cast<std::uint32_t>(t + 1));
        if (pairs.why[t] == NotPlacedReason::TrialContentDiffers)
            differingTrials.push_back({static_cast<std::uint32_t>(t + 1), pairs.comparedAt[t]});
        else
            notPairedTrials.push_back(static_cast<std::uint32_t>(t + 1));
    }

    // The search for a trial's markers ends at the next reference marker or segment start.
    auto searchEnd = [&](std::size_t anchor) {
        const auto next = std::upper_bound(targetAnchors.begin(), targetAnchors.end(), anchor);
        std::size_t end = next == targetAnchors.end() ? target.size() : *next;
        for (std::size_t i = anchor + 1; i < end; ++i)
            if (target[i].kind == NewSegment) return i;
        return end;
    };

    // Every stimulation, in time order, to one place of the account.
    std::array<std::vector<Unplaced>, kNotPlacedReasons> unplaced;
    auto notPlaced = [&](NotPlacedReason reason, const EventStim& stim, std::size_t trialIndex) {
        const auto r = static_cast<std::size_t>(reason);
        ++counts.notPlaced[r];
        unplaced[r].push_back({&stim, trialIndex == kNone ? 0u : static_cast<std::uint32_t>(trialIndex + 1)});
    };
    std::vector<Copy> copies;
    copies.reserve(events.size());
    const std::uint32_t lastSyncPosition = syncPositions.empty() ? 0 : syncPositions.back();
    std::size_t searchTrial = kNone, searchAt = 0, searchStop = 0;
    for (const EventStim& stim : events) {
        if (stim.position < 1 || stim.position > std::numeric_limits<std::uint32_t>::max()) {
            notPlaced(NotPlacedReason::PositionNotASample, stim, kNone);
            continue;
        }
        const auto sample = static_cast<std::uint32_t>(stim.position - 1);
        if (syncPositions.empty() || sample > lastSyncPosition) {
            notPlaced(NotPlacedReason::AfterLastMarker, stim, kNone);
            continue;
        }
        const auto after = std::upper_bound(trialStart.begin(), trialStart.end(), sample);
        if (after == trialStart.begin()) {
            notPlaced(NotPlacedReason::BeforeFirstTrial, stim, kNone);
            continue;
        }
        const auto trial = static_cast<std::size_t>(after - trialStart.begin() - 1);
        if (rejected[trial]) {
            ++counts.inRejectedTrials;
            continue;
        }
        if (stim.code < 0 || stim.code > kLargestCode) {
            notPlaced(NotPlacedReason::CodeOutOfRange, stim, trial);
            continue;
        }
        if (!std::binary_search(syncPositions.begin(), syncPositions.end(), sample)) {
            notPlaced(NotPlacedReason::NoSyncMarker, stim, trial);
            continue;
        }
        const std::size_t anchor = pairs.anchor[trial];
        if (anchor == kNone) {
            notPlaced(pairs.why[trial], stim, trial);
            continue;
        }
        const std::optional<std::int64_t> offset =
            clock.RecordingOffset(static_cast<std::int64_t>(sample) - trialStart[trial]);
        if (!offset) {
            notPlaced(NotPlacedReason::BetweenSamples, stim, trial);
            continue;
        }
        // Each search of a trial starts at the marker matched last, so that several stimulations
        // at one offset go in after the same marker.
        if (searchTrial != trial) {
            searchTrial = trial;
            searchAt = anchor;
            searchStop = searchEnd(anchor);
        }
        const std::int64_t place = static_cast<std::int64_t>(target[anchor].position) + *offset;
        auto holds = [&](std::size_t k) { return target[k].position == place || WrittenSample(target, k) == place; };
        std::size_t a = searchAt;
        if (place < target[anchor].position) {
            // Before the reference marker's place: the marker it was merged onto, listed before it.
            a = searchStop;
            for (std::size_t k = anchor; k > 0 && target[k - 1].kind != NewSegment && target[k - 1].position >= place;)
                if (holds(--k)) {
                    a = k;
                    break;
                }
        } else {
            while (a < searchStop && !holds(a)) ++a;
        }
        if (a == searchStop || place < 0 || place > std::numeric_limits<std::uint32_t>::max()) {
            notPlaced(NotPlacedReason::NoMarkerAtOffset, stim, trial);
            continue;
        }
        if (a > searchAt) searchAt = a;
        copies.push_back({a, static_cast<std::uint32_t>(place), &stim});
        dictionary.Add(static_cast<std::uint16_t>(kEventStimBase + stim.code), std::string(stim.name));
    }
    counts.inserted = copies.size();

    ReportUnpaired(context, notPairedTrials, differingTrials, files);
    for (std::size_t r = 0; r < kNotPlacedReasons; ++r)
        ReportUnplaced(context, static_cast<NotPlacedReason>(r), unplaced[r], files);

    // A list whose markers are not in time order may pair a later trial before an earlier one's
    // last copy; the copies then go in by their place in the list.
    if (!std::is_sorted(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.after < b.after; }))
        std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.after < b.after; });
    CommitCopies(targetList, copies, options.describeByCode);
    return counts;
}

bool InsertEventStim(RunContext& context, const InsertionInputs& inputs, const InsertionOptions& options,
                     BrainampVmrk& target, InsertionResult& result)
{
    result = InsertionResult();
    std::vector<CleanFileEntry> rejectedTrials;
    if (!ReadCleanFile(context, inputs.clean, rejectedTrials))
        return context.Report(Site::InsertionCleanFileUnread, {inputs.clean}, "");
    if (!LoadSynchroEvents(context, inputs.synchroLog, options.referenceTrigger, result.dictionary))
        return context.Report(Site::InsertionReferenceTriggerFailed, {inputs.synchroLog}, "");
    EventStimMap events;
    if (!events.Read(context, inputs.eventStim))
        return context.Report(Site::InsertionEventStimUnread, {inputs.eventStim}, "");
    result.counts.stimulations = events.size();
    if (events.empty()) return context.Report(Site::InsertionEventStimEmpty, {inputs.eventStim}, "");

    const std::string syncMarkerPath = ReplaceExtension(inputs.synchro, "vmrk");
    BrainampVmrk sync;
    sync.Process(context, syncMarkerPath, true);
    // Without a marker there is no trial to place anything in.
    if (sync.markers.empty()) return context.Report(Site::InsertionSyncWithoutMarker, {syncMarkerPath}, "");
    // Trials are found by time: reference markers out of time order leave no trial order to keep.
    const std::vector<std::size_t> anchors = ReferenceMarkers(sync.markers, options.referenceTrigger);
    for (std::size_t t = 1; t < anchors.size(); ++t)
        if (sync.markers[anchors[t]].position < sync.markers[anchors[t - 1]].position)
            return context.Report(Site::InsertionReferenceMarkersOutOfOrder,
                                  {std::to_string(t + 1), std::to_string(sync.markers[anchors[t]].position + 1ULL),
                                   std::to_string(sync.markers[anchors[t - 1]].position + 1ULL)},
                                  syncMarkerPath);

    // The insertion reads the kind, code and place of the synchronisation markers and the dates of
    // its segment starts, never their other texts: the file they lie in is let go before the
    // recording's list grows. Its rate is its header's; a header that names none leaves it unknown.
    SyncRecording syncRecording;
    for (const CMarker& marker : sync.markers)
        if (marker.kind == NewSegment) syncRecording.segmentInstants.push_back(SegmentInstant(marker.Date()));
    sync.DropTexts();
    syncRecording.markers = std::move(sync.markers);
    const std::string syncHeaderPath = ReplaceExtension(inputs.synchro, "vhdr");
    if (Platform::Status(syncHeaderPath)) {
        BrainampVhdr header;
        syncRecording.samplingInterval =
            header.GetHeaderDouble(context, syncHeaderPath, "Common Infos", "SamplingInterval", 0.0);
    }

    const InsertionFiles files{inputs.eventStim, syncMarkerPath, inputs.clean, inputs.recording, syncHeaderPath};
    result.counts = InsertEventStimMarkers(context, events, std::move(syncRecording), rejectedTrials, options, target,
                                           files, result.dictionary);
    return true;
}
