#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "text/RunFiles.h"

namespace {

using testsupport::TempDir;

// Two spellings of one place give one place, whether or not the folder exists yet; other places
// stay apart. A result's place is what tells that two environments would write one file.
TEST(RunFiles, PlacesOfOneFileSpelledTwoWaysAreOne)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "a");
    const struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {dir / "a/x", dir / "a/./x", true},
        {dir / "a/x", dir.path() + "/a//x", true},
        {dir / "a/x", dir.path() + "\\a\\x", true},
        {dir / "new/deeper/x", dir / "new/./deeper/x", true},  // folders not made yet
        {dir / "new/x", dir.path() + "/new//x", true},
        {dir / "a/x", dir / "b/x", false},
        {dir / "a/x", dir / "a/y", false},
        {dir / "new/x", dir / "a/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " | " + c.second);
        EXPECT_EQ(PlaceOf(c.first) == PlaceOf(c.second), c.same);
    }
#ifndef _WIN32
    std::filesystem::create_directory_symlink(dir / "a", dir / "link");
    EXPECT_EQ(PlaceOf(dir / "link/new/x"), PlaceOf(dir / "a/new/x"));
#endif
}

// The results of each environment are taken for it; a later environment that names one of them
// is told whose it is, and takes none of its own.
TEST(RunFiles, ResultsAreTakenByTheFirstEnvironmentThatNamesThem)
{
    TempDir dir;
    ResultOwners owners;
    using Claim = std::pair<std::string, std::string>;
    EXPECT_EQ(owners.Claim({dir / "out/s.vhdr", dir / "out/s.eeg", ""}, "list line 1"), Claim());
    EXPECT_EQ(owners.Claim({dir / "out/t.vhdr", dir / "out/./s.eeg"}, "list line 8"),
              Claim("list line 1", dir / "out/./s.eeg"));
    EXPECT_EQ(owners.Claim({dir / "out/t.vhdr"}, "list line 15"), Claim());  // line 8 took nothing
    EXPECT_EQ(owners.Claim({dir / "out/t.vhdr"}, "list line 15"), Claim("list line 15", dir / "out/t.vhdr"));
    // One environment may name one place twice (a data file named like its header).
    EXPECT_EQ(owners.Claim({dir / "out/u.vhdr", dir / "out/u.vhdr"}, "list line 22"), Claim());
}

}  // namespace
