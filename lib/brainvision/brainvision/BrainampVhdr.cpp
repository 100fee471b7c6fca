#include "brainvision/BrainampVhdr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/Platform.h"
#include "text/File.h"
#include "text/MemoryFile.h"
#include "text/Paths.h"
#include "text/RunContext.h"
#include "text/TextScan.h"

namespace {

using TextScan::SplitKeyLine;

// The value of the first line of the section whose key is key; defaultValue when the section or
// the key is absent.
std::string LookUp(std::string_view text, std::string_view section, std::string_view key,
                   const std::string& defaultValue)
{
    TextScan::SectionWalker walker(text);
    for (std::string_view line; walker.NextIn(section, line);)
        if (const auto pair = SplitKeyLine(line); pair && pair->key == key) return std::string(pair->value);
    return defaultValue;
}

// The channel number of a channel key: "Ch" and a decimal number from 1 to count without a
// leading zero; 0 for any other key.
std::size_t ChannelNumber(std::string_view key, std::size_t count)
{
    if (key.size() < 3 || key.substr(0, 2) != "Ch" || key[2] == '0' || !IsDigits(key.substr(2))) return 0;
    std::size_t number = 0;
    for (const char digit : key.substr(2)) {
        number = number * 10 + static_cast<std::size_t>(digit - '0');
        if (number > count) return 0;
    }
    return number;
}

// The channel values of the section: entry i (1..count) is the value of the first line whose key
// is "Ch<i>", as a lookup of that key would find it; none for a channel without a line. One pass
// over the section instead of one lookup per channel.
std::vector<std::optional<std::string_view>> ChannelValues(std::string_view text, std::size_t count)
{
    std::vector<std::optional<std::string_view>> found(count + 1);
    TextScan::SectionWalker walker(text);
    for (std::string_view line; walker.NextIn("Channel Infos", line);) {
        const auto pair = SplitKeyLine(line);
        if (!pair) continue;
        const std::size_t number = ChannelNumber(pair->key, count);
        if (number != 0 && !found[number]) found[number] = pair->value;
    }
    return found;
}

// Warns once for each key that a section read here holds more than once, naming the header and
// the key: the first line counts, for the programs and the scripts alike, and the later one that
// an editor added would otherwise be passed over in silence.
void ReportRepeatedKeys(RunContext& context, std::string_view text, const std::string& path)
{
    for (const std::string_view section : {"Common Infos", "Binary Infos", "Channel Infos"}) {
        // Sets, so that a header of many thousand channel lines is checked in one pass.
        std::unordered_set<std::string_view> seen, reported;
        TextScan::SectionWalker walker(text);
        for (std::string_view line; walker.NextIn(section, line);) {
            const auto pair = SplitKeyLine(line);
            if (!pair || pair->key.empty() || pair->key[0] == ';') continue;
            if (!seen.insert(pair->key).second && reported.insert(pair->key).second)
                context.Report(Site::VhdrKeyRepeated, path + " " + std::string(pair->key));
        }
    }
}

// Warns once, naming the header and every run of channels that no line of [Channel Infos]
// describes: those channels get an empty name and a gain of 1.
void ReportMissingChannels(RunContext& context, const std::vector<std::optional<std::string_view>>& values,
                           const std::string& path)
{
    std::string runs;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i]) continue;
        std::size_t last = i;
        while (last + 1 < values.size() && !values[last + 1]) ++last;
        runs += (runs.empty() ? " Ch" : ", Ch") + std::to_string(i);
        if (last > i) runs += " to Ch" + std::to_string(last);
        i = last;
    }
    if (!runs.empty()) context.Report(Site::VhdrChannelsMissing, path + runs);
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

// Name, reference, gain and unit of a channel line: name, reference, resolution, unit. Fields
// are counted with empty ones kept, so "Fp1,,0.5,µV" has its resolution in
// field 3; a missing or non-numeric resolution means a gain of 1, a missing reference or unit an
// empty one. A comma that the format wrote inside a name, reference or unit as "\1" is a comma again.
struct ChannelLine {
    std::string name;
    double gain = 1.0;
    std::string unit;
    std::string reference;
};
ChannelLine ChannelInfo(std::string_view value)
{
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
    return {TextScan::UnescapeCommas(fields[0]), gain ? *gain : 1.0,
            fields.size() >= 4 ? TextScan::UnescapeCommas(fields[3]) : std::string(),
            fields.size() >= 2 ? TextScan::UnescapeCommas(fields[1]) : std::string()};
}

}  // namespace

