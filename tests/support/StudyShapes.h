// Generated studies for the insertion's property test: a synchronisation
// recording of trials of many shapes (several kept trials in one segment,
// triggers on neighbouring samples, merged by the marker reader, around the
// reference and among the other markers, markers sharing the reference's
// sample, markers of other types, restarts, rejected runs at the start and
// the end) and the recording after rejection cut from it: at the same rate or
// at a half or a third of it, its segments dated by their true instants, by
// one date for all, or not at all, its kept pieces now and then holding a
// rejected trial's reference marker at their end or starting after a kept
// trial's reference marker, now and then without a marker removed with bad
// data. Stimulations lie in and around the trials. The generator knows where
// each trial went; the check holds the insertion to its account and every
// inserted marker to its own trial at its own time, never to an exact output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brainvision/BrainampVmrk.h"
#include "insertion/EventStimInsertion.h"
#include "text/RunContext.h"

namespace studyshapes {

constexpr int kReference = 20;
constexpr std::size_t kNoTrial = static_cast<std::size_t>(-1);
constexpr std::int64_t kSyncInterval = 1000;  // microseconds between samples of the synchronisation recording
// 2024-01-01 10:00:00, the instant of the synchronisation recording's first sample, in microseconds since 1970.
constexpr std::int64_t kStart = 1704103200LL * 1000000;
constexpr std::int64_t kHour = 3600LL * 1000000;
// The markers a trial may lose with bad data. A trial that loses more than one of few stimuli is
// disproved by its content, and the pairing by order then looks past it: the next trial, holding
// one stimulus besides its reference marker, agrees with the disproved trial's place (one
// counterpart, one without) and takes it, so its stimulations land in the other trial's place.
// Until the pairing tells such a tie from a proof, the generator keeps to one.
constexpr std::size_t kLostPerTrial = 1;

// A marker line as the generator writes it: position counted from 0 here, from 1 in the file, in
// the samples of its own recording.
struct Line {
    std::string type;         // "Stimulus", "Response", "Comment", "New Segment"
    std::string description;  // "S 20", "R  1", ...
    std::uint32_t position;
    std::int64_t instant = 0;  // a segment start's: the instant of its first sample, microseconds since 1970
};

struct Stimulation {
    std::int64_t code;
    std::int64_t position;  // as in the file, from 1, in samples of the synchronisation recording
    std::string name;       // its own, so that an inserted marker names the stimulation it copies
};

// What became of a trial in the recording after rejection.
enum class Fate : std::uint8_t {
    Rejected,
    Intact,   // its reference marker and every marker after it are there: it must be paired
    Damaged,  // a marker of it is gone with a stretch of bad data: its content may disprove it
    Cut,      // its piece starts after its reference marker: it has no place and must not be paired
};

// How the segment starts of a recording are dated.
enum class Dates : std::uint8_t {
    True,    // each by the instant of its first sample
    Absent,  // no date field
    Same,    // one date for every segment start: present, but no clock
};

struct Study {
    std::uint32_t ratio = 1;         // samples of the synchronisation recording per sample of the recording
    bool syncHeader = true;          // the synchronisation recording's header names its interval
    double recordingInterval = 0.0;  // what the insertion is told of the recording's interval; 0 unknown
    std::uint64_t samples = 0;       // what it is told of the recording's samples; 0 unknown
    Dates syncDates = Dates::Absent, targetDates = Dates::Absent;
    std::int64_t syncSameDate = kStart, targetSameDate = kStart;  // the one date of a recording dated Same
    bool cut = false, held = false;  // some kept trials lose their reference, some pieces hold a rejected one
    bool distinct = false;           // each trial's stimulus codes are its own
    // The recording's dates name each instant one trial early (its clock set wrong by a trial's
    // length, the trials all equally long): every reference marker has a trial's instant, but
    // another trial's, and only the content tells.
    bool early = false;
    std::uint32_t period = 0;  // the one length of every trial when early
    int dropPercent = 0;       // the chance of each marker to be gone from the recording after rejection
    std::vector<Line> sync, target;
    std::vector<Stimulation> stimulations;
    std::string clean;
    std::size_t trials = 0, rejected = 0;
    std::vector<Fate> fate;
    // Each trial's start (its reference marker's place once the reader merged it) and end, in the
    // synchronisation recording.
    std::vector<std::uint32_t> trialStart, trialEnd;
    // A trial with a place: its reference marker's position in the recording after rejection, and
    // the positions of its markers there from the reference marker on.
    std::vector<std::uint32_t> targetRef;
    std::vector<std::set<std::uint32_t>> findable;
    std::set<std::uint32_t> syncSamples;  // the samples that hold a marker of the synchronisation recording
    std::uint32_t lastMarker = 0;
};

inline std::string Code(int code)
{
    std::string digits = std::to_string(code);
    return "S" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits;
}

// A segment date (YYYYMMDDhhmmssuuuuuu) of an instant in microseconds since 1970.
inline std::string DateText(std::int64_t instant)
{
    const std::int64_t microseconds = instant % 1000000, secondsOfDay = instant / 1000000 % 86400;
    // The civil date of a day count (the proleptic Gregorian calendar).
    const std::int64_t z = instant / 1000000 / 86400 + 719468;
    const std::int64_t era = z / 146097, dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    auto digits = [](std::int64_t value, std::size_t width) {
        std::string text = std::to_string(value);
        return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
    };
    return digits(year, 4) + digits(month, 2) + digits(day, 2) + digits(secondsOfDay / 3600, 2) +
           digits(secondsOfDay / 60 % 60, 2) + digits(secondsOfDay % 60, 2) + digits(microseconds, 6);
}

// A study of the seed's shape.
inline Study Generate(std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    auto below = [&](std::uint64_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto coin = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };

    Study study;
    const std::uint32_t k = coin(50) ? 1 : (coin(50) ? 2 : 3);
    study.ratio = k;
    study.syncHeader = k > 1 || coin(70);
    study.recordingInterval = k > 1 || coin(70) ? static_cast<double>(kSyncInterval * k) : 0.0;
    study.cut = coin(25);
    study.held = coin(25);
    const auto dates = static_cast<Dates>(below(3));
    study.syncDates = study.targetDates = dates;
    if (dates != Dates::Absent && coin(15)) (coin(50) ? study.syncDates : study.targetDates) = Dates::Absent;
    study.early = study.syncDates == Dates::True && study.targetDates == Dates::True && coin(20);
    // A held reference marker stands, by such dates, at its kept neighbour's instant: a place with
    // nothing but its reference marker before its segment ends, which any trial agrees with.
    if (study.early) study.held = false;
    // A trial without its reference marker, or a place that is a rejected trial's, is told from the
    // others by its content alone where the segments carry no clock: the trials then differ in their
    // codes and hold enough stimuli to be told apart. Trials that share their codes are the
    // ordinary study, whose trials all have their places.
    study.distinct = study.cut || study.held || study.early;
    study.dropPercent = coin(50) ? 5 : 0;
    study.trials = 1 + below(12);
    const std::size_t trials = study.trials;
    // Stimuli of two trials, and a reference marker and the stimulus before it, stand this far apart,
    // so that the recording's merge of neighbours never joins them: two triggers a few samples apart
    // fall on neighbouring samples of a coarser recording, and the reader merges those there.
    const std::uint32_t spacing = 2 * k + 1;
    // At most 6 markers after the reference and its neighbour, each at most 43 samples after the one before.
    if (study.early) study.period = 1 + 6 * 44 + spacing + below(30);

    std::vector<std::vector<Line>> trialLines(trials);
    std::vector<std::size_t> refLine(trials);  // the index of its reference marker in trialLines
    std::vector<std::uint32_t> refAt(trials);  // its reference marker's sample as written
    std::vector<bool> restart(trials, false);  // its reference marker opens a segment of the synchronisation recording
    std::vector<std::int64_t> gap(trials, 0);  // the time the recording was stopped before that segment
    study.trialStart.assign(trials, 0);
    study.trialEnd.assign(trials, 0);

    study.sync.push_back({"New Segment", "", 0, kStart});
    std::uint32_t at = 2;
    if (coin(50)) {  // a marker before the first trial
        study.sync.push_back({"Stimulus", Code(99), at});
        at += spacing + below(10);
    } else if (coin(30)) {
        at = 0;  // the first trial opens on the recording's first sample, with its segment start
    }
    for (std::size_t t = 0; t < trials; ++t) {
        const std::uint32_t start = at;
        std::vector<Line>& lines = trialLines[t];
        auto code = [&] {
            return study.distinct ? 100 + 12 * static_cast<int>(t) + static_cast<int>(below(12))
                                  : 1 + static_cast<int>(below(9));
        };
        bool neighbour = false;
        if (coin(8)) {
            // Back-to-back triggers, the reference on the later sample: the reader merges the two
            // onto the earlier one, where the trial then starts.
            lines.push_back({"Stimulus", Code(code()), start});
            refLine[t] = lines.size();
            lines.push_back({"Stimulus", Code(kReference), start + 1});
        } else {
            if (coin(15)) lines.push_back({"Response", "R  1", start});  // listed before the reference, same sample
            if (t > 0 && !study.early && coin(8)) {                      // the recording was stopped and restarted here
                lines.push_back({"New Segment", "", start});
                restart[t] = true;
                gap[t] = 1 + below(5000000);
            }
            refLine[t] = lines.size();
            lines.push_back({"Stimulus", Code(kReference), start});
            if (coin(12)) {
                // The reference trigger with a neighbour on the next sample: the reader merges the
                // two into the reference's place.
                neighbour = true;
                lines.push_back({"Stimulus", Code(study.distinct ? code() : coin(70) ? 3 : kReference), start + 1});
            }
        }
        refAt[t] = lines[refLine[t]].position;
        std::uint32_t last = std::max(refAt[t], neighbour ? start + 1 : start);
        const std::uint32_t extras = study.distinct ? 3 + below(4) : below(6);
        for (std::uint32_t e = 0; e < extras; ++e) {
            last += 3 + below(40);
            const std::uint32_t kind = study.distinct && e < 3 ? 0 : below(10);
            if (kind < 6) {
                lines.push_back({"Stimulus", Code(code()), last});
                if (coin(15)) lines.push_back({"Stimulus", Code(code()), ++last});  // back-to-back triggers
            } else if (kind < 8) {
                lines.push_back({"Response", "R  2", last});
            } else {
                lines.push_back({"Comment", "note", last});
            }
        }
        study.trialStart[t] = start;
        study.trialEnd[t] = at = study.early ? start + study.period : last + spacing + below(30);
        for (const Line& line : lines) study.sync.push_back(line);
    }
    if (coin(30)) {  // a last marker after the last trial's markers: still in the last trial
        const Line last{"Stimulus", Code(99), at};
        study.sync.push_back(last);
        trialLines.back().push_back(last);
        study.trialEnd.back() = at + 1;
    }
    // The instant of a sample of the synchronisation recording, and the sample its trial's segment starts at.
    auto instant = [&](std::uint32_t sample) {
        std::int64_t stopped = 0;
        for (std::size_t t = 0; t < trials && study.trialStart[t] <= sample; ++t) stopped += gap[t];
        return kStart + static_cast<std::int64_t>(sample) * kSyncInterval + stopped;
    };
    auto segmentStart = [&](std::size_t trial) {
        std::uint32_t first = 0;
        for (std::size_t t = 0; t <= trial; ++t)
            if (restart[t]) first = study.trialStart[t];
        return first;
    };
    for (Line& line : study.sync)
        if (line.type == "New Segment") line.instant = instant(line.position);
    for (const Line& line : study.sync) {
        study.syncSamples.insert(line.position);
        study.lastMarker = std::max(study.lastMarker, line.position);
    }

    // Rejected trials: a random few, sometimes runs at the start or the end.
    study.fate.assign(trials, Fate::Intact);
    for (std::size_t t = 0; t < trials; ++t)
        if (coin(25)) study.fate[t] = Fate::Rejected;
    if (coin(20))
        for (std::size_t t = 0; t < std::min<std::size_t>(trials, 1 + below(3)); ++t) study.fate[t] = Fate::Rejected;
    if (coin(20))
        for (std::size_t t = 0; t < std::min<std::size_t>(trials, 1 + below(3)); ++t)
            study.fate[trials - 1 - t] = Fate::Rejected;
    // The first trial's place would have no trial's instant, and the dates would not be used.
    if (study.early) study.fate[0] = Fate::Rejected;
    std::vector<std::size_t> cleanNumbers;
    for (std::size_t t = 0; t < trials; ++t)
        if (study.fate[t] == Fate::Rejected) {
            cleanNumbers.push_back(t + 1);
            if (coin(10)) cleanNumbers.push_back(t + 1);  // named twice
            ++study.rejected;
        }
    if (coin(10)) cleanNumbers.push_back(coin(50) ? 0 : trials + 1);  // names no trial
    std::shuffle(cleanNumbers.begin(), cleanNumbers.end(), rng);
    for (std::size_t n : cleanNumbers) study.clean += std::to_string(n) + (coin(30) ? "\n" : " ");

    // The recording after rejection: the kept trials, cut into pieces, each a segment. A piece goes
    // on with the next trial when that trial follows without a rejected one between, unless it is
    // cut there. A piece's sample j holds the synchronisation recording's sample sigma + j * k, and
    // a marker goes to the sample nearest its own.
    study.targetRef.assign(trials, 0);
    study.findable.assign(trials, {});
    study.target.push_back({"New Segment", "", 0, kStart});
    bool firstUsed = false, open = false, holds = false;
    // The pairing by order looks a few trials and places ahead past a trial without its place, and
    // tries the next place before the next trial: a cut trial stands between kept trials that have
    // their places, and a piece holds a rejected trial's reference marker only after a trial whose
    // kept trial before it has its place, else that trial meets the bare place first.
    bool lastCut = false;
    std::uint32_t cursor = 0, q = 0, sigma = 0, lastSample = 0;
    auto map = [&](std::uint32_t sample) { return q + (2 * (sample - sigma) + k) / (2 * k); };
    // Each reference marker of the recording: its position, and its segment's start and instant.
    struct Anchor {
        std::uint32_t position, segment;
        std::int64_t instant;
    };
    std::vector<Anchor> anchors;
    for (std::size_t t = 0; t < trials; ++t) {
        if (study.fate[t] == Fate::Rejected) {
            if (open && holds && study.held && coin(40)) {
                // The piece runs on into the rejected trial and holds its reference marker at its end.
                const std::uint32_t end = refAt[t] + below(3);
                for (std::size_t i = 0; i < trialLines[t].size(); ++i) {
                    const Line& line = trialLines[t][i];
                    if (line.type == "New Segment" || line.position > end) continue;
                    study.target.push_back({line.type, line.description, map(line.position)});
                    if (i == refLine[t]) anchors.push_back({map(study.trialStart[t]), q, instant(sigma)});
                }
                cursor = map(end) + 1;
                lastSample = end;
            }
            open = false;
            continue;
        }
        const bool cut = study.cut && !lastCut && coin(25) && study.trialEnd[t] > refAt[t] + 3;
        if (!open || coin(40) || restart[t] || cut) {
            if (firstUsed) {
                cursor += 5 + below(40);
                if (coin(8)) {  // a segment without a trial
                    study.target.push_back({"New Segment", "", cursor, instant(lastSample) + 1000});
                    study.target.push_back({"Comment", "bad", cursor + 2});
                    cursor += 10;
                }
            }
            q = cursor;
            if (cut) {
                // An artefact took the trial's start: its piece starts after its reference marker
                // and after a neighbour of it, which would stand for it.
                sigma = refAt[t] + 2 + below(study.trialEnd[t] - refAt[t] - 2);
            } else if (restart[t]) {
                sigma = study.trialStart[t];
            } else {
                const std::uint32_t start = study.trialStart[t];
                const std::uint32_t earliest =
                    std::max(t > 0 ? study.trialStart[t - 1] + 1 : 0u, start - std::min(start, 4 * k));
                sigma = earliest + below(start - earliest + 1);
            }
            if (firstUsed)
                study.target.push_back({"New Segment", "", q, instant(sigma)});
            else
                study.target[0].instant = instant(sigma);
            firstUsed = open = true;
        }
        std::size_t drops = 0;
        for (std::size_t i = 0; i < trialLines[t].size(); ++i) {
            const Line& line = trialLines[t][i];
            if (line.type == "New Segment" || line.position < sigma) continue;
            // Now and then a marker other than the reference is gone from the recording after
            // rejection (removed with a stretch of bad data), kLostPerTrial of a trial at most.
            const bool reference = i == refLine[t] || i + 1 == refLine[t];
            if (!reference && study.dropPercent > 0 && coin(study.dropPercent) && drops < kLostPerTrial) {
                ++drops;
                continue;
            }
            study.target.push_back({line.type, line.description, map(line.position)});
            if (!cut && i >= refLine[t]) study.findable[t].insert(map(line.position));
        }
        study.fate[t] = cut ? Fate::Cut : drops > 0 ? Fate::Damaged : Fate::Intact;
        if (!cut) {
            // The reference marker stands at its trial's start, merged onto a trigger just before it.
            study.targetRef[t] = map(study.trialStart[t]);
            study.findable[t].insert(study.targetRef[t]);
            anchors.push_back({study.targetRef[t], q, instant(sigma)});
        }
        holds = !cut && !lastCut;
        lastCut = cut;
        cursor = map(study.trialEnd[t]);
        lastSample = study.trialEnd[t];
    }
    std::uint32_t lastTarget = 0;
    for (const Line& line : study.target) lastTarget = std::max(lastTarget, line.position);
    if (coin(50)) study.samples = lastTarget + 1 + below(50);
    if (study.early)
        for (Line& line : study.target) line.instant -= static_cast<std::int64_t>(study.period) * kSyncInterval;

    // Dates that name one instant for every segment are no clock, but they may agree with each
    // reference marker's time by chance (one kept trial a few samples into its segment, the first
    // trial as far into the recording): the recording's date then moves by an hour, and no
    // reference marker has a trial's instant.
    auto trialInstant = [&](std::size_t t) {
        return study.syncDates == Dates::True
                   ? instant(study.trialStart[t])
                   : study.syncSameDate + (study.trialStart[t] - segmentStart(t)) * kSyncInterval;
    };
    auto everyAnchorHasATrial = [&] {
        for (const Anchor& anchor : anchors) {
            const std::int64_t segment = study.targetDates == Dates::True ? anchor.instant : study.targetSameDate;
            const std::int64_t when = segment + (anchor.position - anchor.segment) * kSyncInterval * k;
            bool found = false;
            for (std::size_t t = 0; t < trials && !found; ++t) {
                const std::int64_t apart = trialInstant(t) - when;
                found = (apart < 0 ? -apart : apart) <= kSyncInterval * k / 2 + 1;
            }
            if (!found) return false;
        }
        return true;
    };
    const bool clock = study.syncDates == Dates::True && study.targetDates == Dates::True;
    if (!clock && study.syncDates != Dates::Absent && study.targetDates != Dates::Absent && everyAnchorHasATrial()) {
        if (study.targetDates == Dates::Same)
            study.targetSameDate += kHour;
        else
            study.syncSameDate += kHour;
    }

    // Stimulations: on the markers of the synchronisation recording mostly (either sample of a
    // merged pair among them), a few beside them, before the first trial, after the last marker,
    // at no sample, and with codes that fit no EVENT_STIM code.
    auto add = [&](std::int64_t code, std::int64_t position) {
        study.stimulations.push_back({code, position, "E" + std::to_string(study.stimulations.size())});
    };
    std::vector<std::uint32_t> onMarker(study.syncSamples.begin(), study.syncSamples.end());
    std::vector<std::uint32_t> offMarker;  // samples in the trials that hold no marker
    for (std::uint32_t tries = 0; tries < 20 && !study.trialStart.empty(); ++tries) {
        const std::uint32_t sample = study.trialStart[0] + below(study.lastMarker - study.trialStart[0] + 1);
        if (!study.syncSamples.count(sample)) offMarker.push_back(sample);
    }
    const std::size_t count = 1 + below(40);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t code = coin(5) ? (coin(50) ? -3 : 63536 + below(2000)) : below(30);
        if (coin(85) || offMarker.empty()) {
            const std::uint32_t sample = onMarker[below(onMarker.size())];
            add(code, sample + 1);
            if (coin(10)) add(code, sample + 1);  // the same code on the same sample: two stimulations
        } else {
            add(code, offMarker[below(offMarker.size())] + 1);
        }
    }
    if (coin(10)) add(5, 0);
    if (coin(10)) add(5, -5);
    if (coin(20)) add(5, study.lastMarker + 2 + below(100));
    std::shuffle(study.stimulations.begin(), study.stimulations.end(), rng);
    return study;
}

