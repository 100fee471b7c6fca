// fenwold on ASC files: small files written here, read back with scipy
// (tests/support/matdump.py), and every real ASC file of the shared data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "AscText.h"
#include "Environment.h"
#include "MatDump.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using asctext::End;
using asctext::Header;
using asctext::Samples;
using testsupport::ExpectMatLines;
using testsupport::MatDump;
using testsupport::MatEntry;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// fenwold with its log kept in the test's folder.
RunResult Fenwold(const TempDir& dir, std::vector<std::string> arguments)
{
    testsupport::TempFolderSwap logs(dir.path());
    return RunProgram(FENWOLD_BINARY, arguments, dir.path());
}

const std::string kTransitionBegin =
    "MSG\t1004 BEGIN TRANSITION keyboard_transition next 5000 1 x IMAGE pic.bmp img/pic.bmp 1 0 0 0 1024 768\n";

}  // namespace

TEST(AscConverter, ConvertsASmallFileEndToEnd)
{
    TempDir dir;
    WriteFile(dir / "s01.asc", Header(1000, "LEFT RIGHT", "500.00") + Samples(1000, 1040, true, 2) +
                                   "INPUT\t1002\t0\nINPUT\t1004\t5\nINPUT\t1006\t5\nINPUT\t1008\t0\nINPUT\t1010\t5\n"
                                   "INPUT\t1012\t300\n"
                                   "SFIX L 1020\nEFIX L 1020\t1030\t11\t 1.5\t 2.5\t 900\n" +
                                   End(1040));
    WriteFile(dir / "s01.asc.trig.txt", "5 Go\n");
    const RunResult r = Fenwold(dir, {"s01.asc", "-p"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  File name        : ./s01.asc\n  MAT file name    : ./s01.asc.mat\n"
                         "  Triggers File    : ./s01.asc.trig.txt\n  Pupile                     : YES\n"),
              std::string::npos)
        << r.out;
    // The progress shows each new percentage over the last; the block starts on the first
    // sample, which is a block's start like any other: a clean file has no note.
    EXPECT_NE(r.out.find(" 90 %\r 95 %\r100 %\n!!! Fenwold END !!! \n"), std::string::npos) << r.out;
    EXPECT_FALSE(testsupport::Exists(dir / "s01.asc.log.txt"));  // no notes, no log
    EXPECT_NE(r.out.find("\n!!! Fenwold END !!! \n"), std::string::npos) << r.out;

    const std::string mat = MatDump(dir / "s01.asc.mat");
    ExpectMatLines(
        mat,
        {
            "EyetrackerAcq.Data.Params.channelNames char 7x16 'eyeLx' 'eyeLy' 'eyeLp' 'eyeRx' 'eyeRy' 'eyeRp' 'blink'",
            "EyetrackerAcq.Data.Params.samplingRate double 1x1 500",
            "EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 21",
            "EyetrackerAcq.AscHeader.fileName char 1x7 's01.edf'",
            // Triggers on a change to a non-zero value: 5, 5 again after 0, and 300; times 1-based.
            "EyetrackerAcq.Events.Triggers.value uint16 1x3 5 5 300",
            "EyetrackerAcq.Events.Triggers.time uint32 2x3 3 3 6 6 7 7",
            "EyetrackerAcq.Events.EventTypes struct 1x1 Go,code300,flowFixationLeft,recordStep",
            // The block and the triggers sort among the events by start; the fixation starts at sample 11.
            "EyetrackerAcq.Events.AllEvents.value uint16 1x5 1024 5 5 300 1016",
            "EyetrackerAcq.Events.FixationSaccadesLeft.startPos double 2x1 1.5 2.5",
        });
    // Raw: channel rows, sample columns; sample 1 is x 101, y 201, pupil 900 for both eyes.
    EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Data.raw")
                  .rfind("EyetrackerAcq.Data.raw double 7x21 100 200 900 100 200 900 0 101 201 900 101 201 900 0 ", 0),
              0u);
    EXPECT_EQ(ReadFile(dir / "s01.asc.event.txt"),
              "5         Go                             2\n"
              "300       code300                        1\n"
              "1016      flowFixationLeft               1\n"
              "1024      recordStep                     1\n");

    // Without -p the pupils go; to another folder with -h.
    const RunResult plain = Fenwold(dir, {"s01.asc", "-h", dir / "out"});
    ASSERT_EQ(plain.code, 0) << plain.out << plain.err;
    EXPECT_EQ(MatEntry(MatDump(dir / "out/s01.asc.mat"), "EyetrackerAcq.Data.Params.channelNames"),
              "EyetrackerAcq.Data.Params.channelNames char 5x16 'eyeLx' 'eyeLy' 'eyeRx' 'eyeRy' 'blink'");
}

