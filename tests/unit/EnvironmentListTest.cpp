#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "ConsoleTexts.h"
#include "TestSupport.h"
#include "insertion/EnvironmentList.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::FileMissing;
using testsupport::Native;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kList = "lib/lumevalib/lumevalib/OmbrixList.cpp";

using Environments = std::vector<Environment>;

// The environments of text; refused, when given, receives the lines where the refused blocks start.
Environments ReadList(const TempDir& dir, const std::string& text, std::vector<std::size_t>* refused = nullptr)
{
    WriteFile(dir / "list.txt", text);
    RunContext context;
    std::optional<Environments> list = ReadEnvironmentList(context, dir / "list.txt", refused);
    EXPECT_TRUE(list.has_value());
    return list.value_or(Environments());
}

TEST(EnvironmentList, SplitsBlocksAndKeepsKeysApart)
{
    TempDir dir;
    CaptureStdout capture;
    const Environments list = ReadList(dir,
                                       "\n\n"
                                       "  eegRejectFileFullPath =  C:\\a=b\\c.vhdr \t\r\n"
                                       "a line without equal sign\r\n"
                                       "outputFullPath = second\n"
                                       "referenceTrigger = 20\n"
                                       "\n\n\n\n"
                                       "synchroFileFullPath=s.vhdr\n"
                                       "referenceTrigger=abc");
    EXPECT_EQ(capture.Finish(), "");
    ASSERT_EQ(list.size(), 2u);

    const Environment& first = list[0];
    // The block spans its keys and the notes between them, up to its referenceTrigger.
    EXPECT_EQ(first.blockLine, 3u);
    EXPECT_EQ(first.lastLine, 6u);
    EXPECT_EQ(first.keys.size(), 3u);
    EXPECT_EQ(first.recording, "C:\\a=b\\c.vhdr");  // split at the first '='
    EXPECT_EQ(first.output, Native("./second"));    // a bare name gets its folder
    EXPECT_EQ(first.referenceTrigger, 20);
    EXPECT_TRUE(first.HasReferenceTrigger());

    const Environment& second = list[1];
    EXPECT_EQ(second.blockLine, 11u);
    EXPECT_EQ(second.lastLine, 12u);
    EXPECT_EQ(second.keys.size(), 2u);
    EXPECT_EQ(second.recording, "");                            // nothing leaks from the first block
    EXPECT_EQ(second.keys.count("eegRejectFileFullPath"), 0u);  // only the keys the block gives
    EXPECT_EQ(second.referenceTrigger, 0);
    EXPECT_FALSE(second.HasReferenceTrigger());
}

// Each key of the list gives its own path, and the record keeps every key as read.
TEST(EnvironmentList, EachKeyGivesItsOwnPath)
{
    TempDir dir;
    CaptureStdout capture;
    const Environments list = ReadList(dir,
                                       "cleanFileFullPath = d/clean.txt\n"
                                       "outputFullPath = d/out\n"
                                       "synchroFileFullPath = d/sync.eeg\n"
                                       "eventStimFileFullPath = d/stim.txt\n"
                                       "eegRejectFileFullPath = d/reject.eeg\n"
                                       "referenceTrigger = 7\n");
    EXPECT_EQ(capture.Finish(), "");
    ASSERT_EQ(list.size(), 1u);
    const Environment& environment = list[0];
    EXPECT_EQ(environment.blockLine, 1u);
    EXPECT_EQ(environment.recording, "d/reject.eeg");
    EXPECT_EQ(environment.eventStim, "d/stim.txt");
    EXPECT_EQ(environment.synchro, "d/sync.eeg");
    EXPECT_EQ(environment.clean, "d/clean.txt");
    EXPECT_EQ(environment.output, "d/out");
    EXPECT_EQ(environment.referenceTrigger, 7);
    const std::map<std::string, std::string> keys = {
        {"cleanFileFullPath", "d/clean.txt"},      {"outputFullPath", "d/out"},
        {"synchroFileFullPath", "d/sync.eeg"},     {"eventStimFileFullPath", "d/stim.txt"},
        {"eegRejectFileFullPath", "d/reject.eeg"}, {"referenceTrigger", "7"}};
    EXPECT_EQ(environment.keys, keys);
}

