#include "lumevalib/BrainampVhdr.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <string_view>

#include "lumevalib/File.h"
#include "lumevalib/MemoryFile.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/TextScan.h"
#include "lumevalib/Types.h"

namespace {

// Bytes of channel names that a header may give per byte of its own.
constexpr std::uint64_t kNameBytesPerHeaderByte = 8;

// The header's text cut at every line feed, empty lines dropped; a carriage
// return stays at the end of its line.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    TextScan::LineWalker walker(text);
    for (std::string_view line; walker.Next(line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Any line holding both brackets opens a section, whatever else it holds.
bool IsSectionLine(std::string_view line)
{
    return Contains(line, "[") && Contains(line, "]");
}

// The lines of a section: those after the first line that holds both brackets
// and the section's name, up to the next line holding both brackets. Null
// when no line names the section.
std::optional<std::pair<std::size_t, std::size_t>> SectionRange(const std::vector<std::string_view>& lines,
                                                                std::string_view section)
{
    std::size_t i = 0;
    while (i < lines.size() && !(IsSectionLine(lines[i]) && Contains(lines[i], section))) ++i;
    if (i == lines.size()) return std::nullopt;
    const std::size_t first = ++i;
    while (i < lines.size() && !IsSectionLine(lines[i])) ++i;
    return std::make_pair(first, i);
}

bool IsKeyLine(std::string_view line, std::string_view key)
{
    return Contains(line, "=") && Contains(line, key);
}

// The last non-empty piece of a line cut at every '=', without surrounding
// white space: a line "Key=" yields "Key", "A=B=C" yields "C".
std::string LastPiece(std::string_view line)
{
    auto end = line.find_last_not_of('=');
    if (end == std::string_view::npos) return {};
    line = line.substr(0, end + 1);
    const auto cut = line.rfind('=');
    std::string piece(cut == std::string_view::npos ? line : line.substr(cut + 1));
    TrimLeft(TrimRight(piece));
    return piece;
}

std::string LookUp(const std::vector<std::string_view>& lines, std::string_view section, std::string_view key,
                   const std::string& defaultValue)
{
    const auto range = SectionRange(lines, section);
    if (!range) return defaultValue;
    for (auto i = range->first; i < range->second; ++i)
        if (IsKeyLine(lines[i], key)) return LastPiece(lines[i]);
    return defaultValue;
}

// The channel lines of a whole section at once: entry i (1..count) is the
// first line of the section that holds '=' and the text "Ch<i>", as a lookup
// of that key would find it. A line such as "Ch12=..." holds the keys Ch1 and
// Ch12, so every run of digits after "Ch" names each of its leading numbers.
// One pass over the section instead of one per channel.
std::vector<std::string_view> ChannelLines(const std::vector<std::string_view>& lines, std::size_t count)
{
    std::vector<std::string_view> found(count + 1);
    std::vector<bool> seen(count + 1, false);
    const auto range = SectionRange(lines, "Channel Infos");
    if (!range) return found;
    for (auto i = range->first; i < range->second; ++i) {
        const std::string_view line = lines[i];
        if (!Contains(line, "=")) continue;
        for (auto at = line.find("Ch"); at != std::string_view::npos; at = line.find("Ch", at + 2)) {
            auto d = at + 2;
            if (d >= line.size() || line[d] < '1' || line[d] > '9') continue;  // "Ch0..." is no key
            std::size_t number = 0;
            for (; d < line.size() && line[d] >= '0' && line[d] <= '9' && number <= count; ++d) {
                number = number * 10 + static_cast<std::size_t>(line[d] - '0');
                if (number <= count && !seen[number]) {
                    seen[number] = true;
                    found[number] = line;
                }
            }
        }
    }
    return found;
}

// The trimmed field when it is a finite real number and nothing else.
std::optional<double> WholeNumber(std::string field)
{
    TrimLeft(TrimRight(field));
    std::string_view text = field;
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || text[0] == '+') return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Name and gain of a channel line: name, reference, resolution, unit. Fields
// are counted with empty ones kept, so "Fp1,,0.5,µV" has its resolution in
// field 3; a missing or non-numeric resolution means a gain of 1.
std::pair<std::string, double> ChannelInfo(std::string_view line)
{
    const std::string value = line.empty() ? std::string() : LastPiece(line);
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto comma = value.find(',', start);
        fields.push_back(std::string_view(value).substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::optional<double> gain;
    if (fields.size() >= 3) gain = WholeNumber(std::string(fields[2]));
    return {std::string(fields[0]), gain ? *gain : 1.0};
}

// The one rule for the file keys of a header ("DataFile", "MarkerFile"), for finding the data file
// and for rewriting the output header alike: the first line whose text before its first '=' is the
// key, white space around it allowed ("DataFile = s01.eeg"). The value is the rest of the line
// without the white space around it; null when no line has the key.
struct KeyValue {
    std::size_t start = 0;  // offset of the value in the text
    std::size_t size = 0;
};
std::optional<KeyValue> FindKey(std::string_view text, std::string_view key)
{
    TextScan::LineWalker walker(text);
    std::size_t lineStart = walker.Offset();
    for (std::string_view line; walker.Next(line); lineStart = walker.Offset()) {
        const auto equal = line.find('=');
        if (equal == std::string_view::npos) continue;
        std::size_t from = 0, to = equal;
        while (from < to && IsSpace(line[from])) ++from;
        while (to > from && IsSpace(line[to - 1])) --to;
        if (line.substr(from, to - from) != key) continue;
        std::size_t begin = equal + 1, end = line.size();
        while (begin < end && IsSpace(line[begin])) ++begin;
        while (end > begin && IsSpace(line[end - 1])) --end;
        return KeyValue{lineStart + begin, end - begin};
    }
    return std::nullopt;
}

}  // namespace

bool BrainampVhdr::Load(const std::string& path)
{
    if (!headerPath.empty() && path == headerPath) return true;
    std::string text;
    if (!Lumeva::ReadVector(path, text)) return false;
    headerText = std::move(text);
    headerPath = path;
    return true;
}

std::string BrainampVhdr::GetHeaderValue(const std::string& path, const std::string& section, const std::string& key,
                                         const std::string& defaultValue)
{
    if (!Load(path) || headerText.empty()) return {};
    return LookUp(SplitLines(headerText), section, key, defaultValue);
}

std::int32_t BrainampVhdr::GetHeaderInt(const std::string& path, const std::string& section, const std::string& key)
{
    return DecimalValue32(GetHeaderValue(path, section, key, "0"));
}

double BrainampVhdr::GetHeaderDouble(const std::string& path, const std::string& section, const std::string& key,
                                     double defaultValue)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << defaultValue;
    return RealValue(GetHeaderValue(path, section, key, text.str()));
}

std::int32_t BrainampVhdr::ReadBinaryFormat(const std::string& path)
{
    binaryFormat = -1;
    const std::string value = GetHeaderValue(path, "Binary Infos", "BinaryFormat", "INT_16");
    if (value.rfind("INT_16", 0) == 0)
        binaryFormat = 0;
    else if (value.rfind("IEEE_FLOAT_32", 0) == 0)
        binaryFormat = 1;
    else if (value.rfind("IEEE_FLOAT_64", 0) == 0)
        binaryFormat = 2;
    return binaryFormat;
}

bool BrainampVhdr::Process(const std::string& path)
{
    const std::string orientation = GetHeaderValue(path, "Common Infos", "DataOrientation", "MULTIPLEXED");
    if (orientation == "MULTIPLEXED")
        dataOrientation = 0;
    else if (orientation == "VECTORIZED")
        dataOrientation = 1;

    const std::string type = GetHeaderValue(path, "Common Infos", "DataType", "FREQUENCYDOMAIN");
    if (type == "FREQUENCYDOMAIN")
        dataType = 0;
    else if (type == "TIMEDOMAIN")
        dataType = 1;

    // A count the record cannot hold is refused, never cut to its low bits: 65537 channels would
    // be read as one and every value taken for another channel's.
    const std::int32_t channels = GetHeaderInt(path, "Common Infos", "NumberOfChannels");
    if (channels < 0 || channels > std::numeric_limits<std::uint16_t>::max())
        return Report(Site::VhdrChannelCountOutOfRange, path);
    nbOfChannels = static_cast<std::uint16_t>(channels);
    if (nbOfChannels == 0) return Report(Site::VhdrNoChannel);

    samplingInterval = GetHeaderDouble(path, "Common Infos", "SamplingInterval", 0.0);
    // No interval (0) leaves the sampling rate unknown; a negative one would be taken as a rate.
    if (!(samplingInterval >= 0.0) || !std::isfinite(samplingInterval))
        return Report(Site::VhdrSamplingIntervalOutOfRange, path);
    if (GetHeaderValue(path, "Common Infos", "SegmentationType", "ST_NOSEGMENTED") == "MARKERBASED")
        segmentationType = 1;
    segmentDataPoints = GetHeaderInt(path, "Common Infos", "SegmentDataPoints");
    ReadBinaryFormat(path);

    std::vector<std::string_view> lines;
    if (Load(path)) lines = SplitLines(headerText);
    const auto channelLines = ChannelLines(lines, nbOfChannels);
    // A line holding several "Ch" keys is the channel line of each of them: it is read once, and
    // its name is held once per channel. Real headers give every channel a line of its own, so
    // the names never outgrow the header much; a few long lines claimed by thousands of channels
    // would copy the header into memory thousands of times and are refused instead.
    std::unordered_map<const char*, std::pair<std::string, double>> read;
    std::uint64_t nameBytes = 0;
    for (std::size_t i = 1; i <= nbOfChannels; ++i) {
        const auto [entry, added] = read.try_emplace(channelLines[i].data());
        if (added) entry->second = ChannelInfo(channelLines[i]);
        nameBytes += entry->second.first.size();
    }
    if (nameBytes > kNameBytesPerHeaderByte * static_cast<std::uint64_t>(headerText.size()))
        return Report(Site::VhdrChannelLinesOverclaimed, path);
    channelNames.reserve(channelNames.size() + nbOfChannels);
    channelGains.reserve(channelGains.size() + nbOfChannels);
    for (std::size_t i = 1; i <= nbOfChannels; ++i) {
        const auto& [name, gain] = read.at(channelLines[i].data());
        channelNames.push_back(name);
        channelGains.push_back(gain);
    }
    return true;
}

bool BrainampVhdr::SaveEegLab(const std::string& sourceDataPath, const std::string& outputPath)
{
    const std::string outputHeader = ReplaceExtension(outputPath, "vhdr");
    if (!Load(ReplaceExtension(sourceDataPath, "vhdr")))
        return Report(Site::VhdrMemoryUnread);

    std::string directory, sourceName, sourceExtension, outputName, outputExtension;
    SplitPath(sourceDataPath, directory, sourceName, sourceExtension);
    SplitPath(outputHeader, directory, outputName, outputExtension);

    // The keys are found by the rule that found the data file, each from the start of the text,
    // so the output names its own files whatever the spacing or order of the source's lines: a
    // reader of the copy must never be sent to the source's markers.
    MemoryFile header;
    header.content = headerText;
    for (const auto& [key, name] : {std::pair<std::string_view, std::string>{"DataFile", outputName + "." + sourceExtension},
                                    {"MarkerFile", outputName + ".vmrk"}}) {
        if (const auto value = FindKey(header.content, key)) header.content.replace(value->start, value->size, name);
    }
    return header.Write(outputHeader);
}

bool BrainampVhdr::ResolveDataFile(const std::string& path, std::string& dataPath)
{
    dataPath = path;
    if (!HasExtension(path, "vhdr") && !HasExtension(path, "vmrk")) return true;
    // Siblings are named here directly: the folder is everything up to the
    // last separator, so a bare file name stays in the current folder.
    const auto separator = path.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    const std::string stem(Stem(path));
    const std::string header = stem + ".vhdr";
    dataPath = stem + ".eeg";
    if (!Platform::Status(header)) return true;
    // A header that is there but cannot be read must not leave the data file to a guess.
    if (!Load(header)) return Report(Site::VhdrHeaderUnread, header);
    // Only a file name counts, taken in the header's own folder, so a header
    // cannot point the program at files elsewhere; a name that designates the
    // header or marker file again would be read as samples.
    const auto value = FindKey(headerText, "DataFile");
    const std::string name = value ? FileNameOf(headerText.substr(value->start, value->size)) : std::string();
    if (name.empty() || name == "." || name == ".." || HasExtension(name, "vhdr") || HasExtension(name, "vmrk"))
        return true;
    const std::string named = folder + name;
    if (!Platform::Status(named) || Platform::IsDirectory(named)) return true;
    // The header and markers are found next to the data file: a data file of another name
    // would bring another recording's header and markers in place of the ones named.
    if (Stem(named) != stem)
        return Report(Site::VhdrDataFileOfAnotherRecording, header + " -> " + named);
    dataPath = named;
    return true;
}
