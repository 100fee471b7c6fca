#include "brainvision/Brainamp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "brainvision/SegmentRestoration.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/RunContext.h"
#include "text/Types.h"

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

// True when a data file of bytes holds samples of valueSize bytes for channels (not 0) that can
// be read as the header lays them out; false after a report naming the file otherwise. A file
// without one whole sample is a placeholder, not a recording. Multiplexed data is read to its
// last whole sample; vectorized data holds each channel's values in one run, and those runs are
// only known when the size divides among the channels.
bool CheckDataSize(RunContext& context, const std::string& path, std::uint64_t bytes, std::uint64_t valueSize,
                   std::uint16_t channels, bool vectorized)
{
    const std::uint64_t sampleBytes = valueSize * channels;
    if (bytes / sampleBytes == 0) return context.Report(Site::RecordingNoWholeSample, path);
    if (vectorized && bytes % sampleBytes != 0)
        return context.Report(Site::RecordingVectorizedSizeUneven, path + " (" + std::to_string(bytes) + " bytes, " +
                                                                       std::to_string(channels) + " channels)");
    return true;
}

// Warns once for every run of markers (in list order) that lie at or past samples, the points the
// data holds, naming the marker file and the run's first marker. They are kept as they are: a
// data file cut short does not make its markers wrong, but a reader must know they point past it.
void ReportMarkersPastData(RunContext& context, const BrainampVmrk& vmrk, std::uint64_t samples,
                           const std::string& markerFile)
{
    bool inRun = false;
    for (const CMarker& marker : vmrk.markers) {
        const bool past = marker.position >= samples;
        if (past && !inRun) context.Report(Site::RecordingMarkersPastData, markerFile + " " + std::string(marker.text));
        inRun = past;
    }
}

}  // namespace

bool Brainamp::FindFiles(const std::string& path, RecordingFiles& files)
{
    // A recording named by its header or marker file is read from its data file, so that no
    // header is read as samples and every name derived from the data file names the data.
    files = RecordingFiles();
    if (!myVhdr.ResolveDataFile(context_, path, files.dataFile)) {
        files.dataFile = path;
        files.missing = path;
        return false;
    }
    for (const std::string& file :
         {files.dataFile, ReplaceExtension(files.dataFile, "vhdr"), ReplaceExtension(files.dataFile, "vmrk")}) {
        // A folder, a FIFO or a device is refused as a missing file is.
        if (!Platform::IsRegularFile(file)) {
            files.missing = file;
            return false;
        }
    }
    return true;
}

SampleType Brainamp::GetDataType(const std::string& path)
{
    return myVhdr.ReadBinaryFormat(context_, ReplaceExtension(path, "vhdr"));
}

template <typename T>
bool Brainamp::Process(const std::string& dataFile, ReadPurpose purpose)
{
    const bool copy = purpose == ReadPurpose::Copy;
    myEEG.reset();
    myGapsRestored = 0;
    auto owned = std::make_unique<BrainampEEG<T>>(context_);
    BrainampEEG<T>* eeg = owned.get();
    eeg->valNaN = FillValue<T>();
    myEEG = std::move(owned);
    if (!myVhdr.Process(context_, ReplaceExtension(dataFile, "vhdr")))
        return context_.Report(Site::RecordingHeaderUnread);
    myVhdr.ReportMissingNamedFiles(context_, dataFile);
    const std::string markerFile = ReplaceExtension(dataFile, "vmrk");
    // Markers that cannot be read would give a copy and a MAT file without a marker.
    if (!myVmrk.Process(context_, markerFile, copy)) return context_.Report(Site::RecordingMarkersUnread);
    // The samples are only ever copied out, never changed: they stay in the data file, and the
    // output copy and the raw copy are made from it. The insertion run copies them as read; only
    // the conversion restores the gaps.
    const bool vectorized = myVhdr.dataOrientation == Orientation::Vectorized;
    std::uint64_t bytes = 0;
    // A missing data file, or one that is no file, is reported by the store as it refers to it.
    if (Platform::Status(dataFile, &bytes) && Platform::IsRegularFile(dataFile) &&
        !CheckDataSize(context_, dataFile, bytes, sizeof(T), myVhdr.nbOfChannels, vectorized))
        return false;
    const std::uint64_t values = bytes / sizeof(T);
    if (copy) {
        if (!eeg->Refer(dataFile, {}, myVhdr.nbOfChannels, vectorized))
            return context_.Report(Site::RecordingDataUnread);
        ReportMarkersPastData(context_, myVmrk, values / myVhdr.nbOfChannels, markerFile);
        return true;
    }
    // The gaps are known from the markers and the file's size, so the store knows each piece's
    // restored place without moving a value; the restoration reports what it refused.
    const SegmentPlan plan = PlanSegmentRestoration(myVmrk, myVhdr, values);
    if (!eeg->Refer(dataFile, plan.gaps, myVhdr.nbOfChannels, vectorized))
        return context_.Report(Site::RecordingDataUnread);
    if (!ProcessDataSegments(plan)) return false;
    myGapsRestored = plan.gaps.size();
    ReportMarkersPastData(context_, myVmrk, static_cast<std::uint64_t>(myVhdr.nbOfSamples), markerFile);
    return true;
}

template bool Brainamp::Process<std::int16_t>(const std::string&, ReadPurpose);
template bool Brainamp::Process<float>(const std::string&, ReadPurpose);
template bool Brainamp::Process<double>(const std::string&, ReadPurpose);

bool Brainamp::ProcessDataType(SampleType type, const std::string& dataFile, ReadPurpose purpose)
{
    switch (type) {
    case SampleType::Int16: return Process<std::int16_t>(dataFile, purpose);
    case SampleType::Float32: return Process<float>(dataFile, purpose);
    case SampleType::Float64: return Process<double>(dataFile, purpose);
    case SampleType::Unknown: break;
    }
    return false;
}

bool Brainamp::SaveRawCopy(const std::string& rawFile)
{
    if (myEEG && myEEG->SaveRawData(rawFile)) return true;
    Lumeva::File::Remove(context_, rawFile);
    return context_.Report(Site::MatRawDataNotSaved);
}
