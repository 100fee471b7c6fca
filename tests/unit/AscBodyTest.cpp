// The body pass: samples on the grid, tracker events, the stimulation
// program's messages, the notes and the stops on corrupted files.
#include "AscText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "text/Paths.h"

using asctext::End;
using asctext::Header;
using asctext::Parse;
using asctext::Samples;

namespace {

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(AscBodyTest, SamplesGazeTestsAndMissingEyes)
{
    asctext::LogDir log;
    auto data = Parse(Header(1000) +
                      "1000\t.\t200.0\t900.0\t1024.0\t10.0\t800.0\t.....\n"     // left x missing, right x at the width
                      "1001\t1023.9\t767.9\t900.0\t-1.0\t10.0\t800.0\t.....\n"  // on screen left, negative right x
                      "1002\t5.0\t6.0\t7.0\t.\t.\t0.0\t.....\n" +
                      End(1002));
    EXPECT_EQ(data->myNbSamples, 3u);
    EXPECT_EQ(data->Value(kEyeLx, 0), -2000.0);
    EXPECT_EQ(data->Value(kEyeLy, 0), -2000.0);
    EXPECT_EQ(data->Value(kEyeRx, 0), 1024.0);
    EXPECT_EQ(data->Value(kEyeLx, 1), 1023.9);
    EXPECT_EQ(data->Value(kEyeRx, 1), -1.0);
    EXPECT_EQ(data->Value(kEyeRx, 2), -2000.0);
    EXPECT_EQ(data->Value(kEyeLp, 2), 7.0);
    EXPECT_TRUE(data->myHasLeftEye);
    EXPECT_TRUE(data->myHasRightEye);
    EXPECT_EQ(data->mySampleFlags[0], kSampleInRecord | kSampleLeftEye | kSampleRightEye | kSampleOffScreen);
    EXPECT_EQ(data->mySampleFlags[1], 7 | kSampleOffScreen);
    EXPECT_EQ(data->mySampleFlags[2], 7);
    EXPECT_EQ(Count(log.Log(), "Negative value ( at position 1001 )"), 1u);

    // A left eye that never has both coordinates gives no left channels.
    auto right = Parse(Header(1000) + "1000\t.\t.\t0.0\t1.0\t2.0\t3.0\n" + End(1000));
    EXPECT_FALSE(right->myHasLeftEye);
    EXPECT_TRUE(right->myHasRightEye);
}

TEST(AscBodyTest, InputValuesMakeTriggersOnChange)
{
    asctext::LogDir log;
    auto data = Parse(Header(1000) + Samples(1000, 1010) +
                      "INPUT\t1001\t0\nINPUT\t1002\t5\nINPUT\t1003\t5\nINPUT\t1004\t0\nINPUT\t1005\t5\n"
                      "INPUT\t1006\t3\nINPUT\t1007\t.\n" +
                      End(1010));
    ASSERT_EQ(data->myTriggers.size(), 4u);
    const std::int32_t starts[] = {2, 5, 6, 7};
    const std::uint16_t codes[] = {5, 5, 3, 65535};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data->myTriggers[i]->start, starts[i]);
        EXPECT_EQ(data->myTriggers[i]->code, codes[i]);
    }
    EXPECT_EQ(data->myTriggerValues[6], 3);
    EXPECT_EQ(data->myTriggers[0]->fseek, 19u);  // its line in the line list
}

