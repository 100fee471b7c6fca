#include <gtest/gtest.h>

#include "TestSupport.h"
#include "insertion/CleanFile.h"
#include "insertion/OmbrixList.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::TempDir;
using testsupport::WriteFile;

// The numbers as written, with their lines: which of them name a trial only the insertion knows.
TEST(CleanFile, ReadsTrialNumbersWithTheirLines)
{
    using Entries = std::vector<CleanFileEntry>;
    const std::pair<std::string, Entries> cases[] = {
        {"2 2 5", {{2, 1}, {2, 1}, {5, 1}}},
        {"3\n7\r\n\t12\n", {{3, 1}, {7, 2}, {12, 3}}},
        {"", {}},
        {" \n\t ", {}},
        {"\xEF\xBB\xBF" "4\n", {{4, 1}}},                     // a byte-order mark
        {"0 1\n-3 4294967296", {{0, 1}, {1, 1}, {-3, 2}, {4294967296, 2}}},  // kept as written
    };
    TempDir dir;
    COmbrix environment;
    environment["cleanFileFullPath"] = dir / "clean.txt";
    CaptureStdout capture;
    for (const auto& [text, entries] : cases) {
        WriteFile(dir / "clean.txt", text);
        Entries rejected{{99, 9}};
        ASSERT_TRUE(ReadCleanFile(environment, rejected)) << text;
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
    COmbrix environment;
    environment["cleanFileFullPath"] = dir / "clean.txt";
    for (const auto& [text, entries] : cases) {
        WriteFile(dir / "clean.txt", text);
        Entries rejected;
        CaptureStdout capture;
        ASSERT_TRUE(ReadCleanFile(environment, rejected)) << text;
        EXPECT_EQ(capture.Finish(), "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, "
                                    "skipped : " + (dir / "clean.txt") + " line 2\n");
        EXPECT_EQ(rejected, entries) << text;
    }
}

TEST(CleanFile, MissingFileRejectsNothingAndUnreadableFails)
{
    TempDir dir;
    std::vector<CleanFileEntry> rejected{{1, 1}};
    COmbrix environment;
    CaptureStdout capture;
    EXPECT_TRUE(ReadCleanFile(environment, rejected));  // no key
    EXPECT_TRUE(rejected.empty());
    environment["cleanFileFullPath"] = dir / "missing.txt";
    rejected = {{1, 1}};
    EXPECT_TRUE(ReadCleanFile(environment, rejected));
    EXPECT_TRUE(rejected.empty());
    EXPECT_EQ(capture.Finish(), "");

    environment["cleanFileFullPath"] = dir.path();  // exists, cannot be read
    CaptureStdout failure;
    EXPECT_FALSE(ReadCleanFile(environment, rejected));
    EXPECT_NE(failure.Finish().find("MemoryFile::Read::File::ReadInString"), std::string::npos);
}

TEST(LoadSynchroEvents, NeedsTheReferenceTriggerInTheLog)
{
    TempDir dir;
    const std::string log = dir / "sync.eeg.event.txt";
    WriteFile(log, "20 Fixation 48\n65535 Top 1\n");
    COmbrix environment;
    CaptureStdout capture;

    environment.referenceTrigger = -1;  // given as 65535 in the list file
    EXPECT_TRUE(LoadSynchroEvents(environment, log));
    EXPECT_EQ(environment.stimulationDictionary.size(), 2u);

    environment.referenceTrigger = 0;
    EXPECT_FALSE(LoadSynchroEvents(environment, log));
    EXPECT_EQ(environment.stimulationDictionary.count(0), 0u);  // the test adds no entry
    EXPECT_EQ(capture.Finish(), "");

    environment.referenceTrigger = 20;
    CaptureStdout failure;
    EXPECT_FALSE(LoadSynchroEvents(environment, dir / "missing"));
    EXPECT_NE(failure.Finish().find("(43) File doesn't exist :  " + (dir / "missing")), std::string::npos);
}

}  // namespace
