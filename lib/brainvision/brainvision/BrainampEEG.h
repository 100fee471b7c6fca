// The sample store of a recording: every value of the binary data file held in
// memory as stored (no scaling), the fill values that put rejected stretches
// back, and the writers of the output copy and of the restored raw copy.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/Memory.h"
#include "platform/Platform.h"

class RunContext;

// One stretch of fill to put back: before point `position` of the data as read, `points` points.
struct SegmentGap {
    std::uint64_t position = 0;
    std::int64_t points = 0;
};

// The sample store seen without its sample type, as the recording object owns it.
class BrainampEegVirt {
public:
    virtual ~BrainampEegVirt() = default;
    // Reads every value of the data file; true when the whole file was read.
    virtual bool Process(const std::string& path) = 0;
    // Number of values held.
    virtual std::uint64_t GetSize() const = 0;
    // Confirms the restoration of the gaps that the last read was given: true, with modified set when
    // fill values are in place; false, after a report, when the restored data did not fit in memory.
    virtual bool InsertMissingSegments() = 0;
    // Removes an old ".raw" copy (rawPath; empty: next to the data file) and writes one when fill
    // values were inserted.
    virtual bool SaveRawData(const std::string& rawPath = {}) = 0;
    // Writes every value, in memory order, to path.
    virtual bool SaveData(const std::string& path) const = 0;
    // The fill value as a double (-32768 for 16-bit integers, a NaN for floats).
    virtual double GetValNaN() const = 0;
};

// The sample store for one sample type: int16_t, float or double.
template <typename T>
class BrainampEEG : public BrainampEegVirt {
public:
    // A store that tells context (not owned; it outlives the store) what it cannot read or write.
    explicit BrainampEEG(RunContext& context) : context_(&context) {}

    std::string dataPath;   // the path given to the last Process
    bool modified = false;  // fill values were put in place by the last read
    using Values = std::vector<T, UninitializedAllocator<T>>;
    Values values;   // every value of the file, in file order
    T valNaN = T();  // the fill value of restored gaps, set by the recording object

    bool Process(const std::string& path) override;
    std::uint64_t GetSize() const override { return inFile ? fileTotal : values.size(); }
    bool InsertMissingSegments() override;
    bool SaveRawData(const std::string& rawPath = {}) override;
    bool SaveData(const std::string& path) const override;
    double GetValNaN() const override { return static_cast<double>(valNaN); }

    // Process for a conversion: every piece of the data file is read straight into its place in the
    // data, with each gap's points × channels fill values before the gap's point: multiplexed data
    // gets them before value position × channels, vectorized data gets each channel's share in that
    // channel's run. Gaps of no points, or past the points held, insert nothing. When the restored
    // data does not fit in memory the values are read as they are, and InsertMissingSegments then
    // reports it.
    bool ProcessRestored(const std::string& path, std::vector<SegmentGap> gaps, std::uint16_t channels,
                         bool vectorized);

    // Takes the data file at path as the store without reading it: its values (with the gaps put
    // back as ProcessRestored puts them) stay in the file, and SaveData and SaveRawData copy them from
    // there, the kernel moving the bytes, so that no memory is filled with samples only to write them
    // out again. Load brings them into values when they are needed in memory. False, after the
    // report of Process, when the file does not exist.
    bool Refer(const std::string& path, std::vector<SegmentGap> gaps, std::uint16_t channels, bool vectorized);

    // Reads the values that Refer left in the file into values (nothing to do otherwise); false after
    // the reports of Process and ProcessRestored.
    bool Load();

    // True while the values are still in the data file (after Refer, until Load).
    bool InFile() const { return inFile; }

private:
    RunContext* context_;
    bool unplaced = false;  // the last read was given gaps that did not fit in memory
    // Refer's data: the values held in the file, the gaps to put back and their layout.
    bool inFile = false;
    std::uint64_t fileHeld = 0, fileTotal = 0;
    std::vector<SegmentGap> fileGaps;
    std::uint16_t fileChannels = 0;
    bool fileVectorized = false;

    // Writes the values left in the file to path: copies of its pieces and the fill values.
    bool CopyFromFile(const std::string& path) const;
};

extern template class BrainampEEG<std::int16_t>;
extern template class BrainampEEG<float>;
extern template class BrainampEEG<double>;
