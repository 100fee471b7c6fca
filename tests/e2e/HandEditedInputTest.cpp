// Inputs as users hand them over after a text editor had them: lines out of
// order or lost, no final line end, a byte-order mark, a line that breaks the
// format, list blocks out of shape, numbers past what a field holds. Each is
// read in full or reported with its file and line; none is cut short in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleTexts.h"
#include "MatDump.h"
#include "RecordingFiles.h"
#include "TestSupport.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kLib = "lib/lumevalib/lumevalib/";

// The text's lines, each with its line end.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// The index of the first line that begins with start.
std::size_t LineIndex(const std::vector<std::string>& lines, const std::string& start)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0) return i;
    ADD_FAILURE() << "no line " << start;
    return 0;
}

// The marker lines numbered 1, 2, 3 ... in file order.
std::string Renumbered(const std::string& text)
{
    std::vector<std::string> lines = Lines(text);
    int n = 0;
    for (std::string& line : lines)
        if (line.rfind("Mk", 0) == 0) line = "Mk" + std::to_string(++n) + line.substr(line.find('='));
    return Join(lines);
}

// The report lines of a run, the study's folder written <dir>.
std::vector<std::string> Reports(const std::string& out, const std::string& dir)
{
    std::vector<std::string> reports;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WARNING in : ", 0) != 0 && line.rfind("ERROR in : ", 0) != 0) continue;
        for (auto at = line.find(dir); at != std::string::npos; at = line.find(dir))
            line.replace(at, dir.size(), "<dir>");
        reports.push_back(line);
    }
    return reports;
}

// The generated example study in a scratch folder.
struct ExampleStudy {
    TempDir dir;
    std::string root = dir / "study";

    ExampleStudy() { EXPECT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {root}).code, 0); }

    std::string operator/(const std::string& name) const { return root + "/" + name; }
    void Edit(const std::string& name, const std::function<void(std::string&)>& change) const
    {
        std::string text = ReadFile(*this / name);
        change(text);
        WriteFile(*this / name, text);
    }
    // The output copy's file of the study's one environment.
    std::string Output(const std::string& extension, const std::string& folder = "out") const
    {
        return *this / (folder + "/s01_stim-s01_reject." + extension);
    }
    RunResult Run() const { return RunProgram(OMBRIX_BINARY, {*this / "study.txt"}); }
};

using Change = std::function<void(ExampleStudy&)>;

// Changes the lines of one of the study's files.
Change EditLines(const std::string& name, const std::function<void(std::vector<std::string>&)>& change)
{
    return [name, change](ExampleStudy& study) {
        study.Edit(name, [&change](std::string& text) {
            std::vector<std::string> lines = Lines(text);
            change(lines);
            text = Join(lines);
        });
    };
}

Change Prepend(const std::string& name, const std::string& bytes)
{
    return
        [name, bytes](ExampleStudy& study) { study.Edit(name, [&bytes](std::string& text) { text = bytes + text; }); };
}

void RemoveLine(std::vector<std::string>& lines, const std::string& start)
{
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(LineIndex(lines, start)));
}

const std::string kMarkers = "s01_reject.vmrk";
const std::string kStimulations = "s01_stim.txt";
const std::string kClean = "s01_clean.txt";
const std::string kSyncLog = "s01_sync.eeg.event.txt";

