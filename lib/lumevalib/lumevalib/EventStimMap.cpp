#include "lumevalib/EventStimMap.h"

#include "lumevalib/TextScan.h"
#include "lumevalib/Types.h"

namespace {
constexpr const char* kLocation = "lib/lumevalib/lumevalib/EventStimMap.cpp";
}

bool EventStimMap::Read(const std::string& path)
{
    std::string text;
    if (!TextScan::ReadWholeFile(path, text)) return ReportError("Opening log file : ", path, kLocation, 9);

    TextScan::Cursor cursor(text);
    for (;;) {
        std::uint32_t code = 0;
        std::string_view name;
        std::uint32_t position = 0;
        if (!cursor.Entry(0xFFFF, code, name, 0xFFFFFFFF, position)) break;
        (*this)[EventStimKey{position, static_cast<std::uint16_t>(code)}] = std::string(name);
    }
    return true;
}
