#include "brainvision/SegmentRestoration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "brainvision/Brainamp.h"
#include "brainvision/BrainampVhdr.h"
#include "brainvision/BrainampVmrk.h"
#include "text/Paths.h"
#include "text/Types.h"

namespace {

// The day of a segment date (its YYYYMMDD part) counted from 1970-01-01, or null when the date
// does not start with a valid day.
std::optional<std::int64_t> DayNumber(std::string_view date)
{
    if (date.size() < 8 || !IsDigits(date.substr(0, 8))) return std::nullopt;
    const std::int64_t year = DecimalValue(date.substr(0, 4));
    const std::int64_t month = DecimalValue(date.substr(4, 2));
    const std::int64_t day = DecimalValue(date.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // Days of the proleptic Gregorian calendar, with the year starting in March.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = y / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The samples from one segment date to the next: the times of day, and the days between them
// when both dates give their day, so that time runs on across midnight and month ends.
double Elapsed(const CMarker& previous, const CMarker& start, double rate)
{
    const auto from = DayNumber(previous.Date()), to = DayNumber(start.Date());
    const double days = from && to ? static_cast<double>(*to - *from) : 0.0;
    return StartTimeOfDay(start.Date(), rate) - StartTimeOfDay(previous.Date(), rate) + days * 86400.0 * rate;
}

// The stimuli of each segment move by the points put back before it, so each one names its own
// sample in the restored data; other markers keep their place. A stimulus that would move past
// what a marker position holds (the uint32 "time" of the MAT file) is reported and the
// restoration refused, never left at a clamped place.
bool MoveStimuli(RunContext& context, BrainampVmrk& vmrk, const SegmentPlan& plan)
{
    std::vector<CMarker>& markers = vmrk.markers;
    std::int64_t shift = 0;
    for (std::size_t k = 1; k < vmrk.segments.size(); ++k) {
        if (vmrk.segments[k] >= markers.size()) continue;
        shift += k < plan.missing.size() ? plan.missing[k] : 0;
        for (std::size_t i = vmrk.segments[k] + 1; i < markers.size() && markers[i].kind != NewSegment; ++i) {
            if (markers[i].kind != Stimulus) continue;
            const std::int64_t moved = static_cast<std::int64_t>(markers[i].position) + shift;
            if (moved > static_cast<std::int64_t>(UINT32_MAX))
                return context.Report(Site::RecordingMarkerPastTimeField,
                                      "time " + std::to_string(moved + 1) + " " + std::string(markers[i].text));
            markers[i].position = static_cast<std::uint32_t>(moved);
        }
    }
    return true;
}

}  // namespace

// The gap before each segment start is the time its date says passed since the previous start,
// less the points the data holds between them. A gap is put back only when it can be: the header
// gives a sampling interval, the dates run forward, and the segment starts within the data held.
// A date that runs backwards is refused and reported. A gap is also refused when it is longer
// than a day, or when the restored values would pass a 64-bit count: a single corrupted date
// must not ask for an unbounded store. Every other gap is 0, so positions and counts always
// describe the data after insertion. Points and values are counted in 64 bits throughout; what
// the MAT file's 32-bit fields cannot hold is refused where that file is written.
SegmentPlan PlanSegmentRestoration(BrainampVmrk& vmrk, BrainampVhdr& header, std::uint64_t valueCount)
{
    SegmentPlan plan;
    std::vector<CMarker>& markers = vmrk.markers;
    const std::vector<std::size_t>& segments = vmrk.segments;
    const std::uint64_t channels = header.nbOfChannels;
    // The restored points times the channels stay within a 64-bit count of values.
    const std::int64_t maxPoints = channels == 0 ? 0 : static_cast<std::int64_t>(INT64_MAX / channels);
    const std::int64_t held = channels == 0 ? 0 : static_cast<std::int64_t>(valueCount / channels);
    header.nbOfSamples = held;

    const double interval = header.samplingInterval;
    const bool clock = interval > 0.0 && std::isfinite(1000000.0 / interval);
    const double rate = clock ? 1000000.0 / interval : 0.0;
    plan.missing.assign(segments.size(), 0);
    // Marker-based segments are epochs, not cut-outs: nothing is put back.
    if (segments.size() < 2 || header.segmentationType != Segmentation::NotSegmented) return plan;

    const double day = 86400.0 * rate;
    std::int64_t total = held;
    for (std::size_t k = 1; k < segments.size(); ++k) {
        if (segments[k] >= markers.size() || segments[k - 1] >= markers.size()) continue;
        const CMarker& start = markers[segments[k]];
        const CMarker& previous = markers[segments[k - 1]];
        std::int64_t gap = 0;
        if (clock && start.position <= held) {
            const double elapsed = Elapsed(previous, start, rate);
            const double points =
                std::round(elapsed) + static_cast<double>(previous.position) - static_cast<double>(start.position);
            if (points > 0.0 && points < day && points <= static_cast<double>(maxPoints - total))
                gap = static_cast<std::int64_t>(points);
            else if (points > 0.0 || elapsed < 0.0)
                plan.refused.emplace_back(start.text);
        }
        plan.missing[k] = gap;
        if (gap > 0) plan.gaps.push_back({start.position, gap});
        total += gap;
    }
    header.nbOfSamples = total;
    return plan;
}

bool Brainamp::ProcessDataSegments(const SegmentPlan& plan)
{
    for (const std::string& start : plan.refused) context_.Report(Site::RecordingGapNotRestored, start);
    if (!MoveStimuli(context_, myVmrk, plan)) return false;
    return !myEEG || myEEG->InsertMissingSegments();
}