void AppendCopyLine(std::string& text, std::string_view line,
                    std::span<const std::pair<std::string_view, std::string>> renames)
{
    line = TextScan::LineText(line);
    const auto pair = SplitKeyLine(line);
    const auto rename = pair ? std::find_if(renames.begin(), renames.end(),
                                            [&pair](const auto& entry) { return entry.first == pair->key; })
                             : renames.end();
    if (rename == renames.end()) {
        text.append(line);
    } else {
        text.append(line.substr(0, pair->valueStart));
        text.append(rename->second);
        text.append(line.substr(pair->valueStart + pair->value.size()));
    }
    text.append(kCopyLineEnd);
}

std::string CopyText(std::string_view text, std::span<const std::pair<std::string_view, std::string>> renames)
{
    std::string copy;
    copy.reserve(text.size() + text.size() / 16);
    // A byte-order mark stays where it was: every reader of the copy passes over it.
    copy.append(text, 0, TextScan::ByteOrderMarkSize(text));
    TextScan::LineWalker walker(text);
    for (std::string_view line; walker.Next(line);) AppendCopyLine(copy, line, renames);
    return copy;
}

bool BrainampVhdr::Load(RunContext& context, const std::string& path)
{
    if (!headerPath.empty() && path == headerPath) return !headerWide;
    std::string text;
    if (!Lumeva::ReadVector(context, path, text)) return false;
    headerWide = TextScan::RefuseWideText(context, text, path);
    headerText = headerWide ? std::string() : std::move(text);
    headerPath = path;
    return !headerWide;
}

std::string BrainampVhdr::GetHeaderValue(RunContext& context, const std::string& path, const std::string& section,
                                         const std::string& key, const std::string& defaultValue)
{
    if (!Load(context, path) || headerText.empty()) return {};
    return LookUp(headerText, section, key, defaultValue);
}

std::int32_t BrainampVhdr::GetHeaderInt(RunContext& context, const std::string& path, const std::string& section,
                                        const std::string& key)
{
    return DecimalValue32(GetHeaderValue(context, path, section, key, "0"));
}

double BrainampVhdr::GetHeaderDouble(RunContext& context, const std::string& path, const std::string& section,
                                     const std::string& key, double defaultValue)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << defaultValue;
    return RealValue(GetHeaderValue(context, path, section, key, text.str()));
}

SampleType BrainampVhdr::ReadBinaryFormat(RunContext& context, const std::string& path)
{
    binaryFormat = SampleType::Unknown;
    const std::string value = GetHeaderValue(context, path, "Binary Infos", "BinaryFormat", "INT_16");
    if (value.rfind("INT_16", 0) == 0)
        binaryFormat = SampleType::Int16;
    else if (value.rfind("IEEE_FLOAT_32", 0) == 0)
        binaryFormat = SampleType::Float32;
    else if (value.rfind("IEEE_FLOAT_64", 0) == 0)
        binaryFormat = SampleType::Float64;
    return binaryFormat;
}

bool BrainampVhdr::Process(RunContext& context, const std::string& path)
{
    const std::string orientation = GetHeaderValue(context, path, "Common Infos", "DataOrientation", "MULTIPLEXED");
    if (orientation == "MULTIPLEXED")
        dataOrientation = Orientation::Multiplexed;
    else if (orientation == "VECTORIZED")
        dataOrientation = Orientation::Vectorized;

    const std::string type = GetHeaderValue(context, path, "Common Infos", "DataType", "FREQUENCYDOMAIN");
    if (type == "FREQUENCYDOMAIN")
        dataType = DomainType::FrequencyDomain;
    else if (type == "TIMEDOMAIN")
        dataType = DomainType::TimeDomain;

    // A count the record cannot hold is refused, never cut to its low bits: 65537 channels would
    // be read as one and every value taken for another channel's.
    const std::int32_t channels = GetHeaderInt(context, path, "Common Infos", "NumberOfChannels");
    if (channels < 0 || channels > std::numeric_limits<std::uint16_t>::max())
        return context.Report(Site::VhdrChannelCountOutOfRange, path);
    nbOfChannels = static_cast<std::uint16_t>(channels);
    if (nbOfChannels == 0) return context.Report(Site::VhdrNoChannel);

    samplingInterval = GetHeaderDouble(context, path, "Common Infos", "SamplingInterval", 0.0);
    // No interval (0) leaves the sampling rate unknown; a negative one would be taken as a rate.
    if (!(samplingInterval >= 0.0) || !std::isfinite(samplingInterval))
        return context.Report(Site::VhdrSamplingIntervalOutOfRange, path);
    if (GetHeaderValue(context, path, "Common Infos", "SegmentationType", "ST_NOSEGMENTED") == "MARKERBASED")
        segmentationType = Segmentation::MarkerBased;
    segmentDataPoints = GetHeaderInt(context, path, "Common Infos", "SegmentDataPoints");
    codepage = Characters::CodepageNamed(GetHeaderValue(context, path, "Common Infos", "Codepage", ""));
    ReadBinaryFormat(context, path);

    std::string_view text;
    if (Load(context, path)) text = headerText;
    ReportRepeatedKeys(context, text, path);
    const auto values = ChannelValues(text, nbOfChannels);
    ReportMissingChannels(context, values, path);
    channelNames.reserve(channelNames.size() + nbOfChannels);
    channelGains.reserve(channelGains.size() + nbOfChannels);
    channelUnits.reserve(channelUnits.size() + nbOfChannels);
    channelReferences.reserve(channelReferences.size() + nbOfChannels);
    for (std::size_t i = 1; i <= nbOfChannels; ++i) {
        ChannelLine channel = ChannelInfo(values[i].value_or(std::string_view()));
        channelNames.push_back(std::move(channel.name));
        channelGains.push_back(channel.gain);
        channelUnits.push_back(std::move(channel.unit));
        channelReferences.push_back(std::move(channel.reference));
    }
    return true;
}

