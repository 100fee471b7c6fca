#include "brainvision/BrainampVmrk.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "text/MemoryFile.h"
#include "text/Paths.h"
#include "text/RunContext.h"
#include "text/TextScan.h"
#include "text/Types.h"

namespace {

// The non-empty pieces of a marker definition cut at every ','. A "New
// Segment" line has an empty description, so its position is the second piece.
void Fields(std::string_view value, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t start = 0;
    while (start <= value.size()) {
        auto comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        if (comma > start) fields.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
}

// The unsigned decimal number at the start of text (white space and a '+'
// skipped, trailing text ignored); 0 when there is none or it exceeds max.
std::uint64_t UnsignedAt(std::string_view text, std::uint64_t max)
{
    const DecimalRead read = ReadDecimal(text, max);
    return read.negative || read.overflow ? 0 : read.magnitude;
}

// A position of the file (counted from 1) as a sample index counted from 0.
// A position that is no number, or 0, gives index 0 rather than wrapping to
// the far end of the recording.
std::uint32_t PositionAt(std::string_view field)
{
    const auto position = UnsignedAt(field, std::numeric_limits<std::uint32_t>::max());
    return position == 0 ? 0 : static_cast<std::uint32_t>(position - 1);
}

// True when the field begins with a number past max: such a number cannot be held (a position
// past the 32-bit sample index and the "time" of the MAT file, a size past 32 bits, a code past
// 16 bits), and its marker is skipped with a report rather than given a number it never had.
bool OutOfRange(std::string_view field, std::uint64_t max)
{
    const DecimalRead read = ReadDecimal(field, max);
    return read.digits && !read.negative && read.overflow;
}

// The position field of a marker of another type. Such markers carry a free
// description ("Comment,Sync On,7630,1,0", "Event,254,1770,1,0"), so the
// position is the third field of the definition with empty fields counted,
// when it is a number; else the first field after the type made of digits
// only. Null when no field is a number: the marker has no place.
std::optional<std::string_view> OtherPosition(std::string_view value, const std::vector<std::string_view>& fields)
{
    std::string_view third;
    auto start = value.find(',');
    if (start != std::string_view::npos) start = value.find(',', start + 1);
    if (start != std::string_view::npos) third = value.substr(start + 1, value.find(',', start + 1) - start - 1);
    if (!third.empty() && IsDigits(third)) return third;
    for (std::size_t i = 1; i < fields.size(); ++i)
        if (IsDigits(fields[i])) return fields[i];
    return std::nullopt;
}

// The code of a stimulus description such as "S  1" or "R 12": the first
// character after white space is the letter, whatever it is, then the number.
// A description that begins with a digit has no letter ("254", as newer
// recorders write it): the whole number is the code.
std::string_view CodeText(std::string_view description)
{
    std::size_t i = 0;
    while (i < description.size() && IsSpace(description[i])) ++i;
    if (i == description.size()) return {};
    const bool lettered = description[i] < '0' || description[i] > '9';
    return description.substr(lettered ? i + 1 : i);
}
std::uint16_t StimulusCode(std::string_view description)
{
    return static_cast<std::uint16_t>(UnsignedAt(CodeText(description), 65535));
}

// True when text starts with a marker definition line: "Mk" and a digit.
bool IsMarkerLine(std::string_view text)
{
    return text.size() > 2 && text[0] == 'M' && text[1] == 'k' && text[2] >= '0' && text[2] <= '9';
}

// text without its marker definition lines ("Mk" and a digit at the start of a
// line). A marker block broken by a blank line or comment goes on after it;
// those markers were read into the list and are written renumbered, and a
// second copy under the old numbers would clash with the new ones for any
// reader that takes the last definition of a key.
std::string WithoutMarkerLines(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    TextScan::LineWalker walker(text);
    std::string_view line;
    for (std::size_t start = walker.Offset(); walker.Next(line); start = walker.Offset())
        if (!IsMarkerLine(line)) kept += text.substr(start, walker.Offset() - start);
    return kept;
}

// One definition line of the marker section: its number N of "Mk<N>=" and the definition after
// the '=' up to the line end.
struct MarkerLine {
    std::uint64_t number = 0;
    std::string_view value;
    std::size_t line = 0;  // its line in the file, counted from 1, for reports
};

// Every definition line of the marker section ("[Marker Infos]" up to the next line opening a
// section; the whole text when it has none), sorted by number, lines of one number in file order.
// A line that begins like a definition but has no '=' after its number is skipped with a warning.
std::vector<MarkerLine> MarkerLines(RunContext& context, std::string_view text, const std::string& path)
{
    std::vector<MarkerLine> found;
    const bool sectioned = Contains(text, "[Marker Infos]");
    bool inSection = !sectioned;
    TextScan::LineWalker walker(text);
    for (std::string_view line; walker.Next(line);) {
        if (!line.empty() && line[0] == '[') {
            inSection = !sectioned || Contains(line, "[Marker Infos]");
            continue;
        }
        if (!inSection || !IsMarkerLine(line)) continue;
        const DecimalRead read = ReadDecimal(line.substr(2), std::numeric_limits<std::uint64_t>::max());
        const std::size_t equal = 2 + read.end;
        if (read.negative || equal >= line.size() || line[equal] != '=') {
            TextScan::ReportSkippedLine(context, path, walker.Number());
            continue;
        }
        std::string_view value = line.substr(equal + 1);
        value = value.substr(0, value.find('\r'));
        found.push_back({read.magnitude, value, walker.Number()});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const MarkerLine& a, const MarkerLine& b) { return a.number < b.number; });
    return found;
}

// Warns once for every number that is repeated and once for every run of numbers missing from
// the count of 1, 2, 3 ... that the sorted definitions should hold.
void ReportNumbering(RunContext& context, const std::vector<MarkerLine>& lines, const std::string& path)
{
    std::uint64_t expected = 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::uint64_t number = lines[i].number;
        if (i > 0 && number == lines[i - 1].number) {
            if (i < 2 || lines[i - 2].number != number)
                context.Report(Site::VmrkMarkerNumberRepeated, path + " Mk" + std::to_string(number));
            continue;
        }
        if (number > expected) {
            std::string missing = path + " Mk" + std::to_string(expected);
            if (number - 1 > expected) missing += " to Mk" + std::to_string(number - 1);
            context.Report(Site::VmrkMarkerNumberMissing, missing);
        }
        if (number >= expected && number < std::numeric_limits<std::uint64_t>::max()) expected = number + 1;
    }
}