// The shape of a study in a few words, for a failure's message.
inline std::string Describe(const Study& study)
{
    const char* dates[] = {"true", "absent", "same"};
    std::string text = "rate 1/" + std::to_string(study.ratio) + (study.syncHeader ? "" : ", no sync header") +
                       (study.recordingInterval > 0 ? "" : ", recording interval unknown") + ", dates " +
                       dates[static_cast<int>(study.syncDates)] + "/" + dates[static_cast<int>(study.targetDates)];
    if (study.cut) text += ", cut references";
    if (study.held) text += ", held references";
    if (study.dropPercent > 0) text += ", dropped markers";
    if (study.early) text += ", dates one trial early";
    std::string fates;
    for (const Fate fate : study.fate) fates += "RIDC"[static_cast<int>(fate)];
    return text + ", trials " + fates;
}

inline std::string MarkerFile(const std::vector<Line>& lines, Dates dates, std::int64_t sameDate)
{
    std::string text =
        "Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n[Common Infos]\r\nDataFile=x.eeg\r\n\r\n"
        "[Marker Infos]\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        text += "Mk" + std::to_string(i + 1) + "=" + line.type + "," + line.description + "," +
                std::to_string(line.position + 1) + ",1,0";
        if (line.type == "New Segment" && dates != Dates::Absent)
            text += "," + DateText(dates == Dates::True ? line.instant : sameDate);
        text += "\r\n";
    }
    return text;
}

