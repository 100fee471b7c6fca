// After the body pass: frames, false blinks, the order of all events, the
// sample matrix and the parse dump.
#include "AscText.h"

#include "asc/AscReader.h"
#include "mat/EyeTrackerMat.h"
#include "model/EventKindNames.h"
#include "model/Recording.h"

#include <gtest/gtest.h>

#include <algorithm>

using asctext::End;
using asctext::Header;
using asctext::Parse;
using asctext::Samples;

// Three steps recorded at sample 130 mean that three frames passed by then. With a frame duration
// of 10 they are laid back from 130 to 120 and 110. As 110 already has its own step, the result is
// four frame events, although five frames count as played.
TEST(AscEventsTest, VideoFramesPlacedBackwardsFromTheirSteps)
{
    asctext::LogDir log;
    AscParse data(asctext::Console());
    // The state is filled by hand, without a parse, so the per-sample vectors must be given the
    // length of myNbSamples here.
    data.myNbSamples = 200;
    data.myFrameSteps.assign(200, 0);
    data.mySampleFlags.assign(200, 0);
    data.myFrameSteps[100] = 1;
    data.myFrameSteps[110] = 1;
    data.myFrameSteps[130] = 3;
    auto video = std::make_unique<Displayable>();
    video->code = kDisplayableVideoNoSound;
    // The display runs from before the first step to after the last one, so all three entries fall
    // inside it.
    video->start = 95;
    video->end = 150;
    video->frameDuration = 10;
    data.myDisplayables.push_back(std::move(video));
    ASSERT_TRUE(ProcessFrames(data));
    // The played count is the sum of the steps, 1 + 1 + 3 = 5, not the number of frame events
    // created.
    EXPECT_EQ(data.myDisplayables[0]->framePlayed, 5);
    EXPECT_EQ(data.myDisplayables[0]->frameFirst, 0);
    ASSERT_EQ(data.myFrames.size(), 4u);
    const std::int32_t at[] = {100, 110, 120, 130};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(data.myFrames[i]->start, at[i]);
}

// A blink shorter than the limit is dropped only if the samples on both sides of it can carry the
// interpolation. The three blinks cover the case where they can, a neighbour with a missing x, and
// a blink with no sample before it.
TEST(AscEventsTest, FalseBlinksAreRemovedAndInterpolated)
{
    asctext::LogDir log;
    // Blinks of 20 samples with a 25-sample limit: the first has valid
    // neighbours, the second a missing one, the third starts on the first sample.
    std::string body = Samples(1000, 1099, false);
    // The newline in the search ties the match to the start of a line, and the + 1 steps over it
    // so that it is kept. Only the time and x are replaced; the rest of the sample line stays.
    // Sample 50 is the last one before the blink at 51, so its missing x is what keeps that blink.
    body.replace(body.find("\n1050\t") + 1, std::string("1050\t150.0").size(), "1050\t.");
    // The generated x rises by one per sample, so a line between untouched neighbours would give
    // back the 120 that sample 20 already had. Lowering sample 9 to 50 makes the interpolated
    // value 90.5, which shows that x was rewritten.
    body.replace(body.find("\n1009\t") + 1, std::string("1009\t109.0").size(), "1009\t50.0");
    const std::string text = Header(1000, "LEFT") + body +
                             "SBLINK L 1010\nEBLINK L 1010\t1030\t21\n"
                             "SBLINK L 1051\nEBLINK L 1051\t1071\t21\n"
                             "EBLINK L 1000\t1005\t6\n" +
                             End(1099);
    // The second argument is the blink limit. All three blinks are shorter than 25 samples, so
    // length alone would remove every one of them.
    auto data = Parse(text, 25);
    ASSERT_EQ(data->myBlinksLeft.size(), 2u);
    // The remaining blinks keep the order of their lines in the file: the one starting at 51 comes
    // before the one starting at 0.
    EXPECT_EQ(data->myBlinksLeft[0]->start, 51);
    EXPECT_EQ(data->myBlinksLeft[1]->start, 0);
    // Over the removed blink x is the straight line from 50 (sample 9) to 131 (sample 31), y from 209 to 231.
    EXPECT_DOUBLE_EQ(data->Value(kEyeLx, 20), 50.0 + 81.0 * 11.0 / 22.0);
    EXPECT_DOUBLE_EQ(data->Value(kEyeLy, 20), 220.0);
    // Pupil size still has its sample value here, while x and y at the same sample lie on the
    // interpolated line.
    EXPECT_EQ(data->Value(kEyeLp, 20), 900.0);
    EXPECT_EQ(data->Value(kEyeLx, 9), 50.0);
    // Removing a blink also clears its mark in the blink slot. A kept blink is marked from its
    // start to its end inclusive, so 71 is marked and 72 is not.
    EXPECT_EQ(data->Value(kBlinkSlot, 20), 0.0);
    EXPECT_EQ(data->Value(kBlinkSlot, 51), -400.0);
    EXPECT_EQ(data->Value(kBlinkSlot, 71), -400.0);
    EXPECT_EQ(data->Value(kBlinkSlot, 72), 0.0);
    EXPECT_EQ(data->Value(kBlinkSlot, 0), -400.0);

    // Interpolate on its own: samples 0 and 4 hold the end values 0 and 8, and the three between
    // them become 2, 4 and 6. The fill value 7 shows whether another slot was touched.
    AscParse line(asctext::Console());
    line.myNbSamples = 5;
    line.myData.assign(5 * kSlots, 7.0);
    line.Value(kEyeRy, 0) = 0.0;
    line.Value(kEyeRy, 4) = 8.0;
    Interpolate(line, kEyeRy, 0, 4);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(line.Value(kEyeRy, i), 2.0 * i);
    EXPECT_EQ(line.Value(kEyeRx, 2), 7.0);
}