TEST(EnvironmentList, ReferenceTriggerIsASixteenBitCode)
{
    const std::pair<std::string, std::int16_t> cases[] = {
        {"20", 20},      {"abc", 0},
        {"70000", 4464}, {"65535", -1},
        {"  -3x", -3},   {"+7", 7},
        {"", 0},         {"99999999999999999999999", -1},  // saturates, then keeps the low 16 bits
    };
    for (const auto& [text, code] : cases) {
        TempDir dir;
        const Environments list = ReadList(dir, "cleanFileFullPath=b\nreferenceTrigger=" + text + "\n");
        ASSERT_EQ(list.size(), 1u) << text;
        EXPECT_EQ(list[0].referenceTrigger, code) << text;
        EXPECT_EQ(list[0].HasReferenceTrigger(), code != 0) << text;
    }
}

TEST(EnvironmentList, BlockEndsAndTheEndOfTheFile)
{
    TempDir dir;
    CaptureStdout capture;
    // A block ends at its referenceTrigger, with or without an empty line after it.
    Environments list =
        ReadList(dir, "outputFullPath=d/value\nreferenceTrigger=5\ncleanFileFullPath=d/x\nreferenceTrigger=6\n");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].output, "d/value");
    EXPECT_EQ(list[0].referenceTrigger, 5);
    EXPECT_EQ(list[1].clean, "d/x");
    EXPECT_EQ(list[1].output, "");

    // A closing line without a line end still belongs to its block.
    list = ReadList(dir, "outputFullPath=d/1\nreferenceTrigger=2");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].referenceTrigger, 2);
    // Trailing lines that store no key open no block.
    EXPECT_EQ(ReadList(dir, "outputFullPath=d/1\nreferenceTrigger=2\n \t\n").size(), 1u);
    EXPECT_EQ(ReadList(dir, "outputFullPath=d/1\nreferenceTrigger=2\n\nend of the study\n\n").size(), 1u);
    EXPECT_EQ(ReadList(dir, "").size(), 0u);
    EXPECT_EQ(ReadList(dir, "\n\r\n\n").size(), 0u);
    // A byte-order mark is no part of the first key.
    list = ReadList(dir,
                    "\xEF\xBB\xBF"
                    "outputFullPath=d/1\nreferenceTrigger=2\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].output, "d/1");
    EXPECT_EQ(capture.Finish(), "");
}

