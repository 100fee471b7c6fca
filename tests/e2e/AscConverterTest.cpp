// fenwold on ASC files: small files written here, read back with scipy
// (tests/support/matdump.py), and every real ASC file of the shared data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // The progress shows each new percentage over the last; the block starts on the first sample,
    // where states do not switch, so its END is noted and the log named.
    EXPECT_NE(r.out.find(" 90 %\r 95 %\r100 %\n\nWARNING in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (237) "
                         "Useful information in "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n!!! Fenwold END !!! \n"), std::string::npos) << r.out;

    const std::string mat = MatDump(dir / "s01.asc.mat");
    ExpectMatLines(mat, {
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
              Header(1000) + Samples(1000, 1003) + "MSG\t1002 BEGIN PHASE LEARNING\nMSG\t1003 BEGIN SEQUENCE 4 intro\n" +
                  kTransitionBegin + Samples(1004, 1010) + "MSG\t1010 END TRANSITION KEYBOARD <q>\n" +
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
    ExpectMatLines(mat, {
        "EyetrackerAcq.Events struct 1x1 EventTypes,AcqPhases,RecordSteps,Sequences,Displayables,Frames,"
        "Transitions,AllEvents",
        "EyetrackerAcq.Events.Displayables.value uint16 1x4 1001 1002 1001 1004",
        "EyetrackerAcq.Events.Displayables.framePlayed uint16 1x4 1 1 1 4",
        // Frames of 10 ms: steps 1, 1, 2 at 1025, 1035, 1055 put one skipped frame at 1045.
        "EyetrackerAcq.Events.Frames.time uint32 2x4 26 26 36 36 46 46 56 56",
        "EyetrackerAcq.Events.Transitions.value uint16 1x4 1008 1006 1006 1006",
        "EyetrackerAcq.Events.Transitions.stopAttribute uint16 1x4 113 0 0 0",
        "EyetrackerAcq.Events.Sequences.time uint32 2x1 4 62",
    });
    EXPECT_NE(MatEntry(mat, "EyetrackerAcq.Events.Displayables.name").find("'pic.bmp' 'Hello_big_world' 'a.bmp' 'clip.avi'"),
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
        // The long blink stays (it reaches the last sample), the short one goes: x from 50 at sample 9 to 130 at 30.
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
    std::string second = MatDump(dir / "s04.asc.mat");
    // Only the names and paths of displays and transitions are not kept by the dump.
    std::istringstream a(first), b(second);
    for (std::string x, y; std::getline(a, x) && std::getline(b, y);) {
        if (x.find("Displayables.name ") != std::string::npos || x.find("Transitions.name ") != std::string::npos ||
            x.find("Displayables.relativePath ") != std::string::npos) {
            EXPECT_NE(x, y);
            continue;
        }
        EXPECT_EQ(x, y);
    }
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), std::count(second.begin(), second.end(), '\n'));
}

TEST(AscConverter, RefusedFiles)
{
    TempDir dir;
    WriteFile(dir / "blank.asc", "\n\n   \n");
    const RunResult blank = Fenwold(dir, {"blank.asc"});
    EXPECT_EQ(blank.code, 254);
    EXPECT_EQ(blank.err, "!!! Can not parse the source ASC file !!!\n");
    EXPECT_NE(blank.out.find("lib/lumevalib/lumevalib/asc/AscRawData.cpp (206) AscRawData::Process : processing header"),
              std::string::npos);

    WriteFile(dir / "back.asc", Header(1000) + Samples(1000, 1003) + "1001 1 1 1 1 1 1\n" + End(1003));
    const RunResult back = Fenwold(dir, {"back.asc"});
    EXPECT_EQ(back.code, 255);
    const std::string log = std::filesystem::canonical(dir.path()).string() + "/Log-AscRawData.txt";
    EXPECT_NE(back.out.find("Corrupted ASC file ./back.asc at position 1001\nWARNING > Useful information in " + log),
              std::string::npos)
        << back.out;
    EXPECT_NE(ReadFile(log).find("lib/lumevalib/lumevalib/asc/AscRawData.cpp::353 Corrupted ASC file ./back.asc at "
                                 "position 1001"),
              std::string::npos);
    EXPECT_FALSE(testsupport::Exists(dir / "back.asc.mat"));

    // Notes make the final warning name the log.
    WriteFile(dir / "notes.asc", Header(1000) + Samples(1000, 1003) + "EFIX L 1001\t1002\t2\t1\t1\t1\n" + End(1003));
    const RunResult notes = Fenwold(dir, {"notes.asc"});
    EXPECT_EQ(notes.code, 0);
    EXPECT_NE(notes.out.find("WARNING in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (237) Useful information in " + log),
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
        const std::string mat = MatDump(dir / (name + ".mat"));
        ASSERT_EQ(mat.rfind("top EyetrackerAcq struct\n", 0), 0u);

        // Counts of the tracker's end lines against the events written; time words that are
        // no whole milliseconds are off the grid, and a blink of one sample may be false.
        std::ifstream in(entry.path());
        std::size_t fixations = 0, saccades = 0, blinks = 0, pointBlinks = 0, fractional = 0;
        bool left = false, right = false;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string w0, eye, t1, t2;
            words >> w0 >> eye >> t1 >> t2;
            if (w0 == "EFIX" || w0 == "ESACC" || w0 == "EBLINK") fractional += t1.find('.') != std::string::npos;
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
        if (fractional == 0) {
            EXPECT_EQ(count(fixL, "1016") + count(fixR, "1017"), fixations);
            EXPECT_EQ(count(fixL, "1018") + count(fixR, "1019"), saccades);
            const std::size_t written =
                count("EyetrackerAcq.Events.BlinksLeft.value", "1020") + count("EyetrackerAcq.Events.BlinksRight.value", "1021");
            EXPECT_LE(written, blinks);
            EXPECT_GE(written + pointBlinks, blinks);
            // The channels its blocks imply.
            const std::string channels = MatEntry(mat, "EyetrackerAcq.Data.Params.channelNames");
            EXPECT_EQ(channels.find("'eyeLx'") != std::string::npos, left) << channels;
            EXPECT_EQ(channels.find("'eyeRx'") != std::string::npos, right) << channels;
        }
    }
    std::printf("real ASC files converted: %d\n", converted);
    EXPECT_GE(converted, 10);
}

TEST(AscConverter, GridOfTheTimeRangeAndABlockAfterItsFirstEvents)
{
    TempDir dir;
    // Start 1001 and end 5000 at 2 ms: the grid runs from 1000 to 5002, 2001 samples.
    WriteFile(dir / "s05.asc", "** CONVERTED FROM s05.edf\nMSG\t1001 !CAL Calibration points:\n"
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
