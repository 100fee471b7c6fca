#include "brainvision/BrainampVmrk.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "brainvision/BrainampVhdr.h"
#include "text/File.h"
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
    // One pass over the definition's few bytes: a search call per field would cost more than it.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ',') continue;
        if (i > start) fields.push_back(value.substr(start, i - start));
        start = i + 1;
    }
}

// The unsigned decimal number that read found at the start of a text (white space and a '+'
// skipped, trailing text ignored); 0 when there is none or it exceeds the read's max.
std::uint64_t Unsigned(const DecimalRead& read)
{
    return read.negative || read.overflow ? 0 : read.magnitude;
}

// A position of the file (counted from 1) as a sample index counted from 0.
// A position that is no number, or 0, gives index 0 rather than wrapping to
// the far end of the recording.
std::uint32_t PositionOf(std::uint64_t position)
{
    return position == 0 ? 0 : static_cast<std::uint32_t>(position - 1);
}
std::uint32_t PositionAt(std::string_view field)
{
    return PositionOf(Unsigned(ReadDecimal(field, std::numeric_limits<std::uint32_t>::max())));
}

// True when read found a number past its max: such a number cannot be held (a position past the
// 32-bit sample index and the "time" of the MAT file, a size past 32 bits, a code past 16 bits),
// and its marker is skipped with a report rather than given a number it never had.
bool OutOfRange(const DecimalRead& read)
{
    return read.digits && !read.negative && read.overflow;
}
bool OutOfRange(std::string_view field, std::uint64_t max)
{
    return OutOfRange(ReadDecimal(field, max));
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

// True when text starts with a marker definition line: "Mk" and a digit, after white space, as the
// key of any key line may stand.
bool IsMarkerLine(std::string_view text)
{
    text = TextScan::TrimmedLeft(text);
    return text.size() > 2 && text[0] == 'M' && text[1] == 'k' && text[2] >= '0' && text[2] <= '9';
}

// One definition line of the marker section: its number N of "Mk<N>=" and the definition after
// the '=' up to the line end.
struct MarkerLine {
    std::uint64_t number = 0;
    std::string_view value;
    std::size_t line = 0;  // its line in the file, counted from 1, for reports
};

// The section of the marker definitions.
constexpr std::string_view kMarkerSection = "Marker Infos";

// True when a line of text lies where its marker definitions are read: in the marker section,
// wherever it stands; anywhere in a text that has no marker section.
class MarkerPlace {
public:
    explicit MarkerPlace(std::string_view text) : sectioned_(TextScan::HasSection(text, kMarkerSection)) {}
    // True when the walker's last line is a line of the marker section.
    bool Holds(const TextScan::SectionWalker& walker) const { return !walker.Opens() && Covers(walker); }
    // True when it is a line of the marker section or the line that opens it.
    bool Covers(const TextScan::SectionWalker& walker) const { return !sectioned_ || walker.In(kMarkerSection); }

private:
    bool sectioned_;
};

// Walks the definition lines of the marker section in file order. A line that begins like a
// definition but has no '=' after its number is skipped, with a warning when asked.
class MarkerLineScan {
public:
    MarkerLineScan(std::string_view text) : walker_(text), place_(text) {}

    bool Next(RunContext& context, const std::string& path, bool reportSkipped, MarkerLine& found)
    {
        for (std::string_view line; walker_.Next(line);) {
            if (!place_.Holds(walker_) || !IsMarkerLine(line)) continue;
            // A definition is a key line by the one key rule (white space around the key and the
            // '=' is no part of them) whose key is "Mk" and its number, digits alone.
            const auto pair = TextScan::SplitKeyLine(line);
            const std::string_view digits = pair ? pair->key.substr(2) : std::string_view();
            const DecimalRead read = ReadDecimal(digits, std::numeric_limits<std::uint64_t>::max());
            if (!pair || read.overflow || read.end != digits.size()) {
                if (reportSkipped) TextScan::ReportSkippedLine(context, path, walker_.Lines().Number());
                continue;
            }
            found = {read.magnitude, pair->value, walker_.Lines().Number()};
            return true;
        }
        return false;
    }

private:
    TextScan::SectionWalker walker_;
    MarkerPlace place_;
};

// The number of the line of text (whose marker section place tells) after which the output copy's marker list goes (0:
// before the first): the line before the first definition of the marker section; when it has none, the last line of the
// section (its opening line included) that is not blank, so that the list stays in its section wherever the section
// stands.
std::size_t ListPlace(std::string_view text, const MarkerPlace& place)
{
    TextScan::SectionWalker walker(text);
    std::size_t lastFilled = 0;
    for (std::string_view line; walker.Next(line);) {
        const std::size_t number = walker.Lines().Number();
        if (place.Holds(walker) && IsMarkerLine(line)) return number - 1;
        if (place.Covers(walker) && !TextScan::Trimmed(line).empty()) lastFilled = number;
    }
    return lastFilled;
}

// Every definition line of the marker section sorted by number, lines of one number in file order.
std::vector<MarkerLine> SortedMarkerLines(RunContext& context, std::string_view text, const std::string& path)
{
    std::vector<MarkerLine> found;
    MarkerLineScan scan(text);
    for (MarkerLine line; scan.Next(context, path, false, line);) found.push_back(line);
    std::stable_sort(found.begin(), found.end(),
                     [](const MarkerLine& a, const MarkerLine& b) { return a.number < b.number; });
    return found;
}

// Warnings held back to be told in the order a reader of the sorted definitions tells them.
struct Notes {
    std::vector<std::pair<Site, std::string>> held;

    void Add(Site site, std::string text) { held.emplace_back(site, std::move(text)); }
    void Tell(RunContext& context) const
    {
        for (const auto& [site, text] : held) context.Report(site, text);
    }
};

// Follows the numbers of the definitions in sorted order and notes a warning once for every
// number that is repeated and once for every run of numbers missing from the count of 1, 2, 3 ...
// that they should hold. The warnings are told when asked, after those of the lines skipped.
class NumberingCheck {
public:
    void Next(std::uint64_t number, const std::string& path)
    {
        if (seen_ && number == last_) {
            if (!repeated_) notes_.Add(Site::VmrkMarkerNumberRepeated, path + " Mk" + std::to_string(number));
            repeated_ = true;
            return;
        }
        repeated_ = false;
        seen_ = true;
        last_ = number;
        if (number > expected_) {
            std::string missing = path + " Mk" + std::to_string(expected_);
            if (number - 1 > expected_) missing += " to Mk" + std::to_string(number - 1);
            notes_.Add(Site::VmrkMarkerNumberMissing, std::move(missing));
        }
        if (number >= expected_ && number < std::numeric_limits<std::uint64_t>::max()) expected_ = number + 1;
    }

    void Tell(RunContext& context) const { notes_.Tell(context); }

private:
    std::uint64_t expected_ = 1;
    std::uint64_t last_ = 0;
    bool seen_ = false;
    bool repeated_ = false;
    Notes notes_;
};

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

// Adds the marker that line defines to list, or notes the warning why it has none. fields is room for the
// definition's pieces; merged counts the stimulus pairs merged into one place.
void AddMarker(Notes& notes, const std::string& path, const MarkerLine& line, bool keepOtherMarkers,
               std::vector<std::string_view>& fields, ListBuilder& list, std::int32_t& merged)
{
    const std::string_view value = line.value;
    Fields(value, fields);
    if (fields.empty()) return;
    if (fields[0] == "New Segment") {
        // A segment start or stimulus without the fields that place it is a marker lost:
        // named with its line, never passed over.
        if (fields.size() < 2) {
            notes.Add(Site::LineSkipped, TextScan::FileLineText(path, line.line));
            return;
        }
        if (OutOfRange(fields[1], std::numeric_limits<std::uint32_t>::max())) {
            notes.Add(Site::VmrkFieldOutOfRange, TextScan::FileLineText(path, line.line));
            return;
        }
        list.AddSegmentStart(CMarker(NewSegment, value, PositionAt(fields[1])));
    } else if (fields[0] == "Stimulus") {
        if (fields.size() < 4) {
            notes.Add(Site::LineSkipped, TextScan::FileLineText(path, line.line));
            return;
        }
        // Each number is read once, for its range and its value.
        const DecimalRead position = ReadDecimal(fields[2], std::numeric_limits<std::uint32_t>::max());
        const DecimalRead points = ReadDecimal(fields[3], std::numeric_limits<std::int32_t>::max());
        const DecimalRead code = ReadDecimal(CodeText(fields[1]), 65535);
        if (OutOfRange(position) || OutOfRange(points) || OutOfRange(code)) {
            notes.Add(Site::VmrkFieldOutOfRange, TextScan::FileLineText(path, line.line));
            return;
        }
        CMarker stimulus(value, static_cast<std::uint16_t>(Unsigned(code)), PositionOf(Unsigned(position)),
                         static_cast<std::int32_t>(Unsigned(points)));
        // A stimulus one sample after another is the same event seen twice:
        // both take the earlier place and the first is passed over.
        CMarker* previous = list.Last();
        if (previous && previous->kind == Stimulus && previous->code < 256 && stimulus.code < 256 &&
            stimulus.position == previous->position + 1) {
            stimulus.position = previous->position;
            previous->excluded = true;
            ++merged;
        }
        list.Append(std::move(stimulus));
    } else if (keepOtherMarkers) {
        const auto position = OtherPosition(value, fields);
        if (!position) return;
        if (OutOfRange(*position, std::numeric_limits<std::uint32_t>::max())) {
            notes.Add(Site::VmrkFieldOutOfRange, TextScan::FileLineText(path, line.line));
            return;
        }
        list.Append(CMarker(Other, value, PositionAt(*position)));
    }
}

}  // namespace

