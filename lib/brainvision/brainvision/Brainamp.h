// One recording in memory: its header record, its marker list and its sample
// store, read from the recording's three files, with the restoration of the
// data segments that artefact rejection cut out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "brainvision/BrainampEEG.h"
#include "brainvision/BrainampVhdr.h"
#include "brainvision/BrainampVmrk.h"

struct RunSettings;
class StimulationMap;
struct SegmentPlan;

class Brainamp {
public:
    BrainampVhdr myVhdr;                     // header record
    BrainampVmrk myVmrk;                     // marker list
    std::unique_ptr<BrainampEegVirt> myEEG;  // sample store of the header's sample type; null until Process
    std::size_t myGapsRestored = 0;          // rejected stretches put back by the last Process (0 in eventStimMode)

    // Records the recording named by path (its data file, header or marker file) in settings: sourceFile
    // is its data file and, outside eventStimMode, matFile that path followed by ".mat". True when the
    // data file and its "vhdr" and "vmrk" siblings exist; otherwise invalidFile names the missing one.
    // Reports nothing but a header that names another recording's data file (then sourceFile and
    // invalidFile are path): the caller reports a false result.
    bool SetRecordingPath(RunSettings& settings, const std::string& path);

    // The sample type of the header next to the data file at path: 0 INT_16, 1 IEEE_FLOAT_32,
    // 2 IEEE_FLOAT_64, -1 not recognised (also kept in myVhdr.binaryFormat).
    std::int32_t GetDataType(const std::string& path);

    // Reads header, markers and samples of settings.sourceFile with samples of type T (int16_t, float,
    // double); outside eventStimMode, drops markers of other types and restores the rejected segments.
    // Values and points are counted in 64 bits. False after the reports when the header has no
    // channel, or the data file cannot be read, holds no whole sample, or is vectorized data whose
    // size does not divide among the channels. Warns of files the header names that are missing and
    // of each run of markers past the end of the data (kept as they are).
    template <typename T>
    bool Process(RunSettings& settings);

    // Process for the sample type that GetDataType gave; false without a report for any other type.
    bool ProcessDataType(std::int32_t dataType, RunSettings& settings);

    // Completes the restoration that plan describes once the samples were read with its gaps in
    // place: warns of each gap refused, moves the stimuli onto the recording's clock and lets the
    // sample store confirm the fill; false (after a report) when the restored data did not fit or a
    // stimulus would move past a 32-bit position.
    bool ProcessDataSegments(const SegmentPlan& plan);

    // Writes the output copy (header, markers, samples and ".event.txt" log) for outputPath, its
    // header made from that of sourceFile and its codes named from dictionary.
    bool SaveEegLab(const std::string& outputPath, const std::string& sourceFile, const StimulationMap& dictionary);
};

extern template bool Brainamp::Process<std::int16_t>(RunSettings&);
extern template bool Brainamp::Process<float>(RunSettings&);
extern template bool Brainamp::Process<double>(RunSettings&);