TEST(AscConverter, StimulationProgramEventsWithVideoFrames)
{
    TempDir dir;
    // Frame messages count while an image display is open; the video display shows them.
    const std::string video =
        "MSG\t1020 BEGIN TRANSITION time_transition clip 100 1 x VIDEOWITHOUTSOUND clip.avi v/clip.avi 40 10000 0 0 "
        "640 480\n";
    WriteFile(dir / "s02.asc",
              Header(1000) + Samples(1000, 1003) +
                  "MSG\t1002 BEGIN PHASE LEARNING\nMSG\t1003 BEGIN SEQUENCE 4 intro\n" + kTransitionBegin +
                  Samples(1004, 1010) + "MSG\t1010 END TRANSITION KEYBOARD <q>\n" +
                  "MSG\t1011 BEGIN TRANSITION time_transition t 0 1 x TEXT Hello big world TEXT 1 0 0 0 10 10\n" +
                  "MSG\t1012 END TRANSITION TIMEOUT\n" +
                  "MSG\t1015 BEGIN TRANSITION time_transition t 0 1 x IMAGE a.bmp a.bmp 1 0 0 0 10 10\n" + video +
                  Samples(1020, 1060) +
                  "MSG\t1025 BEGIN FRAME 1\nMSG\t1035 BEGIN FRAME 2\nMSG\t1055 BEGIN FRAME 4\n"
                  "MSG\t1060 END TRANSITION TIMEOUT\nMSG\t1061 END SEQUENCE\nMSG\t1062 END PHASE\n" +
                  Samples(1061, 1070) + End(1070));
    const RunResult r = Fenwold(dir, {"s02.asc", "-v"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string mat = MatDump(dir / "s02.asc.mat");
    ExpectMatLines(mat,
                   {
                       "EyetrackerAcq.Events struct 1x1 EventTypes,AcqPhases,RecordSteps,Sequences,Displayables,Frames,"
                       "Transitions,AllEvents,Messages",
                       "EyetrackerAcq.Events.Displayables.value uint16 1x4 1001 1002 1001 1004",
                       "EyetrackerAcq.Events.Displayables.framePlayed uint16 1x4 1 1 1 4",
                       // Frames of 10 ms: steps 1, 1, 2 at 1025, 1035, 1055 put one skipped frame at 1045.
                       "EyetrackerAcq.Events.Frames.time uint32 2x4 26 26 36 36 46 46 56 56",
                       "EyetrackerAcq.Events.Transitions.value uint16 1x4 1008 1006 1006 1006",
                       "EyetrackerAcq.Events.Transitions.stopAttribute uint16 1x4 113 0 0 0",
                       "EyetrackerAcq.Events.Sequences.time uint32 2x1 4 62",
                   });
    EXPECT_NE(
        MatEntry(mat, "EyetrackerAcq.Events.Displayables.name").find("'pic.bmp' 'Hello_big_world' 'a.bmp' 'clip.avi'"),
        std::string::npos);

    // Without -v the frames are neither written nor in "AllEvents".
    const RunResult plain = Fenwold(dir, {"s02.asc"});
    ASSERT_EQ(plain.code, 0);
    const std::string without = MatDump(dir / "s02.asc.mat");
    EXPECT_EQ(MatEntry(without, "EyetrackerAcq.Events.Frames.value"), "");
    EXPECT_EQ(MatEntry(without, "EyetrackerAcq.Events.AllEvents.value").find("1005"), std::string::npos);
}

TEST(AscConverter, FalseBlinkRemovedAndInterpolated)
{
    TempDir dir;
    std::string body = Samples(1000, 1099, false);
    body.replace(body.find("\n1009\t") + 1, std::string("1009\t109.0").size(), "1009\t50.0");
    WriteFile(dir / "s03.asc", Header(1000, "LEFT") + body + "SBLINK L 1010\nEBLINK L 1010\t1029\t20\n" +
                                   "SBLINK L 1060\nEBLINK L 1060\t1099\t40\n" + End(1099));
    const RunResult r = Fenwold(dir, {"s03.asc", "-f", "25"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  False blinks detection     : YES unther 25 msec\n"), std::string::npos);
    const std::string mat = MatDump(dir / "s03.asc.mat");
    ExpectMatLines(mat, {
                            "EyetrackerAcq.AscHeader.falseBlinkSamples uint16 1x1 25",
                            // The long blink stays (it reaches the last sample), the short one goes: x from 50 at
                            // sample 9 to 130 at 30.
                            "EyetrackerAcq.Events.BlinksLeft.time uint32 2x1 61 100",
                        });
    const std::string raw = MatEntry(mat, "EyetrackerAcq.Data.raw");
    std::istringstream values(raw.substr(std::string("EyetrackerAcq.Data.raw double 3x100 ").size()));
    std::vector<double> v;
    for (double x; values >> x;) v.push_back(x);
    ASSERT_EQ(v.size(), 300u);
    EXPECT_DOUBLE_EQ(v[20 * 3], 50.0 + 80.0 * 11.0 / 21.0);
    EXPECT_EQ(v[20 * 3 + 2], 0.0);
    EXPECT_EQ(v[60 * 3 + 2], -400.0);
}

TEST(AscConverter, DebugDumpGivesTheSameFileTwice)
{
    TempDir dir;
    WriteFile(dir / "s04.asc", Header(1000) + Samples(1000, 1003) + "MSG\t1002 BEGIN PHASE TEST\n" + kTransitionBegin +
                                   Samples(1004, 1010) + "MSG\t1010 END TRANSITION MOUSE L 5 6\n" +
                                   "SBLINK R 1005\nEBLINK R 1005\t1006\t2\n" + End(1010));
    ASSERT_EQ(Fenwold(dir, {"s04.asc", "-G"}).code, 0);
    ASSERT_TRUE(testsupport::Exists(dir / "s04.asc.dbg"));
    const std::string first = MatDump(dir / "s04.asc.mat");
    const RunResult again = Fenwold(dir, {"s04.asc", "-G"});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(again.out.find("100 %"), std::string::npos);  // the body was not parsed again
    // Every field, the names and paths of displays and transitions too (tests/e2e/AscDumpRerunTest.cpp
    // holds every fixture to it).
    EXPECT_EQ(MatDump(dir / "s04.asc.mat"), first);
}

TEST(AscConverter, RefusedFiles)
{
    TempDir dir;
    WriteFile(dir / "blank.asc", "\n\n   \n");
    const RunResult blank = Fenwold(dir, {"blank.asc"});
    EXPECT_EQ(blank.code, 254);
    EXPECT_EQ(blank.err, "!!! Can not parse the source ASC file !!!\n");
    EXPECT_NE(
        blank.out.find("lib/lumevalib/lumevalib/asc/AscRawData.cpp (206) AscRawData::Process : processing header"),
        std::string::npos);

    WriteFile(dir / "back.asc", Header(1000) + Samples(1000, 1003) + "1001 1 1 1 1 1 1\n" + End(1003));
    const RunResult back = Fenwold(dir, {"back.asc"});
    EXPECT_EQ(back.code, 255);
    const std::string log = "./back.asc.log.txt";
    EXPECT_NE(back.out.find("Corrupted ASC file ./back.asc at position 1001\nWARNING > Useful information in " + log),
              std::string::npos)
        << back.out;
    EXPECT_NE(
        ReadFile(dir / log).find("lib/lumevalib/lumevalib/asc/AscRawData.cpp::353 Corrupted ASC file ./back.asc at "
                                 "position 1001"),
        std::string::npos);
    EXPECT_FALSE(testsupport::Exists(dir / "back.asc.mat"));

    // Notes make the final warning name the log.
    WriteFile(dir / "notes.asc", Header(1000) + Samples(1000, 1003) + "EFIX L 1001\t1002\t2\t1\t1\t1\n" + End(1003));
    const RunResult notes = Fenwold(dir, {"notes.asc"});
    EXPECT_EQ(notes.code, 0);
    EXPECT_NE(notes.out.find("WARNING in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (237) Useful information in "
                             "./notes.asc.log.txt\n"),
              std::string::npos)
        << notes.out;
}

TEST(AscConverter, RealFilesConvert)
{
    const fs::path root = fs::path(OMBRIX_REAL_DATA) / "asc";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) GTEST_SKIP() << "no real ASC files at " << root.string();
    int converted = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".asc" && extension != ".txt")) continue;
        SCOPED_TRACE(entry.path().string());
        TempDir dir;
        const std::string name = entry.path().filename().string();
        fs::create_symlink(entry.path(), fs::path(dir.path()) / name);
        const RunResult r = Fenwold(dir, {name});
        if (r.code == 255) {
            // A hand-trimmed excerpt whose samples run past its last timed line.
            EXPECT_NE(r.out.find("Corrupted ASC file "), std::string::npos) << r.out;
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        ++converted;
        // A block's END follows its START, wherever the grid starts.
        EXPECT_EQ(ReadFile(dir / (name + ".log.txt")).find("InRecord = false"), std::string::npos);
        const std::string mat = MatDump(dir / (name + ".mat"));
        ASSERT_EQ(mat.rfind("top EyetrackerAcq struct\n", 0), 0u);

        // Counts of the tracker's end lines against the events written (times with decimals
        // too); a blink of one sample may be false.
        std::ifstream in(entry.path());
        std::size_t fixations = 0, saccades = 0, blinks = 0, pointBlinks = 0;
        bool left = false, right = false;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string w0, eye, t1, t2;
            words >> w0 >> eye >> t1 >> t2;
            fixations += w0 == "EFIX";
            saccades += w0 == "ESACC";
            blinks += w0 == "EBLINK";
            pointBlinks += w0 == "EBLINK" && t1 == t2;
            if (w0 == "START") {
                left = left || line.find("LEFT") != std::string::npos;
                right = right || line.find("RIGHT") != std::string::npos;
            }
        }
        auto count = [&](const char* field, const char* code) {
            std::istringstream values(MatEntry(mat, field));
            std::size_t n = 0;
            for (std::string v; values >> v;) n += v == code;
            return n;
        };
        const char* fixL = "EyetrackerAcq.Events.FixationSaccadesLeft.value";
        const char* fixR = "EyetrackerAcq.Events.FixationSaccadesRight.value";
        EXPECT_EQ(count(fixL, "1016") + count(fixR, "1017"), fixations);
        EXPECT_EQ(count(fixL, "1018") + count(fixR, "1019"), saccades);
        const std::size_t written = count("EyetrackerAcq.Events.BlinksLeft.value", "1020") +
                                    count("EyetrackerAcq.Events.BlinksRight.value", "1021");
        EXPECT_LE(written, blinks);
        EXPECT_GE(written + pointBlinks, blinks);
        // The channels its blocks imply.
        const std::string channels = MatEntry(mat, "EyetrackerAcq.Data.Params.channelNames");
        EXPECT_EQ(channels.find("'eyeLx'") != std::string::npos, left) << channels;
        EXPECT_EQ(channels.find("'eyeRx'") != std::string::npos, right) << channels;
    }
    std::printf("real ASC files converted: %d\n", converted);
    EXPECT_GE(converted, 10);
}

