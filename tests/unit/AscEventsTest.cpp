// After the body pass: frames, false blinks, the order of all events, the
// sample matrix and the parse dump.
#include "AscText.h"

#include "text/RunSettings.h"

#include <gtest/gtest.h>

using asctext::End;
using asctext::Header;
using asctext::Parse;
using asctext::Samples;

TEST(AscEventsTest, VideoFramesPlacedBackwardsFromTheirSteps)
{
    asctext::LogDir log;
    AscRawData data;
    data.myNbSamples = 200;
    data.myFrameSteps.assign(200, 0);
    data.mySampleFlags.assign(200, 0);
    data.myFrameSteps[100] = 1;
    data.myFrameSteps[110] = 1;
    data.myFrameSteps[130] = 3;
    auto video = std::make_unique<Displayable>();
    video->code = kDisplayableVideoNoSound;
    video->start = 95;
    video->end = 150;
    video->frameDuration = 10;
    data.myDisplayables.push_back(std::move(video));
    ASSERT_TRUE(data.ProcessFrames());
    EXPECT_EQ(data.myDisplayables[0]->framePlayed, 5);
    EXPECT_EQ(data.myDisplayables[0]->frameFirst, 0);
    ASSERT_EQ(data.myFrames.size(), 4u);
    const std::int32_t at[] = {100, 110, 120, 130};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(data.myFrames[i]->start, at[i]);
}

TEST(AscEventsTest, FalseBlinksAreRemovedAndInterpolated)
{
    asctext::LogDir log;
    // Blinks of 20 samples with a 25-sample limit: the first has valid
    // neighbours, the second a missing one, the third starts on the first sample.
    std::string body = Samples(1000, 1099, false);
    body.replace(body.find("\n1050\t") + 1, std::string("1050\t150.0").size(), "1050\t.");
    body.replace(body.find("\n1009\t") + 1, std::string("1009\t109.0").size(), "1009\t50.0");
    const std::string text = Header(1000, "LEFT") + body +
                             "SBLINK L 1010\nEBLINK L 1010\t1030\t21\n"
                             "SBLINK L 1051\nEBLINK L 1051\t1071\t21\n"
                             "EBLINK L 1000\t1005\t6\n" +
                             End(1099);
    auto data = Parse(text, 25);
    ASSERT_EQ(data->myBlinksLeft.size(), 2u);
    EXPECT_EQ(data->myBlinksLeft[0]->start, 51);
    EXPECT_EQ(data->myBlinksLeft[1]->start, 0);
    // Over the removed blink x is the straight line from 50 (sample 9) to 131 (sample 31), y from 209 to 231.
    EXPECT_DOUBLE_EQ(data->Value(AscRawData::kEyeLx, 20), 50.0 + 81.0 * 11.0 / 22.0);
    EXPECT_DOUBLE_EQ(data->Value(AscRawData::kEyeLy, 20), 220.0);
    EXPECT_EQ(data->Value(AscRawData::kEyeLp, 20), 900.0);
    EXPECT_EQ(data->Value(AscRawData::kEyeLx, 9), 50.0);
    EXPECT_EQ(data->Value(AscRawData::kBlinkSlot, 20), 0.0);
    EXPECT_EQ(data->Value(AscRawData::kBlinkSlot, 51), -400.0);
    EXPECT_EQ(data->Value(AscRawData::kBlinkSlot, 71), -400.0);
    EXPECT_EQ(data->Value(AscRawData::kBlinkSlot, 72), 0.0);
    EXPECT_EQ(data->Value(AscRawData::kBlinkSlot, 0), -400.0);

    AscRawData line;
    line.myNbSamples = 5;
    line.myData.assign(5 * AscRawData::kSlots, 7.0);
    line.Value(AscRawData::kEyeRy, 0) = 0.0;
    line.Value(AscRawData::kEyeRy, 4) = 8.0;
    line.Interpolate(AscRawData::kEyeRy, 0, 4);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(line.Value(AscRawData::kEyeRy, i), 2.0 * i);
    EXPECT_EQ(line.Value(AscRawData::kEyeRx, 2), 7.0);
}

TEST(AscEventsTest, AllEventsOrderedByStartWithRecordStepsLast)
{
    asctext::LogDir log;
    auto data = Parse(Header(1000, "LEFT") + "SFIX L 1000\n" + Samples(1000, 1010, false) +
                      "EFIX L 1000\t1005\t6\t1.0\t1.0\t9\n"  // starts with the block, on sample 0
                      "SSACC L 1006\nESACC L 1006\t1008\t3\t1\t1\t2\t2\t1\t1\n"
                      "START\t1009 LEFT SAMPLES EVENTS\n"   // a second block, same start as a blink
                      "SBLINK L 1009\nEBLINK L 1009\t1010\t2\n" +
                      End(1010));
    ASSERT_EQ(data->myAllEvents.size(), 5u);
    const std::uint16_t codes[] = {kFlowFixationLeft, kRecordStep, kFlowSaccadeLeft, kFlowBlinkLeft, kRecordStep};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(data->myAllEvents[i]->code, codes[i]) << i;
    Record a(3), b(3);
    EXPECT_FALSE(AscRawData::CompareStart(&a, &b));
    EXPECT_FALSE(AscRawData::CompareStart(&b, &a));
}

