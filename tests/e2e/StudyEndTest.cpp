// A study runs to its end whatever its environments do: one that fails is reported, recorded as
// failed, and the run goes on to the next; one that is skipped is named. Every run ends with its
// summary line, and with status 252 when an environment was not done. Only what concerns every
// environment, a full disk, stops the run, and the lists after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleTexts.h"
#include "Environment.h"
#include "TestSupport.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kCopy = "s01_stim-s01_reject";

std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// The example study's one environment, and lists of it with an output folder per block.
struct Study {
    TempDir dir;
    std::string path = dir / "study";
    std::string list = dir / "list.txt";
    std::vector<std::size_t> lines;  // the list line where each block starts

    Study() { EXPECT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {path, "--trials", "4", "--samples", "100"}).code, 0); }

    // Writes the list of one block per folder (relative to the study); the block of folder misspelt
    // misspells its outputFullPath, so that the list refuses it.
    void WriteList(const std::vector<std::string>& folders, const std::string& misspelt = "")
    {
        std::string text;
        lines.clear();
        for (const std::string& folder : folders) {
            lines.push_back(1 + static_cast<std::size_t>(Count(text, "\n")));
            std::string block = testsupport::RepeatedStudyList(path, {folder});
            if (folder == misspelt) block.replace(block.find("outputFullPath"), 14, "outputFullpath");
            text += block;
        }
        WriteFile(list, text);
    }
    std::string Result(const std::string& folder, const std::string& extension) const
    {
        return path + "/" + folder + "/" + kCopy + "." + extension;
    }
    std::string Line(std::size_t block) const { return std::to_string(lines[block]); }
};

// A study of six environments: one done, one whose conversion fails, one whose copy would replace
// an input, one whose results are the first's, one whose block is refused, and one done. The later
// ones run; each tried environment leaves its record; the summary names the others in runs.
TEST(StudyEnd, EveryEnvironmentStandsAloneAndTheSummaryNamesTheOthers)
{
    Study study;
    study.WriteList({"out/a", "out/b", "out/c", "out/a", "out/e", "out/f"}, "out/e");
    // The MAT file's place is taken by a folder; the marker file of the copy links to the recording's.
    std::filesystem::create_directories(study.Result("out/b", "eeg.mat") + "/x");
    std::filesystem::create_directories(study.path + "/out/c");
    std::filesystem::create_symlink(study.path + "/s01_reject.vmrk", study.Result("out/c", "vmrk"));
    const std::string markers = ReadFile(study.path + "/s01_reject.vmrk");

    const RunResult r = RunProgram(OMBRIX_BINARY, {study.list});
    EXPECT_EQ(r.code, 252);
    const std::string matLine = "!!! Can not create a valid MAT file -> " + study.Result("out/b", "eeg.mat");
    const std::string inputLine = "!!! Result would replace an input of the run -> " + study.Result("out/c", "vmrk") +
                                  " is " + study.path + "/s01_reject.vmrk (the recording's marker file)";
    // Each line that ends an environment is told when it ends, in list order.
    EXPECT_EQ(r.err, matLine + "\n" + inputLine + "\n");
    EXPECT_TRUE(r.out.ends_with(testsupport::OmbrixEnd(
        "6 environments: 2 done, 2 failed (" + study.list + " lines " + study.Line(1) + "-" + study.Line(2) +
        "), 2 skipped (" + study.list + " lines " + study.Line(3) + "-" + study.Line(4) + ")")))
        << r.out;
    EXPECT_EQ(Count(r.out, "!!! Fenwold END !!! "), 2u) << r.out;
    EXPECT_TRUE(Exists(study.Result("out/f", "eeg.mat")));
    EXPECT_FALSE(Exists(study.path + "/out/e"));
    EXPECT_EQ(ReadFile(study.path + "/s01_reject.vmrk"), markers);
    EXPECT_TRUE(std::filesystem::is_symlink(study.Result("out/c", "vmrk")));

    // Each record says how its environment ended and keeps the line that ended it; the fourth
    // environment's place is the first's.
    const struct {
        const char* folder;
        std::size_t block;
        const char* status;
        std::string fatal;
    } records[] = {
        {"out/a", 0, "done", "null"},
        {"out/b", 1, "failed", "\"" + matLine + "\""},
        {"out/c", 2, "failed", "\"" + inputLine + "\""},
        {"out/f", 5, "done", "null"},
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record.folder);
        const std::string text = ReadFile(study.Result(record.folder, "summary.json"));
        EXPECT_NE(text.find("\"line\": " + study.Line(record.block) + ",\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\"status\": \"" + std::string(record.status) + "\",\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\"fatal\": " + record.fatal + ",\n"), std::string::npos) << text;
    }
}

