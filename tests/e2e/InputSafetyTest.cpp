// The files around a run as a careless or hostile user leaves them: results that would take an
// input's place, inputs that are no regular files or cannot be read, logs and folders that cannot
// be written, and results whose names are long or written by two runs at once. No input is ever
// written over, and no such case ends as a success.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingFiles.h"
#include "TestSupport.h"

namespace {

using testsupport::Exists;
using testsupport::HeaderSpec;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// A recording rec.vhdr/.vmrk with its data file named dataFile: 100 points of two 16-bit channels,
// two segments with a gap of ten points between them, so that a conversion restores it.
void WriteGappedRecording(const TempDir& dir, const std::string& dataFile = "rec.eeg")
{
    WriteFile(dir / "rec.vhdr", testsupport::HeaderText(HeaderSpec().DataFile(dataFile)));
    WriteFile(dir / "rec.vmrk", testsupport::MarkerText({testsupport::SegmentStart(1, "100000"),
                                                         testsupport::SegmentStart(51, "100000", "060000")}));
    WriteFile(dir / dataFile, std::string(100 * 2 * 2, '\x01'));
}

// Runs fenwold, ended after a minute should it wait for ever.
RunResult Fenwold(const std::vector<std::string>& arguments, const std::string& fault = "")
{
    std::vector<std::string> command = {"60"};
    if (!fault.empty()) command = {"OMBRIX_FAULT=" + fault, "timeout", "60"};
    command.push_back(FENWOLD_BINARY);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(fault.empty() ? "/usr/bin/timeout" : "/usr/bin/env", command);
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kInvalidSource = "\n======================\nInvalid Source file : ";

}  // namespace

// A result that would take the place of an input is refused before anything is written.
TEST(InputSafety, AResultThatWouldReplaceAnInputIsRefused)
{
    struct Case {
        const char* what;
        std::string dataFile;
        std::string link;    // a link of this name beside the recording...
        std::string target;  // ...to this file
        std::string argument;
        std::string result, input;
    };
    TempDir dir;
    const Case cases[] = {
        {"data file named as its restored copy", "rec.raw", "", "", "rec.vhdr", dir / "rec.raw",
         dir / "rec.raw (the recording's data file)"},
        {"MAT file a link to the header", "rec.eeg", "rec.eeg.mat", "rec.vhdr", "rec.eeg", dir / "rec.eeg.mat",
         dir / "rec.vhdr (the recording's header)"},
        {"restored copy a link to the markers", "rec.eeg", "rec.raw", "rec.vmrk", "rec.eeg", dir / "rec.raw",
         dir / "rec.vmrk (the recording's marker file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Names(dir.path())) std::filesystem::remove(dir / name);
        WriteGappedRecording(dir, c.dataFile);
        if (!c.link.empty()) std::filesystem::create_symlink(c.target, dir / c.link);
        const std::vector<std::string> before = Names(dir.path());
        const std::string data = ReadFile(dir / c.dataFile);
        const RunResult r = Fenwold({dir / c.argument});
        EXPECT_EQ(r.code, 253) << r.out;
        EXPECT_EQ(r.err, "!!! Result would replace an input of the run -> " + c.result + " is " + c.input + "\n");
        EXPECT_EQ(Names(dir.path()), before);
        EXPECT_EQ(ReadFile(dir / c.dataFile), data);
    }
}

// An input that is no regular file is refused before it is opened: a folder is never read as
// samples, and a FIFO never keeps the run waiting.
TEST(InputSafety, InputsThatAreNoRegularFilesAreRefused)
{
    struct Case {
        const char* what;
        std::string name;  // the recording file made a folder or a FIFO
        bool fifo;
        std::string argument;
        int code;
        std::string out;  // a part of the standard output
    };
    TempDir dir;
    const Case cases[] = {
        {"data file a folder", "rec.eeg", false, "rec.eeg", 255, kInvalidSource + (dir / "rec.eeg")},
        {"data file a FIFO", "rec.eeg", true, "rec.eeg", 255, kInvalidSource + (dir / "rec.eeg")},
        // The file given is named, then the sibling refused.
        {"marker file a folder", "rec.vmrk", false, "rec.eeg", 255,
         kInvalidSource + (dir / "rec.eeg") + "\nMissing file        : " + (dir / "rec.vmrk")},
        {"marker file a FIFO", "rec.vmrk", true, "rec.vhdr", 255,
         kInvalidSource + (dir / "rec.vhdr") + "\nMissing file        : " + (dir / "rec.vmrk")},
        {"header a FIFO", "rec.vhdr", true, "rec.vhdr", 255, kInvalidSource + (dir / "rec.vhdr")},
        {"eye tracker's file a FIFO", "eye.asc", true, "eye.asc", 254, "(98) File creating file " + (dir / "eye.asc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Names(dir.path())) std::filesystem::remove_all(dir / name);
        WriteGappedRecording(dir);
        std::filesystem::remove(dir / c.name);
        if (c.fifo)
            ASSERT_EQ(::mkfifo((dir / c.name).c_str(), 0600), 0);
        else
            std::filesystem::create_directory(dir / c.name);
        const RunResult r = Fenwold({dir / c.argument});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_FALSE(Exists(dir / "rec.eeg.mat"));
        EXPECT_FALSE(Exists(dir / "eye.asc.mat"));
    }
}

// Failures that a run once took for success: a marker file or header that cannot be read, a
// folder that cannot be made, a log that could not be written.
TEST(InputSafety, FailuresAroundTheInputsAreReported)
{
#ifndef OMBRIX_FAULT_INJECTION
    GTEST_SKIP() << "the failures are made by the faults of test builds (OMBRIX_FAULT_INJECTION)";
#endif
    struct Case {
        const char* what;
        std::string fault;
        std::vector<std::string> arguments;
        int code;
        std::string out;  // a part of the standard output
    };
    TempDir dir;
    const std::string report = "\nERROR in : lib/lumevalib/lumevalib/";
    const Case cases[] = {
        {"marker file unreadable",
         "open:1:EACCES:rec.vmrk",
         {dir / "rec.eeg"},
         253,
         report + "MemoryFile.cpp (18) MemoryFile::Read::File::ReadInString \n" + report +
             "Brainamp.cpp (74) Brainamp::Process::myVmrk.Process \n"},
        {"header unreadable while the data file is looked up",
         "read:2:EIO:rec.vhdr",
         {dir / "rec.vhdr"},
         255,
         report + "BrainampVhdr.cpp (335) BrainampVhdr::ResolveDataFile header can not be read " + (dir / "rec.vhdr") +
             "\n"},
        {"output folder refused",
         "mkdir:1:EACCES",
         {dir / "rec.eeg", "-h", dir / "out"},
         253,
         report + "File.cpp (259) File::Mkdir::EACCES " + (dir / "out") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteGappedRecording(dir);
        std::filesystem::remove(dir / "rec.eeg.mat");
        const RunResult r = Fenwold(c.arguments, c.fault);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_FALSE(Exists(dir / "rec.eeg.mat"));
    }
}

// A result whose name is near the system's limit is written all the same: its temporary name is
// short, whatever the result's.
TEST(InputSafety, ALongNameGetsItsResult)
{
    TempDir dir;
    const std::string stem = "rec" + std::string(255 - 3 - std::string(".eeg.mat").size(), 'n');
    WriteFile(dir / (stem + ".vhdr"), testsupport::HeaderText(HeaderSpec().DataFile(stem + ".eeg")));
    WriteFile(dir / (stem + ".vmrk"), testsupport::MarkerText({testsupport::SegmentStart(1, "100000")}));
    WriteFile(dir / (stem + ".eeg"), std::string(400, '\0'));
    const RunResult r = Fenwold({dir / (stem + ".eeg")});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Exists(dir / (stem + ".eeg.mat")));
    EXPECT_EQ(Names(dir.path()).size(), 4u);
}