TEST(AscBodyTest, TrackerEventsAndTheirStates)
{
    asctext::LogDir log;
    auto data = Parse(Header(1000) + Samples(1000, 1030) +
                      "SFIX L   1002\n"
                      "EFIX L   1002\t1010\t9\t  500.0\t  400.0\t 900\n"
                      "EFIX R   1011\t1012\t2\t  1.0\t  2.0\t 900\n"  // no start line
                      "SSACC R  1013\n"
                      "ESACC R  1013\t1015\t3\t 1.0\t 2.0\t 3.0\t 4.0\t 0.5\t 80\n"
                      "SBLINK L 1016\n"
                      "EBLINK L 1016\t1018\t3\n"
                      "SFIX L   1000\n"  // on the first sample: opens the state as anywhere
                      "EFIX L   1000\t1001\t2\t 5.0\t 6.0\t 900\n"
                      "SFIX L   abc\n"   // not a time: skipped with a note
                      "SFIX R   999\n"   // before the grid
                      "EFIX L   1002\n"  // too short for its kind
                      + End(1030));
    ASSERT_EQ(data->myFixSaccLeft.size(), 2u);
    const FixationSaccade& fix = *data->myFixSaccLeft[0];
    EXPECT_EQ(fix.code, kFlowFixationLeft);
    EXPECT_EQ(fix.start, 2);
    EXPECT_EQ(fix.end, 10);
    EXPECT_EQ(fix.startX, 500.0);
    EXPECT_EQ(fix.endY, 400.0);
    EXPECT_EQ(fix.fseek, 38u);  // the SFIX line
    ASSERT_EQ(data->myFixSaccRight.size(), 2u);
    EXPECT_EQ(data->myFixSaccRight[0]->fseek, 40u);  // its own line, no SFIX came
    EXPECT_EQ(data->myFixSaccRight[1]->code, kFlowSaccadeRight);
    EXPECT_EQ(data->myFixSaccRight[1]->endX, 3.0);
    EXPECT_EQ(data->myFixSaccRight[1]->endY, 4.0);
    ASSERT_EQ(data->myBlinksLeft.size(), 1u);
    EXPECT_EQ(data->myBlinksLeft[0]->start, 16);
    EXPECT_EQ(data->myBlinksLeft[0]->end, 18);
    ASSERT_EQ(data->myRecords.size(), 1u);
    EXPECT_EQ(data->myRecords[0]->end, 30);

    const std::string notes = log.Log();
    EXPECT_NE(
        notes.find(
            "InFixR = false. It means a detection of an event END after a previous event END ( at position 1012 )"),
        std::string::npos);
    EXPECT_EQ(notes.find("InFixL"), std::string::npos);
    EXPECT_EQ(Count(notes, "outside the recording and is skipped"), 2u);
    EXPECT_EQ(Count(notes, "is too short for its kind and is skipped"), 1u);
}

TEST(AscBodyTest, RecordingLeftOpenIsNotedAtTheEnd)
{
    asctext::LogDir log;
    auto data =
        Parse("MSG\t1000 !CAL Calibration points:\nSTART\t1002 LEFT SAMPLES EVENTS\n" + Samples(1002, 1005, false));
    // Noted at the last sample: where the file ends, not where its grid starts.
    EXPECT_NE(log.Log().find("End - inRecord = true. It means a detection of an event BEGIN after a previous event "
                             "BEGIN ( at position 1005 )"),
              std::string::npos);
    EXPECT_EQ(data->myRecords[0]->start, 2);
    EXPECT_EQ(data->myRecords[0]->end, 5);  // the last stored sample

    // So too in a file with acquisition phases: not at the last END PHASE, which ends the phase.
    auto phased = Parse(Header(1000, "LEFT", "500.00") + "MSG\t1000 BEGIN PHASE TEST\n" +
                        Samples(1000, 1020, false, 2) + "MSG\t1020 END PHASE\n" + Samples(1022, 1040, false, 2));
    ASSERT_EQ(phased->myRecords.size(), 1u);
    EXPECT_EQ(phased->myRecords[0]->end, 20);
    ASSERT_EQ(phased->myAcqPhases.size(), 1u);
    EXPECT_EQ(phased->myAcqPhases[0]->end, 10);
}

// A message's text is all that follows its time, and it lies at that time; a whole number that
// leads a text of more words is also its offset, which moves nothing.
TEST(AscBodyTest, MessagesKeepALeadingNumberAndTellItAsTheirOffset)
{
    const struct {
        const char* line;
        const char* text;
        std::int32_t offset;
    } cases[] = {
        {"MSG\t1004 TRIALID 7", "TRIALID 7", 0},
        {"MSG\t1004 -12 SYNCTIME", "-12 SYNCTIME", -12},
        {"MSG\t1004 12 trials left", "12 trials left", 12},
        {"MSG\t1004 3 2 1 GO", "3 2 1 GO", 3},
        {"MSG\t1004 +7   x  y", "+7   x  y", 7},
        {"MSG\t1004 12", "12", 0},                      // the number is the text
        {"MSG\t1004 12.5 x", "12.5 x", 0},              // no whole number
        {"MSG\t1004 2147483648 x", "2147483648 x", 0},  // beyond an offset's range
        {"MSG\t1004 -2147483647 x", "-2147483647 x", -2147483647},
        {"MSG\t1004", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        asctext::LogDir log;
        auto data = Parse(Header(1000, "LEFT") + Samples(1000, 1010, false) + c.line + "\n" + End(1010));
        ASSERT_EQ(data->myMessages.size(), 4u);  // the header's three, then the line's
        const Message& message = *data->myMessages.back();
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.offset, c.offset);
        EXPECT_EQ(message.start, 4);
        EXPECT_EQ(log.Log(), "");
    }
}

