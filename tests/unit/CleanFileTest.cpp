/*
 * Checks how a clean file becomes a list of trial numbers with their line numbers, and how a
 * synchro event log is accepted only if it holds the reference trigger. The tests write small
 * files into a temporary folder, read them back, then compare the return value, the filled
 * container and the captured console text. A missing clean file counts as success with no entries,
 * while a missing event log fails.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "insertion/CleanFile.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::TempDir;
using testsupport::WriteFile;

// The numbers as written, with their lines: which of them name a trial only the insertion knows.
TEST(CleanFile, ReadsTrialNumbersWithTheirLines)
{
    using Entries = std::vector<CleanFileEntry>;
    // 4294967296 is 2^32, so an entry's number must be held in more than 32 bits to pass.
    const std::pair<std::string, Entries> cases[] = {
        {"2 2 5", {{2, 1}, {2, 1}, {5, 1}}},
        {"3\n7\r\n\t12\n", {{3, 1}, {7, 2}, {12, 3}}},
        {"", {}},
        {" \n\t ", {}},
        {"\xEF\xBB\xBF"
         "4\n",
         {{4, 1}}},                                                          // a byte-order mark
        {"0 1\n-3 4294967296", {{0, 1}, {1, 1}, {-3, 2}, {4294967296, 2}}},  // kept as written
    };
    TempDir dir;
    RunContext context;
    CaptureStdout capture;
    for (const auto& [text, entries] : cases) {
        WriteFile(dir / "clean.txt", text);
        // Starts with a stale entry, so the comparison fails if the reader appends instead of
        // replacing.
        Entries rejected{{99, 9}};
        ASSERT_TRUE(ReadCleanFile(context, dir / "clean.txt", rejected)) << text;
        EXPECT_EQ(rejected, entries) << text;
    }
    EXPECT_EQ(capture.Finish(), "");
}

TEST(CleanFile, ALineThatHoldsNoTrialNumbersIsSkippedWithAWarning)
{
    using Entries = std::vector<CleanFileEntry>;
    const std::pair<std::string, Entries> cases[] = {
        {"2\n3 x 5\n7", {{2, 1}, {7, 3}}},
        {"2\n4 99999999999999999999 6\n7\n", {{2, 1}, {7, 3}}},  // beyond any count of trials
    };
    TempDir dir;
    RunContext context;
    for (const auto& [text, entries] : cases) {
        WriteFile(dir / "clean.txt", text);
        Entries rejected;
        // A fresh capture for each case, since the exact match below allows one warning only.
        CaptureStdout capture;
        ASSERT_TRUE(ReadCleanFile(context, dir / "clean.txt", rejected)) << text;
        EXPECT_EQ(capture.Finish(),
                  "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, "
                  "skipped : " +
                      (dir / "clean.txt") + " line 2\n");
        EXPECT_EQ(rejected, entries) << text;
    }
}

TEST(CleanFile, MissingFileRejectsNothingAndUnreadableFails)
{
    TempDir dir;
    std::vector<CleanFileEntry> rejected{{1, 1}};
    RunContext context;
    CaptureStdout capture;
    EXPECT_TRUE(ReadCleanFile(context, "", rejected));  // none named
    EXPECT_TRUE(rejected.empty());
    // Refilled because the call above emptied it; otherwise the next check would prove nothing.
    rejected = {{1, 1}};
    EXPECT_TRUE(ReadCleanFile(context, dir / "missing.txt", rejected));
    EXPECT_TRUE(rejected.empty());
    EXPECT_EQ(capture.Finish(), "");

    CaptureStdout failure;
    // The path is the folder itself.
    EXPECT_FALSE(ReadCleanFile(context, dir.path(), rejected));  // exists, cannot be read
    EXPECT_NE(failure.Finish().find("MemoryFile::Read::File::ReadInString"), std::string::npos);
}

TEST(LoadSynchroEvents, NeedsTheReferenceTriggerInTheLog)
{
    TempDir dir;
    const std::string log = dir / "sync.eeg.event.txt";
    WriteFile(log, "20 Fixation 48\n65535 Top 1\n");
    RunContext context;
    StimulationMap dictionary;
    CaptureStdout capture;

    // -1 is 65535 given in the list file.
    EXPECT_TRUE(LoadSynchroEvents(context, log, -1, dictionary));
    EXPECT_EQ(dictionary.size(), 2u);

    // The log has codes 20 and -1 but no 0.
    EXPECT_FALSE(LoadSynchroEvents(context, log, 0, dictionary));
    EXPECT_EQ(dictionary.size(), 2u);
    EXPECT_EQ(dictionary.count(0), 0u);  // the test adds no entry
    EXPECT_EQ(capture.Finish(), "");

    CaptureStdout failure;
    EXPECT_FALSE(LoadSynchroEvents(context, dir / "missing", 20, dictionary));
    EXPECT_NE(failure.Finish().find("(43) File doesn't exist :  " + (dir / "missing")), std::string::npos);
}

}  // namespace
