// A study's whole list in one run: hundreds of environments, each converted,
// up to the end line, nothing held or leaked from one environment to the next
// (the sanitizer build reports a leak at exit as a failed run).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ConsoleTexts.h"
#include "TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::TempDir;

std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

TEST(LongList, FiveHundredEnvironmentsRunToTheEndLine)
{
    constexpr int kEnvironments = 500;
    TempDir dir;
    const std::string study = dir / "study";
    ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {study, "--trials", "4", "--samples", "100"}).code, 0);
    std::vector<std::string> folders;
    for (int e = 0; e < kEnvironments; ++e) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "out/e%03d", e);
        folders.push_back(folder);
    }
    const std::string list = testsupport::RepeatedStudyList(study, folders);
    ASSERT_FALSE(list.empty());
    testsupport::WriteFile(study + "/long.txt", list);

    const auto r = RunProgram(OMBRIX_BINARY, {study + "/long.txt"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with("!!! Fenwold END !!! \n" + testsupport::OmbrixEnd("500 environments: 500 done")));
    EXPECT_EQ(Count(r.out, "!!! Fenwold END !!! "), static_cast<std::size_t>(kEnvironments));
    EXPECT_EQ(Count(r.out, "ERROR in : ") + Count(r.out, "WARNING in : "), 0u);
    const std::string first = ReadFile(study + "/out/e000/s01_stim-s01_reject.eeg");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(ReadFile(study + "/out/e499/s01_stim-s01_reject.eeg") == first);
}

}  // namespace