// Two ties are built in: the fixation and the first block both start on sample 0, the blink and
// the second block both on sample 9. In each pair the block must come second, whatever the order
// of the lines.
TEST(AscEventsTest, AllEventsOrderedByStartWithRecordStepsLast)
{
    asctext::LogDir log;
    auto data = Parse(Header(1000, "LEFT") + "SFIX L 1000\n" + Samples(1000, 1010, false) +
                      "EFIX L 1000\t1005\t6\t1.0\t1.0\t9\n"  // starts with the block, on sample 0
                      "SSACC L 1006\nESACC L 1006\t1008\t3\t1\t1\t2\t2\t1\t1\n"
                      "START\t1009 LEFT SAMPLES EVENTS\n"  // a second block, same start as a blink
                      "SBLINK L 1009\nEBLINK L 1009\t1010\t2\n" +
                      End(1010));
    ASSERT_EQ(data->myAllEvents.size(), 5u);
    const std::uint16_t codes[] = {kFlowFixationLeft, kRecordStep, kFlowSaccadeLeft, kFlowBlinkLeft, kRecordStep};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(data->myAllEvents[i]->code, codes[i]) << i;
    // Two equal records must compare false both ways. A comparison that put each before the other
    // would break the strict ordering that standard sorting requires.
    Record a(3), b(3);
    EXPECT_FALSE(CompareStart(&a, &b));
    EXPECT_FALSE(CompareStart(&b, &a));
}

// Neither the phase nor the sequence has an END message. Both take the last sample as their end,
// 1009 - 1000 = 9, the same end as the recording block.
TEST(AscEventsTest, OpenPhaseClosesEverythingAtTheLastSample)
{
    asctext::LogDir log;
    auto data = Parse(Header(1000) + Samples(1000, 1009) +
                      "MSG\t1002 BEGIN PHASE TEST\n"
                      "MSG\t1003 BEGIN SEQUENCE 1 s\n" +
                      End(1009));
    EXPECT_EQ(data->myAcqPhases[0]->end, 9);
    EXPECT_EQ(data->mySequences[0]->end, 9);
    EXPECT_EQ(data->myRecords[0]->end, 9);
}

