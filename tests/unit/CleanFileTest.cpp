#include <gtest/gtest.h>

#include "TestSupport.h"
#include "lumevalib/CleanFile.h"
#include "lumevalib/OmbrixList.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(CleanFile, ReadsTrialNumbersAsIndices)
{
    const std::pair<std::string, std::vector<std::uint32_t>> cases[] = {
        {"2 2 5", {1, 1, 4}},
        {"3\n7\r\n\t12\n", {2, 6, 11}},
        {"", {}},
        {" \n\t ", {}},
        {"\xEF\xBB\xBF" "4\n", {3}},    // a byte-order mark
        {"0 1", {4294967295u, 0}},        // a 0 names no trial
    };
    TempDir dir;
    COmbrix environment;
    environment["cleanFileFullPath"] = dir / "clean.txt";
    CaptureStdout capture;
    for (const auto& [text, indices] : cases) {
        WriteFile(dir / "clean.txt", text);
        std::vector<std::uint32_t> rejected{99};
        ASSERT_TRUE(ReadCleanFile(environment, rejected)) << text;
        EXPECT_EQ(rejected, indices) << text;
    }
    EXPECT_EQ(capture.Finish(), "");
}

TEST(CleanFile, ALineThatHoldsNoTrialNumbersIsSkippedWithAWarning)
{
    const std::pair<std::string, std::vector<std::uint32_t>> cases[] = {
        {"2\n3 x 5\n7", {1, 6}},
        {"2\n4 4294967296 6\n7\n", {1, 6}},  // beyond 32 bits
    };
    TempDir dir;
    COmbrix environment;
    environment["cleanFileFullPath"] = dir / "clean.txt";
    for (const auto& [text, indices] : cases) {
        WriteFile(dir / "clean.txt", text);
        std::vector<std::uint32_t> rejected;
        CaptureStdout capture;
        ASSERT_TRUE(ReadCleanFile(environment, rejected)) << text;
        EXPECT_EQ(capture.Finish(), "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, "
                                    "skipped : " + (dir / "clean.txt") + " line 2\n");
        EXPECT_EQ(rejected, indices) << text;
    }
}

TEST(CleanFile, MissingFileRejectsNothingAndUnreadableFails)
{
    TempDir dir;
    std::vector<std::uint32_t> rejected{1};
    COmbrix environment;
    CaptureStdout capture;
    EXPECT_TRUE(ReadCleanFile(environment, rejected));  // no key
    EXPECT_TRUE(rejected.empty());
    environment["cleanFileFullPath"] = dir / "missing.txt";
    rejected = {1};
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