TEST(AscBodyTest, StimulationMessages)
{
    asctext::LogDir log;
    const std::string transition =
        " BEGIN TRANSITION mouse_transition next 3000 1 x IMAGE pic.bmp img/pic.bmp 1 0 100 100 200 200\n";
    auto data = Parse(Header(1000) + Samples(1000, 1003) +
                      "MSG\t1001 END SEQUENCE\n"  // no sequence open: one named unknown after the last
                      "MSG\t1002 BEGIN SEQUENCE 4 main\n"
                      "MSG\t1003 BEGIN PHASE LEARNING\n"
                      "MSG\t1004" +
                      transition + Samples(1004, 1004) +
                      "MSG\t1005 BEGIN FRAME 1\n"
                      "MSG\t1006 BEGIN FRAME 2\n"
                      "MSG\t1008 BEGIN FRAME 4\n"
                      "MSG\t1010 END TRANSITION MOUSE L 150 160\n"
                      "MSG\t1011 BEGIN FRAME 9\n"  // no display open: ignored
                      "MSG\t1012 BEGIN TRANSITION time_transition t 0 1 x TEXT hello big world TEXT 1 0 0 0 10 10\n"
                      "MSG\t1013 END TRANSITION TIMEOUT\n"
                      "MSG\t1020 END SEQUENCE\n"
                      "MSG\t1021 END SEQUENCE\n"
                      "MSG\t1030 END PHASE\n" +
                      Samples(1005, 1049) + End(1049));
    ASSERT_EQ(data->mySequences.size(), 3u);
    EXPECT_EQ(data->mySequences[0]->name, "unknown");
    EXPECT_EQ(data->mySequences[0]->index, 2);
    EXPECT_EQ(data->mySequences[0]->start, 0);  // where the record starts
    EXPECT_EQ(data->mySequences[1]->index, 4);
    EXPECT_EQ(data->mySequences[1]->start, 2);
    EXPECT_EQ(data->mySequences[1]->end, 20);
    EXPECT_EQ(data->mySequences[2]->name, "unknown");
    EXPECT_EQ(data->mySequences[2]->index, 5);
    EXPECT_EQ(data->mySequences[2]->end, 21);

    ASSERT_EQ(data->myAcqPhases.size(), 1u);
    EXPECT_EQ(data->myAcqPhases[0]->code, kPhaseLearning);
    EXPECT_EQ(data->myAcqPhases[0]->end, 30);

    ASSERT_EQ(data->myDisplayables.size(), 2u);
    const Displayable& image = *data->myDisplayables[0];
    EXPECT_EQ(image.start, 4);
    EXPECT_EQ(image.end, 10);
    EXPECT_EQ(image.transition, kTransitionMouse);
    EXPECT_EQ(image.ending.posX, 150);
    EXPECT_EQ(data->myFrameSteps[5], 1);
    EXPECT_EQ(data->myFrameSteps[6], 1);
    EXPECT_EQ(data->myFrameSteps[8], 2);
    EXPECT_EQ(data->myFrameSteps[11], 0);
    EXPECT_EQ(data->mySampleFlags[2] & kSampleEventStart, kSampleEventStart);
    EXPECT_EQ(data->mySampleFlags[4] & kSampleEventStart, kSampleEventStart);
    // The display's rectangle runs to 200 down: the sample at 1004 (y 200) lies outside it.
    EXPECT_EQ(data->mySampleFlags[3] & kSampleOffDisplayable, 0);
    EXPECT_EQ(data->mySampleFlags[4] & kSampleOffDisplayable, kSampleOffDisplayable);

    const Displayable& text = *data->myDisplayables[1];
    EXPECT_EQ(text.code, kDisplayableText);
    EXPECT_EQ(text.name, "hello_big_world");
    EXPECT_EQ(text.relativePath, "TEXT");
    EXPECT_EQ(text.bottomRect, 10);
    // The TEXT display never opened the display state, so its end is noted.
    EXPECT_NE(log.Log().find("InDisplayable = false"), std::string::npos);
    // Transitions come from the displays once a phase exists.
    ASSERT_EQ(data->myTransitions.size(), 2u);
    EXPECT_EQ(data->myTransitions[0]->start, 10);
    EXPECT_EQ(data->myTransitions[1]->code, kTransitionTime);
}

