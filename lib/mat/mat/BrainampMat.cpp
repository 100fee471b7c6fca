// The MAT file of a BrainVision recording read for conversion. It describes the
// recording and its markers; the samples stay in the data file (and in the
// ".raw" copy written here when rejected segments were put back).
#include "text/DerivedNames.h"
#include "mat/BrainampMat.h"

#include <matio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "brainvision/Brainamp.h"
#include "text/File.h"
#include "text/Paths.h"
#include "platform/Platform.h"
#include "text/RunSettings.h"
#include "model/StimulationMap.h"
#include "text/Types.h"
#include "model/EventKindNames.h"
#include "mat/EventStructs.h"

namespace {

// The narrowest channelNames matrix: files whose names are short keep the layout they always had.
constexpr std::size_t kChannelNameWidth = 16;

// A struct of uint16 legend fields, in the given order.
MatVarPtr MakeLegend(const std::string& name, std::initializer_list<std::pair<const char*, std::uint16_t>> fields)
{
    MatVarList list;
    for (const auto& [field, value] : fields) AddUInt16Scalar(list, field, value);
    return MakeStruct(name, list);
}

std::string Padded(const char* prefix, unsigned code, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*u", prefix, digits, code);
    return text;
}

}  // namespace

void AddDataLegends(MatVarList& list)
{
    list.Append(MakeLegend("BinaryFormat", {{"tInt16", 0}, {"tFloat32", 1}, {"tFloat64", 2}}));
    list.Append(MakeLegend("DataOrientation", {{"MULTIPLEXED", 0}, {"VECTORIZED", 1}}));
    list.Append(MakeLegend("DataType", {{"FREQUENCYDOMAIN", 0}, {"TIMEDOMAIN", 1}}));
    list.Append(MakeLegend("SegmentationType", {{"NOSEGMENTED", 0}, {"MARKERBASED", 1}}));
}

void AddChannelNames(MatVarList& list, const std::vector<std::string>& channelNames)
{
    // As wide as the longest name: names cut to a common prefix ("BrainVision RDA_Fp1" and
    // "BrainVision RDA_Fp2") would no longer tell the channels apart.
    std::size_t width = kChannelNameWidth;
    for (const std::string& name : channelNames) width = std::max(width, name.size());
    std::string names(channelNames.size() * width, '\0');
    for (std::size_t i = 0; i < channelNames.size(); ++i) PutRow(names, width, i, channelNames[i]);
    TransposeRows(names, width);
    AddCharMatrix(list, "channelNames", names, width);
}

