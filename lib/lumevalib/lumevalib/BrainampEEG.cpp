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

}  // namespace

template <typename T>
bool BrainampEEG<T>::Process(const std::string& path)
{
    dataPath = path;
    if (!Platform::Status(path)) return ReportError("BrainampEEG::Process::File::Exists", path, kLocation, 63);
    if (Lumeva::ReadVector(path, values)) return true;
    return ReportError("BrainampEEG::Process::File::Read", path, kLocation, 66);
}

template <typename T>
bool BrainampEEG<T>::InsertMissingSegments(const BrainampVmrk& markers, const BrainampVhdr& header)
{
    modified = false;
    if (header.segmentationType != 0 || markers.segments.size() < 2) return true;
    std::vector<SegmentGap> gaps;
    gaps.reserve(markers.segments.size());
    for (const auto index : markers.segments) {
        if (index >= markers.markers.size()) continue;
        const CMarker& start = markers.markers[index];
        if (start.missingPoints > 0) gaps.push_back({start.position, start.missingPoints});
    }
    return InsertGaps(std::move(gaps), header.nbOfChannels, header.dataOrientation == 1);
}

template <typename T>
bool BrainampEEG<T>::InsertGaps(std::vector<SegmentGap> gaps, std::uint16_t channels, bool vectorized)
{
    modified = false;
    if (channels == 0) return true;
    const std::uint64_t held = values.size();
    const std::uint64_t points = held / channels;

    // A gap is put back only where the data as read reaches: a segment start past the end
    // of a truncated file must not place fill values beyond the values held.
    std::erase_if(gaps, [points](const SegmentGap& gap) { return gap.points <= 0 || gap.position > points; });
    if (gaps.empty()) return true;
    // Insertion points are positions in the data as read; in file order they give one pass.
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const SegmentGap& a, const SegmentGap& b) { return a.position < b.position; });

    std::uint64_t fillPoints = 0;
    std::uint64_t total = held;
    bool fits = true;
    for (const SegmentGap& gap : gaps)
        fits = fits && AddChecked(fillPoints, static_cast<std::uint64_t>(gap.points), fillPoints);
    fits = fits && fillPoints <= std::numeric_limits<std::uint64_t>::max() / channels &&
           AddChecked(held, fillPoints * channels, total) && total <= values.max_size();

    // The restored data is a sequence of runs, each a stretch of the data as read with the gaps
    // put into it: multiplexed data is one run whose points span all channels; vectorized data
    // has one run per channel, then whatever part of a run the file ends with.
    struct Run {
        std::uint64_t base, length, scale;
        bool gapped;
    };
    std::vector<Run> runs;
    if (!vectorized) {
        runs.push_back({0, held, channels, true});
    } else {
        for (std::uint64_t channel = 0; channel < channels; ++channel) runs.push_back({channel * points, points, 1, true});
        runs.push_back({points * channels, held - points * channels, 1, false});
    }
    // Visits the pieces of the restored data, in order or from the last: copies of [from, to)
    // of the data as read, and fills of a count of values.
    const auto visit = [&](bool fromLast, auto&& copy, auto&& fill) {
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
    };

    const auto begin = [](Values& list, std::uint64_t index) {
        return list.begin() + static_cast<std::ptrdiff_t>(index);
    };
    if (fits && total <= values.capacity()) {
        // Room was made before the file was read: every value moves once, from the last, within the store.
        values.resize(static_cast<std::size_t>(total));
        std::uint64_t end = total;
        visit(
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
    try {
        if (fits) restored.reserve(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        fits = false;
    } catch (const std::length_error&) {
        fits = false;
    }
    if (!fits) return ReportError("BrainampEEG::InsertMissingSegments::reserve", dataPath, kLocation, 112);
    visit(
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
