// Console texts shared by the two programs: flushed lines, the banner that
// opens every run of ombrix and of the converter, and the end of a run, which
// only main applies.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The text that opens the banner of both programs, as users know it; the version of the build is
// kOmbrixVersion (Version.h), which --version prints and the records name.
inline constexpr const char* kSoftwareVersion = "Release 2014-07-21";

// How a run ends: its exit code, the message for standard error (empty: none) and whether the
// end-of-run pause is due. The routines return it; main alone ends the process with it.
struct RunEnd {
    int exitCode = 0;
    std::string fatalMessage;
    bool pause = false;
};

// The ways a run ends in failure, one per row of FatalEnds.def.
enum class End {
#define OMBRIX_FATAL_END(id, status, line) id,
#include "FatalEnds.def"
#undef OMBRIX_FATAL_END
};

// A failed run ended as end says: its exit status and its line for standard error, each {} of
// the line replaced by the next of values, with the pause.
RunEnd Fatal(End end, std::initializer_list<std::string_view> values = {});

// Writes a fatal line and a line end to standard error at once (nothing when it is empty), so that it
// stands after the lines of the part it ends.
void WriteFatalLine(const std::string& message);

// Writes the message of end (if any) and a line end to standard error, runs the pause when it is
// due; returns the exit code for main.
int EndRun(const RunEnd& end);

// The end of a command that runs several parts (sources, lists) one after the other: add each
// part's end as it comes. Its fatal message is written at once, so that it stands after that part's
// lines; the exit code is the worst of the parts' (-3 before -2 before -1, the ends of a part that
// could not run at all, before -4, a part that ran but not to its end everywhere, before 0), and
// the pause is due when any part asks for it.
class RunEnds {
public:
    void Add(const RunEnd& end);
    // The end of the whole command, its messages already written.
    RunEnd Result() const { return end_; }

private:
    RunEnd end_;
};

// One way in which parts of a run ended, for its summary line: the word that says it ("failed"),
// how many parts ended so, and the names of those parts as the line lists them (empty: none).
struct SummaryCount {
    std::string_view word;
    std::size_t count = 0;
    std::string names;
};

// The line that closes a run of several parts: "3 environments: 2 done, 1 failed (study.txt line 8)"
// for total parts called noun (singular; an "s" is added unless total is 1), then each of counts as
// "COUNT WORD (NAMES)"; the first count is always given, each other only when it is not 0.
std::string SummaryLine(std::size_t total, std::string_view noun, const std::vector<SummaryCount>& counts);

// The words of a command without the parts at the positions of others (every part but one), so
// that the banner of a part repeats the command as if it named only that part.
std::vector<std::string> WordsWithout(const std::vector<std::string>& words, const std::vector<std::size_t>& others);

// Writes text and a line end to standard output and flushes, so that every line keeps its place
// among the reports.
void Line(std::string_view text = {});

// The words of a command line, as the banner repeats them.
std::vector<std::string> Words(char** arguments, int count);

// The version block, then the program name followed by every word of the command.
void PrintBanner(const std::vector<std::string>& words, const char* programName);
