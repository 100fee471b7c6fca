// The marker file of a recording (.vmrk) and the marker model of the whole
// program: segment starts, stimuli and markers of other types, read in file
// order, repositioned by the segment restoration, extended by the EVENT_STIM
// insertion and written back into the output copy's marker file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/File.h"

class RunContext;

enum MarkerKind : std::uint8_t {
    NewSegment = 0,  // a "New Segment" line
    Stimulus = 1,    // a "Stimulus" line
    Other = 2,       // any other type (kept on request) and every EVENT_STIM marker
};

// A marker is small and owns nothing: its definition text lies in the text store of the marker
// list that holds it (the marker file as read, and the definitions made for added markers), so a
// list of a hundred thousand markers is one block of fixed-size entries and the file's own bytes.
class CMarker {
public:
    MarkerKind kind = NewSegment;
    bool excluded = false;       // passed over by the EVENT_STIM insertion
    std::uint16_t code = 0;      // stimulus code; 256 for a segment start; 0 for other markers
    std::uint32_t position = 0;  // 0-based sample index (the file's position minus 1)
    std::int32_t points = 0;     // length in points of a stimulus
    std::int32_t channel = 0;    // always 0
    std::string_view text;       // the definition after "Mk<n>=", without line end; written back verbatim.
                                 // It lies in the MarkerTexts of the list holding the marker, or in text
                                 // that outlives the marker.

    CMarker() = default;
    // A stimulus: kind Stimulus, not excluded.
    CMarker(std::string_view text, std::uint16_t code, std::uint32_t position, std::int32_t points);
    // A segment start (kind NewSegment: excluded, code 256) or a marker of another type (kind Other:
    // excluded, code 0).
    CMarker(MarkerKind kind, std::string_view text, std::uint32_t position);
    // An EVENT_STIM marker: kind Other, not excluded.
    CMarker(std::uint16_t code, std::string_view text, std::uint32_t position);

    // Segment starts: the date, the last field of the definition (YYYYMMDDhhmmssuuuuuu); empty for
    // other markers.
    std::string_view Date() const;
};

// The time of day of a segment date (hours, minutes, seconds, microseconds from its 9th character
// on) in samples at samplingRate per second; 0 when date is shorter than 15 characters.
double StartTimeOfDay(std::string_view date, double samplingRate);

// The instant a segment date names (YYYYMMDDhhmmssuuuuuu, exactly 20 digits), in microseconds since
// 1970-01-01 00:00; nothing when the date is not one (empty, another length, a field out of range).
std::optional<std::int64_t> SegmentInstant(std::string_view date);

// The sample list[i] was written at: a stimulus that the reader merged onto the sample before its
// own (one sample after another stimulus) stood one sample later; every other marker stands where
// it was written. The merge marks the earlier stimulus excluded and leaves the pair side by side,
// which tells the moved one.
inline std::uint32_t WrittenSample(const std::vector<CMarker>& list, std::size_t i)
{
    const CMarker& marker = list[i];
    if (i == 0 || marker.kind != Stimulus || marker.code >= 256) return marker.position;
    const CMarker& before = list[i - 1];
    const bool merged = before.kind == Stimulus && before.excluded && before.code < 256 &&
                        before.position == marker.position && marker.position < UINT32_MAX;
    return merged ? marker.position + 1 : marker.position;
}

// The text that markers view. Each piece keeps its place until the store goes, however the store
// grows and wherever it is moved, so a marker's text stays valid as long as its list.
class MarkerTexts {
public:
    MarkerTexts() = default;
    MarkerTexts(MarkerTexts&& other) noexcept;
    MarkerTexts& operator=(MarkerTexts&& other) noexcept;

    // Takes text whole (a marker file as read); the view of it.
    std::string_view Keep(Lumeva::TextBytes&& text);
    // A copy of text in the store.
    std::string_view Add(std::string_view text);

private:
    std::vector<std::unique_ptr<Lumeva::TextBytes>> files_;  // the texts taken whole
    std::vector<std::unique_ptr<std::string>> blocks_;       // each never grown past the room it was given
    std::string* current_ = nullptr;                         // the block that Add fills
};

class BrainampVmrk {
public:
    std::vector<CMarker> markers;       // every marker kept, in reading order (segment starts moved first)
    MarkerTexts texts;                  // the texts of markers: the file as read, the definitions added
    std::vector<std::size_t> segments;  // index of each segment start in markers when it was inserted
    std::int32_t mergedCount = 0;       // stimulus pairs one sample apart merged into one place

    // Reads every "Mk<N>=" line of the marker section of the file at path in the order of N, a missing
    // or repeated number reported once; markers of types other than "New Segment" and "Stimulus" are
    // kept only with keepOtherMarkers. False when the file cannot be read (the file services report
    // it): no marker is added.
    bool Process(RunContext& context, const std::string& path, bool keepOtherMarkers);

    // Lets go of the markers' texts and the file they lie in, each marker's text then empty: for a
    // list of which only the kinds, codes and places are still asked.
    void DropTexts();

    // Writes the output copy's marker file (outputPath with extension "vmrk"): the source marker file's
    // lines, each section where it stands and once, with "DataFile=" naming the output data file, and in
    // place of the marker section's definitions every marker of the list renumbered from 1 and two blank
    // lines; every line ended by CRLF (kCopyLineEnd), whatever the source's lines end with.
    bool SaveEegLab(RunContext& context, const std::string& outputPath, const std::string& sourceDataPath) const;

private:
    std::string sourcePath_;       // the marker file that Process read last
    std::string_view sourceText_;  // its text, in texts
};
