// Console texts shared by the two programs: flushed lines, the banner that
// opens every run of ombrix and of the converter, and the end of a run, which
// only main applies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The version both programs show in their banner and record in what they leave beside results.
inline constexpr const char* kSoftwareVersion = "Release 2014-07-21";

// How a run ends: its exit code, the message for standard error (empty: none) and whether the
// end-of-run pause is due. The routines return it; main alone ends the process with it.
struct RunEnd {
    int exitCode = 0;
    std::string fatalMessage;
    bool pause = false;
};

// A failed run: message for standard error, code as exit code, with the pause.
RunEnd Fatal(std::string_view message, int code);

// Writes the message of end (if any) and a line end to standard error, runs the pause when it is
// due; returns the exit code for main.
int EndRun(const RunEnd& end);

// Writes text and a line end to standard output and flushes, so that every line keeps its place
// among the reports.
void Line(std::string_view text = {});

// The words of a command line, as the banner repeats them.
std::vector<std::string> Words(char** arguments, int count);

// The version block, then the program name followed by every word of the command.
void PrintBanner(const std::vector<std::string>& words, const char* programName);
