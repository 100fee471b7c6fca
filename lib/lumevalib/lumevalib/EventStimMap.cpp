#include "lumevalib/EventStimMap.h"

#include "lumevalib/File.h"
#include "lumevalib/TextScan.h"
#include "lumevalib/Types.h"

namespace {
constexpr const char* kLocation = "lib/lumevalib/lumevalib/EventStimMap.cpp";
}

bool EventStimMap::Read(const std::string& path)
{
    std::string text;
    if (Lumeva::Load(path, text) != Lumeva::LoadResult::Done) return ReportError("Opening log file : ", path, kLocation, 9);

    // The file gives code, name, position; the table is keyed by (position, code).
    TextScan::ForEachEntry(text, path, 0xFFFF, 0xFFFFFFFF,
                           [this](std::uint32_t code, std::string_view name, std::uint32_t position) {
        (*this)[EventStimKey{position, static_cast<std::uint16_t>(code)}] = std::string(name);
    });
    return true;
}