// Builds the marker list in reading order. A segment start goes before the
// trailing run of markers at its own position, so the segment starts of the
// run that is still open are held apart (newest first when placed) while the
// run's other markers go straight to the list; once a marker at another
// position closes the run, its segment starts are put before it in one move.
// Each marker is moved a bounded number of times however long the run grows.
class ListBuilder {
public:
    ListBuilder(std::vector<CMarker>& markers, std::vector<std::size_t>& segments)
        : markers_(markers), segments_(segments), runStart_(markers.size())
    {
    }

    // The last marker of the list as it stands, or null when it is empty.
    CMarker* Last()
    {
        if (markers_.size() > runStart_ || starts_.empty()) return markers_.empty() ? nullptr : &markers_.back();
        return &starts_.front();
    }

    // Notes the index the segment start takes when it is inserted; a later
    // segment start at the same place takes that index in its turn.
    void AddSegmentStart(CMarker&& marker)
    {
        OpenRun(marker.position);
        segments_.push_back(runStart_);
        starts_.push_back(std::move(marker));
    }

    void Append(CMarker&& marker)
    {
        OpenRun(marker.position);
        markers_.push_back(std::move(marker));
    }

    void Close()
    {
        if (!starts_.empty()) {
            const auto at = markers_.begin() + static_cast<std::ptrdiff_t>(runStart_);
            markers_.insert(at, std::make_move_iterator(starts_.rbegin()), std::make_move_iterator(starts_.rend()));
            starts_.clear();
        }
        runStart_ = markers_.size();
    }

private:
    // Closes the open run unless it holds markers at this position.
    void OpenRun(std::uint32_t position)
    {
        if ((!starts_.empty() || markers_.size() > runStart_) && position == runPosition_) return;
        Close();
        runPosition_ = position;
    }

