// Recognising ASC files, trigger names, the log, the header pass and the grid.
#include "AscText.h"

#include "asc/AscReader.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(AscSetupTest, RecognisesAscFilesAndNamesTheirCompanions)
{
    TempDir dir;
    WriteFile(dir / "S01.ASC", "x\n");
    WriteFile(dir / "s01.txt", "** CONVERTED FROM a.edf\n");
    WriteFile(dir / "plain.txt", "hello\n** CONVERTED FROM a.edf\n");
    WriteFile(dir / "s02.asc", "x\n");
    WriteFile(dir / "s02.asc.ext", "");
    WriteFile(dir / "s02.asc.trig.txt", "3 Go\n");

    const AscSource byExtension = ProbeAsc(dir / "S01.ASC", "", "");
    ASSERT_TRUE(byExtension.isAsc);
    EXPECT_EQ(byExtension.matFile, dir / "S01.ASC.mat");
    EXPECT_EQ(byExtension.sourceFile, dir / "S01.ASC");
    EXPECT_EQ(byExtension.triggerNamesFile, "");
    EXPECT_EQ(byExtension.invalidFile, "");

    EXPECT_TRUE(ProbeAsc(dir / "s01.txt", "", "").isAsc);
    const AscSource neither = ProbeAsc(dir / "plain.txt", "", "");
    EXPECT_FALSE(neither.isAsc);
    EXPECT_EQ(neither.invalidFile, dir / "plain.txt");
    const AscSource missing = ProbeAsc(dir / "none.asc", "", "");
    EXPECT_FALSE(missing.isAsc);
    EXPECT_EQ(missing.invalidFile, dir / "none.asc");

    const AscSource companions = ProbeAsc(dir / "s02.asc", "", "");
    ASSERT_TRUE(companions.isAsc);
    EXPECT_EQ(companions.matFile, dir / "s02.asc.ext.mat");
    EXPECT_EQ(companions.triggerNamesFile, dir / "s02.asc.trig.txt");

    const AscSource badTriggers = ProbeAsc(dir / "S01.ASC", "", dir / "gone.txt");
    EXPECT_FALSE(badTriggers.isAsc);
    EXPECT_EQ(badTriggers.invalidFile, dir / "gone.txt");
}

TEST(AscSetupTest, TriggerNamesReplaceTheDefaultsPairByPair)
{
    asctext::LogDir log;
    TempDir dir;
    WriteFile(dir / "names.txt", "3 Go 4 NoGo\n300 Late\n5\n");
    testsupport::CaptureStdout capture;
    auto names = ReadTriggerNames(asctext::Console(), dir / "names.txt");
    EXPECT_EQ(names[1], "trigger001");
    EXPECT_EQ(names[255], "trigger255");
    EXPECT_EQ(names[3], "Go");
    EXPECT_EQ(names[4], "NoGo");
    EXPECT_EQ(names[300], "Late");
    EXPECT_EQ(names[5], "trigger005");  // a code without its name names nothing, and is told
    EXPECT_NE(capture.Finish().find("skipped : " + (dir / "names.txt") + " line 3\n"), std::string::npos);
}

// A trigger-name file is a text a person edits: a byte-order mark, any line ends, blank lines and
// a last line without its line end read as the plain file; a line that is not whole pairs (a
// heading, a code without a name) is skipped with the file and the line an editor shows, and the
// lines after it are still read.
TEST(AscSetupTest, TriggerNamesReadEveryTextQuirkAndTellTheLinesTheySkip)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<unsigned> skipped;  // the lines told
    } cases[] = {
        {"plain", "1 Go\n2 NoGo\n", {}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "1 Go\n2 NoGo\n",
         {}},
        {"CRLF", "1 Go\r\n2 NoGo\r\n", {}},
        {"CR alone", "1 Go\r2 NoGo\r", {}},
        {"no last line end", "1 Go\n2 NoGo", {}},
        {"blank lines", "\n1 Go\n  \n\n2 NoGo\n\n", {}},
        {"heading",
         "\xEF\xBB\xBF"
         "code name\r\n1 Go\r\n\r\n2 NoGo\r\n",
         {1}},
        {"heading and a broken pair", "code name\n\n1 Go 7\n1 Go\n2 NoGo", {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "n.txt", c.text);
        testsupport::CaptureStdout capture;
        auto names = ReadTriggerNames(asctext::Console(), dir / "n.txt");
        const std::string out = capture.Finish();
        EXPECT_EQ(names[1], "Go");
        EXPECT_EQ(names[2], "NoGo");
        EXPECT_EQ(names[3], "trigger003");
        std::string told;
        for (unsigned line : c.skipped)
            told += "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, skipped : " +
                    (dir / "n.txt") + " line " + std::to_string(line) + "\n";
        EXPECT_EQ(out, told);
    }
}

