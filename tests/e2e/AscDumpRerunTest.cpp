// fenwold -G run again from its parse dump gives what the parse gave: for every ASC fixture of
// tests/fixtures/asc and every real ASC file of the shared data folder, under each set of the
// options that shape a parse, the second run writes the same MAT file (after its header, which
// holds the time of writing), the same log and the same other files, with the same exit status
// and console less the progress of a parse. A field of the parse that the dump does not keep, or
// a note it loses, shows here as a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Environment.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;

// The ASC files of a folder and the folders below it, in name order (its README and git's files
// left out); none when it is absent.
std::vector<std::string> AscFiles(const std::string& root)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file() && entry.path().filename() != "README.md" &&
            !entry.path().filename().string().starts_with("."))
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// What a run left: its exit status, its console less the progress of a parse, and every file it
// wrote but the dump, a MAT file without its 128-byte header.
struct RunOutputs {
    int code = -1;
    bool parsed = false;  // the body was read: its progress was shown
    std::string console;
    std::map<std::string, std::string> files;
};

RunOutputs Run(const std::string& source, const std::string& out, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments{source, "-h", out, "-G"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult r = RunProgram(FENWOLD_BINARY, arguments, out);
    RunOutputs outputs;
    outputs.code = r.code;
    // The progress of a parse: each step on the line of the one before, the last ending it.
    static const std::regex progress("([ 0-9]{3} %\r)+|100 %\n");
    outputs.console = std::regex_replace(r.out, progress, "") + r.err;
    outputs.parsed = outputs.console.size() != r.out.size() + r.err.size();
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".dbg")) continue;
        const std::string bytes = ReadFile(entry.path().string());
        outputs.files[name] = name.ends_with(".mat") && bytes.size() >= 128 ? bytes.substr(128) : bytes;
    }
    return outputs;
}

// Runs source twice with -G and options, into a folder of its own: the first run parses and
// writes the dump, the second reads it; both must leave the same.
void ExpectRerunEqualsRun(const std::string& source, const std::vector<std::string>& options)
{
    std::string shown;
    for (const std::string& option : options) shown += " " + option;
    SCOPED_TRACE(source + shown);
    TempDir dir;
    // The log goes where the MAT file goes; anything the converter puts in the temporary folder, here.
    testsupport::TempFolderSwap temporary(dir.path());
    const RunOutputs parsed = Run(source, dir.path(), options);
    const bool dumped = fs::exists(dir / (fs::path(source).filename().string() + ".dbg"));
    EXPECT_EQ(dumped, parsed.code == 0) << parsed.console;
    const RunOutputs rerun = Run(source, dir.path(), options);
    EXPECT_EQ(rerun.parsed, !dumped) << rerun.console;
    EXPECT_EQ(rerun.code, parsed.code);
    EXPECT_EQ(rerun.console, parsed.console);
    EXPECT_EQ(rerun.files.size(), parsed.files.size());
    for (const auto& [name, bytes] : parsed.files) {
        const auto again = rerun.files.find(name);
        ASSERT_NE(again, rerun.files.end()) << name << " not written from the dump";
        if (!name.ends_with(".mat")) {
            EXPECT_EQ(again->second, bytes) << name;
            continue;
        }
        const auto [at, _] = std::mismatch(bytes.begin(), bytes.end(), again->second.begin(), again->second.end());
        EXPECT_TRUE(again->second == bytes)
            << name << " from the dump differs from the parse's at byte " << (at - bytes.begin()) + 128;
    }
}

// The options that shape a parse, each off, each on alone, and all on together.
const std::vector<std::vector<std::string>> kOptionSets = {
    {}, {"-p"}, {"-f", "100"}, {"-v"}, {"-p", "-f", "100", "-v"}};

TEST(AscDumpRerun, EveryFixtureUnderEachOption)
{
    const auto sources = AscFiles(std::string(OMBRIX_FIXTURES) + "/asc");
    ASSERT_FALSE(sources.empty());
    for (const std::string& source : sources)
        for (const auto& options : kOptionSets) ExpectRerunEqualsRun(source, options);
}

// The real files are larger and many: each is run once, in name order without options and with all
// of them by turns, so that every option meets half of the files off and half on and the test
// stays short in a sanitized build.
TEST(AscDumpRerun, EveryRealFileWithoutOrWithEveryOption)
{
    const std::string root = OMBRIX_REAL_DATA;
    const auto sources = AscFiles(root.empty() ? root : root + "/asc");
    if (sources.empty()) GTEST_SKIP() << "no real ASC files at " << root << "/asc";
    for (std::size_t i = 0; i < sources.size(); ++i)
        ExpectRerunEqualsRun(sources[i], kOptionSets[i % 2 == 0 ? 0 : kOptionSets.size() - 1]);
}

}  // namespace
