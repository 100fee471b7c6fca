// fenwold on ASC files whose blocks differ in rate, pause for long, or end the file cut short; on
// line ends of every kind; and the messages of the file, kept in "Messages", on small files and on
// every real ASC file of the shared data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AscText.h"
#include "Environment.h"
#include "MatDump.h"
#include "TestSupport.h"
#include "text/TextScan.h"

namespace {

namespace fs = std::filesystem;
using asctext::End;
using asctext::Header;
using asctext::Samples;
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

// The notes of the conversion of the ASC file named asc in dir, in its log beside its MAT file
// ("" when it had none).
std::string Notes(const TempDir& dir, const std::string& asc)
{
    return ReadFile(dir / (asc + ".log.txt"));
}

// A block of one eye from START to END with samples from first to last every step ms.
std::string Block(unsigned start, unsigned first, unsigned last, unsigned step, const std::string& rate, unsigned end)
{
    return "START\t" + std::to_string(start) + " \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t" + rate +
           "\tTRACKING\tCR\tFILTER\t2\n" + Samples(first, last, false, step) + End(end);
}

// The lines that open a file, before its first block.
const std::string kHead = "** CONVERTED FROM C:\\data\\s01.edf using edfapi 3.1\n";

const char* const kSamples = "EyetrackerAcq.Data.Params.nbOfSamples";
const char* const kRate = "EyetrackerAcq.Data.Params.samplingRate";

// Python's ascii() of a text of bytes below 128, as matdump.py writes the rows of a char matrix.
std::string PythonAscii(const std::string& text)
{
    const char quote = text.find('\'') != std::string::npos && text.find('"') == std::string::npos ? '"' : '\'';
    std::string out(1, quote);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == quote) {
            out += '\\';
            out += c;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
        } else if (u < 32 || u >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + quote;
}

// The words of a line: blanks, tabs and carriage returns separate them.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    for (std::size_t at = 0; (at = line.find_first_not_of(" \t\r", at)) != std::string_view::npos;) {
        const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

}  // namespace

// One row per fault: the file, what the MAT file holds and what the log says.
// text with CRLF line ends, cut between the carriage return and the line feed of its last line.
std::string CrlfCutBeforeTheLastFeed(const std::string& text)
{
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    crlf.pop_back();
    return crlf;
}

