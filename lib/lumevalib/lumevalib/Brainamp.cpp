#include "lumevalib/Brainamp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/RunSettings.h"
#include "lumevalib/Types.h"

namespace {

constexpr const char* kLocation = "lib/lumevalib/lumevalib/Brainamp.cpp";

// The fill value of restored gaps: the lowest 16-bit integer, or the NaN whose bits are all
// set, which a raw copy holds in every restored gap.
template <typename T>
T FillValue();
template <>
std::int16_t FillValue<std::int16_t>()
{
    return std::numeric_limits<std::int16_t>::min();
}
template <>
float FillValue<float>()
{
    return std::bit_cast<float>(~std::uint32_t{0});
}
template <>
double FillValue<double>()
{
    return std::bit_cast<double>(~std::uint64_t{0});
}

// The gap before each segment start is the time its date says passed since the previous start,
// less the points the data holds between them. A gap is put back only when it can be: the header
// gives a sampling interval, the dates run forward, and the segment starts within the data held.
// A gap is also refused, with a warning when report is set, when it is longer than a day (the
// dates are times of day) or when the restored data would pass the 32-bit counts of points and
// values that describe a recording: a single corrupted date must not ask for an unbounded store.
// Every other gap is 0, so positions and counts always describe the data after insertion.
// Sets the start times, the missing points and nbOfSamples; returns the points to put back.
std::int64_t SetSegmentGaps(BrainampVmrk& vmrk, std::uint64_t valueCount, BrainampVhdr& header, bool report)
{
    std::vector<CMarker>& markers = vmrk.markers;
    const std::vector<std::size_t>& segments = vmrk.segments;
    const std::uint64_t channels = header.nbOfChannels;
    // Points are counted in 64 bits and kept within what a marker position and nbOfSamples hold,
    // and the restored values within the 32-bit count of values held.
    const std::int64_t maxPoints =
        channels == 0 ? 0 : static_cast<std::int64_t>(std::min<std::uint64_t>(INT32_MAX, UINT32_MAX / channels));
    const std::int64_t held =
        channels == 0 ? 0 : static_cast<std::int64_t>(std::min<std::uint64_t>(valueCount / channels, INT32_MAX));
    header.nbOfSamples = static_cast<std::int32_t>(held);

    const double interval = header.samplingInterval;
    const bool clock = interval > 0.0 && std::isfinite(1000000.0 / interval);
    const double rate = clock ? 1000000.0 / interval : 0.0;
    for (const std::size_t index : segments)
        if (index < markers.size()) markers[index].ComputeStartTime(rate);
    if (segments.size() < 2 || header.segmentationType != 0) return 0;

    const double day = 86400.0 * rate;
    std::int64_t total = held;
    for (std::size_t k = 1; k < segments.size(); ++k) {
        if (segments[k] >= markers.size() || segments[k - 1] >= markers.size()) continue;
        CMarker& start = markers[segments[k]];
        const CMarker& previous = markers[segments[k - 1]];
        std::int64_t gap = 0;
        if (clock && start.position <= held) {
            const double points = std::round(start.startTime - previous.startTime) +
                                  static_cast<double>(previous.position) - static_cast<double>(start.position);
            if (points > 0.0 && points < day && points <= static_cast<double>(maxPoints - total))
                gap = static_cast<std::int64_t>(points);
            else if (points > 0.0 && report)
                ReportWarning("Brainamp::ProcessDataSegments gap too large, not restored", start.text, kLocation, 86);
        }
        start.missingPoints = static_cast<std::int32_t>(gap);
        total += gap;
    }
    header.nbOfSamples = static_cast<std::int32_t>(total);
    return total - held;
}

}  // namespace

bool Brainamp::SetRecordingPath(RunSettings& settings, const std::string& path)
{
    // A recording named by its header or marker file is read from its data file, so that no
    // header is read as samples and every name derived from sourceFile names the data.
    const std::string dataPath = BrainampVhdr::ResolveDataFile(path);
    settings.sourceFile = dataPath;
    if (!settings.eventStimMode) settings.matFile = dataPath + ".mat";
    for (const std::string& file :
         {dataPath, ReplaceExtension(dataPath, "vhdr"), ReplaceExtension(dataPath, "vmrk")}) {
        if (!Platform::Status(file)) {
            settings.invalidFile = file;
            return false;
        }
    }
    return true;
}

