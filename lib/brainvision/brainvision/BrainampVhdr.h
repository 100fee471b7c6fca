// The header of a recording (.vhdr): the record of channel count, channel
// names and gains, sampling interval, sample type, data orientation, data
// type and segmentation that the rest of the system reads, the INI-like
// lookup that fills it, and the writer of the output copy's header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Recording.h"
#include "text/Characters.h"

class RunContext;

// The line end of every line of the output copy's header and marker file: CRLF, the format's own,
// whatever the source's lines end with, so that no reader of the copy meets two conventions in one
// file (a head of CR-only lines before CRLF markers reads as one line to every reader).
inline constexpr std::string_view kCopyLineEnd = "\r\n";

// Appends a line of the source (as a line walker gives it) to text as a line of the output copy:
// ended by kCopyLineEnd, and with the value of its key replaced when the key line's key is one of
// renames' keys (found by the one key rule, TextScan::SplitKeyLine); every other byte kept.
void AppendCopyLine(std::string& text, std::string_view line,
                    std::span<const std::pair<std::string_view, std::string>> renames);

// text (a header or marker file) as the output copy's header is written: its byte-order mark where
// it was, then every line by AppendCopyLine.
std::string CopyText(std::string_view text, std::span<const std::pair<std::string_view, std::string>> renames);

class BrainampVhdr {
public:
    std::int64_t nbOfSamples = 0;                        // points per channel; set by the segment restoration only
    Orientation dataOrientation = Orientation::Unknown;  // MULTIPLEXED, VECTORIZED, or not recognised
    DomainType dataType = DomainType::Unknown;           // FREQUENCYDOMAIN, TIMEDOMAIN, or not recognised
    std::uint16_t nbOfChannels = 0;                      // number of channels
    double samplingInterval = 0.0;                       // microseconds between two points
    Segmentation segmentationType = Segmentation::NotSegmented;  // MARKERBASED, or anything else
    std::int32_t segmentDataPoints = 0;                          // value of "SegmentDataPoints"
    SampleType binaryFormat = SampleType::Int16;  // INT_16, IEEE_FLOAT_32, IEEE_FLOAT_64, or not recognised
    std::vector<std::string> channelNames;        // channel 1 first
    std::vector<double> channelGains;             // resolution of each channel, channel 1 first
    std::vector<std::string> channelUnits;        // unit of each resolution as written; empty when none
    std::vector<std::string> channelReferences;   // reference channel of each as written; empty when none
    // "Codepage" of [Common Infos]: how the header's texts (the channel names) become characters.
    Characters::Codepage codepage = Characters::Codepage::Undeclared;

    std::string headerPath;   // the header file whose text is held, empty until one was read
    std::string headerText;   // that file's bytes, read once: every lookup and the output header use them
    bool headerWide = false;  // that file is wide text (UTF-16): reported once, every lookup then empty

    // Reads the header at headerPath into this record; false (after a report) when it declares no
    // channel, a channel count past 65535 or below 0, or a negative sampling interval. Warns of a
    // key that a section holds twice (the first line counts) and of channels without a line in
    // [Channel Infos] (an empty name and gain 1).
    bool Process(RunContext& context, const std::string& headerPath);

    // Holds the text of the header at path: read once, then kept for every later call with the same
    // path. False (after the reader's reports, and nothing held) when the file cannot be read.
    bool Load(RunContext& context, const std::string& path);

    // Reads "BinaryFormat" of [Binary Infos] as a prefix test, stores it in binaryFormat and returns it.
    SampleType ReadBinaryFormat(RunContext& context, const std::string& headerPath);

    // Value of key in section of the header at headerPath: the text after the first '=' of the first
    // line of the section whose text before that '=' is the key, both trimmed; defaultValue when the
    // section or key is absent; empty text when the file cannot be read or is empty.
    std::string GetHeaderValue(RunContext& context, const std::string& headerPath, const std::string& section,
                               const std::string& key, const std::string& defaultValue);
    // The lookup read as a decimal integer from its start (default 0; no leading number gives 0).
    std::int32_t GetHeaderInt(RunContext& context, const std::string& headerPath, const std::string& section,
                              const std::string& key);
    // The lookup read as a real number from its start (no leading number gives 0).
    double GetHeaderDouble(RunContext& context, const std::string& headerPath, const std::string& section,
                           const std::string& key, double defaultValue);

    // Writes the output copy's header (outputPath with extension "vhdr"): the source header (sourceDataPath
    // with extension "vhdr") with the values of all its "DataFile" and "MarkerFile" lines naming the output
    // data and marker files, each key found as the data file is found, wherever its section stands; every
    // line ended by kCopyLineEnd, every other byte unchanged.
    bool SaveEegLab(RunContext& context, const std::string& sourceDataPath, const std::string& outputPath);

    // The data file of a recording named by any of its files, in dataPath: for a header (.vhdr) or marker
    // file (.vmrk), the file that the header's "DataFile" key names in the header's folder when it exists,
    // else the ".eeg" sibling; any other path unchanged. False, after a report naming the header and the
    // data file, when that data file belongs to another recording (another name before its extension):
    // its own header and markers would be read in place of the ones named; false after a report naming
    // the header when the header is there but cannot be read.
    bool ResolveDataFile(RunContext& context, const std::string& path, std::string& dataPath);

    // The file name (without folder) that the first line of key ("DataFile", "MarkerFile") of the
    // held header gives; empty without such a line.
    std::string NamedFile(std::string_view key) const;

    // Warns of each file that the held header names as its data or marker file but that does not
    // exist in the header's folder, naming it and the file read in its place (dataPath and its
    // "vmrk" sibling).
    void ReportMissingNamedFiles(RunContext& context, const std::string& dataPath) const;
};