TEST(AscBodyTest, EndMessagesWithNothingToCompleteAreNoted)
{
    asctext::LogDir log;
    auto data = Parse(
        "** CONVERTED FROM s.edf\n"
        "MSG\t1000 !CAL Calibration points:\n"
        "MSG\t1001 END TRANSITION TIMEOUT\n"
        "MSG\t1002 END PHASE\n"
        "MSG\t1003 END SEQUENCE\n"
        "MSG\t1004 BEGIN\n"
        "MSG\t1005 nothing\n");
    EXPECT_TRUE(data->myDisplayables.empty());
    EXPECT_TRUE(data->mySequences.empty());
    const std::string notes = log.Log();
    EXPECT_NE(notes.find("END TRANSITION without any display is ignored ( at position 1001 )"), std::string::npos);
    EXPECT_NE(notes.find("END PHASE without any phase is ignored"), std::string::npos);
    EXPECT_NE(notes.find("END SEQUENCE without a sequence or a recording block is ignored"), std::string::npos);
}

namespace {

// The body pass over text; what it said on the console goes to said.
bool ParseCapturing(const std::string& text, bool& aborted, std::string& said)
{
    asctext::LogDir log;
    AscParse data(asctext::Console(), log.Path());
    data.myFileName = "s01.asc";
    data.LoadLines(text);
    ParseAscHeader(data, 0);
    data.SizeGrid();
    testsupport::CaptureStdout capture;
    const bool parsed = ParseAscBody(data);
    said = capture.Finish();
    aborted = data.Aborted();
    return parsed;
}

}  // namespace

