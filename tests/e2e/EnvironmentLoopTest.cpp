#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using testsupport::RunProgram;

std::string Missing(const std::string& path)
{
    return "\nERROR in : lib/lumevalib/lumevalib/Types.h (13) File does not exist :  " + path + "\n";
}

TEST(EnvironmentLoop, ReportsEveryEnvironmentWithMissingFilesAndEndsOnce)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "rec2.vhdr", "");
    const std::string list = std::string(OMBRIX_FIXTURES) + "/lists/missing-files.txt";
    auto r = RunProgram(OMBRIX_BINARY, {list}, dir.path());
    EXPECT_EQ(r.out, "Software version : Release 2014-07-21\n\n"
                     "Ombrix " + list + "\n\n"
                     "Processing \n"
                     "  OmbrixFileName    : " + list + "\n\n" +
                     Missing("absent/rec1.vhdr") + Missing("absent/sync2.vhdr") + Missing("") +
                     "!!! Ombrix END !!! \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(testsupport::Exists(dir / "made/by/validate"));  // created before the missing synchro was found
}

}  // namespace
