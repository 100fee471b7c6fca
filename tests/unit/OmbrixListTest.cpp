/*
 * Checks how a list file turns into environments of keys and values, and how one environment is
 * checked against the disk before use. The list tests that expect success go through one helper,
 * which writes the text into a temporary folder and reads it back. Results are compared by key
 * lookup, by trigger code and by the exact console text captured around the read. The last two
 * tests call Validate, which looks for the files, makes the output folder and may change the
 * environment it is given.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ConsoleTexts.h"
#include "TestSupport.h"
#include "lumevalib/OmbrixList.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::FileMissing;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::Native;

const std::string kList = "lib/lumevalib/lumevalib/OmbrixList.cpp";

// EXPECT_TRUE is used because GoogleTest's ASSERT macros need a function that returns void. A
// failed read therefore still returns a list, and callers have to check its size before they index
// it. The file name is fixed, so a second call in one folder replaces the first text.
OmbrixList ReadList(const TempDir& dir, const std::string& text)
{
    WriteFile(dir / "list.txt", text);
    OmbrixList list;
    EXPECT_TRUE(OmbrixList::Read(dir / "list.txt", list));
    return list;
}

TEST(OmbrixList, SplitsBlocksAndKeepsKeysApart)
{
    TempDir dir;
    CaptureStdout capture;
    const OmbrixList list = ReadList(dir,
                                     "\n\n"
                                     "  eegRejectFileFullPath =  C:\\a=b\\c.vhdr \t\r\n"
                                     "a line without equal sign\r\n"
                                     "outputFullPath=first\n"
                                     "outputFullPath = second\n"
                                     "referenceTrigger = 20\n"
                                     "\n\n\n\n"
                                     "synchroFileFullPath=s.vhdr\n"
                                     "=no key\n"
                                     "referenceTrigger=abc");
    EXPECT_EQ(capture.Finish(), "");
    ASSERT_EQ(list.size(), 2u);

    const COmbrix& first = list[0];
    // The keys are eegRejectFileFullPath, outputFullPath and referenceTrigger; the line without
    // '=' stores nothing, and the repeated outputFullPath adds no second entry.
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(GetValue(first, "eegRejectFileFullPath"), "C:\\a=b\\c.vhdr");  // split at the first '='
    EXPECT_EQ(GetValue(first, "outputFullPath"), Native("./second"));  // a later line replaces; a bare name gets its folder
    EXPECT_EQ(first.referenceTrigger, 20);
    EXPECT_TRUE(first.hasReferenceTrigger);
    EXPECT_TRUE(first.stimulationDictionary.empty());

    const COmbrix& second = list[1];
    EXPECT_EQ(second.size(), 3u);
    EXPECT_EQ(GetValue(second, "eegRejectFileFullPath"), "");  // nothing leaks from the first block
    EXPECT_EQ(GetValue(second, ""), "no key");
    EXPECT_EQ(second.count("eegRejectFileFullPath"), 0u);     // a lookup adds nothing
    EXPECT_EQ(second.referenceTrigger, 0);
    EXPECT_FALSE(second.hasReferenceTrigger);
}

TEST(OmbrixList, ReferenceTriggerIsASixteenBitCode)
{
    // The number is cut to its low 16 bits and taken as signed: 70000 - 65536 = 4464, and 65535
    // has all 16 bits set, which is -1. Text after the digits is ignored, so -3x gives -3.
    const std::pair<std::string, std::int16_t> cases[] = {
        {"20", 20}, {"abc", 0}, {"70000", 4464}, {"65535", -1}, {"  -3x", -3}, {"+7", 7}, {"", 0},
        {"99999999999999999999999", -1},  // saturates, then keeps the low 16 bits
    };
    for (const auto& [text, code] : cases) {
        TempDir dir;
        // The a=b line is needed because a block that opens with its referenceTrigger is skipped.
        // Even abc or an empty value closes the block: the key ends it, not a usable code.
        const OmbrixList list = ReadList(dir, "a=b\nreferenceTrigger=" + text + "\n");
        ASSERT_EQ(list.size(), 1u) << text;
        EXPECT_EQ(list[0].referenceTrigger, code) << text;
        EXPECT_EQ(list[0].hasReferenceTrigger, code != 0) << text;
    }
}

TEST(OmbrixList, BlockEndsAndTheEndOfTheFile)
{
    TempDir dir;
    CaptureStdout capture;
    // A block ends at its referenceTrigger, with or without an empty line after it.
    OmbrixList list = ReadList(dir, "key=value\nreferenceTrigger=5\nother=x\nreferenceTrigger=6\n");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(GetValue(list[0], "key"), "value");
    EXPECT_EQ(list[0].referenceTrigger, 5);
    EXPECT_EQ(GetValue(list[1], "other"), "x");
    EXPECT_EQ(GetValue(list[1], "key"), "");

    // A closing line without a line end still belongs to its block.
    list = ReadList(dir, "a=1\nreferenceTrigger=2");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].referenceTrigger, 2);
    // Trailing lines that store no key open no block.
    EXPECT_EQ(ReadList(dir, "a=1\nreferenceTrigger=2\n \t\n").size(), 1u);
    EXPECT_EQ(ReadList(dir, "a=1\nreferenceTrigger=2\n\nend of the study\n\n").size(), 1u);
    EXPECT_EQ(ReadList(dir, "").size(), 0u);
    EXPECT_EQ(ReadList(dir, "\n\r\n\n").size(), 0u);
    // A byte-order mark is no part of the first key.
    list = ReadList(dir, "\xEF\xBB\xBF" "a=1\nreferenceTrigger=2\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(GetValue(list[0], "a"), "1");
    EXPECT_EQ(capture.Finish(), "");
}

TEST(OmbrixList, BlocksNotEndedByTheirReferenceTriggerAreReportedAndSkipped)
{
    const struct {
        std::string text;
        std::vector<std::string> kept;  // value of key "a" of each environment read
        std::vector<std::pair<int, int>> reports;  // (report line, list line)
    } cases[] = {
        {"referenceTrigger=5\na=1\nb=2\n\na=3\nreferenceTrigger=6\n", {"3"}, {{96, 1}, {90, 2}}},
        {"a=1\nreferenceTrigger=2\n\na=3\nb=4\n", {"1"}, {{90, 4}}},
        {"a=1\nreferenceTrigger=2\n\na=3", {"1"}, {{90, 4}}},  // the last line without a line end
        {"a=1\n\nreferenceTrigger=2\na=3\nreferenceTrigger=4\n", {"3"}, {{90, 1}, {96, 3}}},
        {"note\na=1\nb=2\nreferenceTrigger=2\n", {"1"}, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        CaptureStdout capture;
        const OmbrixList list = ReadList(dir, c.text);
        std::string expected;
        for (const auto& [reportLine, line] : c.reports)
            expected += "\nERROR in : " + kList + " (" + std::to_string(reportLine) + ") OmbrixList::Read " +
                        (reportLine == 90 ? "block without referenceTrigger" : "referenceTrigger first in block") +
                        " : " + (dir / "list.txt") + " line " + std::to_string(line) + "\n";
        EXPECT_EQ(capture.Finish(), expected) << c.text;
        std::vector<std::string> kept;
        for (const COmbrix& environment : list) kept.push_back(GetValue(environment, "a"));
        EXPECT_EQ(kept, c.kept) << c.text;
    }
}

TEST(OmbrixList, OverlongLineEndsTheReadingWithAReport)
{
    TempDir dir;
    // Cutting two characters off the filler makes room for p=, so the line in block is exactly
    // 9999 long; with the whole filler it is 10001, which is too long.
    const std::string fits(9999, 'x');
    const std::string block = "p=" + fits.substr(2) + "\nreferenceTrigger=1\n";
    CaptureStdout capture;
    EXPECT_EQ(ReadList(dir, block).size(), 1u);  // 9999 characters still fit
    // Reading stops inside the second block, so the complete third block is not read either. Read
    // still returns true, as the helper checks, and the shortened list shows only in the report.
    const OmbrixList list = ReadList(dir, block + "\neegRejectFileFullPath=cut\np=" + fits +
                                              "\nreferenceTrigger=2\nq=1\nreferenceTrigger=3\n");
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : " + kList + " (84) OmbrixList::OmbrixList::line too long " + (dir / "list.txt") + "\n");
    ASSERT_EQ(list.size(), 1u);  // the environments before it stay; the cut one is dropped
    EXPECT_EQ(list[0].referenceTrigger, 1);
}

TEST(OmbrixList, UnreadableListIsAFailure)
{
    TempDir dir;
    CaptureStdout capture;
    OmbrixList list;
    list.emplace_back();
    // A folder cannot be read as a list file; the entry added before shows whether a failed Read
    // touches the list.
    EXPECT_FALSE(OmbrixList::Read(dir.path(), list));
    const std::string text = capture.Finish();
    EXPECT_EQ(list.size(), 1u);  // left as it was
    EXPECT_NE(text.find("(64) OmbrixList::OmbrixList::File::ReadInString " + dir.path() + "\n"), std::string::npos)
        << text;
}

TEST(Validate, ChecksFilesAndFillsTheOutputDirectory)
{
    TempDir dir;
    WriteFile(dir / "rec.vhdr", "");
    WriteFile(dir / "sync.vhdr", "");
    WriteFile(dir / "plain", "");

    COmbrix environment;
    environment["eegRejectFileFullPath"] = dir / "rec.vhdr";
    environment["synchroFileFullPath"] = dir / "sync.vhdr";
    environment["outputFullPath"] = "";
    CaptureStdout capture;
    EXPECT_TRUE(Validate(environment));
    EXPECT_EQ(GetValue(environment, "outputFullPath"), dir.path());  // next to the recording

    environment["outputFullPath"] = dir / "out/deeper";
    EXPECT_TRUE(Validate(environment));
    EXPECT_TRUE(testsupport::Exists(dir / "out/deeper"));

    environment["outputFullPath"] = dir / "plain/sub";  // cannot be created under a file
    EXPECT_FALSE(Validate(environment));

    // This folder was made above, so only the missing synchro file can make Validate fail.
    environment["outputFullPath"] = dir / "out";
    environment["synchroFileFullPath"] = dir / "missing.vhdr";
    EXPECT_FALSE(Validate(environment));

    COmbrix empty;
    EXPECT_FALSE(Validate(empty));
    EXPECT_EQ(empty.count("outputFullPath"), 0u);  // nothing is filled before the recording is found
    // Reports come in call order. The folder that cannot be made gives two, one from Mkdir and one
    // for the path that is still missing. The empty environment gives just one, because Validate
    // stops at the recording.
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : lib/lumevalib/lumevalib/File.cpp (259) File::Mkdir::" + testsupport::kMkdirUnderFile + " " + (dir / "plain/sub") + "\n" +
                  FileMissing(dir / "plain/sub") + FileMissing(dir / "missing.vhdr") + FileMissing(""));
}

TEST(Validate, PathsWithoutFolderAreNamesOfTheWorkingDirectory)
{
    TempDir dir;
    WriteFile(dir / "rec.vhdr", "");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    OmbrixList list = ReadList(dir, "eegRejectFileFullPath = rec.vhdr\nsynchroFileFullPath = rec.vhdr\n"
                                    "outputFullPath = \nreferenceTrigger = 1\n");
    const bool valid = !list.empty() && Validate(list[0]);
    // The working directory belongs to the whole process, so it is put back before ASSERT_TRUE can
    // leave the test; the result waits in a variable for that reason.
    std::filesystem::current_path(saved);
    ASSERT_TRUE(valid);
    EXPECT_EQ(GetValue(list[0], "eegRejectFileFullPath"), Native("./rec.vhdr"));
    EXPECT_EQ(GetValue(list[0], "synchroFileFullPath"), Native("./rec.vhdr"));
    // Reading the list made the recording ./rec.vhdr, whose folder is the dot. Splitting the bare
    // name would give rec.vhdr itself as the directory.
    EXPECT_EQ(GetValue(list[0], "outputFullPath"), ".");  // not the recording's own name
}

}  // namespace
