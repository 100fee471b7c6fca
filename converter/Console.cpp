#include "Console.h"

#include <cstdio>
#include <string>

#include "lumevalib/Platform.h"

RunEnd Fatal(std::string_view message, int code)
{
    return RunEnd{code, std::string(message), true};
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
