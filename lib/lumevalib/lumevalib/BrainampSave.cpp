// The output copy of a recording after the EVENT_STIM insertion: header,
// marker file, data file and the ".event.txt" log of its marker codes.
#include "lumevalib/Brainamp.h"
#include "lumevalib/DerivedNames.h"
#include "lumevalib/OmbrixList.h"
#include "lumevalib/Platform.h"
#include "lumevalib/RunSettings.h"
#include "lumevalib/StimulationMap.h"
#include "lumevalib/Types.h"

#include <cerrno>

bool Brainamp::SaveEegLab(const std::string& outputPath, RunSettings& settings)
{
    // In this order, stopping at the first failure: a failed header leaves
    // nothing written, a failed data file leaves header and markers. Each report names the file
    // and the system's cause (a full disk, a refused permission).
    const OutputFiles files = OutputFilesOf(outputPath);
    errno = 0;
    if (!myVhdr.SaveEegLab(settings.sourceFile, outputPath))
        return Report(Site::RecordingHeaderNotSaved, {Platform::ErrorText(errno)}, files.header);
    errno = 0;
    if (!myVmrk.SaveEegLab(outputPath, settings.sourceFile))
        return Report(Site::RecordingMarkersNotSaved, {Platform::ErrorText(errno)}, files.markers);
    errno = 0;
    if (!myEEG || !myEEG->SaveData(outputPath))
        return Report(Site::RecordingDataNotSaved, {Platform::ErrorText(errno)}, files.data);

    // Every code of the final list, named from the environment's dictionary
    // (a code it does not know gets an empty name there and here).
    StimulationMap codes;
    for (const CMarker& marker : myVmrk.markers) {
        if (marker.code == 0) continue;
        const std::string name =
            settings.environment != nullptr ? settings.environment->stimulationDictionary[marker.code].name : "";
        codes.Add(marker.code, name);
    }
    return StimulationMap::Write(EventLogPath(outputPath), codes);
}