TEST(EnvironmentList, BlocksNotEndedByTheirReferenceTriggerAreReportedAndSkipped)
{
    const struct {
        std::string text;
        std::vector<std::string> kept;             // value of key outputFullPath of each environment read
        std::vector<std::pair<int, int>> reports;  // (report line, list line)
    } cases[] = {
        {"referenceTrigger=5\noutputFullPath=d/1\ncleanFileFullPath=d/2\n\noutputFullPath=d/3\nreferenceTrigger=6\n",
         {"d/3"},
         {{96, 1}, {90, 2}}},
        {"outputFullPath=d/1\nreferenceTrigger=2\n\noutputFullPath=d/3\ncleanFileFullPath=d/4\n", {"d/1"}, {{90, 4}}},
        {"outputFullPath=d/1\nreferenceTrigger=2\n\noutputFullPath=d/3", {"d/1"}, {{90, 4}}},  // no line end
        {"outputFullPath=d/1\n\nreferenceTrigger=2\noutputFullPath=d/3\nreferenceTrigger=4\n",
         {"d/3"},
         {{90, 1}, {96, 3}}},
        {"note\noutputFullPath=d/1\ncleanFileFullPath=d/2\nreferenceTrigger=2\n", {"d/1"}, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        CaptureStdout capture;
        std::vector<std::size_t> refused;
        const Environments list = ReadList(dir, c.text, &refused);
        std::string expected;
        // Each refused block is told where it starts, for the run's account of its environments.
        std::vector<std::size_t> starts;
        for (const auto& [reportLine, line] : c.reports) starts.push_back(static_cast<std::size_t>(line));
        EXPECT_EQ(refused, starts) << c.text;
        for (const auto& [reportLine, line] : c.reports)
            expected += "\nERROR in : " + kList + " (" + std::to_string(reportLine) + ") OmbrixList::Read " +
                        (reportLine == 90 ? "block without referenceTrigger" : "referenceTrigger first in block") +
                        " : " + (dir / "list.txt") + " line " + std::to_string(line) + "\n";
        EXPECT_EQ(capture.Finish(), expected) << c.text;
        std::vector<std::string> kept;
        for (const Environment& environment : list) kept.push_back(environment.output);
        EXPECT_EQ(kept, c.kept) << c.text;
    }
}

// A block whose keys cannot be trusted is reported at the line of the fault and skipped, never run
// with a guess: a key given twice (also where a block without its referenceTrigger runs into the
// next), a key the program does not know, a key line that lost its '='. Notes stay notes.
TEST(EnvironmentList, BlocksWithKeyFaultsAreReportedAndSkipped)
{
    const std::string ok = "outputFullPath=d/ok\nreferenceTrigger=1\n";
    const struct {
        const char* what;
        std::string text;     // followed by the block ok
        std::string reports;  // each "(line) message : LIST line N", LIST written here as @
    } cases[] = {
        {"a key given twice", "outputFullPath=d/s0\ncleanFileFullPath=d/c\noutputFullPath=d/s1\nreferenceTrigger=2\n\n",
         "(106) OmbrixList::Read key outputFullPath given again (first at line 1; or the block before lacks its "
         "referenceTrigger), block skipped : @ line 3"},
        {"a block without referenceTrigger running into the next",
         "eegRejectFileFullPath=d/s0.vhdr\noutputFullPath=d/o\neegRejectFileFullPath=d/s1.vhdr\nreferenceTrigger=2\n\n",
         "(106) OmbrixList::Read key eegRejectFileFullPath given again (first at line 1; or the block before lacks its "
         "referenceTrigger), block skipped : @ line 3"},
        {"a misspelt key", "outputFullpath=d/o\ncleanFileFullPath=d/c\nreferenceTrigger=2\n\n",
         "(104) OmbrixList::Read unknown key \"outputFullpath\", block skipped : @ line 1"},
        {"a colon for '=' inside the block", "cleanFileFullPath=d/c\noutputFullPath : d/o\nreferenceTrigger=2\n\n",
         "(110) OmbrixList::Read key line without '=', block skipped : @ line 2"},
        {"a misspelt key with a colon", "cleanFileFullPath=d/c\noutputPath: d/o\nreferenceTrigger=2\n\n",
         "(110) OmbrixList::Read key line without '=', block skipped : @ line 2"},
        {"a colon for '=' on the block's first line",
         "outputFullPath : d/o\ncleanFileFullPath=d/c\nreferenceTrigger=2\n\n",
         "(110) OmbrixList::Read key line without '=', block skipped : @ line 1"},
        {"a colon for '=' on the referenceTrigger line, the next block running into it",
         "cleanFileFullPath=d/c\nreferenceTrigger : 2\ncleanFileFullPath=d/d\nreferenceTrigger=3\n\n",
         "(110) OmbrixList::Read key line without '=', block skipped : @ line 2\n"
         "\nERROR in : lib/lumevalib/lumevalib/OmbrixList.cpp (106) OmbrixList::Read key cleanFileFullPath given again "
         "(first at line 1; or the block before lacks its referenceTrigger), block skipped : @ line 3"},
        {"notes inside and before a block",
         "Subject: s01\ncleanFileFullPath=d/c\n# moved to disk 2\nreferenceTrigger=2\n\n", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureStdout capture;
        std::vector<std::size_t> refused;
        const Environments list = ReadList(dir, c.text + ok, &refused);
        std::string expected;
        if (*c.reports.c_str() != '\0') {
            expected = "\nERROR in : " + kList + " " + c.reports + "\n";
            for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
                expected.replace(at, 1, dir / "list.txt");
        }
        EXPECT_EQ(capture.Finish(), expected);
        // The next block is read as ever.
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back().output, "d/ok");
        EXPECT_EQ(list.size(), expected.empty() ? 2u : 1u);
        // The refused block, faults after its first included, counts once, at the line where it starts.
        EXPECT_EQ(refused, expected.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{1});
    }
}

// A line is read whole whatever its length: a long path is kept, and no later block is lost.
TEST(EnvironmentList, LinesOfAnyLength)
{
    TempDir dir;
    const std::string path = "d/" + std::string(20000, 'x');
    CaptureStdout capture;
    const Environments list = ReadList(dir, "outputFullPath=" + path +
                                                "\nreferenceTrigger=1\n\n"
                                                "outputFullPath=d/next\nreferenceTrigger=2\n");
    EXPECT_EQ(capture.Finish(), "");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].output, path);
    EXPECT_EQ(list[1].output, "d/next");
}