CMarker::CMarker(std::string_view text_, std::uint16_t code_, std::uint32_t position_, std::int32_t points_)
    : kind(Stimulus), code(code_), position(position_), points(points_), text(text_)
{
}

CMarker::CMarker(MarkerKind kind_, std::string_view text_, std::uint32_t position_)
    : kind(kind_), excluded(true), code(kind_ == NewSegment ? 256 : 0), position(position_), text(text_)
{
}

CMarker::CMarker(std::uint16_t code_, std::string_view text_, std::uint32_t position_)
    : kind(Other), code(code_), position(position_), text(text_)
{
}

std::string_view CMarker::Date() const
{
    if (kind != NewSegment) return {};
    // The last piece of the definition cut at every ',' that is not empty.
    std::string_view fields = text;
    while (!fields.empty() && fields.back() == ',') fields.remove_suffix(1);
    const auto comma = fields.rfind(',');
    return comma == std::string_view::npos ? fields : fields.substr(comma + 1);
}

double StartTimeOfDay(std::string_view date, double samplingRate)
{
    // The date is YYYYMMDDhhmmss followed by microseconds; the day plays no part.
    if (date.size() < 15) return 0.0;
    const double hours = RealValue(date.substr(8, 2));
    const double minutes = RealValue(date.substr(10, 2));
    const double seconds = RealValue(date.substr(12, 2));
    const double microseconds = RealValue(date.substr(14));
    const double t = ((hours * 60.0 + minutes) * 60.0 + seconds) * 1000000.0 + microseconds;
    return t / 1000000.0 * samplingRate;
}

