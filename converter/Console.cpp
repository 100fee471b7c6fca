/*
 * Turns the way a run ends into text and an exit code, and prints the console lines around it.
 * Fatal fills a table row's message into a RunEnd, which either goes straight to EndRun or is
 * merged with others by RunEnds. Messages go to stderr and ordinary lines to stdout, both flushed
 * after each write so the two streams keep their order.
 */
#include "Console.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/Platform.h"

namespace {

struct FatalEnd {
    int status;
    std::string_view line;
};

// The enum End expands the same rows in the same order, so an End value cast to an index finds its
// own row here.
constexpr FatalEnd kFatalEnds[] = {
#define OMBRIX_FATAL_END(id, status, line) {status, line},
#include "FatalEnds.def"
#undef OMBRIX_FATAL_END
};

// How bad an exit status is, for the worst of several: 0, then a run that ran but not every part of
// it to its end (NotAllDone), then those of a run that could not run at all, -1 before -2 before -3.
int Severity(int status)
{
    if (status == kFatalEnds[static_cast<std::size_t>(End::NotAllDone)].status) return 1;
    // Expects zero or negative statuses: -1 gives 2 and -3 gives 4, all above the 1 of NotAllDone,
    // which must therefore be tested first.
    return status == 0 ? 0 : 1 - status;
}

}  // namespace

RunEnd Fatal(End end, std::initializer_list<std::string_view> values)
{
    const FatalEnd& row = kFatalEnds[static_cast<std::size_t>(end)];
    std::string message;
    const std::string_view* value = values.begin();
    for (std::size_t i = 0; i < row.line.size(); ++i) {
        // Once the values run out, a further {} stays in the text as it is; surplus values are
        // ignored. Inserted values are not searched for {}.
        if (row.line.compare(i, 2, "{}") == 0 && value != values.end()) {
            message.append(*value++);
            ++i;
        } else {
            message.push_back(row.line[i]);
        }
    }
    return RunEnd{row.status, message, true};
}

void WriteFatalLine(const std::string& message)
{
    if (message.empty()) return;
    const std::string text = message + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int EndRun(const RunEnd& end)
{
    WriteFatalLine(end.fatalMessage);
    if (end.pause) Platform::Pause();
    return end.exitCode;
}

void RunEnds::Add(const RunEnd& end)
{
    WriteFatalLine(end.fatalMessage);
    // The message is not kept in end_, so passing Result() to EndRun does not write it twice.
    if (Severity(end.exitCode) > Severity(end_.exitCode)) end_.exitCode = end.exitCode;
    end_.pause = end_.pause || end.pause;
}

std::string SummaryLine(std::size_t total, std::string_view noun, const std::vector<SummaryCount>& counts)
{
    std::string line = std::to_string(total) + " " + std::string(noun) + (total == 1 ? "" : "s") + ":";
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const SummaryCount& count = counts[i];
        // With none converted, the line still reads "2 sources: 0 converted, 2 failed (a.asc,
        // b.asc)".
        if (i > 0 && count.count == 0) continue;
        line += (i == 0 ? " " : ", ") + std::to_string(count.count) + " " + std::string(count.word);
        if (!count.names.empty()) line += " (" + count.names + ")";
    }
    return line;
}

std::vector<std::string> WordsWithout(const std::vector<std::string>& words, const std::vector<std::size_t>& others)
{
    std::vector<std::string> kept;
    // Matches by position, not by text, so a word that occurs twice loses only the listed
    // occurrence.
    for (std::size_t i = 0; i < words.size(); ++i)
        if (std::find(others.begin(), others.end(), i) == others.end()) kept.push_back(words[i]);
    return kept;
}

void Line(std::string_view text)
{
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::vector<std::string> Words(char** arguments, int count)
{
    return std::vector<std::string>(arguments, arguments + (count > 0 ? count : 0));
}

void PrintBanner(const std::vector<std::string>& words, const char* programName)
{
    Line(std::string("Software version : ") + kSoftwareVersion);
    Line();
    std::string command = programName;
    for (const std::string& word : words) {
        command.push_back(' ');
        command.append(word);
    }
    Line(command);
    Line();
}
