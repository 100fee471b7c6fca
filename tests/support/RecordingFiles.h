// Small BrainVision recordings written by the tests themselves: header and
// marker texts with the usual sections, and sample values as raw bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

struct HeaderSpec {
    int channels = 2;
    std::string format = "INT_16";
    std::string interval = "1000";
    std::string orientation = "MULTIPLEXED";
    std::string dataFile = "rec.eeg";
    std::string extraCommon;  // further [Common Infos] lines, each ending in "\r\n"

    HeaderSpec& Channels(int v)
    {
        channels = v;
        return *this;
    }
    HeaderSpec& Format(std::string v)
    {
        format = std::move(v);
        return *this;
    }
    HeaderSpec& Interval(std::string v)
    {
        interval = std::move(v);
        return *this;
    }
    HeaderSpec& Orientation(std::string v)
    {
        orientation = std::move(v);
        return *this;
    }
    HeaderSpec& DataFile(std::string v)
    {
        dataFile = std::move(v);
        return *this;
    }
    HeaderSpec& ExtraCommon(std::string v)
    {
        extraCommon = std::move(v);
        return *this;
    }
};

// A header as recorders write it, channels "Ch<i>=E<i>,,0.5,µV".
inline std::string HeaderText(const HeaderSpec& spec)
{
    std::string text =
        "Brain Vision Data Exchange Header File Version 1.0\r\n"
        "; Data created by the tests\r\n\r\n"
        "[Common Infos]\r\n"
        "DataFile=" +
        spec.dataFile +
        "\r\n"
        "MarkerFile=rec.vmrk\r\n"
        "DataFormat=BINARY\r\n"
        "DataOrientation=" +
        spec.orientation +
        "\r\n"
        "NumberOfChannels=" +
        std::to_string(spec.channels) +
        "\r\n"
        "SamplingInterval=" +
        spec.interval + "\r\n" + spec.extraCommon +
        "\r\n"
        "[Binary Infos]\r\n"
        "BinaryFormat=" +
        spec.format +
        "\r\n\r\n"
        "[Channel Infos]\r\n";
    for (int i = 1; i <= spec.channels; ++i)
        text += "Ch" + std::to_string(i) + "=E" + std::to_string(i) + ",,0.5,\xC2\xB5V\r\n";
    return text;
}

// A marker file holding the given definitions as Mk1=, Mk2=, ...
inline std::string MarkerText(const std::vector<std::string>& definitions)
{
    std::string text =
        "Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n"
        "[Common Infos]\r\nDataFile=rec.eeg\r\n\r\n"
        "[Marker Infos]\r\n";
    for (std::size_t i = 0; i < definitions.size(); ++i)
        text += "Mk" + std::to_string(i + 1) + "=" + definitions[i] + "\r\n";
    return text;
}

// A segment start at a 1-based file position with the time of day hhmmss and microseconds.
inline std::string SegmentStart(int filePosition, const std::string& hhmmss, const std::string& micro = "000000")
{
    return "New Segment,," + std::to_string(filePosition) + ",1,0,20240101" + hhmmss + micro;
}

// The text with every line end (CRLF, LF or a lone CR) written as end.
inline std::string WithLineEnds(const std::string& text, const std::string& end)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            out += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += end;
    }
    return out;
}

// The text of a header or marker file with its sections (each from its "[NAME]" line to the next)
// in reverse order, the lines before the first one kept first.
inline std::string SectionsReversed(const std::string& text)
{
    std::vector<std::string> blocks(1);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string line = text.substr(start, end - start);
        if (line[0] == '[') blocks.emplace_back();
        blocks.back() += line;
        start = end;
    }
    std::string reversed = blocks[0];
    for (std::size_t i = blocks.size() - 1; i > 0; --i) reversed += blocks[i];
    return reversed;
}

// True when every line end of text is CRLF: it holds no lone CR and no lone LF.
inline bool OnlyCrlf(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    }
    return true;
}

// The values' bytes in memory order.
template <typename T, typename Allocator = std::allocator<T>>
std::string Bytes(const std::vector<T, Allocator>& values)
{
    std::string bytes(values.size() * sizeof(T), '\0');
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Writes base + ".vhdr", ".vmrk" and ".eeg".
inline void WriteRecording(const std::string& base, const std::string& header, const std::string& markers,
                           const std::string& data)
{
    WriteFile(base + ".vhdr", header);
    WriteFile(base + ".vmrk", markers);
    WriteFile(base + ".eeg", data);
}

}  // namespace testsupport
