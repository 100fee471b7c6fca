/*
 * Runs the real binary on a fixture list whose three environments each lack a file, and checks
 * that one failure does not stop the later ones.
 */
#include <gtest/gtest.h>

#include "ConsoleTexts.h"
#include "TestSupport.h"

namespace {

using testsupport::FileMissing;
using testsupport::RunProgram;

TEST(EnvironmentLoop, ReportsEveryEnvironmentWithMissingFilesAndEndsOnce)
{
    testsupport::TempDir dir;
    // Relative names resolve in the temporary folder, so this empty header exists for the run and
    // the second report names absent/sync2.vhdr instead.
    testsupport::WriteFile(dir / "rec2.vhdr", "");
    const std::string list = std::string(OMBRIX_FIXTURES) + "/lists/missing-files.txt";
    auto r = RunProgram(OMBRIX_BINARY, {list}, dir.path());
    // Comparing the whole output also catches a repeated end line or reports out of list order.
    EXPECT_EQ(r.out, testsupport::kBanner + "Ombrix " + list +
                         "\n\n"
                         "Processing \n"
                         "  OmbrixFileName    : " +
                         list + "\n\n" + FileMissing("absent/rec1.vhdr") + FileMissing("absent/sync2.vhdr") +
                         FileMissing("") +
                         testsupport::OmbrixEnd("3 environments: 0 done, 3 failed (" + list + " lines 1-13)"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 252);
    EXPECT_TRUE(testsupport::Exists(dir / "made/by/validate"));  // created before the missing synchro was found
}

}  // namespace
