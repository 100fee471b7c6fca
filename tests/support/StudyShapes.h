// Generated studies for the insertion's property test: a synchronisation
// recording of trials of many shapes (several kept trials in one segment,
// reference triggers with a neighbour one sample later, markers sharing the
// reference's sample, markers of other types, rejected runs at the start and
// the end) and the recording after rejection cut from it, with stimulations in
// and around the trials. The generator knows where each trial went; the check
// holds the insertion to its account and every inserted marker to its own
// trial, never to an exact output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "brainvision/BrainampVmrk.h"
#include "insertion/EventStimInsertion.h"
#include "text/RunContext.h"

namespace studyshapes {

constexpr int kReference = 20;

// A marker line as the generator writes it: position counted from 0 here, from 1 in the file.
struct Line {
    std::string type;         // "Stimulus", "Response", "Comment", "New Segment"
    std::string description;  // "S 20", "R  1", ...
    std::uint32_t position;
};

struct Stimulation {
    std::int64_t code;
    std::int64_t position;  // as in the file, from 1
    bool placeable;         // in a kept trial, on a marker of it, with a code that fits
    std::size_t trial;      // the trial it lies in (from 0), or kNoTrial
};

constexpr std::size_t kNoTrial = static_cast<std::size_t>(-1);

struct Study {
    std::vector<Line> sync, target;
    std::vector<Stimulation> stimulations;
    std::string clean;
    std::size_t trials = 0, rejected = 0;
    std::vector<bool> isRejected;
    std::vector<std::uint32_t> syncRef,
        trialEnd;  // each trial's reference sample and end, in the synchronisation recording
    std::map<std::size_t, std::uint32_t>
        targetRef;  // each kept trial's reference sample in the recording after rejection
};

inline std::string Stimulus(int code)
{
    std::string digits = std::to_string(code);
    return "S" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits;
}

// A study of the seed's shape.
inline Study Generate(std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    auto below = [&](std::uint64_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto coin = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };

    Study study;
    study.trials = 1 + below(12);
    // Samples of the synchronisation recording that hold a marker (after the reader's merge)
    // and the trial each lies in.
    std::vector<std::pair<std::uint32_t, std::size_t>> onMarker;
    std::vector<std::uint32_t> offMarker;  // samples in a trial that hold no marker

    study.sync.push_back({"New Segment", "", 0});
    std::uint32_t at = 2;
    if (coin(50)) {  // markers before the first trial
        study.sync.push_back({"Stimulus", Stimulus(99), at});
        onMarker.push_back({at, kNoTrial});
        at += 3 + below(10);
    } else if (coin(30)) {
        at = 0;  // the first trial opens on the recording's first sample, with its segment start
    }
    std::vector<std::vector<Line>> trialLines(study.trials);
    for (std::size_t t = 0; t < study.trials; ++t) {
        const std::uint32_t ref = at;
        std::vector<Line>& lines = trialLines[t];
        if (coin(15)) lines.push_back({"Response", "R  1", ref});         // listed before the reference, same sample
        if (t > 0 && coin(8)) lines.push_back({"New Segment", "", ref});  // the recording restarted here
        lines.push_back({"Stimulus", Stimulus(kReference), ref});
        onMarker.push_back({ref, t});
        std::uint32_t offset = 0;
        if (coin(12)) {
            // The reference trigger with a neighbour on the next sample: the reader merges the two
            // into the reference's place.
            lines.push_back({"Stimulus", Stimulus(coin(70) ? 3 : kReference), ref + 1});
            offMarker.push_back(ref + 1);
            offset = 1;
        }
        const std::uint32_t extras = below(6);
        for (std::uint32_t e = 0; e < extras; ++e) {
            offset += 3 + below(40);  // never on the sample after another stimulus: no merge
            const std::uint32_t position = ref + offset;
            const std::uint32_t kind = below(10);
            if (kind < 6)
                lines.push_back({"Stimulus", Stimulus(1 + static_cast<int>(below(9))), position});
            else if (kind < 8)
                lines.push_back({"Response", "R  2", position});
            else
                lines.push_back({"Comment", "note", position});
            onMarker.push_back({position, t});
            if (coin(30)) offMarker.push_back(position + 1);
        }
        const std::uint32_t length = offset + 3 + below(30);
        study.syncRef.push_back(ref);
        study.trialEnd.push_back(ref + length);
        at = ref + length;
        for (const Line& line : lines) study.sync.push_back(line);
    }
    if (coin(30)) {  // a last marker after the last trial's markers: still in the last trial
        const Line last{"Stimulus", Stimulus(99), at};
        study.sync.push_back(last);
        trialLines.back().push_back(last);
        onMarker.push_back({at, study.trials - 1});
        study.trialEnd.back() = at + 1;
    }
    // The last sample that holds a marker once the reader has merged neighbours into one place.
    std::uint32_t lastMarker = 0;
    for (const auto& [sample, trial] : onMarker) lastMarker = std::max(lastMarker, sample);

    // Rejected trials: a random few, sometimes runs at the start or the end.
    study.isRejected.assign(study.trials, false);
    for (std::size_t t = 0; t < study.trials; ++t) study.isRejected[t] = coin(25);
    if (coin(20))
        for (std::size_t t = 0; t < std::min<std::size_t>(study.trials, 1 + below(3)); ++t) study.isRejected[t] = true;
    if (coin(20))
        for (std::size_t t = 0; t < std::min<std::size_t>(study.trials, 1 + below(3)); ++t)
            study.isRejected[study.trials - 1 - t] = true;
    std::vector<std::size_t> cleanNumbers;
    for (std::size_t t = 0; t < study.trials; ++t)
        if (study.isRejected[t]) {
            cleanNumbers.push_back(t + 1);
            if (coin(10)) cleanNumbers.push_back(t + 1);  // named twice
            ++study.rejected;
        }
    if (coin(10)) cleanNumbers.push_back(coin(50) ? 0 : study.trials + 1);  // names no trial
    std::shuffle(cleanNumbers.begin(), cleanNumbers.end(), rng);
    for (std::size_t n : cleanNumbers) study.clean += std::to_string(n) + (coin(30) ? "\n" : " ");

    // The recording after rejection: the kept trials, cut into segments. A segment goes on with the
    // next trial when that trial follows without a rejected one between, unless it is cut there.
    study.target.push_back({"New Segment", "", 0});
    std::vector<std::uint32_t> dropped;  // samples whose marker the recording after rejection lacks
    std::uint32_t cursor = 0;
    bool open = false;
    std::int64_t shift = 0;
    for (std::size_t t = 0; t < study.trials; ++t) {
        if (study.isRejected[t]) {
            open = false;
            continue;
        }
        if (!open || coin(40)) {
            if (cursor > 0 || open) {
                cursor += 5 + below(40);
                if (coin(8)) {  // a segment without a trial
                    study.target.push_back({"New Segment", "", cursor});
                    study.target.push_back({"Comment", "bad", cursor + 2});
                    cursor += 10;
                }
                study.target.push_back({"New Segment", "", cursor});
            }
            const std::uint32_t before = below(5);
            shift = static_cast<std::int64_t>(cursor + before) - study.syncRef[t];
            open = true;
        }
        for (const Line& line : trialLines[t]) {
            if (line.type == "New Segment") continue;
            // Now and then a marker other than the reference is gone from the recording after
            // rejection (removed with a stretch of bad data): its stimulations find no place.
            if (line.position != study.syncRef[t] && coin(5)) {
                dropped.push_back(line.position);
                continue;
            }
            study.target.push_back({line.type, line.description, static_cast<std::uint32_t>(line.position + shift)});
        }
        study.targetRef[t] = static_cast<std::uint32_t>(study.syncRef[t] + shift);
        cursor = static_cast<std::uint32_t>(study.trialEnd[t] + shift);
    }

    // Stimulations: on the trials' markers mostly, a few beside them, before the first trial,
    // after the last marker, at no sample, and with codes that fit no EVENT_STIM code.
    auto trialOf = [&](std::uint32_t sample) {
        std::size_t trial = kNoTrial;
        for (std::size_t t = 0; t < study.trials && study.syncRef[t] <= sample; ++t) trial = t;
        return trial;
    };
    auto add = [&](std::int64_t code, std::int64_t position, bool onAMarker) {
        const bool sample = position >= 1 && position - 1 <= lastMarker;
        const std::size_t trial = sample ? trialOf(static_cast<std::uint32_t>(position - 1)) : kNoTrial;
        const bool fits = code >= 0 && code <= 63535;
        const bool kept = std::find(dropped.begin(), dropped.end(), position - 1) == dropped.end();
        const bool placeable = onAMarker && kept && trial != kNoTrial && !study.isRejected[trial] && fits;
        study.stimulations.push_back({code, position, placeable, sample ? trial : kNoTrial});
    };
    const std::size_t count = 1 + below(40);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t code = coin(5) ? (coin(50) ? -3 : 63536 + below(2000)) : below(30);
        if (coin(85) || offMarker.empty()) {
            const auto& [sample, trial] = onMarker[below(static_cast<std::uint64_t>(onMarker.size()))];
            add(code, sample + 1, true);
            if (coin(10)) add(code, sample + 1, true);  // the same code on the same sample: two stimulations
        } else {
            add(code, offMarker[below(static_cast<std::uint64_t>(offMarker.size()))] + 1, false);
        }
    }
    if (coin(10)) add(5, 0, false);
    if (coin(10)) add(5, -5, false);
    if (coin(20)) add(5, lastMarker + 2 + below(100), false);
    std::shuffle(study.stimulations.begin(), study.stimulations.end(), rng);
    return study;
}

