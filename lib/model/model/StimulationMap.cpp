/*
 * Counts the markers of each code and carries the counts to and from a text log. Write builds the
 * whole text in memory before it opens the output, and Read loads the whole file before it touches
 * the map. Failures go through context.Report, whose result is returned to the caller.
 */
#include "model/StimulationMap.h"

#include "platform/Platform.h"
#include "text/File.h"
#include "text/TextScan.h"
#include "text/Types.h"

namespace {

constexpr std::size_t kCodeWidth = 10;
constexpr std::size_t kNameWidth = 30;

void AppendPadded(std::string& line, const std::string& text, std::size_t width)
{
    // A text longer than the width is kept whole and pushes the rest of the line to the right.
    line.append(text);
    if (text.size() < width) line.append(width - text.size(), ' ');
}

}  // namespace

void StimulationMap::Add(std::uint16_t code, const std::string& name)
{
    // try_emplace leaves an existing entry alone, so the first name given for a code stays.
    auto [entry, created] = try_emplace(code, StimulationEntry{name, 1});
    if (!created) ++entry->second.count;
}

std::string StimulationMap::NameForFile(std::uint16_t code, const std::string& name)
{
    // A blank name column would make the reader take the count for the name
    // and lose every entry after it.
    return name.empty() ? "code" + std::to_string(code) : name;
}

bool StimulationMap::Write(RunContext& context, const std::string& path, const StimulationMap& map)
{
    // With the old log gone first, a write that fails later does not leave it to be taken for the
    // new one.
    Lumeva::File::Remove(context, path);
    std::string text;
    for (const auto& [code, entry] : map) {
        AppendPadded(text, std::to_string(code), kCodeWidth);
        AppendPadded(text, NameForFile(code, entry.name), kNameWidth);
        text.push_back(' ');
        text.append(std::to_string(entry.count));
        text.append(Platform::kTextLineEnd);
    }
    // The text goes to a temporary file that takes the final name at Commit. An empty map gives an
    // empty log.
    Platform::OutputFile file(path);
    if (!file.IsOpen()) return context.Report(Site::StimulationLogUnopened, path);
    // A log cut short (a full disk) would drop codes without anyone noticing.
    if (!file.Write(text.data(), text.size()) || !file.Commit())
        return context.Report(Site::StimulationLogNotWritten, path);
    return true;
}

bool StimulationMap::Read(RunContext& context, const std::string& path, StimulationMap& map)
{
    if (!Platform::Status(path)) return context.Report(Site::StimulationLogMissing, path);
    std::string text;
    if (Lumeva::Load(path, text) != Lumeva::LoadResult::Done || TextScan::RefuseWideText(context, text, path))
        return context.Report(Site::StimulationLogUnread, path);

    TextScan::ForEachEntry(context, text, path, 0xFFFF, 0xFFFFFFFF,
                           [&map](std::uint32_t code, std::string_view name, std::uint32_t count) {
                               // When a code stands on several lines, the last one wins; their
                               // counts are not added up.
                               map[static_cast<std::uint16_t>(code)] = StimulationEntry{std::string(name), count};
                           });
    return true;
}
