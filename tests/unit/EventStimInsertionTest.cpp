// The insertion builds its lists in one pass each; these tests hold it to the
// order that inserting marker by marker into the lists gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "lumevalib/BrainampVmrk.h"
#include "lumevalib/EventStimInsertion.h"
#include "lumevalib/EventStimMap.h"
#include "lumevalib/OmbrixList.h"

namespace {

bool IsTrialStart(const CMarker& m, const COmbrix& env)
{
    return m.kind == Stimulus && m.code == static_cast<std::uint16_t>(env.referenceTrigger);
}

// Marker-by-marker insertion into the lists, step by step as the insertion is
// described, with the one mended rule: a merged-away reference marker of the
// target opens no pairing. Returns the number of warnings it would give.
int ReferenceInsertion(const EventStimMap& events, std::vector<CMarker>& sync,
                       const std::vector<std::uint32_t>& rejected, COmbrix& env, std::vector<CMarker>& target)
{
    int warnings = 0;
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    auto record = [&](std::size_t index) {
        if (IsTrialStart(sync[index], env) && (starts.empty() || starts.back() != index)) starts.push_back(index);
    };
    for (const auto& [key, name] : events) {
        if (key.first == 0) {
            ++warnings;
            continue;
        }
        const std::uint32_t t = key.first - 1;
        for (;;) {
            record(i);
            if (sync[i].position >= t) break;
            ++i;
        }
        if (sync[i].position > t) {
            ++warnings;
            continue;
        }
        const auto code = static_cast<std::uint16_t>(2000 + key.second);
        std::string text = env.hasReferenceTrigger ? "Stimulus,S" + std::to_string(code) + "," : "Stimulus," + name + ",";
        sync.insert(sync.begin() + static_cast<std::ptrdiff_t>(i) + 1, CMarker(code, name, text, t));
        ++i;
    }
    for (; i < sync.size(); ++i) record(i);

    const std::size_t T = starts.size();
    for (std::uint32_t r : rejected) {
        if (r >= T) continue;
        for (std::size_t x = starts[r]; x < sync.size() && (x == starts[r] || !IsTrialStart(sync[x], env)); ++x)
            sync[x].excluded = true;
    }
    starts.push_back(sync.size());

    std::size_t k = 0;
    bool waiting = false;
    for (std::size_t j = 0; j < target.size(); ++j) {
        if (target[j].kind == NewSegment) {
            waiting = true;
        } else if (waiting && IsTrialStart(target[j], env) && !target[j].excluded) {
            waiting = false;
            while (k < T && sync[starts[k]].excluded) ++k;
            if (k == T) break;
            std::size_t a = j;
            const std::uint32_t refTarget = target[a].position, refSync = sync[starts[k]].position;
            for (std::size_t m = starts[k]; m < starts[k + 1]; ++m) {
                if (sync[m].kind != Other || sync[m].excluded) continue;
                const std::uint32_t d = sync[m].position - refSync;
                bool found = false;
                while (a < target.size() && target[a].kind != NewSegment) {
                    if (static_cast<std::uint32_t>(target[a].position - refTarget) == d) {
                        found = true;
                        break;
                    }
                    ++a;
                }
                if (!found) {
                    ++warnings;
                    break;
                }
                const std::uint32_t p = target[a].position;
                target.insert(target.begin() + static_cast<std::ptrdiff_t>(a) + 1,
                              CMarker(sync[m].code, sync[m].name, sync[m].text + std::to_string(p + 1) + ",1,0", p));
                env.stimulationDictionary.Add(sync[m].code, sync[m].name);
            }
            ++k;
        }
    }
    return warnings;
}

CMarker MakeStimulus(std::uint16_t code, std::uint32_t position)
{
    return CMarker("Stimulus,S" + std::to_string(code) + "," + std::to_string(position + 1) + ",1,0", code, position, 1);
}

// A recording of `trials` trials opened by code 20 at random places, with
// random other stimuli, merged-away markers, comments and segment starts.
std::vector<CMarker> RandomMarkers(std::mt19937& rng, int trials, bool segmented)
{
    std::vector<CMarker> list;
    std::uint32_t position = 0;
    auto coin = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    if (!segmented) list.emplace_back("New Segment,,1,1,0,20240101100000000000", 0, "20240101100000000000");
    for (int t = 0; t < trials; ++t) {
        position += 1 + rng() % 4;
        if (segmented) list.emplace_back("New Segment,,x", position, "20240101100000000000");
        if (coin(10)) list.push_back(MakeStimulus(20, position++));  // a reference before the real one
        list.push_back(MakeStimulus(20, position));
        if (coin(8)) {  // merged away: the reference marker is excluded, its partner takes its place
            list.back().excluded = true;
            list.push_back(MakeStimulus(3, position));
        }
        const int extra = static_cast<int>(rng() % 6);
        for (int e = 0; e < extra; ++e) {
            position += rng() % 3;  // several markers may share a position
            if (coin(15))
                list.emplace_back("Comment,x," + std::to_string(position + 1), position);
            else
                list.push_back(MakeStimulus(static_cast<std::uint16_t>(1 + rng() % 5), position));
        }
    }
    return list;
}

TEST(EventStimInsertion, OnePassGivesTheOrderOfInsertingOneByOne)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        COmbrix env;
        env.referenceTrigger = 20;
        env.hasReferenceTrigger = round % 7 != 0;
        std::vector<CMarker> sync = RandomMarkers(rng, 1 + static_cast<int>(rng() % 8), false);
        std::vector<CMarker> target = RandomMarkers(rng, 1 + static_cast<int>(rng() % 8), true);