double RoundHalfAway(double x)
{
    const double rounded = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    if (!(rounded > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (!(rounded < std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<double>(static_cast<std::int32_t>(rounded));
}

double SamplingRate(double samplingInterval)
{
    // A header without an interval has no rate: 0, which no script takes for a real one.
    if (samplingInterval == 0.0 || !std::isfinite(samplingInterval)) return 0.0;
    const double rate = 1000000.0 / samplingInterval;
    return std::isfinite(rate) ? RoundHalfAway(rate) : 0.0;
}

MatVarPtr MakeParamsStruct(const Brainamp& recording, double valNaN)
{
    const BrainampVhdr& header = recording.myVhdr;
    MatVarList list;
    AddUInt16Scalar(list, "binaryFormat", static_cast<std::uint16_t>(header.binaryFormat));
    AddUInt16Scalar(list, "dataOrientation", static_cast<std::uint16_t>(header.dataOrientation));
    AddUInt16Scalar(list, "dataType", static_cast<std::uint16_t>(header.dataType));
    AddUInt16Scalar(list, "segmentationType", static_cast<std::uint16_t>(header.segmentationType));
    AddUInt32Scalar(list, "segmentDataPoints", static_cast<std::uint32_t>(header.segmentDataPoints));
    AddDoubleScalar(list, "samplingRate", SamplingRate(header.samplingInterval));
    AddUInt32Scalar(list, "nbOfChannels", header.nbOfChannels);
    // SaveMatFile refused the recording before when these counts do not fit their fields.
    AddUInt32Scalar(list, "nbOfSamples", static_cast<std::uint32_t>(header.nbOfSamples));
    switch (header.binaryFormat) {
    case 0: {
        // Truncated toward zero, saturating: the fill value of 16-bit data is itself a 16-bit value.
        const double truncated = std::isnan(valNaN) ? 0.0 : std::trunc(valNaN);
        const double clamped = std::fmax(-32768.0, std::fmin(32767.0, truncated));
        AddInt16Scalar(list, "valNaN", static_cast<std::int16_t>(clamped));
        break;
    }
    case 1: AddSingleScalar(list, "valNaN", static_cast<float>(valNaN)); break;
    case 2: AddDoubleScalar(list, "valNaN", valNaN); break;
    default: break;
    }

    AddChannelNames(list, header.channelNames);
    // Copied rather than shared: a handful of numbers, and the struct may then outlive the header.
    AddDoubleMatrix(list, "channelGains", header.channelGains, header.channelGains.size());
    return MakeStruct("Params", list);
}

MatVarPtr MakeDataStruct(const Brainamp& recording)
{
    MatVarList list;
    AddDataLegends(list);
    if (!recording.myEEG) return nullptr;
    list.Append(MakeParamsStruct(recording, recording.myEEG->GetValNaN()));
    return MakeStruct("Data", list);
}

std::string MarkerCodeName(std::uint16_t code)
{
    if (code <= 255) return Padded("trigger", code, 3);
    if (code == 256) return "segment256";
    if (code >= 2000) return Padded("EventStim", code, 4);
    return EventKindName(code);
}

StimulationMap MarkerCodes(const Brainamp& recording)
{
    StimulationMap codes;
    for (const CMarker& marker : recording.myVmrk.markers) codes.Add(marker.code, MarkerCodeName(marker.code));
    return codes;
}

MatVarPtr MakeEventsStruct(const Brainamp& recording, const StimulationMap& codes)
{
    MatVarList events;
    MatVarList types;
    AddEventTypeFields(codes, types);
    events.Append(MakeStruct("EventTypes", types));

    EventFamilies families;
    for (const CMarker& marker : recording.myVmrk.markers) {
        const std::uint16_t code = marker.code;
        const std::uint32_t position = marker.position;
        const std::int32_t length = marker.points;
        const auto fseek = static_cast<std::uint32_t>(marker.channel);
        families.allEvents.AppendMarker(code, position, length, fseek);
        if (code <= 255)
            families.triggers.AppendMarker(code, position, length, fseek);
        else if (code == 256)
            families.segments.AppendMarker(code, position, length, fseek);
        else if (code >= 2000)
            families.eventStims.AppendMarker(code, position, length, fseek);
        else if (code >= kDisplayableSpecial && code <= kDisplayableVideoNoSound)
            families.displayables.Append(code, position, length, fseek, {}, "", "");
        else if (code == kDisplayableFrame)
            families.frames.AppendMarker(code, position, length, fseek);
        else if (code >= kTransitionTime && code <= kTransitionSpecial)
            families.transitions.Append(code, position, length, fseek, "", 0, 0, 0, 0, 0, 0);
        else if (code == kFlowSequence)
            families.sequences.Append(code, position, length, fseek, 0, "");
        else if (code == kFlowFixationLeft || code == kFlowSaccadeLeft)
            families.fixationsLeft.Append(code, position, length, fseek, 0, 0, 0, 0);
        else if (code == kFlowFixationRight || code == kFlowSaccadeRight)
            families.fixationsRight.Append(code, position, length, fseek, 0, 0, 0, 0);
        else if (code == kFlowBlinkLeft)
            families.blinksLeft.AppendMarker(code, position, length, fseek);
        else if (code == kFlowBlinkRight)
            families.blinksRight.AppendMarker(code, position, length, fseek);
        else if (code == kPhaseLearning || code == kPhaseTesting)
            families.acqPhases.AppendMarker(code, position, length, fseek);
        else if (code == kRecordStep)
            families.recordSteps.AppendMarker(code, position, length, fseek);
    }
    AddEventFamilies(families, events);
    return MakeStruct("Events", events);
}

std::string FieldOutOfRange(const Brainamp& recording)
{
    const BrainampVhdr& header = recording.myVhdr;
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (header.nbOfSamples < 0 || header.nbOfSamples > kMax) return "nbOfSamples " + std::to_string(header.nbOfSamples);
    if (header.segmentDataPoints < 0) return "segmentDataPoints " + std::to_string(header.segmentDataPoints);
    for (const CMarker& marker : recording.myVmrk.markers) {
        // The sample after the event, as AppendMarker writes it into "time".
        const std::int64_t end = static_cast<std::int64_t>(marker.position) + marker.points + 1;
        if (end > kMax || marker.points < 0) return "time " + std::to_string(end);
    }
    return {};
}

bool SaveMatFile(Brainamp& recording, const RunSettings& settings)
{
    // A count that a field cannot hold is refused, never cut to its low bits, before any file is
    // written: a MAT file that says 67,108,863 samples for 83,886,080 is worse than none.
    if (const std::string field = FieldOutOfRange(recording); !field.empty())
        return Report(Site::MatFieldOutOfRange, field);
    if (!recording.myEEG || !recording.myEEG->SaveRawData(settings.rawFile)) {
        // A copy cut short would pass for the restored samples.
        Lumeva::File::Remove(settings.rawFile.empty() ? RawCopyPath(settings.sourceFile) : settings.rawFile);
        return Report(Site::MatRawDataNotSaved);
    }
    MatVarPtr data = MakeDataStruct(recording);
    if (!data) return Report(Site::MatDataStructMissing);
    // The codes are named from the stimulation log; when it cannot be read, from the markers, and
    // the log is written. The MAT file is still made when the log cannot be written; the log's
    // writer reports that.
    // A recording without a log is the usual case, not a fault: its log is made here, without a report.
    StimulationMap codes;
    if (!Platform::Status(settings.eventTextFile) || !StimulationMap::Read(settings.eventTextFile, codes)) {
        codes = MarkerCodes(recording);
        StimulationMap::Write(settings.eventTextOutput.empty() ? settings.eventTextFile : settings.eventTextOutput,
                              codes);
    }
    MatVarPtr events = MakeEventsStruct(recording, codes);
    if (!events) return Report(Site::MatEventStructMissing);
    MatVarList parts;
    parts.Append(std::move(data));
    parts.Append(std::move(events));
    return SaveStructAsMatFile(settings.matFile, "EegAcq", parts,
                               {Site::MatAcquisitionStructMissing, Site::MatNotCreated, Site::MatNotWritten});
}
