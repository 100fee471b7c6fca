#include "lumevalib/EventStimMap.h"

#include "lumevalib/File.h"
#include "lumevalib/TextScan.h"
#include "lumevalib/Types.h"

bool EventStimMap::Read(const std::string& path)
{
    std::string text;
    if (Lumeva::Load(path, text) != Lumeva::LoadResult::Done) return Report(Site::EventStimMapUnread, path);

    // The file gives code, name, position; the table is keyed by (position, code).
    TextScan::ForEachEntry(text, path, 0xFFFF, 0xFFFFFFFF,
                           [this](std::uint32_t code, std::string_view name, std::uint32_t position) {
        (*this)[EventStimKey{position, static_cast<std::uint16_t>(code)}] = std::string(name);
    });
    return true;
}
