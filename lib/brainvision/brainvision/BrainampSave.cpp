// The output copy of a recording after the EVENT_STIM insertion: header,
// marker file, data file and the ".event.txt" log of its marker codes.
#include "brainvision/Brainamp.h"
#include "model/StimulationMap.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/RunContext.h"

#include <cerrno>

bool Brainamp::SaveEegLab(const std::string& outputPath, const std::string& sourceFile,
                          const StimulationMap& dictionary)
{
    // In this order, stopping at the first failure: a failed header leaves
    // nothing written, a failed data file leaves header and markers. Each report names the file
    // and the system's cause (a full disk, a refused permission).
    const OutputFiles files = OutputFilesOf(outputPath);
    errno = 0;
    if (!myVhdr.SaveEegLab(context_, sourceFile, outputPath))
        return context_.Report(Site::RecordingHeaderNotSaved, {Platform::ErrorText(errno)}, files.header);
    errno = 0;
    if (!myVmrk.SaveEegLab(context_, outputPath, sourceFile))
        return context_.Report(Site::RecordingMarkersNotSaved, {Platform::ErrorText(errno)}, files.markers);
    errno = 0;
    if (!myEEG || !myEEG->SaveData(outputPath))
        return context_.Report(Site::RecordingDataNotSaved, {Platform::ErrorText(errno)}, files.data);

    // Every code of the final list, named from the environment's dictionary
    // (a code it does not know gets an empty name there and here).
    StimulationMap codes;
    for (const CMarker& marker : myVmrk.markers) {
        if (marker.code == 0) continue;
        const auto named = dictionary.find(marker.code);
        codes.Add(marker.code, named == dictionary.end() ? std::string() : named->second.name);
    }
    return StimulationMap::Write(context_, EventLogPath(outputPath), codes);
}