inline std::string MarkerFile(const std::vector<Line>& lines)
{
    std::string text =
        "Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n[Common Infos]\r\nDataFile=x.eeg\r\n\r\n"
        "[Marker Infos]\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        text += "Mk" + std::to_string(i + 1) + "=" + line.type + "," + line.description + "," +
                std::to_string(line.position + 1) + ",1,0";
        if (line.type == "New Segment") text += ",20240101100000000000";
        text += "\r\n";
    }
    return text;
}

inline void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the insertion on the study in folder dir; an empty text when every property holds, else
// what failed.
inline std::string Check(const Study& study, const std::string& dir)
{
    std::string stimulations;
    for (const Stimulation& s : study.stimulations)
        stimulations +=
            std::to_string(s.code) + " Stim" + std::to_string(s.code) + " " + std::to_string(s.position) + "\n";
    Write(dir + "/sync.vmrk", MarkerFile(study.sync));
    Write(dir + "/reject.vmrk", MarkerFile(study.target));
    Write(dir + "/stim.txt", stimulations);
    Write(dir + "/clean.txt", study.clean);
    Write(dir + "/sync.eeg.event.txt", "20 Trial 1\n256 NewSegment 1\n");

    const InsertionInputs inputs{dir + "/stim.txt", dir + "/sync.eeg", dir + "/sync.eeg.event.txt", dir + "/clean.txt",
                                 dir + "/reject.eeg"};
    BrainampVmrk target;
    RunContext console;
    target.Process(console, dir + "/reject.vmrk", true);
    const std::size_t before = target.markers.size();
    RunContext context;
    InsertionResult result;
    if (!InsertEventStim(context, inputs, {kReference, true}, target, result)) return "the insertion failed";
    const InsertionCounts& counts = result.counts;

    auto fail = [](const std::string& what, std::size_t got, std::size_t want) {
        return what + ": " + std::to_string(got) + ", expected " + std::to_string(want);
    };
    if (!AccountBalances(counts)) return "the account does not balance";
    if (counts.stimulations != study.stimulations.size())
        return fail("stimulations", counts.stimulations, study.stimulations.size());
    if (counts.trials != study.trials) return fail("trials", counts.trials, study.trials);
    if (counts.rejected != study.rejected) return fail("rejected", counts.rejected, study.rejected);
    if (!counts.unpairedTrials.empty()) return fail("unpaired trials", counts.unpairedTrials.size(), 0);
    if (target.markers.size() != before + counts.inserted)
        return fail("markers added", target.markers.size() - before, counts.inserted);

    // Each inserted marker is a stimulation of the trial whose part of the recording holds it,
    // at the stimulation's offset from that trial's reference marker.
    std::vector<bool> used(study.stimulations.size(), false);
    std::size_t placeable = 0;
    for (const Stimulation& s : study.stimulations) placeable += s.placeable ? 1 : 0;
    std::size_t inserted = 0;
    for (const CMarker& m : target.markers) {
        if (m.kind != Other || m.excluded) continue;
        ++inserted;
        std::size_t trial = kNoTrial;
        for (const auto& [t, ref] : study.targetRef)
            if (m.position >= ref && m.position < ref + (study.trialEnd[t] - study.syncRef[t])) trial = t;
        if (trial == kNoTrial)
            return "an EVENT_STIM marker at " + std::to_string(m.position + 1) + " lies in no kept trial";
        const std::int64_t sample = study.syncRef[trial] + (m.position - study.targetRef.at(trial));
        bool found = false;
        for (std::size_t i = 0; i < study.stimulations.size() && !found; ++i) {
            const Stimulation& s = study.stimulations[i];
            if (used[i] || s.trial != trial || s.position != sample + 1 || s.code + 2000 != m.code) continue;
            used[i] = found = true;
        }
        if (!found)
            return "the EVENT_STIM marker " + std::string(m.text) + " is no stimulation of trial " +
                   std::to_string(trial + 1) + " at its offset";
    }
    if (inserted != counts.inserted) return fail("inserted markers", inserted, counts.inserted);
    std::size_t inRejected = 0;
    for (const Stimulation& s : study.stimulations) inRejected += s.trial != kNoTrial && study.isRejected[s.trial];
    if (counts.inRejectedTrials != inRejected) return fail("in rejected trials", counts.inRejectedTrials, inRejected);
    if (counts.inserted != placeable) return fail("inserted", counts.inserted, placeable);
    return {};
}

}  // namespace studyshapes
