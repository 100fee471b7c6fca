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

constexpr FatalEnd kFatalEnds[] = {
#define OMBRIX_FATAL_END(id, status, line) {status, line},
#include "FatalEnds.def"
#undef OMBRIX_FATAL_END
};

}  // namespace

RunEnd Fatal(End end, std::initializer_list<std::string_view> values)
{
    const FatalEnd& row = kFatalEnds[static_cast<std::size_t>(end)];
    std::string message;
    const std::string_view* value = values.begin();
    for (std::size_t i = 0; i < row.line.size(); ++i) {
        if (row.line.compare(i, 2, "{}") == 0 && value != values.end()) {
            message.append(*value++);
            ++i;
        } else {
            message.push_back(row.line[i]);
        }
    }
    return RunEnd{row.status, message, true};
}

int EndRun(const RunEnd& end)
{
    if (!end.fatalMessage.empty()) {
        std::string text = end.fatalMessage;
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    if (end.pause) Platform::Pause();
    return end.exitCode;
}

void RunEnds::Add(const RunEnd& end)
{
    if (!end.fatalMessage.empty()) {
        std::string text = end.fatalMessage;
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    end_.exitCode = std::min(end_.exitCode, end.exitCode);
    end_.pause = end_.pause || end.pause;
}

std::vector<std::string> WordsWithout(const std::vector<std::string>& words, const std::vector<std::size_t>& others)
{
    std::vector<std::string> kept;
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