TEST(AscBodyTest, CorruptedFilesStopTheParse)
{
    const struct {
        std::string body;
        const char* message;
    } cases[] = {
        {Samples(1000, 1002) + "1001\t1.0\t1.0\t1.0\t1.0\t1.0\t1.0\n" + End(1003),
         "Corrupted ASC file s01.asc at position 1001"},
        {Samples(1000, 1002) + "1010 1 1 1 1 1 1\nMSG\t1003 x\n", "Corrupted ASC file s01.asc at position 1010"},
        {"1000\tx\t1.0\t1.0\t1.0\t1.0\t1.0\n" + End(1001), "Corrupted ASC file s01.asc at position 1000"},
        {"1000\t1.0\t1.0\t1.0\t1.0\t1e3\t1.0\n" + End(1001), "Corrupted ASC file s01.asc at position 1000"},
        {"MSG\t1000 BEGIN TRANSITION a b c\n" + End(1001),
         "Exactly 18 substrings should be available in s01.asc at position 1000"},
        {"MSG\t1000 BEGIN TRANSITION t n 1 1 x TEXT open text without close 1 0 0 0 1 1\n" + End(1001),
         "can not merge substrings)s01.asc at position 1000"},
        // Times beyond the tracker's 32-bit clock, in a sample line and in an event line.
        {Samples(1000, 1002) + "4294967296\t1.0\t1.0\t1.0\t1.0\t1.0\t1.0\n" + End(1003),
         "Corrupted ASC file s01.asc at line "},
        {Samples(1000, 1002) + "SFIX L 4294967296\n" + End(1003), "Corrupted ASC file s01.asc at line "},
    };
    for (const auto& c : cases) {
        bool aborted = false;
        std::string said;
        EXPECT_FALSE(ParseCapturing(Header(1000) + c.body, aborted, said)) << c.body;
        EXPECT_TRUE(aborted) << c.body;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

TEST(AscBodyTest, TimeBeyond32BitsInTheLastLineStopsTheHeaderPass)
{
    asctext::LogDir log;
    AscParse data(asctext::Console());
    data.myFileName = "s01.asc";
    data.LoadLines(Header(1000) + Samples(1000, 1002) + "MSG\t4294967296 x\n");
    testsupport::CaptureStdout capture;
    EXPECT_FALSE(ParseAscHeader(data, 0));
    EXPECT_TRUE(data.Aborted());
    EXPECT_NE(capture.Finish().find("Corrupted ASC file s01.asc at line "), std::string::npos);
}

TEST(AscBodyTest, SampleValuesReadAsTheFullConversionReadsThem)
{
    asctext::LogDir log;
    // Plain decimals, then words that only start like one and take the general reader.
    const char* values[] = {"0.1",
                            "-0.3",
                            "1023.9",
                            "512.25",
                            "7",
                            "-0",
                            "99999999999999.9",
                            "0.000001",
                            "12345678901234567",
                            "1.2.3",
                            "--5",
                            "-",
                            "3.",
                            ".5",
                            "-.5",
                            "12-3",
                            "1.5-",
                            "-.",
                            "0-"};
    std::string body;
    unsigned t = 1000;
    // Blanks or tabs between the words, and line ends with or without a carriage return.
    for (const char* v : values)
        body +=
            t % 2 ? std::to_string(t++) + "  " + v + "   1.0 1.0\r\n" : std::to_string(t++) + "\t" + v + "\t1.0\t1.0\n";
    auto data = Parse(Header(1000, "LEFT") + body + End(t));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const double x = data->Value(kEyeLx, static_cast<std::uint32_t>(i));
        const std::string_view v = values[i];
        // The general reader: the longest number at the start of the word.
        EXPECT_EQ(x, RealValue(v)) << v;
        if (v == "-0") {
            EXPECT_TRUE(std::signbit(x));
        }
    }
}

// A body of several megabytes is read ahead in blocks on two threads; it must come out as one pass
// in file order gives it: every sample in its slot, the whole line list, the notes in line order,
// and a stop at the first corrupted line however far into the file it lies.
TEST(AscBodyTest, LongBodyReadAheadKeepsTheOrderOfLines)
{
    constexpr unsigned kLast = 61000;  // about 3.5 MB of sample lines
    const std::string body = Samples(1000, 20999) + "21000\t-1.0\t1.0\t1.0\t1.0\t1.0\t1.0\n" + Samples(21001, 40999) +
                             "41000\t1.0\t1.0\t1.0\t-3.0\t1.0\t1.0\n" + Samples(41001, kLast);
    {
        asctext::LogDir log;
        const std::string text = Header(1000) + body + End(kLast);
        auto data = Parse(text);
        ASSERT_EQ(data->myNbSamples, kLast - 1000 + 1);
        const struct {
            std::uint32_t sample;
            double x;
        } samples[] = {{0, 100.0},
                       {19999, 100.0 + 19999},
                       {20000, -1.0},
                       {20001, 100.0},
                       {40000, 1.0},
                       {40001, 100.0},
                       {kLast - 1000, 100.0 + (kLast - 41001)}};
        for (const auto& s : samples) EXPECT_EQ(data->Value(kEyeLx, s.sample), s.x) << s.sample;
        EXPECT_EQ(data->Value(kEyeRx, 40000), -3.0);
        EXPECT_EQ(data->myStoredSamples, kLast - 1000 + 1);
        // Every line of the file is in the line list, at its offset.
        std::vector<std::uint32_t> offsets;
        for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
            offsets.push_back(static_cast<std::uint32_t>(at));
        EXPECT_EQ(data->myLineOffsets, offsets);
        const std::string notes = log.Log();
        const auto first = notes.find("Negative value ( at position 21000 )");
        ASSERT_NE(first, std::string::npos) << notes;
        EXPECT_NE(notes.find("Negative value ( at position 41000 )", first), std::string::npos) << notes;
    }
    // A time that goes back deep in the file stops the parse there, after the notes before it.
    bool aborted = false;
    std::string said;
    const std::string back = Samples(1000, 50999) + "50990\t1.0\t1.0\t1.0\t1.0\t1.0\t1.0\n" + Samples(51000, kLast);
    EXPECT_FALSE(ParseCapturing(Header(1000) + back + End(kLast), aborted, said));
    EXPECT_TRUE(aborted);
    EXPECT_NE(said.find("Corrupted ASC file s01.asc at position 50990"), std::string::npos) << said;
}

// Time words as the tracker writes them, with or without decimals and leading zeros; words that
// only look like times lead lines that are not samples.
TEST(AscBodyTest, TimeWordsOfSampleLines)
{
    asctext::LogDir log;
    auto data = Parse(Header(1000, "LEFT") +
                      "1000\t10.0\t10.0\t1.0\n"
                      "1001.\t11.0\t10.0\t1.0\n"
                      "0001002\t12.0\t10.0\t1.0\n"
                      "1003.7\t13.0\t10.0\t1.0\n"
                      ".1004\t14.0\t10.0\t1.0\n"
                      "-1004\t14.0\t10.0\t1.0\n"
                      "1004.5.1\t14.0\t10.0\t1.0\n"
                      "1005\t15.0\t10.0\t1.0\n" +
                      End(1005));
    const double expected[] = {10.0, 11.0, 12.0, 13.0, -2000.0, 15.0};
    for (std::uint32_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(data->Value(kEyeLx, i), expected[i]) << i;
}
