// The insertion's account: every stimulation inserted, in a rejected trial or
// not placed with its reason, every kept trial paired or reported; on a study
// counted by hand, and on generated studies of many shapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StudyShapes.h"
#include "TestSupport.h"
#include "brainvision/BrainampVmrk.h"
#include "insertion/EventStimInsertion.h"
#include "insertion/EventStimMap.h"

namespace {

// The definitions of the markers the tests make, kept for the whole run.
MarkerTexts texts;

CMarker MakeStimulus(std::uint16_t code, std::uint32_t position)
{
    return CMarker(texts.Add("Stimulus,S" + std::to_string(code) + "," + std::to_string(position + 1) + ",1,0"), code,
                   position, 1);
}

CMarker MakeSegment(std::uint32_t position)
{
    return CMarker(NewSegment, texts.Add("New Segment,," + std::to_string(position + 1) + ",1,0,20240101100000000000"),
                   position);
}

// A marker list holding markers.
BrainampVmrk Target(std::vector<CMarker> markers)
{
    BrainampVmrk list;
    list.markers = std::move(markers);
    return list;
}

std::size_t NotPlaced(const InsertionCounts& counts, NotPlacedReason reason)
{
    return counts.notPlaced[static_cast<std::size_t>(reason)];
}

// Three trials, the second rejected (named twice by the clean file, which also names a trial
// beyond the last), two segments. Of the stimulations, one stands at 0 and one between markers;
// the third trial's stimulation at offset 2 finds no marker in its segment (the marker there was
// removed with bad data; the trial's marker at offset 5 proves its place).
TEST(EventStimInsertion, AccountsForEveryStimulationOfAStudyCountedByHand)
{
    const InsertionOptions options{20, true};
    const std::vector<CMarker> sync = {MakeStimulus(20, 0), MakeStimulus(1, 2),   MakeStimulus(20, 10),
                                       MakeStimulus(1, 12), MakeStimulus(20, 20), MakeStimulus(1, 22),
                                       MakeStimulus(3, 25)};
    BrainampVmrk target = Target({MakeSegment(0), MakeStimulus(20, 0), MakeStimulus(1, 2), MakeSegment(50),
                                  MakeStimulus(20, 50), MakeStimulus(3, 55)});
    EventStimMap events;
    // code, name, position from 1, line
    events.push_back({7, "A", 3, 1});   // trial 1, offset 2
    events.push_back({7, "B", 13, 2});  // trial 2, rejected
    events.push_back({8, "F", 21, 3});  // trial 3, offset 0
    events.push_back({7, "C", 23, 4});  // trial 3, offset 2: its segment has no marker there
    events.push_back({7, "D", 6, 5});   // trial 1, between markers
    events.push_back({7, "G", 0, 6});   // at 0
    events.Order();

    RunContext context;
    StimulationMap dictionary;
    dictionary.Add(20, "Trial");
    testsupport::CaptureStdout capture;
    const InsertionCounts counts =
        InsertEventStimMarkers(context, events, {sync, {}, 0.0}, {{2, 1}, {2, 1}, {7, 2}}, options, target,
                               {"stim.txt", "sync.vmrk", "clean.txt", "reject.eeg", "sync.vhdr"}, dictionary);
    const std::string loc = "WARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp ";
    EXPECT_EQ(capture.Finish(),
              "\n" + loc +
                  "(300) Trial number 7 names no trial (trials are 1 to 3), nothing rejected : line 2 of clean.txt\n"
                  "\n" +
                  loc +
                  "(350) EventStim G (7) at 0 of no trial not placed, its position is no sample (1 to "
                  "4294967295) : line 6 of stim.txt\n"
                  "\n" +
                  loc +
                  "(350) EventStim D (7) at 6 of trial 1 not placed, no marker of the synchronisation recording "
                  "at its sample : line 5 of stim.txt\n"
                  "\n" +
                  loc +
                  "(350) EventStim C (7) at 23 of trial 3 not placed, the recording holds no marker at its "
                  "offset from the trial's reference marker : line 4 of stim.txt\n");
    EXPECT_EQ(counts.stimulations, 6u);
    EXPECT_EQ(counts.trials, 3u);
    EXPECT_EQ(counts.rejected, 1u);
    EXPECT_EQ(counts.segments, 2u);
    EXPECT_EQ(counts.paired, 2u);
    EXPECT_EQ(counts.inserted, 2u);
    EXPECT_EQ(counts.inRejectedTrials, 1u);
    EXPECT_EQ(NotPlaced(counts, NotPlacedReason::PositionNotASample), 1u);
    EXPECT_EQ(NotPlaced(counts, NotPlacedReason::NoSyncMarker), 1u);
    EXPECT_EQ(NotPlaced(counts, NotPlacedReason::NoMarkerAtOffset), 1u);
    EXPECT_EQ(counts.NotPlaced(), 3u);
    EXPECT_EQ(counts.UnplacedStimulations(), 2u);
    EXPECT_EQ(counts.UnplacedInSegments(), 1u);
    EXPECT_TRUE(counts.unpairedTrials.empty());
    EXPECT_TRUE(AccountBalances(counts));
    ASSERT_EQ(target.markers.size(), 8u);
    EXPECT_EQ(target.markers[3].text, "Stimulus,S2007,3,1,0");
    EXPECT_EQ(target.markers[6].text, "Stimulus,S2008,51,1,0");
    // The output copy's log names the synchronisation log's codes and each inserted code, counted.
    ASSERT_EQ(dictionary.size(), 3u);
    EXPECT_EQ(dictionary[20].name, "Trial");
    EXPECT_EQ(dictionary[2007].name, "A");
    EXPECT_EQ(dictionary[2007].count, 1u);
    EXPECT_EQ(dictionary[2008].name, "F");
}

// Many stimulations or trials of one reason give one line with the count and the first trials.
TEST(EventStimInsertion, ManyOfOneReasonAreReportedOnOneLine)
{
    const InsertionOptions options{20, true};
    std::vector<CMarker> sync;
    BrainampVmrk target = Target({MakeSegment(0), MakeStimulus(20, 0)});
    EventStimMap events;
    for (std::uint32_t t = 0; t < 14; ++t) {
        sync.push_back(MakeStimulus(20, 100 * t));
        events.push_back({3, "Late", 100 * t + 51, t + 1});  // no marker there
        events.push_back({4, "Cue", 100 * t + 1, t + 1});    // on the reference marker
    }
    sync.push_back(MakeStimulus(99, 1400));
    events.Order();
    RunContext context;
    StimulationMap dictionary;
    testsupport::CaptureStdout capture;
    const InsertionCounts counts =
        InsertEventStimMarkers(context, events, {sync, {}, 0.0}, {}, options, target,
                               {"stim.txt", "sync.vmrk", "", "reject.eeg", "sync.vhdr"}, dictionary);
    const std::string loc = "WARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp ";
    EXPECT_EQ(capture.Finish(),
              "\n" + loc +
                  "(330) Kept trials and segments cannot be paired one to one : 14 kept trials, 1 reference "
                  "markers, 1 segments with a reference marker in reject.eeg\n"
                  "\n" +
                  loc +
                  "(342) 13 trials kept but not paired, no reference marker of reject.eeg left for them : trials "
                  "2-14 ; stimulations of stim.txt\n"
                  "\n" +
                  loc +
                  "(352) 14 EventStim not placed, no marker of the synchronisation recording at its sample : "
                  "trials 1 2 3 4 5 6 7 8 9 10 ... of stim.txt\n"
                  "\n" +
                  loc +
                  "(352) 13 EventStim not placed, its trial is paired with no reference marker of the recording "
                  ": trials 2 3 4 5 6 7 8 9 10 11 ... of stim.txt\n");
    EXPECT_EQ(counts.inserted, 1u);
    EXPECT_EQ(counts.unpairedTrials.size(), 13u);
    EXPECT_EQ(counts.unpairedTrials.front(), 2u);
    EXPECT_TRUE(AccountBalances(counts));
}

// The identity the program checks before it writes a record: a count that goes missing shows.
TEST(EventStimInsertion, AnAccountThatLosesAStimulationOrATrialDoesNotBalance)
{
    InsertionCounts counts;
    counts.stimulations = 10;
    counts.inserted = 6;
    counts.inRejectedTrials = 2;
    counts.notPlaced[static_cast<std::size_t>(NotPlacedReason::NoSyncMarker)] = 2;
    counts.trials = 5;
    counts.rejected = 1;
    counts.paired = 3;
    counts.unpairedTrials = {4};
    EXPECT_TRUE(AccountBalances(counts));
    InsertionCounts lostStimulation = counts;
    lostStimulation.inserted = 5;
    EXPECT_FALSE(AccountBalances(lostStimulation));
    InsertionCounts lostTrial = counts;
    lostTrial.unpairedTrials.clear();
    EXPECT_FALSE(AccountBalances(lostTrial));
    InsertionCounts overRejected = counts;
    overRejected.rejected = 6;
    EXPECT_FALSE(AccountBalances(overRejected));
}

// Generated studies of many shapes: the account balances; every trial whose place is intact is
// paired and every trial whose reference marker was cut away is not; every inserted marker is a
// stimulation of its own trial on its own sample, its offset mapped through both rates; every
// stimulation that is not inserted is counted under the reason its shape gives it. scripts/fuzz
// runs many more shapes.
TEST(EventStimInsertion, EveryGeneratedStudyShapeKeepsItsAccount)
{
    testsupport::TempDir dir;
    for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
        const std::string failure = studyshapes::Check(studyshapes::Generate(seed), dir.path());
        ASSERT_EQ(failure, "") << "seed " << seed << ": " << studyshapes::Describe(studyshapes::Generate(seed));
    }
}

}  // namespace
