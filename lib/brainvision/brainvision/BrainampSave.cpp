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
    // The cause stays in errno after the report, for the caller to tell a full disk by.
    const auto notSaved = [&](Site site, const std::string& file) {
        const int cause = errno;
        context_.Report(site, {Platform::ErrorText(cause)}, file);
        errno = cause;
        return false;
    };
    errno = 0;
    if (!myVhdr.SaveEegLab(context_, sourceFile, outputPath))
        return notSaved(Site::RecordingHeaderNotSaved, files.header);
    errno = 0;
    if (!myVmrk.SaveEegLab(context_, outputPath, sourceFile))
        return notSaved(Site::RecordingMarkersNotSaved, files.markers);
    errno = 0;
    if (!myEEG || !myEEG->SaveData(outputPath)) return notSaved(Site::RecordingDataNotSaved, files.data);

    // Every code of the final list, named from the environment's dictionary
    // (a code it does not know gets an empty name there and here).
    StimulationMap codes;
    for (const CMarker& marker : myVmrk.markers) {
        if (marker.code == 0) continue;
        const auto named = dictionary.find(marker.code);
        codes.Add(marker.code, named == dictionary.end() ? std::string() : named->second.name);
    }
    // The log's write reports its own fault; errno is left as its failed call left it.
    errno = 0;
    return StimulationMap::Write(context_, EventLogPath(outputPath), codes);
}
