#include "insertion/EventStimMap.h"

#include <algorithm>

#include "text/File.h"
#include "text/TextScan.h"
#include "text/Types.h"

bool EventStimMap::Read(RunContext& context, const std::string& path)
{
    std::string text;
    if (Lumeva::Load(path, text) != Lumeva::LoadResult::Done || TextScan::RefuseWideText(context, text, path))
        return context.Report(Site::EventStimMapUnread, path);

    // The file gives code, name, position. A code or a position out of what a marker can hold is
    // still a stimulation of the file: the insertion accounts for it with its reason.
    // One entry a line at most: room for them all at once, rather than a list that doubles.
    constexpr std::size_t kShortestEntry = 6;  // "1 a 1" and its line end
    TryAllocate([&] { reserve(size() + TextScan::EntryRoom(text, kShortestEntry)); });
    TextScan::LineWalker walker(text);
    for (std::string_view line; walker.Next(line);) {
        TextScan::Cursor cursor(line);
        if (cursor.AtEnd()) continue;
        TextScan::Cursor entry(line);
        EventStim stim;
        std::string_view name;
        if (entry.Integer(stim.code) && entry.Word(name) && entry.Integer(stim.position) && entry.AtEnd()) {
            auto kept = names_.find(name);
            if (kept == names_.end()) kept = names_.emplace(name).first;
            stim.name = *kept;
            stim.line = walker.Number();
            push_back(std::move(stim));
        } else {
            TextScan::ReportSkippedLine(context, path, walker.Number());
        }
    }
    Order();
    return true;
}

void EventStimMap::Order()
{
    // A file written in time order, as the stimulation program writes it, is already in table order.
    const auto before = [](const EventStim& a, const EventStim& b) {
        return a.position != b.position ? a.position < b.position : a.code < b.code;
    };
    if (std::is_sorted(begin(), end(), before)) return;
    std::stable_sort(begin(), end(), before);
}