// The log is made by the first note, so that a conversion without notes leaves none; it is never
// written through a link planted under its name.
TEST(AscSetupTest, LogIsMadeByTheFirstNoteAndRefusesAPlantedLink)
{
    asctext::LogDir log;
    {
        AscParse data(asctext::Console(), log.Path());
        data.LoadLines(asctext::Header(1000) + "1000 1 1 1 1 1 1\n");
    }
    EXPECT_FALSE(testsupport::Exists(log.Path()));
    {
        AscParse data(asctext::Console(), log.Path());
        data.LoadLines(asctext::Header(1000) + "1000 1 1 1 1 1 1\n");
        data.myStartTime = 1000;
        data.LogNote("Negative value", 10);
    }
    EXPECT_EQ(log.Log(), "Negative value ( at position 1010 )\n");

    const std::string target = log.dir / "victim.txt";
    WriteFile(target, "keep");
    std::filesystem::remove(log.Path());
    std::filesystem::create_symlink(target, log.Path());
    {
        AscParse data(asctext::Console(), log.Path());
        data.LogNote("note", 0);
    }
    EXPECT_EQ(testsupport::ReadFile(target), "keep");
}

TEST(AscSetupTest, HeaderValuesAndSamplingPeriod)
{
    asctext::LogDir log;
    const struct {
        const char* rate;
        std::int32_t falseBlinkMsec;
        std::uint16_t period;
        std::uint16_t falseBlinkSamples;
    } cases[] = {
        {"500.00", 100, 2, 50}, {"250.00", 0, 4, 0},    {"1000.00", 30, 1, 30},
        {"333.33", 10, 3, 3},   {"2000.00", 20, 1, 20},
    };
    for (const auto& c : cases) {
        AscParse data(asctext::Console(), log.Path());
        const std::string text = asctext::Header(1000, "LEFT", c.rate) +
                                 "MSG\t1000 FRAMERATE 60 Hz\n"  // after the rate: not read
                                 + asctext::Samples(1000, 1010, false);
        ASSERT_TRUE(data.LoadLines(text));
        ASSERT_TRUE(ParseAscHeader(data, c.falseBlinkMsec)) << c.rate;
        EXPECT_EQ(data.myHeader.samplePeriod, c.period) << c.rate;
        EXPECT_EQ(data.myHeader.falseBlinkSamples, c.falseBlinkSamples) << c.rate;
        EXPECT_EQ(data.myHeader.frameRate, 0);
        EXPECT_EQ(data.myHeader.fileName, "s01.edf");
        EXPECT_EQ(data.myHeader.screenWidth, 1024);
        EXPECT_EQ(data.myHeader.screenHeight, 768);
        EXPECT_EQ(data.myCurrentLine, 5u);
        EXPECT_EQ(data.myStartTime, 1000u);
        EXPECT_EQ(data.myEndTime, 1010u);
        data.myLog.Close();
        // Above 1000 Hz the one note says that samples of one millisecond merge.
        EXPECT_EQ(log.Log().find("period of 1 ms") != std::string::npos, std::string(c.rate) == "2000.00") << c.rate;
    }

    AscParse data(asctext::Console());
    ASSERT_TRUE(
        data.LoadLines("** CONVERTED FROM /data/u/s02.edf using edfapi\n"
                       "MSG 10 RECORDED BY x\n"
                       "MSG 20 !CAL Calibration points:\n"
                       "MSG 30 !CAL Calibration points:\n"
                       "MSG 35 SUBJECT NAME Ann\n"
                       "MSG 35 FRAMERATE 60 Hz\n"
                       "MSG 35 GUIDING EYE LEFT\n"
                       "START 40 LEFT SAMPLES EVENTS\n"
                       "SAMPLES GAZE LEFT RATE 500.00\n"
                       "MSG 40 SCREEN WIDTH 99\n"
                       "90 1 1 1\n"
                       "\n"));
    ASSERT_TRUE(ParseAscHeader(data, 0));
    EXPECT_EQ(data.myHeader.fileName, "s02.edf");
    EXPECT_EQ(data.myHeader.subjectName, "Ann");
    EXPECT_EQ(data.myHeader.frameRate, 60);
    EXPECT_EQ(data.myHeader.guidingEye, "LEFT");
    EXPECT_EQ(data.myHeader.screenWidth, 0);  // header lines after the rate are body lines
    EXPECT_EQ(data.myCurrentLine, 2u);        // the first calibration message opens the body
    EXPECT_EQ(data.myStartTime, 20u);
    EXPECT_EQ(data.myEndTime, 90u);  // a last sample line gives the end
}