TEST(AscBlocksAndMessages, BlocksAtOtherRatesPausesAndFilesCutShort)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> mat;  // whole dump lines
        std::vector<std::string> notes;
    };
    const std::string block500 = Block(1000, 1000, 1004, 2, "500.00", 1005);
    const Case cases[] = {
        // Block 1 at 500 Hz, block 2 at 1000 Hz: the grid has the shorter period and holds every
        // sample of both, the 500 Hz ones every second grid sample.
        {"rates",
         kHead + block500 + Block(1010, 1010, 1012, 1, "1000.00", 1012),
         {"EyetrackerAcq.Data.Params.samplingRate double 1x1 1000",
          "EyetrackerAcq.Data.raw double 3x13 100 200 0 -2000 -2000 0 101 201 0 -2000 -2000 0 102 202 0 -2000 -2000 0 "
          "-2000 -2000 0 -2000 -2000 0 -2000 -2000 0 -2000 -2000 0 100 200 0 101 201 0 102 202 0",
          "EyetrackerAcq.Events.RecordSteps.time uint32 2x2 1 6 11 13"},
         {"Blocks sampled more slowly than the grid's 1000 Hz: block 1 at 500.00 Hz from 1000; each of their samples "
          "lies on the grid sample of its time, the grid samples between them are missing\n"}},
        // Blocks of one rate: the grid is theirs, and nothing is noted of it.
        {"one rate",
         kHead + block500 + Block(1010, 1010, 1012, 2, "500.00", 1013),
         {"EyetrackerAcq.Data.Params.samplingRate double 1x1 500",
          "EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 7"},
         {}},
        // Two blocks 20 minutes apart: the grid spans the pause, and the note gives its share.
        {"pause",
         kHead + Block(1000, 1000, 1004, 1, "1000.00", 1004) + Block(1201000, 1201000, 1201004, 1, "1000.00", 1201004),
         {"EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 1200005",
          "EyetrackerAcq.Events.RecordSteps.time uint32 2x2 1 5 1200001 1200005"},
         {"99% of the grid (1199995 of 1200005 samples) lies outside the recording blocks, where the gaze is "
          "missing\n"}},
        // One sample, and a message 1100 s later (a tracker left running).
        {"left running",
         kHead + "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n"
                 "1000\t1.0\t2.0\t3.0\nMSG\t1101000 stop\n",
         {"EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 1100001"},
         {"99% of the grid (1100000 of 1100001 samples) lies outside the recording blocks"}},
        // The last line cut inside its time word: 1015 became 1, before the file's start.
        {"cut time",
         kHead + Block(1000, 1000, 1004, 1, "1000.00", 1004) + "MSG\t1010 TRIALID 1\nMSG\t1",
         {"EyetrackerAcq.Data.Params.endTimestamp uint32 1x1 1011"},
         {"Line 11 ends without its line end, the file cut inside it: it is skipped, and the recording ends at the "
          "timed line before it\n"}},
        // The last sample line cut before its pupil: shorter than a sample line of its block.
        {"cut sample",
         kHead + "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n" +
             Samples(1000, 1004, false) + "1005\t1.0\t2.",
         {"EyetrackerAcq.Data.Params.endTimestamp uint32 1x1 1005",
          "EyetrackerAcq.Events.RecordSteps.time uint32 2x1 1 5"},
         {"Line 9 ends without its line end, the file cut inside it: it is skipped, and the recording ends at the "
          "timed line before it\n"}},
        // Cut inside its last value, the line has every word of its kind: without its line end it
        // is still skipped, and gives no trigger 12 (of 128) and no pupil 12 (of 1234).
        {"cut input value",
         kHead + "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n" +
             Samples(1000, 1004, false) + "INPUT\t1004\t12",
         {"EyetrackerAcq.Events.EventTypes struct 1x1 recordStep",
          "EyetrackerAcq.Data.Params.endTimestamp uint32 1x1 1005"},
         {"Line 9 ends without its line end, the file cut inside it"}},
        {"cut pupil",
         kHead + "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n" +
             Samples(1000, 1004, false) + "1005\t1.0\t2.0\t12",
         {"EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 5"},
         {"Line 9 ends without its line end, the file cut inside it"}},
        // The same lines whole, with their line ends, are read.
        {"whole input value",
         kHead + "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n" +
             Samples(1000, 1004, false) + "INPUT\t1004\t128\n1005\t1.0\t2.0\t1234\n",
         {"EyetrackerAcq.Events.Triggers.value uint16 1x1 128", "EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 6"},
         {"End - inRecord"}},
        // A CRLF file cut between the last carriage return and its line feed: the line was written
        // whole, and is read.
        {"cut between CR and LF",
         CrlfCutBeforeTheLastFeed(kHead + "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n" +
                                  Samples(1000, 1004, false) + "INPUT\t1004\t128\n1005\t1.0\t2.0\t1234\n"),
         {"EyetrackerAcq.Events.Triggers.value uint16 1x1 128", "EyetrackerAcq.Data.Params.nbOfSamples uint32 1x1 6"},
         {"End - inRecord"}},
        // A fixation open at the end is noted at the last sample, not at the grid's start.
        {"open at the end",
         kHead + Block(1000, 1000, 1009, 1, "1000.00", 1009) + "SFIX L 1005\n",
         {},
         {"End - inFixL = true. It means a detection of an event BEGIN after a previous event BEGIN ( at position "
          "1009 )\n"}},
        // Each block ends at its END line, the last one too; one without END at its last sample.
        {"block ends",
         kHead + Block(1000, 1000, 1004, 1, "1000.00", 1006) + Block(1010, 1010, 1014, 1, "1000.00", 1016),
         {"EyetrackerAcq.Events.RecordSteps.time uint32 2x2 1 7 11 17"},
         {}},
        {"no END",
         kHead + Block(1000, 1000, 1004, 1, "1000.00", 1006) +
             "START\t1010 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n" + Samples(1010, 1014, false) +
             "MSG\t1016 done\n",
         {"EyetrackerAcq.Events.RecordSteps.time uint32 2x2 1 7 11 15"},
         {"End - inRecord = true. It means a detection of an event BEGIN after a previous event BEGIN ( at position "
          "1014 )\n"}},
        // In a file with acquisition phases too, a block without END ends at its last sample, not
        // at the last END PHASE; the phase ends at its own.
        {"no END after a phase",
         kHead + "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t500.00\n" +
             "MSG\t1000 BEGIN PHASE TEST\n" + Samples(1000, 1020, false, 2) + "MSG\t1020 END PHASE\n" +
             Samples(1022, 1040, false, 2),
         {"EyetrackerAcq.Events.RecordSteps.time uint32 2x1 1 21",
          "EyetrackerAcq.Events.AcqPhases.time uint32 2x1 1 11"},
         {"End - inRecord = true"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "s.asc", c.text);
        const RunResult r = Fenwold(dir, {"s.asc"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        std::vector<std::string> paths;
        for (const std::string& line : c.mat) paths.push_back(line.substr(0, line.find(' ')));
        const std::string mat = MatDump(dir / "s.asc.mat", paths);
        for (const std::string& line : c.mat) EXPECT_EQ(MatEntry(mat, line.substr(0, line.find(' '))), line);
        const std::string notes = Notes(dir, "s.asc");
        for (const std::string& note : c.notes) EXPECT_NE(notes.find(note), std::string::npos) << notes;
        if (c.notes.empty()) {
            EXPECT_EQ(notes, "");
        }
    }
}

// Line ends of old Macintosh exports (carriage returns alone) read as line feeds do; the line
// numbers of the notes and the offsets of Data.fseek stay the same.
TEST(AscBlocksAndMessages, CarriageReturnsAloneEndLinesAsLineFeedsDo)
{
    std::string text = Header(1000, "LEFT") + Samples(1000, 1010, false) + "MSG\t1005 TRIALID 3\n" +
                       "EFIX L 1002\t1004\t3\t1\t1\t1\n" + End(1010);
    std::string mac = text;
    for (char& c : mac) c = c == '\n' ? '\r' : c;
    TempDir dir;
    WriteFile(dir / "lf.asc", text);
    WriteFile(dir / "cr.asc", mac);
    ASSERT_EQ(Fenwold(dir, {"lf.asc"}).code, 0);
    const std::string lfNotes = Notes(dir, "lf.asc");
    const RunResult r = Fenwold(dir, {"cr.asc"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Notes(dir, "cr.asc"), lfNotes);
    EXPECT_NE(lfNotes.find("InFixL = false"), std::string::npos) << lfNotes;
    const std::string lf = MatDump(dir / "lf.asc.mat");
    EXPECT_EQ(MatDump(dir / "cr.asc.mat"), lf);
    EXPECT_EQ(MatEntry(lf, "EyetrackerAcq.Events.Messages.text"),
              "EyetrackerAcq.Events.Messages.text char 4x27 'DISPLAY_COORDS 0 0 1023 767' 'SCREEN WIDTH 1024' "
              "'SCREEN HEIGHT 768' 'TRIALID 3'");
}

// Every note names a line as an editor shows it: blank lines counted, a byte-order mark no line,
// whatever the line ends; the same file with the line ends of another system gives the same log.
TEST(AscBlocksAndMessages, NotesNameTheLinesAnEditorShows)
{
    const std::string text = "\xEF\xBB\xBF" + kHead +                                                       // 1
                             "\nMSG\t900 DISPLAY_COORDS 0 0 1023 767\n\n"                                   // 2-4
                             "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n" +  // 5-6
                             Samples(1000, 1004, false) +                                                   // 7-11
                             "\n\nEFIX L 1002\nSFIX R 999\n\n" +                                            // 12-16
                             Samples(1005, 1009, false) +
                             "MSG\t1010 TRIALID 1\n1011\t1.0\t2.";  // 17-23
    const std::string notes[] = {
        "Line 3 has the time 900 outside the recording and is skipped",
        "Line 14 is too short for its kind and is skipped",
        "Line 15 has the time 999 outside the recording and is skipped",
        "Line 23 ends without its line end, the file cut inside it",
    };
    std::string lfNotes;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        std::string file;
        for (const char c : text) file += c == '\n' ? std::string(end) : std::string(1, c);
        TempDir dir;
        WriteFile(dir / "s.asc", file);
        const RunResult r = Fenwold(dir, {"s.asc"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string log = Notes(dir, "s.asc");
        for (const std::string& note : notes) EXPECT_NE(log.find(note), std::string::npos) << log;
        if (lfNotes.empty()) lfNotes = log;
        EXPECT_EQ(log, lfNotes);
    }
}

// Every message that no other family takes is kept with its text as written, at its sample; a
// message that lies off the grid is noted. A whole number that leads a text of more words may be
// the tracker's offset or the message's own: it stays in the text, the message at the time it is
// written with, and the number is told in "offset". The other families and their codes stay as
// they were.
TEST(AscBlocksAndMessages, MessagesKeepEveryOtherMessageLine)
{
    TempDir dir;
    const std::string text =
        "** CONVERTED FROM C:\\data\\s01.edf using edfapi 3.1\n"
        "MSG\t900 DISPLAY_COORDS 0 0 1023 767\n"  // before the grid: noted
        "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t500.00\tTRACKING\tCR\n" +
        Samples(1000, 1020, false, 2) +
        "MSG\t1002 TRIALID 7\r\n"                    // the carriage return is no part of the text
        "MSG\t1004 -6 SYNCTIME\n"                    // an offset: sent 6 ms late, at 1010
        "MSG\t1006 !V TRIAL_VAR condition  faces\n"  // the blanks as written
        "MSG\t1008 BEGIN PHASE TEST\n"               // a phase, not a message
        "MSG\t1009 BEGIN FRAME 3\n"                  // a frame outside a display: a message
        "MSG\t1012\n"                                // no text
        "MSG\t1014 0 is_practice\n"
        "MSG\t1015 12 trials left\n"  // or a number of the message's own
        "MSG\t1017 3 2 1 GO\n"
        "MSG\t1018 +12 x\n"
        "MSG\t1018 12\n"             // a number alone is the text
        "MSG\t1019 99999999999 x\n"  // beyond any offset: the text alone
        "MSG\t1016 END PHASE\n" +
        End(1020);
    WriteFile(dir / "m.asc", text);
    const RunResult r = Fenwold(dir, {"m.asc", "-G"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string mat = MatDump(dir / "m.asc.mat");
    testsupport::ExpectMatLines(
        mat, {
                 "EyetrackerAcq.Events struct 1x1 EventTypes,AcqPhases,RecordSteps,AllEvents,Messages",
                 "EyetrackerAcq.Events.Messages struct 1x1 time,fseek,text,offset",
                 "EyetrackerAcq.Events.Messages.time uint32 2x11 2 2 3 3 4 4 5 5 7 7 8 8 8 8 9 9 10 10 10 10 10 10",
                 "EyetrackerAcq.Events.Messages.fseek uint32 1x11 15 16 17 19 20 21 22 23 24 25 26",
                 "EyetrackerAcq.Events.Messages.text char 11x29 'TRIALID 7' '-6 SYNCTIME' "
                 "'!V TRIAL_VAR condition  faces' 'BEGIN FRAME 3' '' '0 is_practice' '12 trials left' '3 2 1 GO' "
                 "'+12 x' '12' '99999999999 x'",
                 "EyetrackerAcq.Events.Messages.offset int32 1x11 0 -6 0 0 0 0 12 3 12 0 0",
                 // Messages take no code: the other families are as they were.
                 "EyetrackerAcq.Events.EventTypes struct 1x1 phaseTesting,recordStep",
                 "EyetrackerAcq.Events.AllEvents.value uint16 1x2 1024 1023",
             });
    EXPECT_NE(Notes(dir, "m.asc").find("Line 2 has the time 900 outside the recording and is skipped"),
              std::string::npos);
    // The parse dump keeps them.
    const RunResult again = Fenwold(dir, {"m.asc", "-G"});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(again.out.find("100 %"), std::string::npos);
    EXPECT_EQ(MatDump(dir / "m.asc.mat"), mat);
}

// On every real file, each message line is in a family of the stimulation program, in
// "Messages" at its sample with its text, or noted as outside the recording.
TEST(AscBlocksAndMessages, RealFilesKeepEveryMessage)
{
    const fs::path root = fs::path(OMBRIX_REAL_DATA) / "asc";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) GTEST_SKIP() << "no real ASC files at " << root.string();
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".asc" && extension != ".txt")) continue;
        SCOPED_TRACE(entry.path().string());
        TempDir dir;
        const std::string name = entry.path().filename().string();
        fs::create_symlink(entry.path(), fs::path(dir.path()) / name);
        const RunResult r = Fenwold(dir, {name});
        if (r.code != 0) continue;  // an excerpt refused as corrupted (AscConverter.RealFilesConvert)
        const std::string mat = MatDump(dir / (name + ".mat"),
                                        {"EyetrackerAcq.Data.Params.startTimestamp", kRate, kSamples,
                                         "EyetrackerAcq.Events.Messages.time", "EyetrackerAcq.Events.Messages.fseek",
                                         "EyetrackerAcq.Events.Messages.text", "EyetrackerAcq.Events.Messages.offset"});
        auto number = [&](const char* path) {
            const std::string line = MatEntry(mat, path);
            return std::stoll(line.substr(line.rfind(' ') + 1));
        };
        const long long start = number("EyetrackerAcq.Data.Params.startTimestamp");
        const long long period = 1000 / number(kRate);
        const long long samples = number(kSamples);
        const std::string notes = Notes(dir, name);

        // The file's lines: fseek counts the non-empty ones from 0, the notes every line from 1.
        const std::string text = ReadFile(entry.path().string());
        TextScan::LineWalker walker(text);
        std::string times, lines, texts, offsets;
        std::size_t kept = 0, noted = 0, width = 0;
        std::vector<std::string> rows;
        std::uint32_t index = 0;
        for (std::string_view line; walker.Next(line);) {
            // An empty line, whichever its line end, is no line that fseek counts.
            if (TextScan::LineText(line).empty()) continue;
            const std::uint32_t i = index++;
            const std::vector<std::string_view> words = Words(line);
            if (words.size() < 2 || words[0] != "MSG") continue;
            const bool stimulation =
                words.size() >= 4 && (words[2] == "BEGIN" || words[2] == "END") &&
                (words[3] == "TRANSITION" || words[3] == "SEQUENCE" || words[3] == "PHASE" || words[3] == "FRAME");
            ASSERT_FALSE(stimulation) << line;  // none in the real files: each would be in its family
            // A leading whole number of a text of more words is its offset; the message stays at
            // its time, and its text keeps the number.
            long long offset = 0;
            const std::string_view digits =
                words.size() > 3 && (words[2][0] == '-' || words[2][0] == '+') ? words[2].substr(1) : words[2];
            if (words.size() > 3 && !digits.empty() && digits.size() <= 10 &&
                digits.find_first_not_of("0123456789") == std::string_view::npos &&
                std::stoll(std::string(digits)) <= 2147483647)
                offset = std::stoll(std::string(words[2]));
            const long long time = std::stoll(std::string(words[1].substr(0, words[1].find('.'))));
            if (time < start || (time - start) / period >= samples) {
                EXPECT_NE(notes.find("Line " + std::to_string(walker.Number()) + " has the time " +
                                     std::to_string(time) + " outside the recording"),
                          std::string::npos)
                    << line;
                ++noted;
                continue;
            }
            offsets += " " + std::to_string(offset);
            const std::string sample = std::to_string((time - start) / period + 1);
            times += " " + sample + " " + sample;
            lines += " " + std::to_string(i);
            std::string message;
            if (words.size() > 2)
                message.assign(words[2].data(),
                               static_cast<std::size_t>(words.back().data() + words.back().size() - words[2].data()));
            width = std::max(width, message.size());
            rows.push_back(PythonAscii(message));
            ++kept;
        }
        for (const std::string& row : rows) texts += " " + row;
        const std::string n = std::to_string(kept);
        EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Events.Messages.time"),
                  "EyetrackerAcq.Events.Messages.time uint32 2x" + n + times);
        EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Events.Messages.fseek"),
                  "EyetrackerAcq.Events.Messages.fseek uint32 1x" + n + lines);
        EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Events.Messages.text"),
                  "EyetrackerAcq.Events.Messages.text char " + n + "x" + std::to_string(width) + texts);
        EXPECT_EQ(MatEntry(mat, "EyetrackerAcq.Events.Messages.offset"),
                  "EyetrackerAcq.Events.Messages.offset int32 1x" + n + offsets);
        EXPECT_GT(kept, 0u);
        std::printf("%s: %zu messages kept, %zu noted outside the recording\n", name.c_str(), kept, noted);
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

// A small file whose messages, one of them very long, would need a text matrix beyond a MAT
// file's array is refused with its report, and leaves no result behind.
TEST(AscBlocksAndMessages, MessagesBeyondTheMatArrayAreRefused)
{
    TempDir dir;
    std::string text = kHead + "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n";
    for (unsigned i = 0; i < 20000; ++i)
        text += std::to_string(1000 + i) + "\t1\t2\t3\nMSG\t" + std::to_string(1000 + i) + " m\n";
    text += "MSG\t20999 " + std::string(60000, 'x') + "\n";
    WriteFile(dir / "long.asc", text);
    const RunResult r = Fenwold(dir, {"long.asc"});
    EXPECT_EQ(r.code, 253);
    EXPECT_NE(
        r.out.find("ERROR in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (1352) ASC messages too large for a MAT "
                   "file : 20001 messages of up to 60000 characters need 2400120064 bytes, the limit is "
                   "2147483647 bytes : ./long.asc\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "!!! Can not create a valid MAT file -> ./long.asc.mat\n");
    EXPECT_FALSE(testsupport::Exists(dir / "long.asc.mat"));
    EXPECT_FALSE(testsupport::Exists(dir / "long.asc.event.txt"));
}