TEST(EnvironmentList, UnreadableListIsAFailure)
{
    TempDir dir;
    CaptureStdout capture;
    RunContext context;
    EXPECT_FALSE(ReadEnvironmentList(context, dir.path()).has_value());
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("(64) OmbrixList::OmbrixList::File::ReadInString " + dir.path() + "\n"), std::string::npos)
        << text;
}

TEST(Validate, ChecksFilesAndFillsTheOutputDirectory)
{
    TempDir dir;
    WriteFile(dir / "rec.vhdr", "");
    WriteFile(dir / "sync.vhdr", "");
    WriteFile(dir / "plain", "");

    Environment environment;
    environment.recording = dir / "rec.vhdr";
    environment.synchro = dir / "sync.vhdr";
    RunContext context;
    CaptureStdout capture;
    EXPECT_TRUE(Validate(context, environment));
    EXPECT_EQ(OutputFolder(environment), dir.path());  // next to the recording

    environment.output = dir / "out/deeper";
    EXPECT_TRUE(Validate(context, environment));
    EXPECT_TRUE(testsupport::Exists(dir / "out/deeper"));

    environment.output = dir / "plain/sub";  // cannot be created under a file
    EXPECT_FALSE(Validate(context, environment));

    environment.output = dir / "out";
    environment.synchro = dir / "missing.vhdr";
    EXPECT_FALSE(Validate(context, environment));

    EXPECT_FALSE(Validate(context, Environment()));
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : lib/lumevalib/lumevalib/File.cpp (259) File::Mkdir::" + testsupport::kMkdirUnderFile + " " +
                  (dir / "plain/sub") + "\n" + FileMissing(dir / "plain/sub") + FileMissing(dir / "missing.vhdr") +
                  FileMissing(""));
}

TEST(Validate, PathsWithoutFolderAreNamesOfTheWorkingDirectory)
{
    TempDir dir;
    WriteFile(dir / "rec.vhdr", "");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Environments list = ReadList(dir,
                                 "eegRejectFileFullPath = rec.vhdr\nsynchroFileFullPath = rec.vhdr\n"
                                 "outputFullPath = \nreferenceTrigger = 1\n");
    RunContext context;
    const bool valid = !list.empty() && Validate(context, list[0]);
    std::filesystem::current_path(saved);
    ASSERT_TRUE(valid);
    EXPECT_EQ(list[0].recording, Native("./rec.vhdr"));
    EXPECT_EQ(list[0].synchro, Native("./rec.vhdr"));
    EXPECT_EQ(list[0].output, "");
    EXPECT_EQ(OutputFolder(list[0]), ".");  // not the recording's own name
}

}  // namespace