std::optional<std::int64_t> SegmentInstant(std::string_view date)
{
    if (date.size() != 20 || !std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) {
        std::int64_t value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (date[i] - '0');
        return value;
    };
    const std::int64_t year = number(0, 4), month = number(4, 2), day = number(6, 2);
    const std::int64_t hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // Days since 1970-01-01 of the civil date (the proleptic Gregorian calendar).
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = y / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60'000'000 + second * 1'000'000 + number(14, 6);
}

MarkerTexts::MarkerTexts(MarkerTexts&& other) noexcept
    : files_(std::move(other.files_)),
      blocks_(std::move(other.blocks_)),
      current_(std::exchange(other.current_, nullptr))
{
}

MarkerTexts& MarkerTexts::operator=(MarkerTexts&& other) noexcept
{
    files_ = std::move(other.files_);
    blocks_ = std::move(other.blocks_);
    current_ = std::exchange(other.current_, nullptr);
    return *this;
}

std::string_view MarkerTexts::Keep(Lumeva::TextBytes&& text)
{
    files_.push_back(std::make_unique<Lumeva::TextBytes>(std::move(text)));
    return std::string_view(files_.back()->data(), files_.back()->size());
}

std::string_view MarkerTexts::Add(std::string_view text)
{
    // Pieces go into blocks reserved once and never grown past their room, so no piece moves.
    constexpr std::size_t kBlock = 64 * 1024;
    if (!current_ || current_->size() + text.size() > current_->capacity()) {
        auto block = std::make_unique<std::string>();
        block->reserve(std::max(kBlock, text.size()));
        current_ = block.get();
        blocks_.push_back(std::move(block));
    }
    const std::size_t at = current_->size();
    current_->append(text);
    return std::string_view(*current_).substr(at, text.size());
}