        EventStimMap events;
        const std::uint32_t last = sync.back().position;
        const int count = 1 + static_cast<int>(rng() % 25);
        for (int e = 0; e < count; ++e) {
            // Mostly on a marker's position, sometimes between markers or at 0.
            std::uint32_t position = sync[rng() % sync.size()].position + 1;
            if (rng() % 10 == 0) position = static_cast<std::uint32_t>(rng() % (last + 2));
            events[{position, static_cast<std::uint16_t>(rng() % 6)}] = "ev" + std::to_string(e);
        }
        std::vector<std::uint32_t> rejected;
        for (int r = static_cast<int>(rng() % 4); r > 0; --r) rejected.push_back(static_cast<std::uint32_t>(rng() % 10));

        std::vector<CMarker> expectedSync = sync, expectedTarget = target;
        COmbrix expectedEnv = env;
        const int expectedWarnings = ReferenceInsertion(events, expectedSync, rejected, expectedEnv, expectedTarget);

        testsupport::CaptureStdout capture;
        InsertEventStimMarkers(events, sync, rejected, env, target, "stim.txt", "sync.vmrk");
        const std::string reports = capture.Finish();

        SCOPED_TRACE("round " + std::to_string(round));
        int warnings = 0;
        for (auto p = reports.find("WARNING in : "); p != std::string::npos; p = reports.find("WARNING in : ", p + 1))
            ++warnings;
        EXPECT_EQ(warnings, expectedWarnings);
        for (auto* pair : {&sync, &target}) {
            const auto& got = *pair;
            const auto& want = pair == &sync ? expectedSync : expectedTarget;
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].text, want[i].text) << i;
                EXPECT_EQ(got[i].position, want[i].position) << i;
                EXPECT_EQ(got[i].code, want[i].code) << i;
                EXPECT_EQ(got[i].excluded, want[i].excluded) << i;
            }
        }
        ASSERT_EQ(env.stimulationDictionary.size(), expectedEnv.stimulationDictionary.size());
        for (const auto& [code, entry] : expectedEnv.stimulationDictionary) {
            EXPECT_EQ(env.stimulationDictionary[code].name, entry.name);
            EXPECT_EQ(env.stimulationDictionary[code].count, entry.count);
        }
        if (HasFailure()) break;
    }
}

// What the insertion counts, on a study small enough to count by hand: three trials, the second
// rejected (named twice by the clean file, which also names a trial beyond the last), two
// segments. Of the stimulations, one stands at 0 and one between markers; the third trial's
// stimulation at offset 2 finds no marker in its segment.
TEST(EventStimInsertion, CountsWhatItPlacedPairedAndLost)
{
    COmbrix env;
    env.referenceTrigger = 20;
    env.hasReferenceTrigger = true;
    std::vector<CMarker> sync = {MakeStimulus(20, 0),  MakeStimulus(1, 2),  MakeStimulus(20, 10),
                                 MakeStimulus(1, 12), MakeStimulus(20, 20), MakeStimulus(1, 22)};
    std::vector<CMarker> target = {CMarker("New Segment,,1,1,0,20240101100000000000", 0, "20240101100000000000"),
                                   MakeStimulus(20, 0), MakeStimulus(1, 2),
                                   CMarker("New Segment,,51,1,0,20240101100001000000", 50, "20240101100001000000"),
                                   MakeStimulus(20, 50)};
    EventStimMap events;
    // Positions count from 1: (position, code) -> name.
    events[{3, 7}] = "A";   // trial 1, offset 2
    events[{13, 7}] = "B";  // trial 2, rejected
    events[{21, 8}] = "F";  // trial 3, offset 0
    events[{23, 7}] = "C";  // trial 3, offset 2: its segment has no marker there
    events[{6, 7}] = "D";   // between markers
    events[{0, 7}] = "G";   // at 0

    testsupport::CaptureStdout capture;
    const InsertionCounts counts = InsertEventStimMarkers(events, sync, {1, 1, 7}, env, target, "stim.txt", "sync.vmrk");
    capture.Finish();
    EXPECT_EQ(counts.trials, 3u);
    EXPECT_EQ(counts.rejected, 1u);
    EXPECT_EQ(counts.segments, 2u);
    EXPECT_EQ(counts.paired, 2u);
    EXPECT_EQ(counts.inserted, 2u);
    EXPECT_EQ(counts.unplacedStimulations, 2u);
    EXPECT_EQ(counts.unplacedInSegments, 1u);
    EXPECT_EQ(target.size(), 7u);
}

}  // namespace