TEST(AscEventsTest, OpenPhaseClosesEverythingAtTheLastSample)
{
    asctext::LogDir log;
    auto data = Parse(Header(1000) + Samples(1000, 1009) + "MSG\t1002 BEGIN PHASE TEST\n"
                      "MSG\t1003 BEGIN SEQUENCE 1 s\n" + End(1009));
    EXPECT_EQ(data->myAcqPhases[0]->end, 9);
    EXPECT_EQ(data->mySequences[0]->end, 9);
    EXPECT_EQ(data->myRecords[0]->end, 9);
}

TEST(AscEventsTest, ChannelsFollowTheEyesAndThePupilOption)
{
    asctext::LogDir log;
    const struct {
        std::string text;
        bool pupil;
        std::vector<std::string> channels;
    } cases[] = {
        {Header(1000) + Samples(1000, 1003) + End(1003), true, {"eyeLx", "eyeLy", "eyeLp", "eyeRx", "eyeRy", "eyeRp", "blink"}},
        {Header(1000) + Samples(1000, 1003) + End(1003), false, {"eyeLx", "eyeLy", "eyeRx", "eyeRy", "blink"}},
        {Header(1000, "RIGHT") + Samples(1000, 1003, false) + End(1003), false, {"eyeRx", "eyeRy", "blink"}},
    };
    for (const auto& c : cases) {
        auto data = Parse(c.text, 0, c.pupil);
        ASSERT_TRUE(data->OrganizeData());
        EXPECT_EQ(data->myChannelNames, c.channels);
        EXPECT_EQ(data->myNbChannels, c.channels.size());
        ASSERT_EQ(data->myData.size(), 4 * c.channels.size());
        // Sample-major: sample 2, first channel, is x = 102.
        EXPECT_EQ(data->myData[2 * c.channels.size()], 102.0);
        EXPECT_EQ(data->myData[2 * c.channels.size() + 1], 202.0);
    }
}

TEST(AscEventsTest, ParseDumpRoundTripAndRefusal)
{
    asctext::LogDir log;
    testsupport::TempDir dir;
    const std::string text = Header(1000) + Samples(1000, 1020) + "MSG\t1002 BEGIN PHASE TEST\n"
                             "MSG\t1003 BEGIN SEQUENCE 1 seq\n"
                             "MSG\t1004 BEGIN TRANSITION mouse_transition next 3000 1 x IMAGE pic.bmp p 1 0 1 2 3 4\n"
                             "MSG\t1008 END TRANSITION KEYBOARD abc\n"
                             "SFIX R 1005\nEFIX R 1005\t1007\t3\t1.5\t2.5\t9\n"
                             "INPUT\t1009\t7\n" + End(1020);
    RunSettings settings;
    settings.debugDump = true;
    settings.ascSourceFile = dir / "s.asc";
    testsupport::WriteFile(settings.ascSourceFile, text);

    testsupport::CaptureStdout capture;
    AscRawData first;
    ASSERT_TRUE(first.Process(settings));
    ASSERT_TRUE(testsupport::Exists(dir / "s.asc.dbg"));
    AscRawData second;
    ASSERT_TRUE(second.Process(settings));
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
    EXPECT_EQ(second.myDisplayables[0]->ending.stopAttribute, 'b');
    EXPECT_EQ(second.myDisplayables[0]->name, "");  // names are not kept
    EXPECT_EQ(second.mySequences[0]->name, "seq");
    EXPECT_EQ(second.myFixSaccRight[0]->startY, 2.5);
    EXPECT_EQ(second.myTriggers[0]->code, 7);

    // A dump cut short is refused with a warning, the file parsed again and the dump rewritten.
    const std::string whole = testsupport::ReadFile(dir / "s.asc.dbg");
    testsupport::WriteFile(dir / "s.asc.dbg", whole.substr(0, whole.size() - 3));
    AscRawData third;
    ASSERT_TRUE(third.Process(settings));
    EXPECT_EQ(third.myData, first.myData);
    EXPECT_EQ(third.myDisplayables[0]->name, "pic.bmp");
    EXPECT_EQ(testsupport::ReadFile(dir / "s.asc.dbg"), whole);
    EXPECT_NE(capture.Finish().find("Parse dump not usable, the ASC file is parsed again"), std::string::npos);
}

TEST(AscEventsTest, MatFileWrittenTwiceIsTheSame)
{
    asctext::LogDir log;
    testsupport::TempDir dir;
    RunSettings settings;
    settings.ascSourceFile = dir / "s.asc";
    testsupport::WriteFile(settings.ascSourceFile,
                           Header(1000) + Samples(1000, 1020) + "MSG\t1002 BEGIN PHASE TEST\n"
                           "SFIX R 1005\nEFIX R 1005\t1007\t3\t1.5\t2.5\t9\n"
                           "INPUT\t1009\t7\n" + End(1020));
    testsupport::CaptureStdout capture;
    AscRawData data;
    ASSERT_TRUE(data.Process(settings));
    const std::size_t events = data.myAllEvents.size();
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        settings.ascMatFile = dir / ("s" + std::to_string(i) + ".mat");
        ASSERT_TRUE(data.SaveMatFile(settings));
        // The first 116 bytes are the header text, which holds the time of writing.
        files[i] = testsupport::ReadFile(settings.ascMatFile).substr(116);
    }
    capture.Finish();
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(data.myAllEvents.size(), events);
    EXPECT_EQ(data.myFixSaccRight[0]->start, 5);
    EXPECT_EQ(data.myTriggers[0]->start, 9);
}
