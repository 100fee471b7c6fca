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

class RunContext;
class StimulationMap;
struct SegmentPlan;

// How a recording is read: as it lies, with markers of every type, for the insertion, whose copy
// must keep them all; or for a conversion, with markers of other types dropped and the stretches
// that artefact rejection cut out put back.
enum class ReadPurpose : std::uint8_t { Copy, Convert };

// The files of a recording, as found from any one of them.
struct RecordingFiles {
    std::string dataFile;  // its data file; the path given when the header names another recording's
    std::string missing;   // the first of data file, header and marker file found missing (the path
                           // given when its header was refused); empty when all three are there, or
                           // when no path was given (there is then no file to name)
};

class Brainamp {
public:
    BrainampVhdr myVhdr;                     // header record
    BrainampVmrk myVmrk;                     // marker list
    std::unique_ptr<BrainampEegVirt> myEEG;  // sample store of the header's sample type; null until Process
    std::size_t myGapsRestored = 0;          // rejected stretches put back by the last Process (0 for a copy)

    // A recording that tells context (not owned; it outlives the recording) what it finds.
    explicit Brainamp(RunContext& context) : context_(context) {}

    // The files of the recording named by path (its data file, header or marker file), in files.
    // True when all three are there; otherwise missing names the first that is missing, or is a
    // folder, a FIFO or a device. Reports nothing but a header that names another recording's data
    // file or cannot be read (then dataFile and missing are path): the caller reports a false result.
    bool FindFiles(const std::string& path, RecordingFiles& files);

    // The sample type of the header next to the data file at path, also kept in myVhdr.binaryFormat.
    SampleType GetDataType(const std::string& path);

    // Reads header, markers and samples of dataFile with samples of type T (int16_t, float, double);
    // for a conversion, drops markers of other types and restores the rejected segments. Values and
    // points are counted in 64 bits. False after the reports when the header has no channel, or the
    // data file cannot be read, holds no whole sample, or is vectorized data whose size does not
    // divide among the channels. Warns of files the header names that are missing and of each run
    // of markers past the end of the data (kept as they are).
    template <typename T>
    bool Process(const std::string& dataFile, ReadPurpose purpose);

    // Process for the sample type that GetDataType gave; false without a report for an unknown type.
    bool ProcessDataType(SampleType type, const std::string& dataFile, ReadPurpose purpose);

    // Completes the restoration that plan describes once the samples were read with its gaps in
    // place: warns of each gap refused, moves the stimuli onto the recording's clock and lets the
    // sample store confirm the fill; false (after a report) when the restored data did not fit or a
    // stimulus would move past a 32-bit position.
    bool ProcessDataSegments(const SegmentPlan& plan);

    // Writes the output copy (header, markers, samples and ".event.txt" log) for outputPath, its
    // header made from that of sourceFile and its codes named from dictionary. False after the
    // report, errno then holding the system's cause (0 when it gave none), by which the caller tells
    // a full disk from a fault of this copy.
    bool SaveEegLab(const std::string& outputPath, const std::string& sourceFile, const StimulationMap& dictionary);

    // Removes an older ".raw" copy at rawFile and, when the read put rejected stretches back,
    // writes the samples with them there. False after a report, with no part of a copy left: a
    // copy cut short would pass for the restored samples.
    bool SaveRawCopy(const std::string& rawFile);

private:
    RunContext& context_;
};

extern template bool Brainamp::Process<std::int16_t>(const std::string&, ReadPurpose);
extern template bool Brainamp::Process<float>(const std::string&, ReadPurpose);
extern template bool Brainamp::Process<double>(const std::string&, ReadPurpose);
