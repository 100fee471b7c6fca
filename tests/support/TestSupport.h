// Helpers shared by the unit and end-to-end tests: scratch directories,
// whole-file access, capturing the report channel and running binaries.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under the system temp directory, removed with its content on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + separator + name, every '/' the native separator
    std::string operator/(const std::string& name) const;

private:
    std::string path_;
};

// The path with every '/' turned into the native separator, as the path helpers write it.
std::string Native(std::string path);

// Writes bytes to a file (creating or truncating it).
void WriteFile(const std::string& path, const std::string& bytes);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Captures what the code under test writes to standard output (the report channel).
class CaptureStdout {
public:
    CaptureStdout();
    ~CaptureStdout();
    // Stops capturing (once) and returns what was written.
    std::string Finish();

private:
    int saved_ = -1;
    std::string file_;
    bool done_ = false;
    std::string text_;
};

// The folder of real BrainVision recordings shared beside the repository (it may be absent).
std::string RealRecordingsRoot();
// Every regular file below RealRecordingsRoot() whose extension, compared
// without case, is one of extensions (".vhdr", ...), sorted; empty when the folder is absent.
std::vector<std::string> RealRecordingFiles(const std::vector<std::string>& extensions);

// Running programs (Programs.cpp): POSIX processes, for the end-to-end tests only.
struct RunResult {
    std::string out;
    std::string err;
    int code = -1;  // the process exit status (0..255), or -1 when it did not exit normally
};

// Runs binary with arguments in directory cwd (standard input empty); captures both streams.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& arguments, const std::string& cwd = "");

// Starts binary with arguments, its standard streams on /dev/null; returns its process id.
int StartProgram(const std::string& binary, const std::vector<std::string>& arguments);

// The environment list of a study written by make_study, its one environment repeated with
// each of outputFolders (relative to the study) as its output folder; "" when the list is not
// the generator's.
std::string RepeatedStudyList(const std::string& study, const std::vector<std::string>& outputFolders);

// The MAT file as scipy reads it (matDump is tests/support/matdump.py): one line per variable,
// its path, class, dimensions and content. A failed read is a test failure.
std::string ReadMatWithScipy(const std::string& matDump, const std::string& matFile,
                             const std::vector<std::string>& paths = {});
// The line of such a dump for path, or "" when absent.
std::string MatEntry(const std::string& dump, const std::string& path);

// The field names of the struct at path (as "top.Events.EventTypes") of a MAT file loaded
// by Octave, one line each: the name, then 1 when MATLAB takes it as a name, else 0. A
// failed load is a test failure.
std::string FieldNamesWithOctave(const std::string& matFile, const std::string& path);

}  // namespace testsupport
