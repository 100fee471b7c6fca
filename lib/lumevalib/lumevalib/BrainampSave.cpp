// The output copy of a recording after the EVENT_STIM insertion: header,
// marker file, data file and the ".event.txt" log of its marker codes.
#include "lumevalib/Brainamp.h"
#include "lumevalib/DerivedNames.h"
#include "lumevalib/OmbrixList.h"
#include "lumevalib/RunSettings.h"
#include "lumevalib/StimulationMap.h"
#include "lumevalib/Types.h"

bool Brainamp::SaveEegLab(const std::string& outputPath, RunSettings& settings)
{
    // In this order, stopping at the first failure: a failed header leaves
    // nothing written, a failed data file leaves header and markers.
    if (!myVhdr.SaveEegLab(settings.sourceFile, outputPath))
        return Report(Site::RecordingHeaderNotSaved);
    if (!myVmrk.SaveEegLab(outputPath, settings.sourceFile))
        return Report(Site::RecordingMarkersNotSaved);
    if (!myEEG || !myEEG->SaveData(outputPath)) return Report(Site::RecordingDataNotSaved);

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