// Lists run in turn: one whose environments all fail (252) and one that could not run at all (255)
// end the command with 255, the worse; the failed one alone with 252.
TEST(StudyEnd, ARunThatCouldNotRunRanksBeforeOneWhoseEnvironmentsFailed)
{
    TempDir dir;
    const std::string failing = std::string(OMBRIX_FIXTURES) + "/lists/missing-files.txt";
    const RunResult alone = RunProgram(OMBRIX_BINARY, {failing}, dir.path());
    EXPECT_EQ(alone.code, 252);
    for (const auto& lists : {std::vector<std::string>{failing, "missing.txt"}, {"missing.txt", failing}}) {
        const RunResult r = RunProgram(OMBRIX_BINARY, lists, dir.path());
        EXPECT_EQ(r.code, 255);
        EXPECT_NE(r.out.find(testsupport::OmbrixEnd("3 environments: 0 done, 3 failed (" + failing + " lines 1-13)")),
                  std::string::npos)
            << r.out;
    }
}

#ifdef OMBRIX_FAULT_INJECTION

// A save of an output copy that fails for a full disk stops the run at that environment: the others
// are named as not run, and the lists after it are not run either. One that fails for a refused
// permission fails its environment alone.
TEST(StudyEnd, AFullDiskStopsTheRunAndARefusedPermissionDoesNot)
{
    Study study;
    study.WriteList({"out/a", "out/b"});
    const std::string other = study.dir / "other.txt";
    WriteFile(other, ReadFile(study.path + "/study.txt"));
    const std::string saveLine = "!!! Error saving data as  EegLab format -> " + study.Result("out/a", "eeg") + "\n";
    const std::string failed = "1 failed (" + study.list + " line " + study.Line(0) + ")";
    struct Row {
        std::string fault;
        int code;
        std::string end;  // how standard output ends
        bool secondDone, otherListRun;
    };
    const Row rows[] = {
        {"write:1:ENOSPC", 253,
         "ENOSPC, No space left on device : " + study.Result("out/a", "vhdr") + "\n2 environments: 0 done, " + failed +
             ", 1 not run (" + study.list + " line " + study.Line(1) + ")\n",
         false, false},
        {"rename:1:EACCES", 252, testsupport::OmbrixEnd("2 environments: 1 done, " + failed), true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        std::filesystem::remove_all(study.path + "/out");
        RunResult r;
        {
            testsupport::ScopedVariable fault("OMBRIX_FAULT", row.fault);
            r = RunProgram(OMBRIX_BINARY, {study.list, other});
        }
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.err, saveLine);
        const std::string firstList = r.out.substr(0, r.out.find(testsupport::kBanner + "Ombrix " + other));
        EXPECT_TRUE(firstList.ends_with(row.end)) << r.out;
        EXPECT_NE(r.out.find(row.fault.substr(row.fault.rfind(':') + 1) + ", "), std::string::npos) << r.out;
        EXPECT_EQ(Exists(study.Result("out/b", "eeg.mat")), row.secondDone);
        EXPECT_EQ(Count(r.out, "Ombrix " + other + "\n"), row.otherListRun ? 1u : 0u) << r.out;
        const std::string record = ReadFile(study.Result("out/a", "summary.json"));
        EXPECT_NE(record.find("\"status\": \"failed\""), std::string::npos) << record;
        EXPECT_NE(record.find("\"fatal\": \"" + saveLine.substr(0, saveLine.size() - 1) + "\""), std::string::npos)
            << record;
    }
}

#endif

}  // namespace