// Parse leaves the values in fixed slots. OrganizeData then packs them into one row per sample
// holding just the channels in use, so the row width changes with the eyes recorded and the pupil
// option.
TEST(AscEventsTest, ChannelsFollowTheEyesAndThePupilOption)
{
    asctext::LogDir log;
    const struct {
        std::string text;
        bool pupil;
        std::vector<std::string> channels;
    } cases[] = {
        {Header(1000) + Samples(1000, 1003) + End(1003),
         true,
         {"eyeLx", "eyeLy", "eyeLp", "eyeRx", "eyeRy", "eyeRp", "blink"}},
        {Header(1000) + Samples(1000, 1003) + End(1003), false, {"eyeLx", "eyeLy", "eyeRx", "eyeRy", "blink"}},
        {Header(1000, "RIGHT") + Samples(1000, 1003, false) + End(1003), false, {"eyeRx", "eyeRy", "blink"}},
    };
    for (const auto& c : cases) {
        auto data = Parse(c.text, 0, c.pupil);
        ASSERT_TRUE(OrganizeData(*data));
        EXPECT_EQ(data->myChannelNames, c.channels);
        EXPECT_EQ(data->myNbChannels, c.channels.size());
        // Four samples times the channel count: 28, 20 and 12 values for the three cases. Slots of
        // an absent eye or an unwanted pupil take no room.
        ASSERT_EQ(data->myData.size(), 4 * c.channels.size());
        // Sample-major: sample 2, first channel, is x = 102.
        EXPECT_EQ(data->myData[2 * c.channels.size()], 102.0);
        // The y of the same eye follows its x directly, for a right eye recorded alone as well,
        // since the eye's channels then move to the front of the row.
        EXPECT_EQ(data->myData[2 * c.channels.size() + 1], 202.0);
    }
}

// The first read writes the dump beside the source, and the later reads use new readers, so no
// state in memory can pass from one to the next. Every reader stays in scope because the parses
// compared are references into them.
TEST(AscEventsTest, ParseDumpRoundTripAndRefusal)
{
    asctext::LogDir log;
    testsupport::TempDir dir;
    const std::string text = Header(1000) + Samples(1000, 1020) +
                             "MSG\t1002 BEGIN PHASE TEST\n"
                             "MSG\t1003 BEGIN SEQUENCE 1 seq\n"
                             "MSG\t1004 BEGIN TRANSITION mouse_transition next 3000 1 x IMAGE pic.bmp p 1 0 1 2 3 4\n"
                             "MSG\t1008 END TRANSITION KEYBOARD abc\n"
                             "SFIX R 1005\nEFIX R 1005\t1007\t3\t1.5\t2.5\t9\n"
                             "INPUT\t1009\t7\n" +
                             End(1020);
    AscOptions options;
    options.debugDump = true;
    const std::string source = dir / "s.asc";
    testsupport::WriteFile(source, text);

    // Capture runs across all three reads, and its text is examined at the very end, where the
    // warning from the third read must appear.
    testsupport::CaptureStdout capture;
    AscReader firstReader(asctext::Console(), options);
    ASSERT_TRUE(firstReader.Read(source));
    const AscParse& first = firstReader.Parse();
    ASSERT_TRUE(testsupport::Exists(dir / "s.asc.dbg"));
    AscReader secondReader(asctext::Console(), options);
    ASSERT_TRUE(secondReader.Read(source));
    const AscParse& second = secondReader.Parse();
    EXPECT_EQ(second.myData, first.myData);
    EXPECT_EQ(second.myChannelNames, first.myChannelNames);
    EXPECT_EQ(second.myLineOffsets, first.myLineOffsets);
    EXPECT_EQ(second.myNbSamples, first.myNbSamples);
    ASSERT_EQ(second.myAllEvents.size(), first.myAllEvents.size());
    for (std::size_t i = 0; i < first.myAllEvents.size(); ++i) {
        EXPECT_EQ(second.myAllEvents[i]->code, first.myAllEvents[i]->code);
        EXPECT_EQ(second.myAllEvents[i]->start, first.myAllEvents[i]->start);
        EXPECT_EQ(second.myAllEvents[i]->end, first.myAllEvents[i]->end);
        EXPECT_EQ(second.myAllEvents[i]->fseek, first.myAllEvents[i]->fseek);
    }
    // The key word in the message is abc, and the attribute kept is its b, not its first letter.
    // This and the next checks cover the fields of particular event types, which the loop over
    // common fields does not reach.
    EXPECT_EQ(second.myDisplayables[0]->ending.stopAttribute, 'b');
    EXPECT_EQ(second.myDisplayables[0]->name, "pic.bmp");
    EXPECT_EQ(second.myDisplayables[0]->relativePath, "p");
    EXPECT_EQ(second.myTransitions[0]->name, "next");
    EXPECT_EQ(second.mySequences[0]->name, "seq");
    EXPECT_EQ(second.myFixSaccRight[0]->startY, 2.5);
    EXPECT_EQ(second.myTriggers[0]->code, 7);

    // A dump cut short is refused with a warning, the file parsed again and the dump rewritten.
    const std::string whole = testsupport::ReadFile(dir / "s.asc.dbg");
    // Losing just the last three bytes must be enough for refusal. The later comparison with the
    // whole text also requires that parsing the same source writes the same dump byte for byte.
    testsupport::WriteFile(dir / "s.asc.dbg", whole.substr(0, whole.size() - 3));
    AscReader thirdReader(asctext::Console(), options);
    ASSERT_TRUE(thirdReader.Read(source));
    const AscParse& third = thirdReader.Parse();
    EXPECT_EQ(third.myData, first.myData);
    EXPECT_EQ(third.myDisplayables[0]->name, "pic.bmp");
    EXPECT_EQ(testsupport::ReadFile(dir / "s.asc.dbg"), whole);
    EXPECT_NE(capture.Finish().find("Parse dump not usable, the ASC file is parsed again"), std::string::npos);
}

