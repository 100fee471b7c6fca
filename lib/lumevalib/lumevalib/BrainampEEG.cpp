#include "lumevalib/BrainampEEG.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "lumevalib/BrainampVhdr.h"
#include "lumevalib/BrainampVmrk.h"
#include "lumevalib/File.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/Types.h"

namespace {

constexpr const char* kLocation = "lib/lumevalib/lumevalib/BrainampEEG.cpp";

// a + b, false when it leaves the 64-bit range.
bool AddChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& sum)
{
    if (b > std::numeric_limits<std::uint64_t>::max() - a) return false;
    sum = a + b;
    return true;
}

// The restored data as pieces: copies of [from, to) of the data as read and fills of a count of
// values. It is a sequence of runs, each a stretch of the data as read with the gaps put into it:
// multiplexed data is one run whose points span all channels; vectorized data has one run per
// channel, then whatever part of a run the file ends with. In order the copies follow the file.
struct GapLayout {
    struct Run {
        std::uint64_t base, length, scale;
        bool gapped;
    };
    std::vector<SegmentGap> gaps;  // the gaps put back, in file order
    std::vector<Run> runs;
    std::uint64_t total = 0;       // values after restoration
    bool fits = true;              // total was counted without overflow

    // Visits the pieces in order, or from the last.
    template <class Copy, class Fill>
    void Visit(bool fromLast, Copy&& copy, Fill&& fill) const
    {
        const std::size_t n = gaps.size();
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const Run& run = runs[fromLast ? runs.size() - 1 - r : r];
            const auto at = [&](std::size_t i) { return run.base + gaps[i].position * run.scale; };
            const auto size = [&](std::size_t i) { return static_cast<std::uint64_t>(gaps[i].points) * run.scale; };
            if (!run.gapped) {
                copy(run.base, run.base + run.length);
            } else if (!fromLast) {
                for (std::size_t i = 0; i < n; ++i) {
                    copy(i == 0 ? run.base : at(i - 1), at(i));
                    fill(size(i));
                }
                copy(at(n - 1), run.base + run.length);
            } else {
                copy(at(n - 1), run.base + run.length);
                for (std::size_t i = n; i-- > 0;) {
                    fill(size(i));
                    copy(i == 0 ? run.base : at(i - 1), at(i));
                }
            }
        }
    }
};

// The layout of the gaps in held values of channels (not 0); no gaps when none is put back.
GapLayout LayOut(std::vector<SegmentGap> gaps, std::uint64_t held, std::uint16_t channels, bool vectorized)
{
    GapLayout layout;
    const std::uint64_t points = held / channels;
    // A gap is put back only where the data as read reaches: a segment start past the end
    // of a truncated file must not place fill values beyond the values held.
    std::erase_if(gaps, [points](const SegmentGap& gap) { return gap.points <= 0 || gap.position > points; });
    // Insertion points are positions in the data as read; in file order they give one pass.
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const SegmentGap& a, const SegmentGap& b) { return a.position < b.position; });
    layout.gaps = std::move(gaps);
    layout.total = held;
    if (layout.gaps.empty()) return layout;

    std::uint64_t fillPoints = 0;
    for (const SegmentGap& gap : layout.gaps)
        layout.fits = layout.fits && AddChecked(fillPoints, static_cast<std::uint64_t>(gap.points), fillPoints);
    layout.fits = layout.fits && fillPoints <= std::numeric_limits<std::uint64_t>::max() / channels &&
                  AddChecked(held, fillPoints * channels, layout.total);

    if (!vectorized) {
        layout.runs.push_back({0, held, channels, true});
    } else {
        for (std::uint64_t channel = 0; channel < channels; ++channel)
            layout.runs.push_back({channel * points, points, 1, true});
        layout.runs.push_back({points * channels, held - points * channels, 1, false});
    }
    return layout;
}

}  // namespace

template <typename T>
bool BrainampEEG<T>::Process(const std::string& path)
{
    dataPath = path;
    placedGaps.clear();
    if (!Platform::Status(path)) return ReportError("BrainampEEG::Process::File::Exists", path, kLocation, 63);
    if (Lumeva::ReadVector(path, values)) return true;
    return ReportError("BrainampEEG::Process::File::Read", path, kLocation, 66);
}

template <typename T>
bool BrainampEEG<T>::ProcessRestored(const std::string& path, std::vector<SegmentGap> gaps, std::uint16_t channels,
                                     bool vectorized)
{
    std::uint64_t size = 0;
    if (channels == 0 || !Platform::Status(path, &size)) return Process(path);
    const std::uint64_t held = size / sizeof(T);
    GapLayout layout = LayOut(std::move(gaps), held, channels, vectorized);
    if (layout.gaps.empty() || !layout.fits || layout.total > values.max_size()) return Process(path);
    try {
        values.resize(static_cast<std::size_t>(layout.total));
    } catch (const std::exception&) {
        // Without the room the values are read as they are, and the restoration makes a new store.
        return Process(path);
    }
    dataPath = path;
    placedGaps.clear();
    // Each fill follows the piece read just before it, while that memory is still in the cache.
    Lumeva::File file;
    bool read = file.OpenSequential(path);
    std::uint64_t end = 0;
    layout.Visit(
        false,
        [&](std::uint64_t from, std::uint64_t to) {
            read = read && file.ReadNext(values.data() + end, (to - from) * sizeof(T));
            end += to - from;
        },
        [&](std::uint64_t count) {
            if (read) std::fill_n(values.data() + end, count, valNaN);
            end += count;
        });
    if (!read) {
        values.resize(static_cast<std::size_t>(held));
        return ReportError("BrainampEEG::Process::File::Read", path, kLocation, 66);
    }
    placedGaps = std::move(layout.gaps);
    placedChannels = channels;
    placedVectorized = vectorized;
    placedFrom = held;
    return true;
}

