// Console texts shared by the two programs: flushed lines and the banner that
// opens every run of ombrix and of the converter.
#pragma once

#include <string_view>

// Writes text and a line end to standard output and flushes, so that every line keeps its place
// among the reports.
void Line(std::string_view text = {});

// The version block, then the program name followed by every argument.
void PrintBanner(char** arguments, int count, const char* programName);

// Writes message and a line end to standard error, runs the end-of-run pause and ends the process
// with code.
[[noreturn]] void FatalExit(std::string_view message, int code);
