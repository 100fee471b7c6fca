#include "lumevalib/Brainamp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "lumevalib/DerivedNames.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/RunSettings.h"
#include "lumevalib/SegmentRestoration.h"
#include "lumevalib/Types.h"

namespace {

// The fill value of restored gaps: the lowest 16-bit integer, or the NaN whose bits are all
// set, which a raw copy holds in every restored gap.
template <typename T>
T FillValue();
template <>
std::int16_t FillValue<std::int16_t>()
{
    return std::numeric_limits<std::int16_t>::min();
}
template <>
float FillValue<float>()
{
    return std::bit_cast<float>(~std::uint32_t{0});
}
template <>
double FillValue<double>()
{
    return std::bit_cast<double>(~std::uint64_t{0});
}

}  // namespace

bool Brainamp::SetRecordingPath(RunSettings& settings, const std::string& path)
{
    // A recording named by its header or marker file is read from its data file, so that no
    // header is read as samples and every name derived from sourceFile names the data.
    std::string dataPath;
    if (!myVhdr.ResolveDataFile(path, dataPath)) {
        settings.sourceFile = path;
        settings.invalidFile = path;
        return false;
    }
    settings.sourceFile = dataPath;
    if (!settings.eventStimMode) settings.matFile = MatPath(dataPath);
    for (const std::string& file :
         {dataPath, ReplaceExtension(dataPath, "vhdr"), ReplaceExtension(dataPath, "vmrk")}) {
        // A folder, a FIFO or a device is refused as a missing file is.
        if (!Platform::IsRegularFile(file)) {
            settings.invalidFile = file;
            return false;
        }
    }
    return true;
}

std::int32_t Brainamp::GetDataType(const std::string& path)
{
    return myVhdr.ReadBinaryFormat(ReplaceExtension(path, "vhdr"));
}

template <typename T>
bool Brainamp::Process(RunSettings& settings)
{
    myEEG.reset();
    myGapsRestored = 0;
    auto owned = std::make_unique<BrainampEEG<T>>();
    BrainampEEG<T>* eeg = owned.get();
    eeg->valNaN = FillValue<T>();
    myEEG = std::move(owned);
    if (!myVhdr.Process(ReplaceExtension(settings.sourceFile, "vhdr")))
        return Report(Site::RecordingHeaderUnread);
    // Markers that cannot be read would give a copy and a MAT file without a marker.
    if (!myVmrk.Process(ReplaceExtension(settings.sourceFile, "vmrk"), settings.eventStimMode))
        return Report(Site::RecordingMarkersUnread);
    // The samples are only ever copied out, never changed: they stay in the data file, and the
    // output copy and the raw copy are made from it. The insertion run copies them as read; only
    // the conversion restores the gaps.
    const bool vectorized = myVhdr.dataOrientation == 1;
    if (settings.eventStimMode) {
        if (!eeg->Refer(settings.sourceFile, {}, myVhdr.nbOfChannels, vectorized))
            return Report(Site::RecordingDataUnread);
        return true;
    }
    // The gaps are known from the markers and the file's size, so the store knows each piece's
    // restored place without moving a value; the restoration reports what it refused.
    std::uint64_t bytes = 0;
    Platform::Status(settings.sourceFile, &bytes);
    const SegmentPlan plan = PlanSegmentRestoration(myVmrk, myVhdr, std::min<std::uint64_t>(bytes / sizeof(T), UINT32_MAX));
    if (!eeg->Refer(settings.sourceFile, plan.gaps, myVhdr.nbOfChannels, vectorized))
        return Report(Site::RecordingDataUnread);
    if (!ProcessDataSegments(plan)) return false;
    myGapsRestored = plan.gaps.size();
    return true;
}

template bool Brainamp::Process<std::int16_t>(RunSettings&);
template bool Brainamp::Process<float>(RunSettings&);
template bool Brainamp::Process<double>(RunSettings&);

bool Brainamp::ProcessDataType(std::int32_t dataType, RunSettings& settings)
{
    switch (dataType) {
    case 0: return Process<std::int16_t>(settings);
    case 1: return Process<float>(settings);
    case 2: return Process<double>(settings);
    default: return false;
    }
}