TEST(AscConverter, GridOfTheTimeRangeAndABlockAfterItsFirstEvents)
{
    TempDir dir;
    // Start 1001 and end 5000 at 2 ms: the grid runs from 1000 to 5002, 2001 samples.
    WriteFile(dir / "s05.asc",
              "** CONVERTED FROM s05.edf\nMSG\t1001 !CAL Calibration points:\n"
              "START\t1001 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t500.00\tTRACKING\tCR\n"
              "SFIX L 1001\n1001\t1.0\t2.0\t3.0\n1003\t1.0\t2.0\t3.0\n"
              "EFIX L 1001\t1003\t3\t1.0\t2.0\t3\n"
              "MSG\t5000 END\n");
    const RunResult r = Fenwold(dir, {"s05.asc"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string mat = MatDump(dir / "s05.asc.mat");
    ExpectMatLines(mat, {
                            "EyetrackerAcq.Data.Params.startTimestamp uint32 1x1 1000",
                            "EyetrackerAcq.Data.Params.endTimestamp uint32 1x1 5002",
                            "EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 2001",
                            // The block and the fixation start on one sample: the block comes second.
                            "EyetrackerAcq.Events.AllEvents.value uint16 1x2 1016 1024",
                            "EyetrackerAcq.Events.AllEvents.time uint32 2x2 1 2 1 2",
                        });
}

TEST(AscConverter, SampleTimesWithDecimalsAndMissingPupils)
{
    TempDir dir;
    // 2 kHz with times in half milliseconds: the later sample of a millisecond is kept, and
    // events of fractional times fall on the millisecond's sample. A pupil of "." is missing.
    WriteFile(dir / "k2.asc",
              "** CONVERTED FROM k2.edf\n"
              "MSG\t999.5 SCREEN WIDTH 1024\nMSG\t999.5 SCREEN HEIGHT 768\n"
              "START\t1000.0 \tLEFT\tSAMPLES\tEVENTS\n"
              "SAMPLES\tGAZE\tLEFT\tRATE\t2000.00\tTRACKING\tCR\n"
              "1000.0\t10.0\t20.0\t900.0\t...\n1000.5\t11.0\t21.0\t901.0\t...\n"
              "SFIX L 1001.0\n1001.0\t12.0\t22.0\t.\t...\n1001.5\t13.0\t23.0\t903.0\t...\n"
              "1002.0\t14.0\t24.0\t904.0\t...\n"
              "EFIX L 1001.0\t1002.0\t1.5\t13.0\t23.0\t903\n"
              "MSG\t1002.5 BEGIN PHASE TEST\n1002.5\t15.0\t25.0\t905.0\t...\nMSG\t1002.5 END PHASE\n"
              "END\t1002.5 \tSAMPLES\tEVENTS\tRES\t 38.96\t 34.40\n");
    const RunResult r = Fenwold(dir, {"k2.asc", "-p"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The notes: the rate's period of less than a millisecond, and the header's messages, which
    // were written before the recording's first sample.
    EXPECT_EQ(ReadFile(dir / "k2.asc.log.txt"),
              "Sampling rate 2000.00 gives no whole millisecond: period of 1 "
              "ms, samples of one time stamp merge ( at position 1000 )\n"
              "Line 2 has the time 999 outside the recording and is skipped "
              "( at position 1000 )\n"
              "Line 3 has the time 999 outside the recording and is skipped "
              "( at position 1000 )\n");
    const std::string mat = MatDump(dir / "k2.asc.mat");
    for (const char* entry : {"EyetrackerAcq.Data.Params.startTimestamp uint32 1x1 1000",
                              "EyetrackerAcq.Data.raw double 4x3 11 21 901 0 13 23 903 0 15 25 905 0",
                              "EyetrackerAcq.Events.FixationSaccadesLeft.time uint32 2x1 2 3",
                              "EyetrackerAcq.Events.AcqPhases.time uint32 2x1 3 3"}) {
        const std::string expected = entry;
        EXPECT_EQ(MatEntry(mat, expected.substr(0, expected.find(' '))), expected);
    }

    // Without its later sample the first pupil of 1001 stays missing.
    WriteFile(dir / "dot.asc",
              Header(1000, "LEFT") + "1000\t10.0\t20.0\t.\t...\n1001\t11.0\t21.0\t901.0\t...\n" + End(1001));
    ASSERT_EQ(Fenwold(dir, {"dot.asc", "-p"}).code, 0);
    EXPECT_EQ(MatEntry(MatDump(dir / "dot.asc.mat"), "EyetrackerAcq.Data.raw"),
              "EyetrackerAcq.Data.raw double 4x2 10 20 -2000 0 11 21 901 0");
}

TEST(AscConverter, RealFileWithDecimalTimesHasItsGazeAndEvents)
{
    const fs::path file = fs::path(OMBRIX_REAL_DATA) / "asc/pymovements/eyelink_monocular_2khz_example.asc";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) GTEST_SKIP() << "no " << file.string();
    TempDir dir;
    fs::create_symlink(file, fs::path(dir.path()) / "k2.asc");
    const RunResult r = Fenwold(dir, {"k2.asc"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Only the ten messages the header holds before the recording's start lie outside it.
    const std::string log = ReadFile(dir / "k2.asc.log.txt");
    std::size_t outside = 0;
    for (std::size_t at = log.find("outside the recording"); at != std::string::npos;
         at = log.find("outside the recording", at + 1))
        ++outside;
    EXPECT_EQ(outside, 10u) << log;
    const std::string mat = MatDump(dir / "k2.asc.mat");
    EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Data.Params.channelNames"),
              "EyetrackerAcq.Data.Params.channelNames char 3x16 'eyeLx' 'eyeLy' 'blink'");
    EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Data.Params.startTimestamp"),
              "EyetrackerAcq.Data.Params.startTimestamp uint32 1x1 2117909");
    // Its first sample line, "2154556.5 138.1 132.8", and its last, "2339291.0 637.3 531.2".
    std::istringstream raw(MatEntry(mat, "EyetrackerAcq.Data.raw"));
    std::vector<std::string> values;
    for (std::string v; raw >> v;) values.push_back(v);
    const std::size_t first = 3 + (2154556 - 2117909) * 3, last = 3 + (2339291 - 2117909) * 3;
    ASSERT_GT(values.size(), last + 1);
    EXPECT_EQ(values[first] + " " + values[first + 1], "138.1 132.8");
    EXPECT_EQ(values[last] + " " + values[last + 1], "637.3 531.2");
    EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Events.FixationSaccadesLeft.value"),
              "EyetrackerAcq.Events.FixationSaccadesLeft.value uint16 1x3 1016 1018 1016");
    // The block runs from its START to its END line, a millisecond after its last sample line.
    EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Events.RecordSteps.time"),
              "EyetrackerAcq.Events.RecordSteps.time uint32 2x1 36648 221384");
}

TEST(AscConverter, FilesRefusedBeforeTheirBody)
{
    TempDir dir;
    const std::string sample = "1000\t1.0\t2.0\t3.0\t...\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> options;
        std::string message;  // the report on the console
        bool bodyRead = false;
    };
    const Case cases[] = {
        // A recording may span one day, however small its file.
        {"tiny.asc",
         Header(1000, "LEFT", "250.00") + sample + "MSG\t86401004 END\n",
         {},
         "ERROR in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (206) ASC recording time range refused : 1000 to "
         "86401004 ./tiny.asc\n"},
        // 10.7 hours at 1000 Hz: the matrix of both eyes with their pupils passes the MAT file's limit.
        {"long.asc",
         Header(1000) + "MSG\t38401000 END\n",
         {"-p"},
         "ERROR in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (206) ASC recording too large for a MAT file : its "
         "38400001 samples of 7 channels need 2150400120 bytes, the limit is 2147483647 bytes : ./long.asc\n"},
        // Samples only outside the recording blocks: nothing on the grid.
        {"outside.asc",
         Header(1000, "LEFT") + End(1000) + "1001\t1.0\t2.0\t3.0\t...\n",
         {},
         "ERROR in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (231) No sample line of the ASC file lies in its "
         "recording blocks : ./outside.asc\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.text);
        std::vector<std::string> arguments{c.name};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult r = Fenwold(dir, arguments);
        EXPECT_EQ(r.code, 254) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("100 %") != std::string::npos, c.bodyRead) << r.out;
        EXPECT_EQ(r.err, "!!! Can not parse the source ASC file !!!\n");
        EXPECT_FALSE(testsupport::Exists(dir / (std::string(c.name) + ".mat")));
    }
}