bool BrainampVmrk::Process(RunContext& context, const std::string& path, bool keepOtherMarkers)
{
    Lumeva::TextBytes content;
    if (!MemoryFile::ReadBytes(context, path, content)) return false;  // reported by the file services
    // The markers view their definitions where the file's text lies; the output copy's marker
    // file is made from it.
    const std::string_view text = texts.Keep(std::move(content));
    sourcePath_ = path;
    sourceText_ = text;

    // Growing the list one doubling at a time would move every marker again
    // and touch fresh memory at each step; room that cannot be had only costs that.
    // A text of short lines cannot make the room larger than a real file of its size would need.
    constexpr std::size_t kShortestLine = 20;  // "Mk1=Stimulus,S1,1,1" and its line end
    TryAllocate([&] { markers.reserve(markers.size() + TextScan::EntryRoom(text, kShortestLine)); });

    // A hand-edited file may have lost a number or hold two lines of one: every definition is
    // read in the order of its number, and the numbering is reported, never taken as the end.
    // A file numbered in order, as recorders write it, is read in one walk: the lines skipped are
    // told as they come, the numbering and the markers' own warnings after the walk, as a reader
    // of the sorted definitions tells them. A number out of order undoes the walk's markers, and
    // the definitions are sorted.
    const std::size_t before = markers.size();
    const bool lastExcluded = before > 0 && markers.back().excluded;
    const std::int32_t mergedBefore = mergedCount;
    NumberingCheck numbering;
    Notes notes;
    std::vector<std::size_t> noted;
    std::vector<std::string_view> fields;
    std::optional<ListBuilder> list(std::in_place, markers, noted);
    // One definition, given in the order of the numbers.
    auto read = [&](const MarkerLine& line) {
        numbering.Next(line.number, path);
        AddMarker(notes, path, line, keepOtherMarkers, fields, *list, mergedCount);
    };
    bool inOrder = true;
    MarkerLineScan scan(text);
    std::uint64_t last = 0;
    for (MarkerLine line; scan.Next(context, path, true, line);) {
        if (!inOrder) continue;  // the walk goes on for the lines it skips
        inOrder = line.number >= last;
        last = line.number;
        if (inOrder) read(line);
    }
    if (!inOrder) {
        markers.resize(before);
        if (before > 0) markers.back().excluded = lastExcluded;
        mergedCount = mergedBefore;
        numbering = NumberingCheck();
        notes = Notes();
        noted.clear();
        list.emplace(markers, noted);
        for (const MarkerLine& line : SortedMarkerLines(context, text, path)) read(line);
    }
    list->Close();
    numbering.Tell(context);
    notes.Tell(context);
    segments = std::move(noted);
    return true;
}

void BrainampVmrk::DropTexts()
{
    for (CMarker& marker : markers) marker.text = {};
    texts = MarkerTexts();
    sourcePath_.clear();
    sourceText_ = {};
}

bool BrainampVmrk::SaveEegLab(RunContext& context, const std::string& outputPath,
                              const std::string& sourceDataPath) const
{
    const std::string sourceMarkers = ReplaceExtension(sourceDataPath, "vmrk");
    const std::string outputMarkers = ReplaceExtension(outputPath, "vmrk");
    // The source marker file as this list read it, else as it is read now.
    std::string read;
    std::string_view source = sourceText_;
    if (sourceMarkers != sourcePath_) {
        MemoryFile file;
        if (!file.Read(context, sourceMarkers)) return context.Report(Site::VmrkMemoryUnread);
        read = std::move(file.content);
        source = read;
    }

    std::string directory, sourceName, sourceExtension, outputName, outputExtension;
    SplitPath(sourceDataPath, directory, sourceName, sourceExtension);
    SplitPath(outputMarkers, directory, outputName, outputExtension);
    // Every "DataFile" line names the copy's data file, by the key rule of the header.
    const std::pair<std::string_view, std::string> renames[] = {{"DataFile", outputName + "." + sourceExtension}};

    // The copy is the source line by line, each section where it stands and once: the marker
    // section's definitions, which the list holds, give way to the list, written where the first
    // of them stood (after the section's last line that is not blank when it has none), and two
    // blank lines after it stand for the blank lines that followed the definitions. The lines go
    // to the file as they are written out, never as one text of them all.
    const MarkerPlace place(source);
    const std::size_t listAfter = ListPlace(source, place);
    Lumeva::FileWriter writer(context, outputMarkers);
    // A byte-order mark stays where it was: every reader of the copy passes over it.
    bool written = writer.IsOpen() && writer.Append(source.substr(0, TextScan::ByteOrderMarkSize(source)));
    bool afterList = false;  // only blank lines and definitions came since the list
    std::string line;
    const auto writeList = [&] {
        for (std::size_t n = 0; written && n < markers.size(); ++n) {
            line = "Mk";
            line += std::to_string(n + 1);
            line += '=';
            line += markers[n].text;
            line += kCopyLineEnd;
            written = writer.Append(line);
        }
        line.assign(kCopyLineEnd);
        line += kCopyLineEnd;
        written = written && writer.Append(line);
        afterList = true;
    };
    if (listAfter == 0) writeList();
    TextScan::SectionWalker walker(source);
    for (std::string_view sourceLine; written && walker.Next(sourceLine);) {
        const bool definition = place.Holds(walker) && IsMarkerLine(sourceLine);
        if (!definition && !(afterList && TextScan::Trimmed(sourceLine).empty())) {
            afterList = false;
            line.clear();
            AppendCopyLine(line, sourceLine, renames);
            written = writer.Append(line);
        }
        if (walker.Lines().Number() == listAfter) writeList();
    }
    if (written && writer.Commit()) return true;
    return context.Report(Site::MemoryFileUnwritten);
}