TEST(AscSetupTest, EndTimeFromTheLastTimedLine)
{
    const struct {
        const char* tail;
        bool found;
        std::uint32_t end;
    } cases[] = {
        {"MSG 700 x\n99 1 1 1\n", true, 99},
        {"INPUT 300 1\nfoo bar\n", true, 300},
        {"CMD 400 close_data_file\n", true, 400},
        {"END 500 SAMPLES EVENTS\n", true, 500},
        {"foo bar\nMSG\n\n", false, 0},
        // A file cut inside its last timed line: the line before gives the end.
        {"MSG 700 x\n99 1 1\n", true, 700},
        {"MSG 700 x\nINPUT 800\n", true, 700},
        {"MSG 700 x\nEND 800 SAMP", true, 700},
        {"INPUT 300 1\nMSG 7", true, 300},
        // A last line without its line end was cut, however whole it looks: the last value may be
        // cut to fewer digits ("INPUT 800 128" to "INPUT 800 12").
        {"MSG 700 x\nINPUT 800 12", true, 700},
        {"MSG 700 x\n800 1 1 12", true, 700},
        // A carriage return that ends the file is the first byte of a CRLF line end: the text
        // before it was written whole.
        {"MSG 700 x\nMSG 800 y\r", true, 800},
        // ... and the line before it is whole, though shorter than a sample line of both eyes.
        {"MSG 700\nMSG 800 x", true, 700},
        // White space after the last line end is no line to skip.
        {"MSG 700 x\nMSG 800 y\n  ", true, 800},
        // Only the last one: a short line before it is no cut.
        {"MSG 700\nMSG 800 x\n", true, 800},
    };
    for (const auto& c : cases) {
        AscParse data(asctext::Console());
        ASSERT_TRUE(data.LoadLines(std::string("hello world\n") + c.tail));
        EXPECT_EQ(ParseAscHeader(data, 0), c.found) << c.tail;
        if (c.found) {
            EXPECT_EQ(data.myEndTime, c.end) << c.tail;
        }
    }
}

TEST(AscSetupTest, GridRoundsToThePeriodAndRefusesImpossibleRanges)
{
    asctext::LogDir log;
    AscParse data(asctext::Console());
    data.myHeader.samplePeriod = 2;
    data.myStartTime = 1001;
    data.myEndTime = 5000;
    ASSERT_TRUE(data.SizeGrid());
    EXPECT_EQ(data.myStartTime, 1000u);
    EXPECT_EQ(data.myEndTime, 5002u);
    EXPECT_EQ(data.myNbSamples, 2001u);
    EXPECT_EQ(data.myData.size(), 2001u * kSlots);
    data.FillSamples(2001);
    EXPECT_EQ(data.Value(kEyeRp, 7), -2000.0);
    EXPECT_EQ(data.Value(kBlinkSlot, 2000), 0.0);

    testsupport::CaptureStdout capture;
    AscParse backwards(asctext::Console());
    backwards.myStartTime = 5000;
    backwards.myEndTime = 1000;
    EXPECT_FALSE(backwards.SizeGrid());
    AscParse tooLong(asctext::Console());
    tooLong.myStartTime = 0;
    tooLong.myEndTime = 4000000000u;
    EXPECT_FALSE(tooLong.SizeGrid());
    EXPECT_NE(capture.Finish().find("ASC recording time range refused : 5000 to 1000"), std::string::npos);
}

#ifndef _WIN32
// A file past the 32-bit line offsets is refused by its size: its bytes are never asked for, so a
// 5 GiB file costs neither 5 GiB of memory nor the time to read them.
TEST(AscSetupTest, AFilePast32BitsIsRefusedByItsSize)
{
    TempDir dir;
    const std::string path = dir / "huge.asc";
    WriteFile(path, "** CONVERTED FROM x.edf\n");
    std::filesystem::resize_file(path, (std::uint64_t{5} << 30));  // sparse: no block is written
    testsupport::CaptureStdout capture;
    Recording recording;
    EXPECT_EQ(ReadAsc(path, AscOptions(), asctext::Console(), recording), AscReadEnd::Failed);
    const std::string said = capture.Finish();
    EXPECT_NE(said.find("File too large to be held in memory " + path), std::string::npos) << said;
    EXPECT_NE(said.find("File reading " + path), std::string::npos) << said;
}
#endif
