// A run and its files as a realistic but hostile user meets them: environments and conversions
// whose results would meet, several sources or lists on one command line, names the names mode
// must carry whole, each conversion's own log, an output folder that takes every result, and the
// version of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AscText.h"
#include "ConsoleTexts.h"
#include "Environment.h"
#include "RecordingFiles.h"
#include "TestSupport.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (auto p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
    return n;
}

std::vector<std::vector<std::string>> NamesLines(const std::string& out)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t at = 0;
        for (auto tab = line.find('\t'); tab != std::string::npos; at = tab + 1, tab = line.find('\t', at))
            fields.push_back(line.substr(at, tab - at));
        fields.push_back(line.substr(at));
        lines.push_back(fields);
    }
    return lines;
}

// A recording rec.vhdr/.vmrk/.eeg in dir: two 16-bit channels, two segments with a gap between
// them, so that its conversion writes a .raw copy; without a stimulation log, so that it writes one.
void WriteGappedRecording(const std::string& dir, const std::string& name = "rec", const std::string& data = ".eeg")
{
    WriteFile(dir + "/" + name + ".vhdr", testsupport::HeaderText(testsupport::HeaderSpec().DataFile(name + data)));
    WriteFile(dir + "/" + name + ".vmrk", testsupport::MarkerText({testsupport::SegmentStart(1, "100000"),
                                                                   testsupport::SegmentStart(51, "100000", "060000")}));
    WriteFile(dir + "/" + name + data, std::string(100 * 2 * 2, '\x01'));
}

struct Study {
    TempDir dir;
    std::string path = dir / "study";
    Study() { EXPECT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {path}).code, 0); }
};

const std::string kTypes = "\nERROR in : lib/lumevalib/lumevalib/Types.h (13) ";

}  // namespace

// Two environments whose results have the same names: the later one is reported, naming both
// list lines, and skipped before it writes anything, its record included; the names mode marks
// it. Two spellings of one folder are one folder. The environments after it run.
TEST(RunFiles, AnEnvironmentWhoseResultsAnEarlierOneWritesIsSkipped)
{
    Study study;
    const std::string list = study.dir / "list.txt";
    WriteFile(list, testsupport::RepeatedStudyList(study.path, {"out", "./out/", "out2"}));
    const RunResult names = RunProgram(OMBRIX_BINARY, {"--names", list});
    ASSERT_EQ(names.code, 0) << names.err;
    const auto lines = NamesLines(names.out);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0].size(), 9u);
    const std::string first = list + " line " + lines[0][0];
    const std::string second = list + " line " + lines[1][0];
    EXPECT_EQ(lines[0][8], "");
    EXPECT_EQ(lines[1][8], first);
    EXPECT_EQ(lines[2][8], "");

    const RunResult r = RunProgram(OMBRIX_BINARY, {list});
    EXPECT_EQ(r.code, 252) << r.err;
    EXPECT_TRUE(r.out.ends_with(testsupport::OmbrixEnd("3 environments: 2 done, 1 skipped (" + second + ")"))) << r.out;
    const std::string clash = kTypes + "Results of the environment at " + second +
                              " would replace those of the environment at " + first + ", skipped : " + lines[1][2] +
                              "\n";
    EXPECT_NE(r.out.find(clash), std::string::npos) << r.out;
    EXPECT_EQ(Count(r.out, "!!! Fenwold END !!!"), 2u) << r.out;
    EXPECT_TRUE(Exists(lines[2][6]));
    // The record under the shared name is the first environment's.
    EXPECT_NE(ReadFile(lines[0][7]).find("\"line\": " + lines[0][0] + ","), std::string::npos) << ReadFile(lines[0][7]);
}