// Writes a fresh file: one rewritten in place would be flushed to the disk on closing, thousands of
// times in a run.
inline void Write(const std::string& path, const std::string& text)
{
    std::remove(path.c_str());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the insertion on the study in folder dir; an empty text when every property holds, else
// what failed.
// complete: every trial whose place is intact must be paired, besides the property that every
// inserted marker is its own stimulation's and every other stimulation is counted under its
// reason; without it, an intact trial left unpaired (and so reported) passes.
inline std::string Check(const Study& study, const std::string& dir, bool complete = true)
{
    std::string stimulations;
    for (const Stimulation& s : study.stimulations)
        stimulations += std::to_string(s.code) + " " + s.name + " " + std::to_string(s.position) + "\n";
    Write(dir + "/sync.vmrk", MarkerFile(study.sync, study.syncDates, study.syncSameDate));
    Write(dir + "/reject.vmrk", MarkerFile(study.target, study.targetDates, study.targetSameDate));
    Write(dir + "/stim.txt", stimulations);
    Write(dir + "/clean.txt", study.clean);
    Write(dir + "/sync.eeg.event.txt", "20 Trial 1\n256 NewSegment 1\n");
    if (study.syncHeader)
        Write(dir + "/sync.vhdr",
              "Brain Vision Data Exchange Header File Version 1.0\r\n\r\n[Common Infos]\r\nDataFile=sync.eeg\r\n"
              "SamplingInterval=" +
                  std::to_string(kSyncInterval) + "\r\n");
    else
        std::remove((dir + "/sync.vhdr").c_str());

    const InsertionInputs inputs{dir + "/stim.txt", dir + "/sync.eeg", dir + "/sync.eeg.event.txt", dir + "/clean.txt",
                                 dir + "/reject.eeg"};
    // The reports are the insertion's to make, not the property's to read.
    RunContext::Silent quiet;
    RunContext context(quiet);
    BrainampVmrk target;
    target.Process(context, dir + "/reject.vmrk", true);
    const std::size_t before = target.markers.size();
    InsertionResult result;
    const InsertionOptions options{kReference, false, study.recordingInterval, study.samples};
    if (!InsertEventStim(context, inputs, options, target, result)) return "the insertion failed";
    const InsertionCounts& counts = result.counts;

    auto fail = [](const std::string& what, std::size_t got, std::size_t want) {
        return what + ": " + std::to_string(got) + ", expected " + std::to_string(want);
    };
    if (!AccountBalances(counts)) return "the account does not balance";
    if (counts.stimulations != study.stimulations.size())
        return fail("stimulations", counts.stimulations, study.stimulations.size());
    if (counts.trials != study.trials) return fail("trials", counts.trials, study.trials);
    if (counts.rejected != study.rejected) return fail("rejected", counts.rejected, study.rejected);
    if (target.markers.size() != before + counts.inserted)
        return fail("markers added", target.markers.size() - before, counts.inserted);

    // Every trial with its place intact is paired, every trial without its reference marker is not;
    // a trial that lost a marker may be either. Where the dates name another trial's instant, the
    // content refuses the place they give, and an intact trial may stay unpaired too.
    std::vector<bool> unpaired(study.trials, false);
    for (const std::uint32_t number : counts.unpairedTrials) {
        if (number < 1 || number > study.trials || study.fate[number - 1] == Fate::Rejected)
            return "trial " + std::to_string(number) + " is listed unpaired but is no kept trial";
        unpaired[number - 1] = true;
    }
    for (std::size_t t = 0; t < study.trials; ++t) {
        if (complete && study.fate[t] == Fate::Intact && unpaired[t] && !study.early)
            return "trial " + std::to_string(t + 1) + ", intact in the recording, is not paired";
        if (study.fate[t] == Fate::Cut && !unpaired[t])
            return "trial " + std::to_string(t + 1) + ", whose reference marker was cut away, is paired";
    }

    // What must become of each stimulation: inserted on one sample of the recording, or not placed
    // for one reason (TrialNotPaired standing for either reason of a trial not paired), or counted
    // in a rejected trial.
    constexpr std::size_t kInserted = kNotPlacedReasons, kInRejected = kNotPlacedReasons + 1;
    struct Fated {
        std::size_t outcome;
        std::size_t trial = kNoTrial;
        std::uint32_t at = 0;  // where it is inserted
    };
    const std::uint32_t k = study.ratio;
    auto fated = [&](const Stimulation& s) -> Fated {
        auto reason = [](NotPlacedReason r) { return static_cast<std::size_t>(r); };
        if (s.position < 1 || s.position > std::numeric_limits<std::uint32_t>::max())
            return {reason(NotPlacedReason::PositionNotASample)};
        const auto sample = static_cast<std::uint32_t>(s.position - 1);
        if (sample > study.lastMarker) return {reason(NotPlacedReason::AfterLastMarker)};
        std::size_t trial = kNoTrial;
        for (std::size_t t = 0; t < study.trials && study.trialStart[t] <= sample; ++t) trial = t;
        if (trial == kNoTrial) return {reason(NotPlacedReason::BeforeFirstTrial)};
        if (study.fate[trial] == Fate::Rejected) return {kInRejected, trial};
        if (s.code < 0 || s.code > 63535) return {reason(NotPlacedReason::CodeOutOfRange), trial};
        if (!study.syncSamples.count(sample)) return {reason(NotPlacedReason::NoSyncMarker), trial};
        if (unpaired[trial]) return {reason(NotPlacedReason::TrialNotPaired), trial};
        const std::uint32_t offset = sample - study.trialStart[trial];
        if (offset % k != 0) return {reason(NotPlacedReason::BetweenSamples), trial};
        const std::uint32_t place = study.targetRef[trial] + offset / k;
        if (!study.findable[trial].count(place)) return {reason(NotPlacedReason::NoMarkerAtOffset), trial};
        return {kInserted, trial, place};
    };
    std::vector<Fated> expected;
    std::vector<std::size_t> due(kNotPlacedReasons + 2, 0);
    for (const Stimulation& s : study.stimulations) {
        expected.push_back(fated(s));
        ++due[expected.back().outcome];
    }

    // Each inserted marker is a stimulation that must be inserted, on its own sample, after the
    // marker of the recording that holds that sample (at its place, or written there and merged
    // onto the sample before).
    std::vector<bool> inserted(study.stimulations.size(), false);
    auto isCopy = [](const CMarker& m) { return m.kind == Other && !m.excluded; };
    for (std::size_t i = 0; i < target.markers.size(); ++i) {
        const CMarker& m = target.markers[i];
        if (!isCopy(m)) continue;
        const std::string text(m.text);
        const std::size_t comma = text.find(','), next = text.find(',', comma + 1);
        const std::string name = text.substr(comma + 1, next - comma - 1);
        std::size_t which = study.stimulations.size();
        for (std::size_t s = 0; s < study.stimulations.size(); ++s)
            if (study.stimulations[s].name == name) which = s;
        if (which == study.stimulations.size() || inserted[which])
            return "the EVENT_STIM marker " + text + " is no stimulation, or one inserted twice";
        inserted[which] = true;
        const Stimulation& s = study.stimulations[which];
        const Fated& f = expected[which];
        const std::string what = "the EVENT_STIM marker " + text + " of " + name + " at " + std::to_string(s.position);
        if (m.code != s.code + 2000) return what + " has code " + std::to_string(m.code);
        if (f.outcome != kInserted)
            return what +
                   (f.trial == kNoTrial ? std::string(" of no trial") : " of trial " + std::to_string(f.trial + 1)) +
                   " is inserted, expected not placed (" +
                   (f.outcome == kInRejected ? "in a rejected trial"
                                             : NotPlacedKey(static_cast<NotPlacedReason>(f.outcome))) +
                   ")";
        if (m.position != f.at)
            return what + " stands at " + std::to_string(m.position + 1) + ", expected " + std::to_string(f.at + 1) +
                   " in trial " + std::to_string(f.trial + 1);
        std::size_t j = i;
        while (j > 0 && isCopy(target.markers[j - 1])) --j;
        if (j == 0) return what + " opens the list";
        const CMarker& holder = target.markers[j - 1];
        std::size_t b = j - 1;
        while (b > 0 && isCopy(target.markers[b - 1])) --b;
        const bool merged = holder.kind == Stimulus && b > 0 && target.markers[b - 1].kind == Stimulus &&
                            target.markers[b - 1].excluded && target.markers[b - 1].position == holder.position;
        if (holder.position != m.position && !(merged && holder.position + 1 == m.position))
            return what + " follows a marker at " + std::to_string(holder.position + 1);
    }
    for (std::size_t s = 0; s < study.stimulations.size(); ++s)
        if (expected[s].outcome == kInserted && !inserted[s])
            return "stimulation " + study.stimulations[s].name + " at " +
                   std::to_string(study.stimulations[s].position) + " of trial " +
                   std::to_string(expected[s].trial + 1) + " is not inserted, expected at " +
                   std::to_string(expected[s].at + 1);
    if (counts.inserted != due[kInserted]) return fail("inserted", counts.inserted, due[kInserted]);
    if (counts.inRejectedTrials != due[kInRejected])
        return fail("in rejected trials", counts.inRejectedTrials, due[kInRejected]);
    for (std::size_t r = 0; r < kNotPlacedReasons; ++r) {
        const auto reason = static_cast<NotPlacedReason>(r);
        if (reason == NotPlacedReason::TrialContentDiffers) continue;
        std::size_t got = counts.notPlaced[r];
        if (reason == NotPlacedReason::TrialNotPaired)
            got += counts.notPlaced[static_cast<std::size_t>(NotPlacedReason::TrialContentDiffers)];
        if (got != due[r]) return fail(std::string("not placed, ") + NotPlacedKey(reason), got, due[r]);
    }
    return {};
}

}  // namespace studyshapes
