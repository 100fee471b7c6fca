#include "Console.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lumevalib/Platform.h"

void Line(std::string_view text)
{
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintBanner(char** arguments, int count, const char* programName)
{
    Line("Software version : Release 2014-07-21");
    Line();
    std::string command = programName;
    for (int i = 0; i < count; ++i) {
        command.push_back(' ');
        command.append(arguments[i]);
    }
    Line(command);
    Line();
}

void FatalExit(std::string_view message, int code)
{
    std::string text(message);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    Platform::Pause();
    std::exit(code);
}