    std::vector<CMarker>& markers_;
    std::vector<std::size_t>& segments_;
    std::vector<CMarker> starts_;  // segment starts of the open run, in reading order
    std::size_t runStart_;         // index in markers_ of the open run's first other marker
    std::uint32_t runPosition_ = 0;
};

}  // namespace

CMarker::CMarker(std::string text_, std::uint16_t code_, std::uint32_t position_, std::int32_t points_)
    : kind(Stimulus), text(std::move(text_)), code(code_), position(position_), points(points_)
{
}

CMarker::CMarker(std::string text_, std::uint32_t position_, std::string date_)
    : kind(NewSegment), excluded(true), text(std::move(text_)), code(256), position(position_), date(std::move(date_))
{
}

CMarker::CMarker(std::string text_, std::uint32_t position_)
    : kind(Other), excluded(true), text(std::move(text_)), position(position_)
{
}

CMarker::CMarker(std::uint16_t code_, std::string name_, std::string text_, std::uint32_t position_)
    : kind(Other), text(std::move(text_)), name(std::move(name_)), code(code_), position(position_)
{
}

double CMarker::ComputeStartTime(double samplingRate)
{
    // The date is YYYYMMDDhhmmss followed by microseconds; the day plays no part.
    if (date.size() < 15) {
        startTime = 0.0;
        return 0.0;
    }
    const std::string_view d = date;
    const double hours = RealValue(d.substr(8, 2));
    const double minutes = RealValue(d.substr(10, 2));
    const double seconds = RealValue(d.substr(12, 2));
    const double microseconds = RealValue(d.substr(14));
    const double t = ((hours * 60.0 + minutes) * 60.0 + seconds) * 1000000.0 + microseconds;
    startTime = t / 1000000.0 * samplingRate;
    return std::round(startTime);
}

bool BrainampVmrk::Process(RunContext& context, const std::string& path, bool keepOtherMarkers)
{
    MemoryFile file;
    file.cursor = 0;
    if (!file.Read(context, path)) return false;  // reported by the file services

    // A hand-edited file may have lost a number or hold two lines of one: every definition is
    // read in the order of its number, and the numbering is reported, never taken as the end.
    const std::vector<MarkerLine> lines = MarkerLines(context, file.content, path);
    ReportNumbering(context, lines, path);
    // Growing the list one doubling at a time would move every marker again
    // and touch fresh memory at each step; room that cannot be had only costs that.
    // A text of short lines cannot make the room larger than a real file of its size would need.
    constexpr std::size_t kShortestLine = 20;  // "Mk1=Stimulus,S1,1,1" and its line end
    TryAllocate([&] { markers.reserve(markers.size() + std::min(lines.size(), file.content.size() / kShortestLine)); });

    std::vector<std::size_t> noted;
    ListBuilder list(markers, noted);
    std::string value;
    std::vector<std::string_view> fields;
    for (const MarkerLine& line : lines) {
        value = line.value;
        Fields(value, fields);
        if (fields.empty()) continue;
        if (fields[0] == "New Segment") {
            // A segment start or stimulus without the fields that place it is a marker lost:
            // named with its line, never passed over.
            if (fields.size() < 2) {
                TextScan::ReportSkippedLine(context, path, line.line);
                continue;
            }
            if (OutOfRange(fields[1], std::numeric_limits<std::uint32_t>::max())) {
                context.Report(Site::VmrkFieldOutOfRange, path + " line " + std::to_string(line.line));
                continue;
            }
            list.AddSegmentStart(CMarker(value, PositionAt(fields[1]), std::string(fields.back())));
        } else if (fields[0] == "Stimulus") {
            if (fields.size() < 4) {
                TextScan::ReportSkippedLine(context, path, line.line);
                continue;
            }
            if (OutOfRange(fields[2], std::numeric_limits<std::uint32_t>::max()) ||
                OutOfRange(fields[3], std::numeric_limits<std::int32_t>::max()) ||
                OutOfRange(CodeText(fields[1]), 65535)) {
                context.Report(Site::VmrkFieldOutOfRange, path + " line " + std::to_string(line.line));
                continue;
            }
            const auto points = UnsignedAt(fields[3], std::numeric_limits<std::int32_t>::max());
            CMarker stimulus(value, StimulusCode(fields[1]), PositionAt(fields[2]), static_cast<std::int32_t>(points));
            // A stimulus one sample after another is the same event seen twice:
            // both take the earlier place and the first is passed over.
            CMarker* previous = list.Last();
            if (previous && previous->kind == Stimulus && previous->code < 256 && stimulus.code < 256 &&
                stimulus.position == previous->position + 1) {
                stimulus.position = previous->position;
                previous->excluded = true;
                ++mergedCount;
            }
            list.Append(std::move(stimulus));
        } else if (keepOtherMarkers) {
            const auto position = OtherPosition(value, fields);
            if (!position) continue;
            if (OutOfRange(*position, std::numeric_limits<std::uint32_t>::max())) {
                context.Report(Site::VmrkFieldOutOfRange, path + " line " + std::to_string(line.line));
                continue;
            }
            list.Append(CMarker(value, PositionAt(*position)));
        }
    }
    list.Close();
    segments = std::move(noted);
    return true;
}