// Every list of the command line is run in turn, each with its own banner, report and summary; the
// results of one list are told apart from those of another, and the exit code is the worst: a list
// that could not run at all (255) before one whose environment was skipped (252).
TEST(RunFiles, EveryListOfTheCommandLineIsRun)
{
    Study study;
    const std::string list = study.path + "/study.txt";
    const RunResult r = RunProgram(OMBRIX_BINARY, {"missing.txt", list, list}, study.dir.path());
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(
        r.out.starts_with(testsupport::kBanner + "Ombrix missing.txt\n\nSource file does not exist : missing.txt\n"))
        << r.out;
    EXPECT_EQ(Count(r.out, testsupport::kBanner + "Ombrix " + list + "\n\nProcessing \n"), 2u) << r.out;
    EXPECT_EQ(Count(r.out, "!!! Fenwold END !!!"), 1u) << r.out;
    EXPECT_EQ(Count(r.out, "!!! Ombrix END !!! \n"), 2u) << r.out;
    EXPECT_NE(r.out.find("Results of the environment at " + list +
                         " line 1 would replace those of the environment at " + list + " line 1, skipped"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Count(r.out, testsupport::OmbrixEnd("1 environment: 1 done")), 1u) << r.out;
    EXPECT_TRUE(r.out.ends_with(testsupport::OmbrixEnd("1 environment: 0 done, 1 skipped (" + list + " line 1)")))
        << r.out;

    const RunResult twice = RunProgram(OMBRIX_BINARY, {list, list}, study.dir.path());
    EXPECT_EQ(twice.code, 252);
    EXPECT_EQ(twice.err, "");
}

// The names mode is one tab-separated line per environment: a tab, a backslash or a carriage
// return in a name is escaped, so that every name comes back whole.
TEST(RunFiles, NamesModeEscapesWhatWouldBreakItsLines)
{
    TempDir dir;
    WriteFile(dir / "list.txt",
              "eegRejectFileFullPath = /a\tb/x\\y\rz.eeg\neventStimFileFullPath = /s/stim.txt\n"
              "outputFullPath = /o\nreferenceTrigger = 1\n");
    const RunResult r = RunProgram(OMBRIX_BINARY, {"--names", "list.txt"}, dir.path());
    EXPECT_EQ(r.code, 0);
    const auto lines = NamesLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 9u) << r.out;
    EXPECT_EQ(lines[0][1], "/a\\tb/x\\\\y\\rz.eeg");
}

// fenwold converts every source of its command line in turn, each with its own banner and end;
// one that fails does not stop the others. The command ends with its summary line, naming the
// sources that failed; its exit code is 252 when some converted and some failed, and the worst of
// them when none converted.
TEST(RunFiles, FenwoldConvertsEverySource)
{
    TempDir dir;
    WriteGappedRecording(dir.path(), "a");
    WriteGappedRecording(dir.path(), "c");
    const RunResult r = RunProgram(FENWOLD_BINARY, {"a.vhdr", "-h", "mat", "b.vhdr", "c.vhdr"}, dir.path());
    EXPECT_EQ(r.code, 252);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with("!!! Fenwold END !!! \n3 sources: 2 converted, 1 failed (b.vhdr)\n")) << r.out;
    EXPECT_NE(r.out.find(testsupport::kBanner + "Fenwold a.vhdr -h mat\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(testsupport::kBanner + "Fenwold -h mat b.vhdr\n\n======================\n"
                                                "Invalid Source file : ./b.vhdr\nMissing file        : ./b.eeg\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(testsupport::kBanner + "Fenwold -h mat c.vhdr\n"), std::string::npos) << r.out;
    EXPECT_EQ(Count(r.out, "!!! Fenwold END !!! \n"), 2u);
    EXPECT_TRUE(Exists(dir / "mat/a.eeg.mat"));
    EXPECT_TRUE(Exists(dir / "mat/c.eeg.mat"));

    // Two recordings of one name into one folder: the second would replace the first's results.
    std::filesystem::create_directory(dir / "b");
    WriteGappedRecording(dir / "b", "a");
    const RunResult twice = RunProgram(FENWOLD_BINARY, {"a.vhdr", "b/a.vhdr", "-h", "mat"}, dir.path());
    EXPECT_EQ(twice.code, 252);
    EXPECT_EQ(twice.err, "!!! Result would replace a result of an earlier source -> " +
                             testsupport::Native("mat/a.raw") + " of b/a.vhdr is one of a.vhdr\n");
    EXPECT_EQ(Count(twice.out, "!!! Fenwold END !!! \n"), 1u);
    EXPECT_TRUE(twice.out.ends_with("2 sources: 1 converted, 1 failed (b/a.vhdr)\n")) << twice.out;

    // None converted (one source missing, 255; one whose MAT file's place is a folder, 253): the
    // command made nothing, and ends as its worst source.
    std::filesystem::create_directories(dir / "none/a.eeg.mat/x");
    const RunResult none = RunProgram(FENWOLD_BINARY, {"x.vhdr", "a.vhdr", "-h", "none"}, dir.path());
    EXPECT_EQ(none.code, 253);
    EXPECT_EQ(none.err, "!!! Can not create a valid MAT file -> " + testsupport::Native("none/a.eeg.mat") + "\n");
    EXPECT_TRUE(none.out.ends_with("2 sources: 0 converted, 2 failed (x.vhdr, a.vhdr)\n")) << none.out;

    const RunResult usage = RunProgram(FENWOLD_BINARY, {"x.asc", "-f", "0.5", "y.asc"}, dir.path());
    EXPECT_EQ(usage.code, 255);
    EXPECT_EQ(Count(usage.out, "Calling convention for ASC"), 1u);  // a bad option converts nothing
    EXPECT_NE(usage.out.find("[-f valMsec]        - False blink duration (0 = one-sample blinks only)\n"),
              std::string::npos);
}

// With -h every file a conversion writes goes into that folder: nothing is written beside the
// recording (an archive the user may not write to), and the recording's own files stay as they are.
TEST(RunFiles, AnOutputFolderTakesEveryResult)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "archive");
    WriteGappedRecording(dir / "archive");
    const std::vector<std::string> before = Names(dir / "archive");
    const RunResult r = RunProgram(FENWOLD_BINARY, {"archive/rec.vhdr", "-h", "mat"}, dir.path());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // A recording without a stimulation log is the usual case: its log is made, with no error.
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_EQ(Names(dir / "archive"), before);
    EXPECT_EQ(Names(dir / "mat"), (std::vector<std::string>{"rec.eeg.event.txt", "rec.eeg.mat", "rec.raw"}));
}