TEST(AscEventsTest, MatFileWrittenTwiceIsTheSame)
{
    asctext::LogDir log;
    testsupport::TempDir dir;
    const std::string source = dir / "s.asc";
    testsupport::WriteFile(source, Header(1000) + Samples(1000, 1020) +
                                       "MSG\t1002 BEGIN PHASE TEST\n"
                                       "SFIX R 1005\nEFIX R 1005\t1007\t3\t1.5\t2.5\t9\n"
                                       "INPUT\t1009\t7\n" +
                                       End(1020));
    testsupport::CaptureStdout capture;
    AscReader reader(asctext::Console(), AscOptions());
    ASSERT_TRUE(reader.Read(source));
    const AscParse& data = reader.Parse();
    // The count is taken before Fill, so the comparison after saving would show if filling or
    // writing had changed the parse's own list.
    const std::size_t events = data.myAllEvents.size();
    Recording recording;
    reader.Fill(recording);
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        const std::string mat = dir / ("s" + std::to_string(i) + ".mat");
        ASSERT_TRUE(SaveEyeTrackerMat(asctext::Console(), recording, mat));
        // The first 116 bytes are the header text, which holds the time of writing.
        files[i] = testsupport::ReadFile(mat).substr(116);
    }
    capture.Finish();
    EXPECT_EQ(files[1], files[0]);
    // The triggers join all events in the recording only: the parse's list stays as it was.
    EXPECT_EQ(data.myAllEvents.size(), events);
    // The one extra row is the single INPUT trigger.
    EXPECT_EQ(recording.events.allEvents.Rows(), events + 1);
    // Starts in the parse still count samples from 0 after filling, although the recording counts
    // them from 1.
    EXPECT_EQ(data.myFixSaccRight[0]->start, 5);
    EXPECT_EQ(data.myTriggers[0]->start, 9);
}

