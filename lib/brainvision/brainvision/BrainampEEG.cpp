#include "brainvision/BrainampEEG.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "brainvision/BrainampVhdr.h"
#include "brainvision/BrainampVmrk.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/Types.h"

namespace {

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
    std::uint64_t total = 0;  // values after restoration
    bool fits = true;         // total was counted without overflow

    // Visits the pieces in file order.
    template <class Copy, class Fill>
    void Visit(Copy&& copy, Fill&& fill) const
    {
        const std::size_t n = gaps.size();
        for (const Run& run : runs) {
            const auto at = [&](std::size_t i) { return run.base + gaps[i].position * run.scale; };
            const auto size = [&](std::size_t i) { return static_cast<std::uint64_t>(gaps[i].points) * run.scale; };
            if (!run.gapped) {
                copy(run.base, run.base + run.length);
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) {
                copy(i == 0 ? run.base : at(i - 1), at(i));
                fill(size(i));
            }
            copy(at(n - 1), run.base + run.length);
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
    modified = false;
    inFile = false;
    if (!Platform::Status(path)) return context_->Report(Site::EegDataFileMissing, path);
    if (Lumeva::ReadVector(*context_, path, values)) return true;
    return context_->Report(Site::EegDataFileUnread, path);
}

template <typename T>
bool BrainampEEG<T>::ProcessRestored(const std::string& path, std::vector<SegmentGap> gaps, std::uint16_t channels,
                                     bool vectorized)
{
    unplaced = false;
    inFile = false;
    std::uint64_t size = 0;
    if (channels == 0 || !Platform::Status(path, &size)) return Process(path);
    const std::uint64_t held = size / sizeof(T);
    const GapLayout layout = LayOut(std::move(gaps), held, channels, vectorized);
    if (layout.gaps.empty()) return Process(path);
    if (!layout.fits || layout.total > values.max_size() ||
        !TryAllocate([&] { values.resize(static_cast<std::size_t>(layout.total)); })) {
        unplaced = true;
        return Process(path);
    }
    dataPath = path;
    // Each fill follows the piece read just before it, while that memory is still in the cache.
    Lumeva::File file;
    bool read = file.OpenSequential(*context_, path);
    std::uint64_t end = 0;
    layout.Visit(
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
        modified = false;
        return context_->Report(Site::EegDataFileUnread, path);
    }
    modified = true;
    return true;
}

template <typename T>
bool BrainampEEG<T>::Refer(const std::string& path, std::vector<SegmentGap> gaps, std::uint16_t channels,
                           bool vectorized)
{
    dataPath = path;
    modified = false;
    unplaced = false;
    inFile = false;
    values = Values();
    std::uint64_t size = 0;
    if (!Platform::Status(path, &size)) return context_->Report(Site::EegDataFileMissing, path);
    // The size of a folder or a FIFO counts no samples.
    if (!Platform::IsRegularFile(path)) return context_->Report(Site::EegDataFileUnread, path);
    fileHeld = size / sizeof(T);
    fileTotal = fileHeld;
    fileGaps.clear();
    fileChannels = channels;
    fileVectorized = vectorized;
    if (channels != 0) {
        GapLayout layout = LayOut(std::move(gaps), fileHeld, channels, vectorized);
        // Restored data beyond what memory could ever hold is refused as a read would refuse it.
        if (!layout.fits || layout.total > values.max_size()) {
            unplaced = !layout.gaps.empty();
        } else {
            fileGaps = std::move(layout.gaps);
            fileTotal = layout.total;
        }
    }
    modified = !fileGaps.empty();
    inFile = true;
    return true;
}

template <typename T>
bool BrainampEEG<T>::Load()
{
    if (!inFile) return true;
    const bool wasUnplaced = unplaced;
    const bool read =
        fileGaps.empty() ? Process(dataPath) : ProcessRestored(dataPath, fileGaps, fileChannels, fileVectorized);
    unplaced = unplaced || wasUnplaced;
    return read;
}

template <typename T>
bool BrainampEEG<T>::CopyFromFile(const std::string& path) const
{
    const int source = Platform::OpenRead(dataPath);
    if (source == -1) return context_->Report(Site::EegSourceUnopened, dataPath);
    Platform::OutputFile target(path);
    if (!target.IsOpen()) {
        Platform::Close(source);
        return context_->Report(Site::EegCopyUnopened, path);
    }
    bool done = true;
    if (fileGaps.empty()) {
        done = fileHeld == 0 || target.CopyFrom(source, 0, fileHeld * sizeof(T));
    } else {
        // One block of fill values serves every gap.
        const std::vector<T> fill(std::size_t{1} << 16, valNaN);
        LayOut(fileGaps, fileHeld, fileChannels, fileVectorized)
            .Visit(
                [&](std::uint64_t from, std::uint64_t to) {
                    done = done && (to == from || target.CopyFrom(source, from * sizeof(T), (to - from) * sizeof(T)));
                },
                [&](std::uint64_t count) {
                    for (std::uint64_t left = count; done && left > 0;) {
                        const std::uint64_t part = std::min<std::uint64_t>(left, fill.size());
                        done = target.Write(fill.data(), part * sizeof(T));
                        left -= part;
                    }
                });
    }
    Platform::Close(source);
    return done && target.Commit();
}

template <typename T>
bool BrainampEEG<T>::InsertMissingSegments()
{
    if (unplaced) return context_->Report(Site::EegSegmentsNotPlaced, dataPath);
    return true;
}

template <typename T>
bool BrainampEEG<T>::SaveRawData(const std::string& rawFile)
{
    const std::string rawPath = rawFile.empty() ? RawCopyPath(dataPath) : rawFile;
    // A data file that is itself named ".raw" is replaced by its copy: read it before it goes.
    if (inFile && modified && Platform::SameFile(rawPath, dataPath) && !Load()) return false;
    Lumeva::File::Remove(*context_, rawPath);
    if (!modified) return true;
    return SaveData(rawPath);
}

template <typename T>
bool BrainampEEG<T>::SaveData(const std::string& path) const
{
    if (inFile) {
        // Writing over the data file itself would truncate what is to be copied.
        if (!Platform::SameFile(path, dataPath)) return CopyFromFile(path);
        BrainampEEG copy = *this;
        return copy.Load() && copy.SaveData(path);
    }
    return Lumeva::File::Write(*context_, values.size() * sizeof(T), path, values.data());
}

template class BrainampEEG<std::int16_t>;
template class BrainampEEG<float>;
template class BrainampEEG<double>;