std::vector<SegmentGap> SegmentStartGaps(const BrainampVmrk& markers, const BrainampVhdr& header)
{
    std::vector<SegmentGap> gaps;
    if (header.segmentationType != 0 || markers.segments.size() < 2) return gaps;
    gaps.reserve(markers.segments.size());
    for (const auto index : markers.segments) {
        if (index >= markers.markers.size()) continue;
        const CMarker& start = markers.markers[index];
        if (start.missingPoints > 0) gaps.push_back({start.position, start.missingPoints});
    }
    return gaps;
}

template <typename T>
bool BrainampEEG<T>::InsertMissingSegments(const BrainampVmrk& markers, const BrainampVhdr& header)
{
    return InsertGaps(SegmentStartGaps(markers, header), header.nbOfChannels, header.dataOrientation == 1);
}

template <typename T>
bool BrainampEEG<T>::InsertGaps(std::vector<SegmentGap> gaps, std::uint16_t channels, bool vectorized)
{
    modified = false;
    const auto begin = [](Values& list, std::uint64_t index) {
        return list.begin() + static_cast<std::ptrdiff_t>(index);
    };
    if (!placedGaps.empty()) {
        // The file was read with gaps in place: the same gaps are taken as they are; any others
        // first put every value back where the data as read has it.
        const GapLayout placed = LayOut(std::move(placedGaps), placedFrom, placedChannels, placedVectorized);
        placedGaps.clear();
        if (channels == placedChannels && vectorized == placedVectorized) {
            const GapLayout asked = LayOut(gaps, placedFrom, channels, vectorized);
            const auto same = [](const SegmentGap& a, const SegmentGap& b) {
                return a.position == b.position && a.points == b.points;
            };
            if (std::equal(asked.gaps.begin(), asked.gaps.end(), placed.gaps.begin(), placed.gaps.end(), same)) {
                modified = true;
                return true;
            }
        }
        std::uint64_t at = 0;
        placed.Visit(
            false,
            [&](std::uint64_t from, std::uint64_t to) {
                if (at != from) std::move(begin(values, at), begin(values, at + (to - from)), begin(values, from));
                at += to - from;
            },
            [&](std::uint64_t count) { at += count; });
        values.resize(static_cast<std::size_t>(placedFrom));
    }
    if (channels == 0) return true;
    const std::uint64_t held = values.size();
    GapLayout layout = LayOut(std::move(gaps), held, channels, vectorized);
    if (layout.gaps.empty()) return true;
    const bool fits = layout.fits && layout.total <= values.max_size();
    const std::uint64_t total = layout.total;

    if (fits && total <= values.capacity()) {
        // With room in the store every value moves once, from the last, within it.
        values.resize(static_cast<std::size_t>(total));
        std::uint64_t end = total;
        layout.Visit(
            true,
            [&](std::uint64_t from, std::uint64_t to) {
                if (end != to) std::move_backward(begin(values, from), begin(values, to), begin(values, end));
                end -= to - from;
            },
            [&](std::uint64_t count) {
                end -= count;
                std::fill(begin(values, end), begin(values, end + count), valNaN);
            });
        modified = true;
        return true;
    }

    Values restored;
    bool reserved = fits;
    try {
        if (fits) restored.reserve(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        reserved = false;
    } catch (const std::length_error&) {
        reserved = false;
    }
    if (!reserved) return ReportError("BrainampEEG::InsertMissingSegments::reserve", dataPath, kLocation, 112);
    layout.Visit(
        false,
        [&](std::uint64_t from, std::uint64_t to) {
            restored.insert(restored.end(), begin(values, from), begin(values, to));
        },
        [&](std::uint64_t count) { restored.insert(restored.end(), count, valNaN); });
    values.swap(restored);
    modified = true;
    return true;
}

template <typename T>
bool BrainampEEG<T>::CheckSize(std::uint64_t points, std::uint16_t channels) const
{
    if (channels == 0) return values.empty();
    return values.size() % channels == 0 && values.size() / channels == points;
}

template <typename T>
bool BrainampEEG<T>::SaveRawData()
{
    const std::string rawPath = ReplaceExtension(dataPath, "raw");
    Lumeva::File::Remove(rawPath);
    if (!modified) return true;
    return SaveData(rawPath);
}

template <typename T>
bool BrainampEEG<T>::SaveEeg(const std::string& basePath) const
{
    return SaveData(basePath + ".eeg");
}

template <typename T>
bool BrainampEEG<T>::SaveData(const std::string& path) const
{
    return Lumeva::File::Write(values.size() * sizeof(T), path, values.data());
}

template class BrainampEEG<std::int16_t>;
template class BrainampEEG<float>;
template class BrainampEEG<double>;
