#include "insertion/EventStimInsertion.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

#include "insertion/EventStimMap.h"
#include "text/Paths.h"

namespace {

constexpr std::int64_t kEventStimBase = 2000;
// The largest stimulation code whose EVENT_STIM code still fits a marker code.
constexpr std::int64_t kLargestCode = std::numeric_limits<std::uint16_t>::max() - kEventStimBase;
// Up to this many stimulations of one reason, or unpaired trials, get a line each; more get one
// line with their count and their first trials.
constexpr std::size_t kLinesEach = 5;
constexpr std::size_t kTrialsNamed = 10;

const char* const kReasonKeys[kNotPlacedReasons] = {"codeOutOfRange",   "positionNotASample", "afterLastMarker",
                                                    "beforeFirstTrial", "noSyncMarker",       "trialNotPaired",
                                                    "noMarkerAtOffset"};

const char* const kReasonTexts[kNotPlacedReasons] = {
    "its code is no EVENT_STIM code (0 to 63535)",
    "its position is no sample (1 to 4294967295)",
    "after the last marker of the synchronisation recording",
    "before the first trial",
    "no marker of the synchronisation recording at its sample",
    "its trial is paired with no reference marker of the recording",
    "the recording holds no marker at its offset from the trial's reference marker",
};

bool IsReference(const CMarker& marker, std::int16_t referenceTrigger)
{
    return marker.kind == Stimulus && marker.code == static_cast<std::uint16_t>(referenceTrigger);
}

// The reference markers of list that open a trial, in list order: a reference marker at the
// place of the one before it (a trigger seen on two samples, merged into one place by the marker
// reader) opens none. A merged-away marker still opens its trial: the merge joins the samples of
// one trigger, it does not remove the trial. segmentFirsts, when given, receives those that are
// the first of their segment (the list's start counts as a segment start).
std::vector<std::size_t> ReferenceMarkers(const std::vector<CMarker>& list, std::int16_t referenceTrigger,
                                          std::vector<std::size_t>* segmentFirsts = nullptr)
{
    std::vector<std::size_t> anchors;
    bool segmentStart = true;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].kind == NewSegment) segmentStart = true;
        if (!IsReference(list[i], referenceTrigger)) continue;
        if (!segmentStart && !anchors.empty() && list[anchors.back()].position == list[i].position) continue;
        anchors.push_back(i);
        if (segmentStart && segmentFirsts) segmentFirsts->push_back(i);
        segmentStart = false;
    }
    return anchors;
}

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
    const EventStim* stim;
};

// Puts the copies into target in one pass: each goes directly after target.markers[copy.after], so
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
        const std::uint32_t position = list[after].position;
        for (std::size_t r = first; r < c; ++r) {
            const EventStim& stim = *copies[r].stim;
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

void ReportUnpaired(RunContext& context, const std::vector<std::uint32_t>& trials, const InsertionFiles& files)
{
    if (trials.empty()) return;
    if (trials.size() <= kLinesEach) {
        for (const std::uint32_t trial : trials)
            context.Report(Site::InsertionTrialNotPaired, {std::to_string(trial), files.recording}, files.eventStim);
        return;
    }
    context.Report(Site::InsertionTrialsNotPaired,
                   {std::to_string(trials.size()), files.recording, FirstTrials(trials)}, files.eventStim);
}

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

InsertionCounts InsertEventStimMarkers(RunContext& context, const EventStimMap& events, std::vector<CMarker> sync,
                                       const std::vector<CleanFileEntry>& rejectedTrials,
                                       const InsertionOptions& options, BrainampVmrk& targetList,
                                       const InsertionFiles& files, StimulationMap& dictionary)
{
    std::vector<CMarker>& target = targetList.markers;
    InsertionCounts counts;
    counts.stimulations = events.size();
    for (const CMarker& marker : target)
        if (marker.kind == NewSegment) ++counts.segments;

    // Trials: each starts at a reference marker and runs up to the next one. A stimulation
    // belongs to the trial whose reference marker is the last at or before its sample, whatever
    // other markers share that sample.
    const std::vector<std::size_t> syncAnchors = ReferenceMarkers(sync, options.referenceTrigger);
    const std::size_t trials = syncAnchors.size();
    counts.trials = trials;
    std::vector<std::uint32_t> trialStart(trials);
    for (std::size_t t = 0; t < trials; ++t) trialStart[t] = sync[syncAnchors[t]].position;
    std::vector<std::uint32_t> syncPositions;
    syncPositions.reserve(sync.size());
    for (const CMarker& marker : sync) syncPositions.push_back(marker.position);
    std::sort(syncPositions.begin(), syncPositions.end());
    // The trials and places are all the insertion asks of the synchronisation markers: their list
    // goes before the recording's list grows.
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

    // Pairing: the recording after rejection holds the reference markers of the kept trials, in
    // trial order. When it holds one segment with reference markers per kept trial, each segment's
    // first one is its trial's (a segment cut longer than its trial may hold the next trial's
    // reference marker too); otherwise every reference marker opens the next kept trial, as in a
    // recording whose segments hold several kept trials in a row.
    std::vector<std::size_t> segmentFirsts;
    const std::vector<std::size_t> targetAnchors = ReferenceMarkers(target, options.referenceTrigger, &segmentFirsts);
    const std::vector<std::size_t>& used = segmentFirsts.size() == kept.size() ? segmentFirsts : targetAnchors;
    if (used.size() != kept.size())
        context.Report(
            Site::InsertionPairingNotOneToOne,
            {std::to_string(kept.size()), std::to_string(targetAnchors.size()), std::to_string(segmentFirsts.size())},
            files.recording);
    // pairedAnchor[t]: the index in target of trial t's reference marker, or none.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> pairedAnchor(trials, kNone);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i < used.size()) {
            pairedAnchor[kept[i]] = used[i];
            ++counts.paired;
        } else {
            counts.unpairedTrials.push_back(static_cast<std::uint32_t>(kept[i] + 1));
        }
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
        const std::size_t anchor = pairedAnchor[trial];
        if (anchor == kNone) {
            notPlaced(NotPlacedReason::TrialNotPaired, stim, trial);
            continue;
        }
        // Each search of a trial starts at the marker matched last, so that several stimulations
        // at one offset go in after the same marker.
        if (searchTrial != trial) {
            searchTrial = trial;
            searchAt = anchor;
            searchStop = searchEnd(anchor);
        }
        const std::uint32_t offset = sample - trialStart[trial];
        const std::uint32_t reference = target[anchor].position;
        std::size_t a = searchAt;
        while (a < searchStop && static_cast<std::uint32_t>(target[a].position - reference) != offset) ++a;
        if (a == searchStop) {
            notPlaced(NotPlacedReason::NoMarkerAtOffset, stim, trial);
            continue;
        }
        searchAt = a;
        copies.push_back({a, &stim});
        dictionary.Add(static_cast<std::uint16_t>(kEventStimBase + stim.code), std::string(stim.name));
    }
    counts.inserted = copies.size();

    ReportUnpaired(context, counts.unpairedTrials, files);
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

    // The insertion reads the kind, code and place of the synchronisation markers, never their
    // texts: the file they lie in is let go before the recording's list grows.
    sync.DropTexts();

    const InsertionFiles files{inputs.eventStim, syncMarkerPath, inputs.clean, inputs.recording};
    result.counts = InsertEventStimMarkers(context, events, std::move(sync.markers), rejectedTrials, options, target,
                                           files, result.dictionary);
    return true;
}
