/*
 * Checks the text helpers for paths, blanks and numbers against tables of inputs and expected
 * results, and the making of folder trees inside a real temporary folder. The path functions feed
 * each other: a bare name gets its folder first, so that splitting it and joining a new extension
 * keeps the result beside it. The number readers take what leads the text and ignore what follows.
 * Folder making reports through the shared context, and its test captures that text from the
 * console.
 */
#include <gtest/gtest.h>

#include "ConsoleTexts.h"
#include "TestSupport.h"
#include "text/Paths.h"
#include "text/RunContext.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

namespace {

// The directory and extension are written with '/' and pass through Native before the comparison,
// because both can hold separators: for /my.dir/s1 the extension is dir/s1.
struct SplitCase {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
};

TEST(SplitPath, TakesLastSeparatorAndLastDot)
{
    const SplitCase cases[] = {
        {"C:/data/s1.vhdr", "C:/data", "s1", "vhdr"},
        {"C:\\data\\s1.vhdr", "C:/data", "s1", "vhdr"},
        {"/data/s1", "/data", "s1", "/data/s1"},    // no '.': the whole path is the extension
        {"/my.dir/s1", "/my.dir", "s1", "dir/s1"},  // '.' before the last separator
        {"/a/b.c.d", "/a", "b.c", "d"},
        {"s1.eeg", "s1.eeg", "s1", "eeg"},  // no separator: the whole path is the directory
        {"/data/.hidden", "/data", "", "hidden"},
    };
    for (const auto& c : cases) {
        std::string d, n, e;
        SplitPath(c.path, d, n, e);
        EXPECT_EQ(d, testsupport::Native(c.directory)) << c.path;
        EXPECT_EQ(n, c.name) << c.path;
        EXPECT_EQ(e, testsupport::Native(c.extension)) << c.path;
    }
}

TEST(ReplaceExtension, JoinsDirectoryNameAndNewExtension)
{
    using testsupport::Native;
    EXPECT_EQ(ReplaceExtension("/data/s1.eeg", "vmrk"), Native("/data/s1.vmrk"));
    EXPECT_EQ(ReplaceExtension("/data/s1.vhdr", "eeg.event.txt"), Native("/data/s1.eeg.event.txt"));
    EXPECT_EQ(ReplaceExtension("C:\\a\\b.c.d", "eeg"), Native("C:/a/b.c.eeg"));
    // A bare name splits into itself as directory, so the new file would lie in a folder called
    // s1.eeg. WithFolder, tested next, prevents this.
    EXPECT_EQ(ReplaceExtension("s1.eeg", "vmrk"), Native("s1.eeg/s1.vmrk"));
    EXPECT_EQ(JoinPath("/d", "n", "e"), "/d" + Native("/n.e"));  // the directory as given
}

TEST(WithFolder, ABareNameIsAFileOfTheCurrentFolder)
{
    // A drive colon counts as a folder just like either separator, so D:s1.eeg stays as it is. An
    // empty path stays empty and does not become the current folder.
    const std::pair<std::string, std::string> cases[] = {
        {"s1.eeg", testsupport::Native("./s1.eeg")},
        {"out", testsupport::Native("./out")},
        {"", ""},
        {"d/s1.eeg", "d/s1.eeg"},
        {"d\\s1.eeg", "d\\s1.eeg"},
        {"/s1.eeg", "/s1.eeg"},
        {"D:", "D:"},
        {"D:s1.eeg", "D:s1.eeg"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(WithFolder(path), expected) << path;
    // Its siblings are then found beside it.
    EXPECT_EQ(ReplaceExtension(WithFolder("s1.eeg"), "vmrk"), testsupport::Native("./s1.vmrk"));
}

// Unlike SplitPath, this gives "." for a bare name, leaves backslashes alone and returns an empty
// extension when there is no dot. The old content of the list is replaced.
TEST(SplitPathToList, KeepsSeparatorsAndGivesDotDirectory)
{
    const std::vector<std::vector<std::string>> expected = {
        {".", "log", "asc"}, {"C:\\x", "README", ""}, {"/a/b", "c.d", "e"}};
    const char* paths[] = {"log.asc", "C:\\x\\README", "/a/b/c.d.e"};
    std::vector<std::string> list{"stale"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SplitPathToList(paths[i], list);
        EXPECT_EQ(list, expected[i]) << paths[i];
    }
    EXPECT_EQ(FileNameOf("C:\\x/y\\name.txt"), "name.txt");
    EXPECT_EQ(FileNameOf("name.txt"), "name.txt");
}

TEST(Trim, RemovesEveryWhiteSpaceKind)
{
    std::string text = " \t\v\f\r\n value = x \r\n";
    TrimRight(text);
    TrimLeft(text);
    EXPECT_EQ(text, "value = x");
    std::string blanks = "   ";
    // Both functions change the string in place and return it, which lets the calls nest.
    EXPECT_EQ(TrimLeft(TrimRight(blanks)), "");
}

TEST(TextClasses, Digits)
{
    EXPECT_TRUE(IsDigits(""));
    EXPECT_TRUE(IsDigits("0123"));
    EXPECT_FALSE(IsDigits("12a"));
    EXPECT_FALSE(IsDigits("-1"));
}

TEST(DecimalValue, ReadsLikeADecimalConversion)
{
    const std::pair<const char*, std::int64_t> cases[] = {
        {"20", 20},
        {"  -7x", -7},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"70000", 70000},
        {"99999999999999999999999", INT64_MAX},
        {"-99999999999999999999999", INT64_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(DecimalValue(text), value) << text;
}

TEST(ReadDecimal, StopsAtItsMaxExactlyWhereTheValueWouldPassIt)
{
    // Around each bound, every number from bound - 25 to bound + 25 (and the digit strings one
    // digit longer): the read holds the value while it is at most max, and only then.
    for (const std::uint64_t max : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{65535},
                                    std::uint64_t{2147483647}, std::uint64_t{4294967295},
                                    std::uint64_t{9223372036854775807}, std::uint64_t{18446744073709551615u}}) {
        for (std::uint64_t step = 0; step <= 50; ++step) {
            // For the bounds 0 and 7 the subtraction would wrap below zero, so the values there
            // simply run from 0 to 50.
            const std::uint64_t value = max >= 25 ? max - 25 + step : step;
            // Only the largest bound gets here: at step 26 the sum wraps to 0, which is less than
            // max - 25. The text is then the bound with a 0 added, ten times its value, and has to
            // overflow.
            const bool wraps = max >= 25 && value < max - 25;  // past the 64-bit range
            const std::string text = wraps ? std::to_string(max) + "0" : std::to_string(value);
            const DecimalRead read = ReadDecimal(" +" + text + "x", max);
            const bool over = wraps || value > max;
            EXPECT_TRUE(read.digits) << text;
            EXPECT_EQ(read.overflow, over) << text << " max " << max;
            EXPECT_EQ(read.magnitude, over ? max : value) << text << " max " << max;
            // The end lies just past the last digit, and the 2 stands for the blank and the plus
            // sign. Digits are consumed even after the bound is passed: with max 7, " +12x" gives
            // magnitude 7 and end 4.
            EXPECT_EQ(read.end, text.size() + 2) << text;
        }
    }
}

TEST(RealValue, ReadsTheLeadingRealNumber)
{
    const std::pair<const char*, double> cases[] = {
        {"1000", 1000.0}, {" \t0.5uV", 0.5}, {"+2.5e3 Hz", 2500.0}, {"-.25", -0.25}, {"1,5", 1.0},
        {"abc", 0.0},     {"", 0.0},         {"+-1", 0.0},          {"--1", 0.0},    {"1e999", 0.0},
    };
    // Exact comparison works because these values have exact binary forms. A number too large for
    // a double, 1e999, gives 0 and not infinity.
    for (const auto& [text, value] : cases) EXPECT_EQ(RealValue(text), value) << text;
}

TEST(MakeDirectories, CreatesEveryLevelAfterTheRoot)
{
    testsupport::TempDir dir;
    // The doubled separator leaves an empty level, which must not stop the walk.
    const std::string tree = dir / "out//run1/sub";
    EXPECT_TRUE(MakeDirectories(context, tree));
    EXPECT_TRUE(testsupport::Exists(dir / "out/run1/sub"));
    EXPECT_TRUE(MakeDirectories(context, tree));  // existing levels are fine

    // A level blocked by an ordinary file stops the walk with the mkdir report.
    testsupport::WriteFile(dir / "file", "x");
    testsupport::CaptureStdout capture;
    // The walk ends at file/a, the first level that cannot be made, so there is one report and b
    // is not tried.
    EXPECT_FALSE(MakeDirectories(context, dir / "file/a/b"));
    EXPECT_EQ(capture.Finish(), "\nERROR in : lib/lumevalib/lumevalib/File.cpp (259) File::Mkdir::" +
                                    testsupport::kMkdirUnderFile + " " + (dir / "file/a") + "\n");
    EXPECT_FALSE(testsupport::Exists(dir / "file/a/b"));
}

}  // namespace