TEST(AscConverter, CorruptedFilesNameTheTrackerTimeOrTheLine)
{
    TempDir dir;
    const std::string log = "./bad.asc.log.txt";
    struct Case {
        std::string text;
        std::string where;
    };
    const Case cases[] = {
        // At 500 Hz the sample of 1011 goes back before that of 1020: its time is named.
        {Header(1000, "LEFT", "500.00") + Samples(1000, 1020, false, 2) + "1011\t1.0\t2.0\t3.0\n" + End(1022),
         "at position 1011"},
        // Times beyond the tracker's 32-bit clock, in a sample line, an event line and the last line.
        {Header(1000, "LEFT") + Samples(1000, 1002, false) + "4294967296\t1.0\t2.0\t3.0\n" + End(1003), "at line 11"},
        {Header(1000, "LEFT") + Samples(1000, 1002, false) + "MSG\t4294968296 BEGIN PHASE TEST\n" + End(1003),
         "at line 11"},
        {Header(1000, "LEFT") + Samples(1000, 1002, false) + "\nMSG\t99999999999999999999999 END\n", "at line 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        WriteFile(dir / "bad.asc", c.text);
        const RunResult r = Fenwold(dir, {"bad.asc"});
        EXPECT_EQ(r.code, 255);
        EXPECT_NE(r.out.find("Corrupted ASC file ./bad.asc " + c.where + "\nWARNING > Useful information in " + log),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(testsupport::Exists(dir / "bad.asc.mat"));
    }

    // The notes name tracker times too: at 250 Hz a fixation's end at 1040 without its start.
    WriteFile(dir / "note.asc", Header(1000, "LEFT", "250.00") + Samples(1000, 1040, false, 4) +
                                    "EFIX L 1004\t1040\t37\t1\t1\t1\n" + End(1040));
    ASSERT_EQ(Fenwold(dir, {"note.asc"}).code, 0);
    EXPECT_EQ(ReadFile(dir / "note.asc.log.txt"),
              "InFixL = false. It means a detection of an event END after a previous event END ( at "
              "position 1040 )\n");
}

TEST(AscConverter, BadOptionValuesGetTheUsage)
{
    TempDir dir;
    WriteFile(dir / "s.asc", Header(1000, "LEFT") + Samples(1000, 1002, false) + End(1002));
    WriteFile(dir / "names.txt", "1 Go\n");
    fs::create_directory(fs::path(dir.path()) / "folder");
    struct Case {
        std::vector<std::string> options;
        std::string report;
    };
    std::vector<Case> cases = {
        {{"-f", "-5"}, "Invalid argument list\n-f takes a whole number of milliseconds from 0 to 65535 : -5\n"},
        {{"-f", "abc"}, "Invalid argument list\n-f takes a whole number of milliseconds from 0 to 65535 : abc\n"},
        {{"-f", "0x10"}, "Invalid argument list\n-f takes a whole number of milliseconds from 0 to 65535 : 0x10\n"},
        {{"-f", "65536000"},
         "Invalid argument list\n-f takes a whole number of milliseconds from 0 to 65535 : 65536000\n"},
        {{"-f", "65536"}, "Invalid argument list\n-f takes a whole number of milliseconds from 0 to 65535 : 65536\n"},
        {{"-f", "1.5"}, "Invalid argument list\n-f takes a whole number of milliseconds from 0 to 65535 : 1.5\n"},
        // A trigger-name file that is missing, a folder or unreadable is refused alike.
        {{"-t", "missing.txt"}, "Invalid Source file : missing.txt\n"},
        {{"-t", "folder"}, "Invalid Source file : folder\n"},
    };
    // root reads every file whatever its permissions.
    if (geteuid() != 0) {
        WriteFile(dir / "locked.txt", "1 Go\n");
        fs::permissions(fs::path(dir.path()) / "locked.txt", fs::perms::none);
        cases.push_back({{"-t", "locked.txt"}, "Invalid Source file : locked.txt\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> arguments{"s.asc"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult r = Fenwold(dir, arguments);
        EXPECT_EQ(r.code, 255);
        EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Calling convention for ASC"), std::string::npos) << r.out;
        EXPECT_FALSE(testsupport::Exists(dir / "s.asc.mat"));
    }
    // Found beside the source, a trigger-name file that cannot be read is refused as a -t one is.
    WriteFile(dir / "t.asc", Header(1000, "LEFT") + Samples(1000, 1002, false) + End(1002));
    fs::create_directory(fs::path(dir.path()) / "t.asc.trig.txt");
    const RunResult found = Fenwold(dir, {"t.asc"});
    EXPECT_EQ(found.code, 255);
    EXPECT_NE(found.out.find("Invalid Source file : ./t.asc.trig.txt\n"), std::string::npos) << found.out;
    EXPECT_FALSE(testsupport::Exists(dir / "t.asc.mat"));
    // The whole 16-bit range is taken.
    const RunResult top = Fenwold(dir, {"s.asc", "-f", "65535", "-t", "names.txt"});
    EXPECT_EQ(top.code, 0) << top.out;
    EXPECT_NE(top.out.find("  False blinks detection     : YES unther 65535 msec\n"), std::string::npos) << top.out;
}

TEST(AscConverter, ParseDumpOfAnotherSourceOrOtherOptionsIsMadeAgain)
{
    TempDir dir;
    // A 10 ms blink between valid samples: false under -f 500.
    auto text = [](unsigned last) {
        return Header(1000, "LEFT") + Samples(1000, last, false) + "SBLINK L 1010\nEBLINK L 1010\t1019\t10\n" +
               End(last);
    };
    const std::string warning =
        "WARNING in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (2100) Parse dump not usable, "
        "the ASC file is parsed again : ./g.asc.dbg\n";
    struct Case {
        const char* what;
        unsigned last;  // the source's last sample, rewritten when it changes
        std::vector<std::string> options;
        const char* field;
        std::string entry;
    };
    const Case cases[] = {
        {"pupils",
         1099,
         {"-p"},
         "EyetrackerAcq.Data.Params.channelNames",
         "EyetrackerAcq.Data.Params.channelNames char 4x16 'eyeLx' 'eyeLy' 'eyeLp' 'blink'"},
        {"false blinks", 1099, {"-f", "500"}, "EyetrackerAcq.Events.BlinksLeft.time", ""},
        {"shorter source",
         1049,
         {},
         "EyetrackerAcq.Data.Params.nbOfSamples",
         "EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "g.asc", text(1099));
        ASSERT_EQ(Fenwold(dir, {"g.asc", "-G"}).code, 0);
        if (c.last != 1099) WriteFile(dir / "g.asc", text(c.last));
        std::vector<std::string> arguments{"g.asc", "-G"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult r = Fenwold(dir, arguments);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
        EXPECT_EQ(MatEntry(MatDump(dir / "g.asc.mat"), c.field), c.entry);
        // The dump is made again, and now fits.
        const RunResult again = Fenwold(dir, arguments);
        ASSERT_EQ(again.code, 0) << again.out;
        EXPECT_EQ(again.out.find("Parse dump"), std::string::npos) << again.out;
        EXPECT_EQ(again.out.find("100 %"), std::string::npos) << again.out;
    }
}

// A dump of another layout, or one written by another version of the reader, is not read as this
// one's: it is told, the file parsed again and the dump written anew.
TEST(AscConverter, ParseDumpOfAnotherLayoutOrVersionIsMadeAgain)
{
    TempDir dir;
    WriteFile(dir / "g.asc", Header(1000, "LEFT") + Samples(1000, 1099, false) + "INPUT\t1010\t3\n" + End(1099));
    ASSERT_EQ(Fenwold(dir, {"g.asc", "-G"}).code, 0);
    const std::string mat = MatDump(dir / "g.asc.mat");
    const std::string dump = ReadFile(dir / "g.asc.dbg");
    // A dump begins with its layout (4 bytes), then the version that wrote it (its length in 4
    // bytes, then its text).
    struct Case {
        const char* what;
        std::size_t at;
        char byte;
    };
    const Case cases[] = {{"the layout before", 0, '\3'}, {"another version", 8, '~'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = dump;
        changed[c.at] = c.byte;
        WriteFile(dir / "g.asc.dbg", changed);
        const RunResult r = Fenwold(dir, {"g.asc", "-G"});
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("Parse dump not usable, the ASC file is parsed again : ./g.asc.dbg\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("100 %"), std::string::npos) << r.out;
        EXPECT_EQ(MatDump(dir / "g.asc.mat"), mat);
        EXPECT_EQ(ReadFile(dir / "g.asc.dbg"), dump);
    }
}

// A trigger-name file saved by a Windows editor (a byte-order mark, CRLF line ends) with a
// heading names its codes as the plain file does; the heading is told with its file and line.
TEST(AscConverter, TriggerNamesWithAMarkAndAHeadingNameTheirCodes)
{
    TempDir dir;
    WriteFile(dir / "n.asc",
              Header(1000, "LEFT") + Samples(1000, 1010, false) + "INPUT\t1001\t1\nINPUT\t1002\t2\n" + End(1010));
    WriteFile(dir / "plain.txt", "1 Go\n2 NoGo\n");
    WriteFile(dir / "edited.txt",
              "\xEF\xBB\xBF"
              "code name\r\n\r\n1 Go\r\n2 NoGo");
    const RunResult plain = Fenwold(dir, {"n.asc", "-t", "plain.txt"});
    ASSERT_EQ(plain.code, 0) << plain.out;
    EXPECT_EQ(plain.out.find("skipped"), std::string::npos) << plain.out;
    const std::string expected = ReadFile(dir / "n.asc.event.txt");
    EXPECT_EQ(expected.rfind("1         Go ", 0), 0u) << expected;
    const RunResult edited = Fenwold(dir, {"n.asc", "-t", "edited.txt"});
    ASSERT_EQ(edited.code, 0) << edited.out;
    EXPECT_NE(edited.out.find("WARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, skipped : "
                              "edited.txt line 1\n"),
              std::string::npos)
        << edited.out;
    EXPECT_EQ(ReadFile(dir / "n.asc.event.txt"), expected);
    EXPECT_EQ(MatEntry(MatDump(dir / "n.asc.mat"), "EyetrackerAcq.Events.EventTypes"),
              "EyetrackerAcq.Events.EventTypes struct 1x1 Go,NoGo,recordStep");
}

TEST(AscConverter, EventTypeFieldsAreNamesMatlabLoads)
{
    TempDir dir;
    // Names of the trigger file: Latin-1, a dash, a number, one too long, one taken twice, and
    // UTF-8, whose characters past ASCII give one '_' each as Latin-1's do.
    const std::string longName(70, 'a');
    WriteFile(dir / "n.asc", Header(1000, "LEFT") + Samples(1000, 1010, false) +
                                 "INPUT\t1001\t1\nINPUT\t1002\t2\nINPUT\t1003\t3\nINPUT\t1004\t4\nINPUT\t1005\t5\n"
                                 "INPUT\t1006\t6\nINPUT\t1007\t7\n" +
                                 End(1010));
    WriteFile(dir / "n.txt", "1 R\xe9ponse 2 Go-Go 3 1000 4 " + longName + " 5 Go_Go 6 _x 7 R\xc3\xa9sum\xc3\xa9\n");
    const RunResult r = Fenwold(dir, {"n.asc", "-t", "n.txt"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string fields = "R_ponse,Go_Go,x1000," + std::string(63, 'a') + ",Go_Go_5,x_x,R_sum_,recordStep";
    EXPECT_EQ(MatEntry(MatDump(dir / "n.asc.mat"), "EyetrackerAcq.Events.EventTypes"),
              "EyetrackerAcq.Events.EventTypes struct 1x1 " + fields);
    std::string octave;
    for (std::size_t at = 0, next; at <= fields.size(); at = next + 1) {
        next = std::min(fields.find(',', at), fields.size());
        octave += fields.substr(at, next - at) + " 1\n";
    }
    EXPECT_EQ(testsupport::FieldNamesWithOctave(dir / "n.asc.mat", "EyetrackerAcq.Events.EventTypes"), octave);
    // The log keeps the names as the file gives them.
    EXPECT_EQ(ReadFile(dir / "n.asc.event.txt")
                  .rfind("1         R\xe9ponse                        1\n"
                         "2         Go-Go                          1\n",
                         0),
              0u);
}
