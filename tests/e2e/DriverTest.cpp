#include <gtest/gtest.h>

#include <filesystem>

#include "ConsoleTexts.h"
#include "TestSupport.h"

namespace {

using testsupport::kBanner;
using testsupport::RunProgram;

const std::string kUsageTail =
    "Insert EVENT_STIM events in VMRK file\n\n"
    "Calling convention : Ombrix OmbrixFileName\n\n"
    "OmbrixFileName    - a valid text file name containing one ore multiple process environments\n\n\n";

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

TEST(Driver, LastFileNameWinsAndBothAreEchoed)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "list.txt", "");
    auto r = RunProgram(OMBRIX_BINARY, {"-P", "missing.txt", "list.txt"}, dir.path());
    EXPECT_EQ(r.out, kBanner + "Ombrix -P missing.txt list.txt\n\n"
                               "Processing \n  OmbrixFileName    : list.txt\n\n"
                               "!!! Ombrix END !!! \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
}

// A list that exists but cannot be read ends the run as a failure: a script
// must not take it for a run that did its work.
TEST(Driver, UnreadableListEndsTheRunWithoutTheEndLine)
{
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "list.txt");
    auto r = RunProgram(OMBRIX_BINARY, {"list.txt"}, dir.path());
    EXPECT_EQ(r.out, kBanner + "Ombrix list.txt\n\n"
                               "Processing \n  OmbrixFileName    : list.txt\n\n"
                               "\nERROR in : lib/lumevalib/lumevalib/File.cpp (201) File::Read::File::pf list.txt\n"
                               "\nERROR in : lib/lumevalib/lumevalib/OmbrixList.cpp (64) "
                               "OmbrixList::OmbrixList::File::ReadInString list.txt\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 255);
}

}  // namespace