// Each row changes one input of the example study; the run must give the output copy that the
// input as the user meant it gives (the untouched study, or the one the oracle change makes),
// with exactly the reports listed.
TEST(HandEditedInput, EveryEntryIsReadOrReportedWithItsFileAndLine)
{
    const struct {
        const char* what;
        Change change;
        Change oracle;  // null: the untouched study
        std::vector<std::string> reports;
        bool output = true;
    } cases[] = {
        {"marker Mk10 deleted: the later markers are read, the gap reported",
         EditLines(kMarkers, [](auto& lines) { RemoveLine(lines, "Mk10="); }),
         [](ExampleStudy& s) {
             EditLines(kMarkers, [](auto& lines) { RemoveLine(lines, "Mk10="); })(s);
             s.Edit(kMarkers, [](std::string& text) { text = Renumbered(text); });
         },
         {"WARNING in : " + kLib +
          "BrainampVmrk.cpp (230) BrainampVmrk::Process marker number missing : "
          "<dir>/s01_reject.vmrk Mk10"}},
        {"markers Mk10 to Mk12 deleted: one report for the run",
         EditLines(kMarkers,
                   [](auto& lines) {
                       for (const char* mk : {"Mk10=", "Mk11=", "Mk12="}) RemoveLine(lines, mk);
                   }),
         [](ExampleStudy& s) {
             EditLines(kMarkers, [](auto& lines) {
                 for (const char* mk : {"Mk10=", "Mk11=", "Mk12="}) RemoveLine(lines, mk);
             })(s);
             s.Edit(kMarkers, [](std::string& text) { text = Renumbered(text); });
         },
         {"WARNING in : " + kLib +
          "BrainampVmrk.cpp (230) BrainampVmrk::Process marker number missing : "
          "<dir>/s01_reject.vmrk Mk10 to Mk12"}},
        {"Mk3 written before Mk2: read in the order of the numbers",
         EditLines(kMarkers,
                   [](auto& lines) { std::swap(lines[LineIndex(lines, "Mk2=")], lines[LineIndex(lines, "Mk3=")]); }),
         nullptr,
         {}},
        {"Mk5 written twice: both read, the number reported",
         EditLines(kMarkers,
                   [](auto& lines) {
                       const std::size_t at = LineIndex(lines, "Mk5=");
                       lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, lines[at]);
                   }),
         [](ExampleStudy& s) {
             EditLines(kMarkers, [](auto& lines) {
                 const std::size_t at = LineIndex(lines, "Mk5=");
                 lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, lines[at]);
             })(s);
             s.Edit(kMarkers, [](std::string& text) { text = Renumbered(text); });
         },
         {"WARNING in : " + kLib +
          "BrainampVmrk.cpp (229) BrainampVmrk::Process marker number repeated : "
          "<dir>/s01_reject.vmrk Mk5"}},
        {"a stimulus marker cut short on line 12: that marker alone is skipped",
         EditLines(kMarkers, [](auto& lines) { lines[LineIndex(lines, "Mk5=")] = "Mk5=Stimulus,S  3\r\n"; }),
         [](ExampleStudy& s) {
             EditLines(kMarkers, [](auto& lines) { RemoveLine(lines, "Mk5="); })(s);
             s.Edit(kMarkers, [](std::string& text) { text = Renumbered(text); });
         },
         {"WARNING in : " + kLib + "TextScan.cpp (20) Line does not parse, skipped : <dir>/s01_reject.vmrk line 12"}},
        {"stimulation file without a final line end",
         [](ExampleStudy& s) { s.Edit(kStimulations, [](std::string& text) { text.pop_back(); }); },
         nullptr,
         {}},
        {"synchronisation log whose last line, the reference trigger, has no line end",
         EditLines(kSyncLog,
                   [](auto& lines) {
                       const std::size_t at = LineIndex(lines, "20 ");
                       std::string last = lines[at];
                       lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
                       last.pop_back();
                       lines.push_back(last);
                   }),
         nullptr,
         {}},
        {"a stimulation name with a blank on line 10: that line alone is skipped",
         EditLines(kStimulations, [](auto& lines) { lines[9].replace(lines[9].find(' '), 1, " Face Left "); }),
         EditLines(kStimulations, [](auto& lines) { lines.erase(lines.begin() + 9); }),
         {"WARNING in : " + kLib + "TextScan.cpp (20) Line does not parse, skipped : <dir>/s01_stim.txt line 10"}},
        {"a clean file line that is no trial number: that line alone is skipped",
         EditLines(kClean, [](auto& lines) { lines[1] = "3x\n"; }),
         EditLines(kClean, [](auto& lines) { lines.erase(lines.begin() + 1); }),
         {"WARNING in : " + kLib + "TextScan.cpp (20) Line does not parse, skipped : <dir>/s01_clean.txt line 2"}},
        {"a synchronisation log line with a count that is no number",
         EditLines(kSyncLog, [](auto& lines) { lines[0] = "1 Fixation four\n"; }),
         EditLines(kSyncLog, [](auto& lines) { lines.erase(lines.begin()); }),
         {"WARNING in : " + kLib +
          "TextScan.cpp (20) Line does not parse, skipped : <dir>/s01_sync.eeg.event.txt line 1"}},
        {"byte-order mark in the list", Prepend("study.txt", kBom), nullptr, {}},
        {"byte-order mark in the stimulation file", Prepend(kStimulations, kBom), nullptr, {}},
        {"byte-order mark in the clean file", Prepend(kClean, kBom), nullptr, {}},
        {"byte-order mark in the synchronisation log", Prepend(kSyncLog, kBom), nullptr, {}},
        {"byte-order mark in the headers and marker files",
         [](ExampleStudy& s) {
             for (const char* name : {"s01_reject.vhdr", "s01_reject.vmrk", "s01_sync.vhdr", "s01_sync.vmrk"})
                 Prepend(name, kBom)(s);
         },
         [](ExampleStudy& s) { Prepend("s01_reject.vmrk", kBom)(s); },  // the copy keeps its source's head
         {}},
        {"header with 65537 channels: the environment is skipped",
         [](ExampleStudy& s) {
             s.Edit("s01_reject.vhdr", [](std::string& text) {
                 text.replace(text.find("NumberOfChannels=4"), 18, "NumberOfChannels=65537");
             });
         },
         nullptr,
         {"ERROR in : " + kLib +
              "BrainampVhdr.cpp (69) BrainampVhdr::Process NumberOfChannels out of range "
              "<dir>/s01_reject.vhdr",
          "ERROR in : " + kLib + "Brainamp.cpp (72) Brainamp::Process::myVhdr.Process ",
          "ERROR in : " + kLib + "Types.h (13) Processing BRAINAMP file <dir>/s01_reject.eeg"},
         false},
    };
    ExampleStudy untouched;
    ASSERT_EQ(untouched.Run().code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExampleStudy study;
        c.change(study);
        const RunResult r = study.Run();
        // A recording that is refused fails its environment, which the run's status tells.
        EXPECT_EQ(r.code, c.output ? 0 : 252) << r.err;
        if (!c.output) {
            EXPECT_EQ(Reports(r.out, study.root), c.reports) << r.out;
            EXPECT_FALSE(Exists(study.Output("vmrk")));
            continue;
        }
        const ExampleStudy* expected = &untouched;
        ExampleStudy oracle;
        if (c.oracle) {
            c.oracle(oracle);
            const RunResult meant = oracle.Run();
            ASSERT_EQ(meant.code, 0);
            // What the study as meant reports (stimulations a removed marker no longer meets) comes too.
            const std::vector<std::string> more = Reports(meant.out, oracle.root);
            std::vector<std::string> all = c.reports;
            all.insert(all.end(), more.begin(), more.end());
            EXPECT_EQ(Reports(r.out, study.root), all) << r.out;
            expected = &oracle;
        } else {
            EXPECT_EQ(Reports(r.out, study.root), c.reports) << r.out;
        }
        ASSERT_TRUE(Exists(study.Output("vmrk")));
        EXPECT_EQ(ReadFile(study.Output("vmrk")), ReadFile(expected->Output("vmrk")));
        EXPECT_EQ(ReadFile(study.Output("eeg.event.txt")), ReadFile(expected->Output("eeg.event.txt")));
    }
}