std::int32_t Brainamp::GetDataType(const std::string& path)
{
    return myVhdr.ReadBinaryFormat(ReplaceExtension(path, "vhdr"));
}

template <typename T>
bool Brainamp::Process(RunSettings& settings)
{
    myEEG.reset();
    auto owned = std::make_unique<BrainampEEG<T>>();
    BrainampEEG<T>* eeg = owned.get();
    eeg->valNaN = FillValue<T>();
    myEEG = std::move(owned);
    if (!myVhdr.Process(ReplaceExtension(settings.sourceFile, "vhdr")))
        return ReportError("Brainamp::Process::myVhdr.Process", "", kLocation, 72);
    myVmrk.Process(ReplaceExtension(settings.sourceFile, "vmrk"), settings.eventStimMode);
    // The insertion run copies the samples as read; only the conversion restores the gaps.
    if (settings.eventStimMode) {
        if (!myEEG->Process(settings.sourceFile))
            return ReportError("Brainamp::Process::myEEG.Process", "", kLocation, 78);
        return true;
    }
    // The gaps are known from the markers and the file's size before the file is read, so each
    // piece of the data is read straight into its restored place and the restoration moves nothing.
    // They are worked out as the restoration does, which reports them once the data is read.
    std::vector<SegmentGap> gaps;
    std::uint64_t bytes = 0;
    if (Platform::Status(settings.sourceFile, &bytes)) {
        SetSegmentGaps(myVmrk, std::min<std::uint64_t>(bytes / sizeof(T), UINT32_MAX), myVhdr, false);
        gaps = SegmentStartGaps(myVmrk, myVhdr);
    }
    if (!eeg->ProcessRestored(settings.sourceFile, std::move(gaps), myVhdr.nbOfChannels, myVhdr.dataOrientation == 1))
        return ReportError("Brainamp::Process::myEEG.Process", "", kLocation, 78);
    return ProcessDataSegments();
}

template bool Brainamp::Process<std::int16_t>(RunSettings&);
template bool Brainamp::Process<float>(RunSettings&);
template bool Brainamp::Process<double>(RunSettings&);

bool Brainamp::ProcessDataType(std::int32_t dataType, RunSettings& settings)
{
    switch (dataType) {
    case 0: return Process<std::int16_t>(settings);
    case 1: return Process<float>(settings);
    case 2: return Process<double>(settings);
    default: return false;
    }
}

bool Brainamp::ProcessDataSegments()
{
    if (!myEEG) return true;
    const std::uint64_t count = myEEG->GetSize();
    myVmrk.ComputeSegmentGaps(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX)), myVhdr);
    return myEEG->InsertMissingSegments(myVmrk, myVhdr);
}

bool BrainampVmrk::ComputeSegmentGaps(std::uint32_t valueCount, BrainampVhdr& header)
{
    SetSegmentGaps(*this, valueCount, header, true);
    if (segments.size() < 2 || header.segmentationType != 0) return true;
    // The stimuli of each segment move by the points put back before it, so each one names
    // its own sample in the restored data; other markers keep their place.
    std::int64_t shift = 0;
    for (std::size_t k = 1; k < segments.size(); ++k) {
        if (segments[k] >= markers.size()) continue;
        shift += markers[segments[k]].missingPoints;
        for (std::size_t i = segments[k] + 1; i < markers.size() && markers[i].kind != NewSegment; ++i) {
            if (markers[i].kind != Stimulus) continue;
            const std::int64_t moved = static_cast<std::int64_t>(markers[i].position) + shift;
            markers[i].position = static_cast<std::uint32_t>(std::min<std::int64_t>(moved, UINT32_MAX));
        }
    }
    return true;
}
