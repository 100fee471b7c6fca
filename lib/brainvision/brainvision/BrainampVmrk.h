// The marker file of a recording (.vmrk) and the marker model of the whole
// program: segment starts, stimuli and markers of other types, read in file
// order, repositioned by the segment restoration, extended by the EVENT_STIM
// insertion and written back into the output copy's marker file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RunContext;

enum MarkerKind : std::int32_t {
    NewSegment = 0,  // a "New Segment" line
    Stimulus = 1,    // a "Stimulus" line
    Other = 2,       // any other type (kept on request) and every EVENT_STIM marker
};

class CMarker {
public:
    MarkerKind kind = NewSegment;
    bool excluded = false;           // passed over by the EVENT_STIM insertion
    std::string text;                // the definition after "Mk<n>=", without line end; written back verbatim
    std::string name;                // empty when read from a file; the event name of an EVENT_STIM marker
    std::uint16_t code = 0;          // stimulus code; 256 for a segment start; 0 for other markers
    std::uint32_t position = 0;      // 0-based sample index (the file's position minus 1)
    std::int32_t points = 0;         // length in points of a stimulus
    std::int32_t channel = 0;        // always 0
    std::string date;                // segment starts: the last field (YYYYMMDDhhmmssuuuuuu)
    double startTime = 0.0;          // segment starts: time of day in samples (ComputeStartTime)
    std::int64_t missingPoints = 0;  // segment starts: points missing before this segment

    // A stimulus: kind Stimulus, not excluded.
    CMarker(std::string text, std::uint16_t code, std::uint32_t position, std::int32_t points);
    // A segment start: kind NewSegment, excluded, code 256.
    CMarker(std::string text, std::uint32_t position, std::string date);
    // A marker of another type: kind Other, excluded, code 0.
    CMarker(std::string text, std::uint32_t position);
    // An EVENT_STIM marker: kind Other, not excluded.
    CMarker(std::uint16_t code, std::string name, std::string text, std::uint32_t position);

    CMarker(const CMarker&) = default;
    CMarker(CMarker&&) noexcept = default;
    CMarker& operator=(const CMarker&) = default;
    CMarker& operator=(CMarker&&) noexcept = default;
    virtual ~CMarker() = default;

    // Sets startTime to the time of day of date (hours, minutes, seconds, microseconds from its 9th
    // character on) in samples at samplingRate per second; 0 when date is shorter than 15 characters.
    // Returns startTime rounded half away from zero.
    double ComputeStartTime(double samplingRate);
};

class BrainampVmrk {
public:
    std::vector<CMarker> markers;       // every marker kept, in reading order (segment starts moved first)
    std::vector<std::size_t> segments;  // index of each segment start in markers when it was inserted
    std::int32_t mergedCount = 0;       // stimulus pairs one sample apart merged into one place

    // Reads every "Mk<N>=" line of the marker section of the file at path in the order of N, a missing
    // or repeated number reported once; markers of types other than "New Segment" and "Stimulus" are
    // kept only with keepOtherMarkers. False when the file cannot be read (the file services report
    // it): no marker is added.
    bool Process(RunContext& context, const std::string& path, bool keepOtherMarkers);

    // Writes the output copy's marker file (outputPath with extension "vmrk"): the source marker file's
    // lines before its first marker with "DataFile=" naming the output data file, every marker of the
    // list renumbered from 1, then what followed the source's marker block.
    bool SaveEegLab(RunContext& context, const std::string& outputPath, const std::string& sourceDataPath) const;
};