// What a writer reads of an eye tracker's recording: the channels and the grid as the "raw" matrix
// holds them, the event codes under the names of the ".event.txt" log, and the messages counted
// from 1 as the file counts its samples.
TEST(AscEventsTest, ReaderFillsTheRecording)
{
    asctext::LogDir log;
    testsupport::TempDir dir;
    const std::string source = dir / "s.asc";
    // One sample every 2 ms: times 1000 to 1020 give 11 samples, and a time becomes a sample index
    // by (time - 1000) / 2.
    const std::string text = Header(1000, "LEFT", "500.00") + Samples(1000, 1020, false, 2) +
                             "MSG\t1004 hello there\nINPUT\t1006\t7\nSFIX L 1008\nEFIX L 1008\t1010\t3\t1.5\t2.5\t9\n" +
                             End(1020);
    testsupport::WriteFile(source, text);
    testsupport::WriteFile(dir / "names.txt", "7 Go\n");
    AscOptions options;
    options.triggerNamesFile = dir / "names.txt";
    testsupport::CaptureStdout capture;
    Recording recording;
    ASSERT_EQ(ReadAsc(source, options, asctext::Console(), recording), AscReadEnd::Read);
    capture.Finish();

    EXPECT_EQ(recording.format, SourceFormat::EyeTracker);
    EXPECT_EQ(recording.sourceFile, source);
    ASSERT_EQ(recording.channels.size(), 3u);
    EXPECT_EQ(recording.channels[0].name, "eyeLx");
    EXPECT_EQ(recording.channels[2].name, "blink");
    EXPECT_EQ(recording.channels[2].gain, 1.0);
    EXPECT_EQ(recording.samplingRate, 500.0);
    EXPECT_EQ(recording.samples, 11u);
    EXPECT_EQ(recording.missingValue, -2000.0);
    EXPECT_EQ(recording.eyeTracker.samplePeriod, 2);
    EXPECT_EQ(recording.startTime, 1000u);
    // The end time lies one sample period past the last sample: 1000 + 11 * 2 = 1022, not 1020.
    EXPECT_EQ(recording.endTime, 1022u);
    EXPECT_EQ(recording.store.place, SampleStore::Place::Grid);
    ASSERT_EQ(recording.store.grid.size(), 11u * 3u);
    // Index 10 is row 3, column 1 of the three-channel grid. The generated y rises per sample, not
    // per millisecond, so sample 3 at time 1006 holds 203.
    EXPECT_EQ(recording.store.grid[3 * 3 + 1], 203.0);  // sample 3, eyeLy
    EXPECT_EQ(recording.lineOffsets.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));

    ASSERT_EQ(recording.eventTypes.count(7), 1u);
    EXPECT_EQ(recording.eventTypes.at(7).name, "Go");
    EXPECT_EQ(recording.eventTypes.at(kFlowFixationLeft).name, EventKindName(kFlowFixationLeft));
    EXPECT_EQ(recording.events.triggers.Rows(), 1u);
    // The fixation from 1008 to 1010 covers samples 4 to 5 counted from 0, hence 5 and 6 here.
    EXPECT_EQ(recording.events.fixationsLeft.time, (std::vector<std::uint32_t>{5, 6}));
    // All events: the block, the fixation and the trigger, by start.
    EXPECT_EQ(recording.events.allEvents.value, (std::vector<std::uint16_t>{kRecordStep, 7, kFlowFixationLeft}));
    EXPECT_EQ(recording.events.frames.Rows(), 0u);

    // The header's messages on the first sample, then the body's.
    ASSERT_EQ(recording.messages.Rows(), 4u);
    EXPECT_EQ(recording.messages.text[0], "DISPLAY_COORDS 0 0 1023 767");
    EXPECT_EQ(recording.messages.text[3], "hello there");
    // Each row holds its start and end side by side, so the values read as the pairs (1,1), (1,1),
    // (1,1), (3,3). The body's message at 1004 falls on (1004 - 1000) / 2 + 1 = 3.
    EXPECT_EQ(recording.messages.time, (std::vector<std::uint32_t>{1, 1, 1, 1, 1, 1, 3, 3}));
    // These are positions in the line list, not byte offsets. The jump from 4 to 18 comes from the
    // rest of the header and the 11 sample lines that stand before the body's message.
    EXPECT_EQ(recording.messages.fseek, (std::vector<std::uint32_t>{2, 3, 4, 18}));
}