// A block of the list that does not end with its referenceTrigger names no environment: it is
// reported with the list and the line where it starts, and the blocks after it still run. The
// summary line counts it as skipped, and the run's status says that not every environment was done.
TEST(HandEditedInput, ListBlocksOutOfShapeAreReportedAndTheOthersRun)
{
    const struct {
        const char* what;
        std::function<std::string(const std::string& first, const std::string& second)> list;
        std::vector<std::string> reports;
        bool firstRuns, secondRuns;
        std::string summary;  // the list written as @
    } cases[] = {
        {"referenceTrigger first in the first block",
         [](const std::string& first, const std::string& second) {
             std::vector<std::string> lines = Lines(first);
             std::rotate(lines.begin(), lines.end() - 1, lines.end());
             return Join(lines) + "\n" + second;
         },
         {"ERROR in : " + kLib +
              "OmbrixList.cpp (96) OmbrixList::Read referenceTrigger first in block : <dir>/list.txt line 1",
          "ERROR in : " + kLib +
              "OmbrixList.cpp (90) OmbrixList::Read block without referenceTrigger : <dir>/list.txt line 2"},
         false,
         true,
         "3 environments: 1 done, 2 skipped (@ lines 1-2)"},
        {"last block without referenceTrigger, nor a final line end",
         [](const std::string& first, const std::string& second) {
             std::string cut = second.substr(0, second.rfind("referenceTrigger"));
             cut.pop_back();
             return first + "\n" + cut;
         },
         {"ERROR in : " + kLib +
          "OmbrixList.cpp (90) OmbrixList::Read block without referenceTrigger : <dir>/list.txt line 8"},
         true,
         false,
         "2 environments: 1 done, 1 skipped (@ line 8)"},
        {"keys in any order, referenceTrigger last",
         [](const std::string& first, const std::string& second) {
             std::vector<std::string> lines = Lines(first);
             std::reverse(lines.begin(), lines.end() - 1);
             return Join(lines) + "\n" + second;
         },
         {},
         true,
         true,
         "2 environments: 2 done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExampleStudy study;
        const std::string one = ReadFile(study / "study.txt");
        const std::string out = "outputFullPath = " + study.root + "/out\n";
        ASSERT_NE(one.find(out), std::string::npos);
        std::string first = one, second = one;
        first.replace(first.find(out), out.size(), "outputFullPath = " + study.root + "/one\n");
        second.replace(second.find(out), out.size(), "outputFullPath = " + study.root + "/two\n");
        WriteFile(study / "list.txt", c.list(first, second));
        const RunResult r = RunProgram(OMBRIX_BINARY, {study / "list.txt"});
        EXPECT_EQ(r.code, c.firstRuns && c.secondRuns ? 0 : 252) << r.err;
        EXPECT_EQ(Reports(r.out, study.root), c.reports) << r.out;
        EXPECT_EQ(Exists(study.Output("vmrk", "one")), c.firstRuns);
        EXPECT_EQ(Exists(study.Output("vmrk", "two")), c.secondRuns);
        std::string summary = c.summary;
        if (const auto at = summary.find('@'); at != std::string::npos) summary.replace(at, 1, study / "list.txt");
        EXPECT_TRUE(r.out.ends_with(testsupport::OmbrixEnd(summary))) << r.out;
    }
}

// A one-channel recording of points samples at 1000 per second with the given markers.
std::string WriteRecording(const TempDir& dir, const std::vector<std::string>& markers, std::size_t points,
                           const testsupport::HeaderSpec& header = testsupport::HeaderSpec().Channels(1))
{
    testsupport::WriteRecording(dir / "rec", testsupport::HeaderText(header), testsupport::MarkerText(markers),
                                std::string(points * 2, '\0'));
    return dir / "rec";
}

// Segment dates carry their day: 5 seconds pass from the first segment start to the second
// whether or not midnight or a month end falls between them; a date that runs backwards is
// refused with a report. The first segment holds 2500 points of 5000, so 2500 are put back.
TEST(HandEditedInput, SegmentDatesRunOnAcrossMidnightAndMonthEnds)
{
    const struct {
        const char* what;
        std::string first, second;
        std::size_t restoredPoints;  // 0: no raw copy
        std::vector<std::string> reports;
    } cases[] = {
        {"within one day", "20240131100000500000", "20240131100005500000", 7500, {}},
        {"across midnight and a month end", "20240131235958500000", "20240201000003500000", 7500, {}},
        {"across a year end", "20231231235958500000", "20240101000003500000", 7500, {}},
        {"running backwards",
         "20240201000003500000",
         "20240131235958500000",
         0,
         {"WARNING in : " + kLib +
          "Brainamp.cpp (86) Brainamp::ProcessDataSegments gap too large, not restored "
          "New Segment,,2501,1,0,20240131235958500000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string rec = WriteRecording(
            dir, {"New Segment,,1,1,0," + c.first, "New Segment,,2501,1,0," + c.second, "Stimulus,S  2,3001,1,0"},
            5000);
        const RunResult r = RunProgram(FENWOLD_BINARY, {rec + ".eeg"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        // A recording without its stimulation log gets one written, with no report: that is the usual case.
        EXPECT_EQ(Reports(r.out, dir.path()), c.reports) << r.out;
        EXPECT_EQ(Exists(rec + ".raw"), c.restoredPoints != 0);
        if (c.restoredPoints != 0) {
            EXPECT_EQ(ReadFile(rec + ".raw").size(), c.restoredPoints * 2);
        }
        EXPECT_TRUE(Exists(rec + ".eeg.mat"));
    }
}

// Numbers the header's fields cannot hold refuse the header, as a header without channels is.
TEST(HandEditedInput, HeaderNumbersOutOfRangeRefuseTheRecording)
{
    const struct {
        std::string line;  // in place of NumberOfChannels=1 or SamplingInterval=1000
        std::string report;
    } cases[] = {
        {"NumberOfChannels=65537", "(69) BrainampVhdr::Process NumberOfChannels out of range"},
        {"NumberOfChannels=100000", "(69) BrainampVhdr::Process NumberOfChannels out of range"},
        {"NumberOfChannels=-1", "(69) BrainampVhdr::Process NumberOfChannels out of range"},
        {"SamplingInterval=-1000", "(71) BrainampVhdr::Process SamplingInterval out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        std::string header = testsupport::HeaderText(testsupport::HeaderSpec().Channels(1));
        const std::string key = c.line.substr(0, c.line.find('=') + 1);
        const auto at = header.find(key);
        header.replace(at, header.find('\r', at) - at, c.line);
        testsupport::WriteRecording(dir / "rec", header, testsupport::MarkerText({"Stimulus,S  2,3,1,0"}),
                                    std::string(200, '\0'));
        const RunResult r = RunProgram(FENWOLD_BINARY, {dir / "rec.eeg"});
        EXPECT_EQ(r.code, 253);
        EXPECT_EQ(r.err, "!!! Can not process the EEG files -> " + dir / "rec.eeg" + "\n");
        EXPECT_EQ(
            Reports(r.out, dir.path()),
            (std::vector<std::string>{"ERROR in : " + kLib + "BrainampVhdr.cpp " + c.report + " <dir>/rec.vhdr",
                                      "ERROR in : " + kLib + "Brainamp.cpp (72) Brainamp::Process::myVhdr.Process "}))
            << r.out;
        EXPECT_FALSE(Exists(dir / "rec.eeg.mat"));
    }
}

// The stimulation log that the converter writes counts past 65535, and the one it reads is
// read to its last line, whatever its first bytes and a broken line in it.
TEST(HandEditedInput, StimulationLogsCountPast16BitsAndAreReadWhole)
{
    {
        TempDir dir;
        const std::vector<std::string> markers(100000, "Stimulus,S  7,1,1,0");
        const std::string rec = WriteRecording(dir, markers, 10);
        const RunResult r = RunProgram(FENWOLD_BINARY, {rec + ".eeg"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(ReadFile(rec + ".eeg.event.txt"), "7         trigger007                     100000\n");
    }
    const struct {
        const char* what;
        std::string log;
        std::string types;
        std::vector<std::string> reports;
    } cases[] = {
        {"no final line end", "5 Fixation 7\n2003 FaceLeft 1", "Fixation,FaceLeft", {}},
        {"byte-order mark", kBom + "5 Fixation 7\n2003 FaceLeft 1\n", "Fixation,FaceLeft", {}},
        {"a broken line between two good ones",
         "5 Fixation 7\n9 Two Words 1\n2003 FaceLeft 1\n",
         "Fixation,FaceLeft",
         {"WARNING in : " + kLib + "TextScan.cpp (20) Line does not parse, skipped : <dir>/rec.eeg.event.txt line 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string rec = WriteRecording(dir, {"Stimulus,S5,11,1,0", "Stimulus,S2003,21,1,0"}, 100);
        WriteFile(rec + ".eeg.event.txt", c.log);
        const RunResult r = RunProgram(FENWOLD_BINARY, {rec + ".eeg"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(Reports(r.out, dir.path()), c.reports) << r.out;
        const std::string dump = testsupport::MatDump(rec + ".eeg.mat");
        EXPECT_EQ(testsupport::MatEntry(dump, "EegAcq.Events.EventTypes"),
                  "EegAcq.Events.EventTypes struct 1x1 " + c.types);
    }
}

}  // namespace

namespace {

// The output copy of a marker file in any form: its lines ended by CR alone, LF or CRLF, its
// sections in another order. The copy is the plain study's, its sections in the source's order,
// every line ended by CRLF; its MAT file is the plain study's, events and restored gaps included.
TEST(HandEditedInput, TheCopyOfAMarkerFileInAnyFormIsThePlainStudysCopy)
{
    using testsupport::SectionsReversed;
    using testsupport::WithLineEnds;
    const auto lineEnds = [](const std::string& end) {
        return
            [end](ExampleStudy& s) { s.Edit(kMarkers, [&end](std::string& text) { text = WithLineEnds(text, end); }); };
    };
    const auto reversed = [](ExampleStudy& s) {
        s.Edit(kMarkers, [](std::string& text) { text = SectionsReversed(text); });
    };
    const struct {
        const char* what;
        Change change;
        bool sectionsReversed;  // the copy holds the plain copy's sections in reverse order
    } cases[] = {
        {"line feeds", lineEnds("\n"), false},
        {"carriage returns", lineEnds("\r"), false},
        {"sections in reverse order", reversed, true},
        {"sections in reverse order, carriage returns",
         [&](ExampleStudy& s) {
             reversed(s);
             lineEnds("\r")(s);
         },
         true},
        {"every header and marker file of the study in carriage returns",
         [](ExampleStudy& s) {
             for (const char* name : {"s01_reject.vmrk", "s01_reject.vhdr", "s01_sync.vhdr", "s01_sync.vmrk"})
                 s.Edit(name, [](std::string& text) { text = WithLineEnds(text, "\r"); });
         },
         false},
    };
    ExampleStudy plain;
    ASSERT_EQ(plain.Run().code, 0);
    const std::string plainCopy = ReadFile(plain.Output("vmrk"));
    const std::string plainMat = ReadFile(plain.Output("eeg.mat"));
    ASSERT_GT(plainMat.size(), 128u);
    const std::string plainDump = testsupport::MatDump(plain.Output("eeg.mat"));
    ASSERT_NE(plainDump.find("EegAcq.Events.EventStims"), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExampleStudy study;
        c.change(study);
        const RunResult r = study.Run();
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Reports(r.out, study.root), std::vector<std::string>()) << r.out;
        const std::string copy = ReadFile(study.Output("vmrk"));
        EXPECT_EQ(copy, c.sectionsReversed ? SectionsReversed(plainCopy) : plainCopy);
        EXPECT_TRUE(testsupport::OnlyCrlf(copy));
        EXPECT_EQ(ReadFile(study.Output("vhdr")), ReadFile(plain.Output("vhdr")));
        EXPECT_EQ(testsupport::MatDump(study.Output("eeg.mat")), plainDump);
        EXPECT_EQ(ReadFile(study.Output("eeg.mat")).substr(128), plainMat.substr(128));
        EXPECT_EQ(ReadFile(study.Output("eeg.event.txt")), ReadFile(plain.Output("eeg.event.txt")));
    }
}

}  // namespace
