#include <gtest/gtest.h>

#include <filesystem>

#include "ConsoleTexts.h"
#include "TestSupport.h"

namespace {

using testsupport::kBanner;
using testsupport::RunProgram;

const std::string kUsageTail =
    "Insert EVENT_STIM events in VMRK file\n\n"
    "Calling convention : Ombrix OmbrixFileName [OmbrixFileName ...]\n\n"
    "OmbrixFileName    - a valid text file name containing one ore multiple process environments\n"
    "                    (several lists are run in turn; the exit code is the worst of theirs)\n"
    "Ombrix --version  - the version of this program\n\n\n";

TEST(Driver, NoArgumentShowsUsage)
{
    auto r = RunProgram(OMBRIX_BINARY, {});
    EXPECT_EQ(r.out, kBanner + "Ombrix\n\nInvalid argument list\n\n\n" + kUsageTail);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 255);
}

TEST(Driver, MissingListFileIsRefused)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-P"}, "Ombrix -P\n\nSource file does not exist : \n\n\n\n"},
        {{"-p", "-x", "no-such-list.txt"},
         "Ombrix -p -x no-such-list.txt\n\nSource file does not exist : no-such-list.txt\n\n\n\n"},
    };
    for (const auto& [arguments, middle] : cases) {
        auto r = RunProgram(OMBRIX_BINARY, arguments);
        EXPECT_EQ(r.out, kBanner + middle + kUsageTail);
        EXPECT_EQ(r.code, 255);
    }
}

// Every list named is run in turn, each with its own banner naming it alone; the exit code is the
// worst of theirs.
TEST(Driver, EveryListIsRunInTurnAndTheWorstEndCounts)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "list.txt", "");
    auto r = RunProgram(OMBRIX_BINARY, {"-P", "missing.txt", "list.txt"}, dir.path());
    EXPECT_EQ(r.out, kBanner + "Ombrix -P missing.txt\n\nSource file does not exist : missing.txt\n\n\n\n" +
                         kUsageTail + kBanner +
                         "Ombrix -P list.txt\n\n"
                         "Processing \n  OmbrixFileName    : list.txt\n\n" +
                         testsupport::OmbrixEnd("0 environments: 0 done"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 255);
}

// A list that exists but cannot be read ends the run as a failure: a script
// must not take it for a run that did its work.
TEST(Driver, UnreadableListEndsTheRunWithoutTheEndLine)
{
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "list.txt");
    auto r = RunProgram(OMBRIX_BINARY, {"list.txt"}, dir.path());
    EXPECT_EQ(r.out, kBanner +
                         "Ombrix list.txt\n\n"
                         "Processing \n  OmbrixFileName    : list.txt\n\n"
                         "\nERROR in : lib/lumevalib/lumevalib/File.cpp (201) File::Read::File::pf list.txt\n"
                         "\nERROR in : lib/lumevalib/lumevalib/OmbrixList.cpp (64) "
                         "OmbrixList::OmbrixList::File::ReadInString list.txt\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 255);
}

// Scripts take every derived name from the names mode: one line per environment of the list, in
// list order, its fields empty when the block lacks the files that name it; nothing is made, and
// the list's own reports go to stderr so that stdout stays machine-readable.
TEST(Driver, NamesModeListsEveryEnvironmentsDerivedFiles)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "list.txt",
                           "note without a key\n"
                           "eegRejectFileFullPath = rec/s01_reject.eeg\n"
                           "eventStimFileFullPath = s01_stim.txt\n"
                           "outputFullPath = out\n"
                           "referenceTrigger = 3\n"
                           "\n"
                           "eegRejectFileFullPath = s02_reject.eeg\n"
                           "eventStimFileFullPath = s02_stim.txt\n"
                           "referenceTrigger = 3\n"
                           "\n"
                           "eegRejectFileFullPath = s03_reject.eeg\n"
                           "referenceTrigger = 3\n"
                           "\n"
                           "referenceTrigger = 3\n");
    auto r = RunProgram(OMBRIX_BINARY, {"--names", "list.txt"}, dir.path());
    const std::string s = "/";
    const std::string out = "." + s + "out" + s + "s01_stim-s01_reject.";
    const std::string here = "." + s + "s02_stim-s02_reject.";
    EXPECT_EQ(r.out, "2\trec" + s + "s01_reject.eeg\t" + out + "eeg\t" + out + "vhdr\t" + out + "vmrk\t" + out +
                         "eeg.event.txt\t" + out + "eeg.mat\t" + out + "summary.json\t\n" + "7\t." + s +
                         "s02_reject.eeg\t" + here + "eeg\t" + here + "vhdr\t" + here + "vmrk\t" + here +
                         "eeg.event.txt\t" + here + "eeg.mat\t" + here + "summary.json\t\n" + "11\t." + s +
                         "s03_reject.eeg\t\t\t\t\t\t\t\n");
    EXPECT_EQ(r.err,
              "\nERROR in : lib/lumevalib/lumevalib/OmbrixList.cpp (96) OmbrixList::Read referenceTrigger "
              "first in block : list.txt line 14\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));

    auto missing = RunProgram(OMBRIX_BINARY, {"--names", "no-such-list.txt"}, dir.path());
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err, "");
    EXPECT_EQ(missing.code, 255);
}

}  // namespace
