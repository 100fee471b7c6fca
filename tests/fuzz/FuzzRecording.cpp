// A whole recording in the converter's mode (segments restored), then its MAT
// file, raw copy and log written into the scratch folder: the input is the
// header, then the marker file, then optionally the data file (at most 4096
// bytes; 1024 bytes of a fixed pattern when absent).
#include "ConvertToMat.h"
#include "FuzzSupport.h"
#include "brainvision/Brainamp.h"
#include "text/DerivedNames.h"
#include "text/RunContext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::Parts(data, size);
    const std::string header = fuzz::Put("rec.vhdr", parts[0]);
    fuzz::Put("rec.vmrk", parts.size() > 1 ? parts[1] : std::string_view());
    if (parts.size() > 2) {
        fuzz::Put("rec.eeg", parts[2].substr(0, 4096));
    } else {
        std::string pattern(1024, '\0');
        for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 37 + 11);
        fuzz::Put("rec.eeg", pattern);
    }
    RunContext console;
    Brainamp recording(console);
    RecordingFiles found;
    if (!recording.FindFiles(header, found)) return 0;
    const std::string& dataFile = found.dataFile;
    if (!recording.ProcessDataType(recording.GetDataType(dataFile), dataFile, ReadPurpose::Convert)) return 0;
    // Whole points of data that are not the points the header counts.
    const std::uint16_t channels = recording.myVhdr.nbOfChannels;
    if (recording.myEEG && recording.myVhdr.segmentationType == Segmentation::NotSegmented &&
        recording.myVmrk.segments.size() >= 2 && channels != 0 && recording.myEEG->GetSize() % channels == 0 &&
        recording.myEEG->GetSize() / channels != static_cast<std::uint64_t>(recording.myVhdr.nbOfSamples) &&
        recording.myEEG->GetSize() / channels <= INT32_MAX)
        std::abort();
    // The header may name a data file elsewhere: the files written next to it stay in the scratch folder.
    if (dataFile.rfind(fuzz::Scratch() + "/", 0) != 0 || dataFile.find("..") != std::string::npos ||
        dataFile.find('\\') != std::string::npos)
        return 0;
    // A date can ask for a gap of up to a day's points, which the raw copy then holds in full:
    // gigabytes written to disk, correct but beyond what one fuzz input may take.
    if (recording.myEEG && recording.myEEG->GetSize() > (std::uint64_t{1} << 24)) return 0;
    const std::string eventLog = EventLogPath(dataFile);
    std::remove(eventLog.c_str());  // names from these markers, not from an earlier input's log
    SaveBrainVisionMatFile(console, recording,
                           {dataFile, MatPath(dataFile), RawCopyPath(dataFile), eventLog, eventLog});
    return 0;
}