bool BrainampVmrk::SaveEegLab(RunContext& context, const std::string& outputPath,
                              const std::string& sourceDataPath) const
{
    const std::string sourceMarkers = ReplaceExtension(sourceDataPath, "vmrk");
    const std::string outputMarkers = ReplaceExtension(outputPath, "vmrk");
    MemoryFile file;
    file.cursor = 0;
    if (!file.Read(context, sourceMarkers)) return context.Report(Site::VmrkMemoryUnread);

    std::string directory, sourceName, sourceExtension, outputName, outputExtension;
    SplitPath(sourceDataPath, directory, sourceName, sourceExtension);
    SplitPath(outputMarkers, directory, outputName, outputExtension);
    // Every "DataFile" line outside the marker definitions names the copy's data file, by the key
    // rule of the header; the head then runs to the end of the first of them.
    {
        const std::string name = outputName + "." + sourceExtension;
        const auto values = TextScan::KeyValues(file.content, "DataFile", IsMarkerLine);
        for (auto value = values.rbegin(); value != values.rend(); ++value)
            file.content.replace(value->start, value->size, name);
        file.cursor = values.empty() ? 0 : values.front().start + name.size();
    }

    // What follows the marker block: the block opens with the first line that
    // begins with "Mk" and runs while lines hold "Mk"; the line that ends it
    // is dropped, and so are marker lines after it.
    std::string& text = file.content;
    std::string tail;
    bool inBlock = false;
    TextScan::LineWalker walker(text);
    for (std::string_view line; walker.Next(line);) {
        if (!inBlock) {
            inBlock = line.substr(0, 2) == "Mk";
        } else if (line.find("Mk") == std::string_view::npos) {
            tail = WithoutMarkerLines(std::string_view(text).substr(walker.Offset()));
            break;
        }
    }

    // The head ends at the first definition line after the data file's name, whatever its number.
    std::size_t first = std::string::npos;
    if (file.cursor <= text.size()) {
        TextScan::LineWalker lines(text);
        std::string_view line;
        for (std::size_t start = lines.Offset(); first == std::string::npos && lines.Next(line); start = lines.Offset())
            if (start >= file.cursor && IsMarkerLine(line)) first = start;
    }
    if (first != std::string::npos) text.resize(first);
    // A source whose last line has no line end (a file without markers) would
    // glue the first marker onto that line, where readers of the file do not
    // find it.
    if (!markers.empty() && !text.empty() && text.back() != '\n') text += "\r\n";
    for (std::size_t n = 0; n < markers.size(); ++n) {
        text += "Mk";
        text += std::to_string(n + 1);
        text += '=';
        text += markers[n].text;
        text += "\r\n";
    }
    text += "\n\n";
    text += tail;
    return file.Write(context, outputMarkers);
}