bool BrainampVhdr::SaveEegLab(RunContext& context, const std::string& sourceDataPath, const std::string& outputPath)
{
    const std::string outputHeader = ReplaceExtension(outputPath, "vhdr");
    if (!Load(context, ReplaceExtension(sourceDataPath, "vhdr"))) return context.Report(Site::VhdrMemoryUnread);

    std::string directory, sourceName, sourceExtension, outputName, outputExtension;
    SplitPath(sourceDataPath, directory, sourceName, sourceExtension);
    SplitPath(outputHeader, directory, outputName, outputExtension);

    // The keys are found by the rule that found the data file, on every line that holds them, so
    // the output names its own files whatever the spacing, order or repetition of the source's
    // lines and sections: a reader of the copy must never be sent to the source's markers.
    const std::pair<std::string_view, std::string> renames[] = {{"DataFile", outputName + "." + sourceExtension},
                                                                {"MarkerFile", outputName + ".vmrk"}};
    MemoryFile header;
    header.content = CopyText(headerText, renames);
    return header.Write(context, outputHeader);
}

std::string BrainampVhdr::NamedFile(std::string_view key) const
{
    // The first line that gives the key, wherever it stands; the copy names its own files on every
    // such line, so no reader of the copy, whichever line it takes, is sent to the source's files.
    const auto value = TextScan::FirstKeyValue(headerText, key);
    return value ? FileNameOf(std::string(*value)) : std::string();
}

void BrainampVhdr::ReportMissingNamedFiles(RunContext& context, const std::string& dataPath) const
{
    const auto separator = headerPath.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? std::string() : headerPath.substr(0, separator + 1);
    for (const auto& [key, read] : {std::pair<std::string_view, std::string>{"DataFile", dataPath},
                                    {"MarkerFile", ReplaceExtension(dataPath, "vmrk")}}) {
        const std::string name = NamedFile(key);
        if (name.empty() || name == "." || name == "..") continue;
        if (!Platform::Status(folder + name)) context.Report(Site::VhdrNamedFileMissing, folder + name + " -> " + read);
    }
}

bool BrainampVhdr::ResolveDataFile(RunContext& context, const std::string& path, std::string& dataPath)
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
    if (!Load(context, header)) return context.Report(Site::VhdrHeaderUnread, header);
    // Only a file name counts, taken in the header's own folder, so a header
    // cannot point the program at files elsewhere; a name that designates the
    // header or marker file again would be read as samples.
    const std::string name = NamedFile("DataFile");
    if (name.empty() || name == "." || name == ".." || HasExtension(name, "vhdr") || HasExtension(name, "vmrk"))
        return true;
    const std::string named = folder + name;
    if (!Platform::Status(named) || Platform::IsDirectory(named)) return true;
    // The header and markers are found next to the data file: a data file of another name
    // would bring another recording's header and markers in place of the ones named.
    if (Stem(named) != stem) return context.Report(Site::VhdrDataFileOfAnotherRecording, header + " -> " + named);
    dataPath = named;
    return true;
}
