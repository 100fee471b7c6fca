#include "insertion/EventStimMap.h"

#include <algorithm>

#include "text/File.h"
#include "text/TextScan.h"

bool EventStimMap::Read(RunContext& context, const std::string& path)
{
    std::string text;
    if (Lumeva::Load(path, text) != Lumeva::LoadResult::Done) return context.Report(Site::EventStimMapUnread, path);

    // The file gives code, name, position. A code or a position out of what a marker can hold is
    // still a stimulation of the file: the insertion accounts for it with its reason.
    TextScan::LineWalker walker(text);
    for (std::string_view line; walker.Next(line);) {
        TextScan::Cursor cursor(line);
        if (cursor.AtEnd()) continue;
        TextScan::Cursor entry(line);
        EventStim stim;
        std::string_view name;
        if (entry.Integer(stim.code) && entry.Word(name) && entry.Integer(stim.position) && entry.AtEnd()) {
            stim.name = name;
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
    std::stable_sort(begin(), end(), [](const EventStim& a, const EventStim& b) {
        return a.position != b.position ? a.position < b.position : a.code < b.code;
    });
}
