#include "lumevalib/Types.h"

#include <cstdio>

namespace {

void WriteReport(const char* kind, std::string_view message, std::string_view object,
                 std::string_view location, int line)
{
    // Each piece is written and flushed before returning, so reports keep
    // their place among the driver's own console lines.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::string text(kind);
    text.append(location);
    text.append(" (");
    text.append(std::to_string(line));
    text.append(") ");
    text.append(message);
    text.push_back(' ');
    text.append(object);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

bool ReportError(std::string_view message, std::string_view object, std::string_view location, int line)
{
    WriteReport("ERROR in : ", message, object, location, line);
    return false;
}

void ReportWarning(std::string_view message, std::string_view object, std::string_view location, int line)
{
    WriteReport("WARNING in : ", message, object, location, line);
}