// Each ASC conversion has its own log beside its MAT file: notes go there and the warning names
// it; a conversion without notes, and any BrainVision conversion, leaves no log and touches none.
TEST(RunFiles, EachAscConversionHasItsOwnLog)
{
    TempDir dir;
    TempDir temporary;
    testsupport::TempFolderSwap swap(temporary.path());
    WriteFile(dir / "noted.asc", asctext::Header(1000, "LEFT") + "1000\t-5.0\t1.0\t1.0\n" +
                                     asctext::Samples(1001, 1005, false) + asctext::End(1005));
    WriteFile(dir / "clean.asc",
              asctext::Header(1000, "LEFT") + asctext::Samples(1000, 1005, false) + asctext::End(1005));
    WriteGappedRecording(dir.path());
    const RunResult noted = RunProgram(FENWOLD_BINARY, {"noted.asc", "-h", "mat"}, dir.path());
    ASSERT_EQ(noted.code, 0) << noted.out << noted.err;
    const std::string log = testsupport::Native("mat/noted.asc.log.txt");
    EXPECT_NE(noted.out.find("(237) Useful information in " + log + "\n"), std::string::npos) << noted.out;
    const std::string notes = ReadFile(dir / log);
    EXPECT_NE(notes.find("Negative value"), std::string::npos) << notes;

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"clean.asc", "-h", "mat"}, std::vector<std::string>{"rec.vhdr", "-h", "mat"}}) {
        const RunResult r = RunProgram(FENWOLD_BINARY, arguments, dir.path());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Useful information"), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadFile(dir / log), notes);
    EXPECT_FALSE(Exists(dir / "mat/clean.asc.log.txt"));
    EXPECT_TRUE(Names(temporary.path()).empty());
}

// A result of a conversion that would take the place of one of its inputs is refused before
// anything is written (253), and the refusal says what that input is to the run.
TEST(RunFiles, ARefusedResultNamesWhatItsInputIs)
{
    TempDir dir;
    WriteFile(dir / "x.asc", asctext::Header(1000, "LEFT") + asctext::Samples(1000, 1005, false) + asctext::End(1005));
    WriteFile(dir / "names.txt", "3 Go\n");
    WriteGappedRecording(dir.path(), "odd", ".raw");
    const struct {
        const char* what;
        std::string link;  // made a link to names.txt first, when given
        std::vector<std::string> arguments;
        std::string refusal;
    } cases[] = {
        {"the stimulation log named as the trigger names",
         "x.asc.event.txt",
         {"x.asc", "-t", "x.asc.event.txt"},
         "./x.asc.event.txt is x.asc.event.txt (the trigger names)"},
        {"the log a link to the trigger names",
         "x.asc.log.txt",
         {"x.asc", "-t", "names.txt"},
         "./x.asc.log.txt is names.txt (the trigger names)"},
        {"a data file named as its restored copy",
         "",
         {"odd.vhdr"},
         "./odd.raw is ./odd.raw (the recording's data file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.link.empty()) std::filesystem::create_symlink("names.txt", dir / c.link);
        const std::vector<std::string> before = Names(dir.path());
        const RunResult r = RunProgram(FENWOLD_BINARY, c.arguments, dir.path());
        EXPECT_EQ(r.code, 253) << r.out;
        EXPECT_EQ(r.err, "!!! Result would replace an input of the run -> " + c.refusal + "\n");
        EXPECT_EQ(ReadFile(dir / "names.txt"), "3 Go\n");
        EXPECT_EQ(Names(dir.path()), before);
        if (!c.link.empty()) std::filesystem::remove(dir / c.link);
    }
}

// Both programs tell the version of the build, which the records name too.
TEST(RunFiles, BothProgramsTellTheirVersion)
{
    for (const auto& [program, name] : {std::pair{OMBRIX_BINARY, "ombrix"}, std::pair{FENWOLD_BINARY, "fenwold"}}) {
        const RunResult r = RunProgram(program, {"--version"});
        EXPECT_EQ(r.out, std::string(name) + " " + OMBRIX_VERSION + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.code, 0);
    }
}
