// The MAT file of a BrainVision recording read for conversion. It describes the
// recording and its markers; the samples stay in the data file (or in the
// ".raw" copy that the conversion wrote when rejected segments were put back).
#include "mat/BrainampMat.h"

#include <matio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "mat/EventStructs.h"
#include "text/RunContext.h"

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

// The code of a layout value as its uint16 field holds it: an unrecognised one (-1) is 65535.
template <class Code>
std::uint16_t FieldCode(Code code)
{
    return static_cast<std::uint16_t>(static_cast<std::int8_t>(code));
}

}  // namespace

void AddDataLegends(MatVarList& list)
{
    list.Append(MakeLegend("BinaryFormat", {{"tInt16", 0}, {"tFloat32", 1}, {"tFloat64", 2}}));
    list.Append(MakeLegend("DataOrientation", {{"MULTIPLEXED", 0}, {"VECTORIZED", 1}}));
    list.Append(MakeLegend("DataType", {{"FREQUENCYDOMAIN", 0}, {"TIMEDOMAIN", 1}}));
    list.Append(MakeLegend("SegmentationType", {{"NOSEGMENTED", 0}, {"MARKERBASED", 1}}));
}

void AddChannelNames(MatVarList& list, const std::vector<std::string>& channelNames, Characters::Codepage codepage)
{
    // As wide as the longest name: names cut to a common prefix ("BrainVision RDA_Fp1" and
    // "BrainVision RDA_Fp2") would no longer tell the channels apart.
    const std::vector<std::string_view> names(channelNames.begin(), channelNames.end());
    AddTextRows(list, "channelNames", names, kChannelNameWidth, codepage);
}

MatVarPtr MakeParamsStruct(const Recording& recording)
{
    MatVarList list;
    AddUInt16Scalar(list, "binaryFormat", FieldCode(recording.sampleType));
    AddUInt16Scalar(list, "dataOrientation", FieldCode(recording.orientation));
    AddUInt16Scalar(list, "dataType", FieldCode(recording.domain));
    AddUInt16Scalar(list, "segmentationType", FieldCode(recording.segmentation));
    AddUInt32Scalar(list, "segmentDataPoints", static_cast<std::uint32_t>(recording.segmentDataPoints));
    AddDoubleScalar(list, "samplingRate", recording.samplingRate);
    AddUInt32Scalar(list, "nbOfChannels", static_cast<std::uint32_t>(recording.channels.size()));
    // SaveEegAcqMatFile refused the recording before when these counts do not fit their fields.
    AddUInt32Scalar(list, "nbOfSamples", static_cast<std::uint32_t>(recording.samples));
    const double valNaN = recording.missingValue;
    switch (recording.sampleType) {
    case SampleType::Int16: {
        // Truncated toward zero, saturating: the fill value of 16-bit data is itself a 16-bit value.
        const double truncated = std::isnan(valNaN) ? 0.0 : std::trunc(valNaN);
        const double clamped = std::fmax(-32768.0, std::fmin(32767.0, truncated));
        AddInt16Scalar(list, "valNaN", static_cast<std::int16_t>(clamped));
        break;
    }
    case SampleType::Float32: AddSingleScalar(list, "valNaN", static_cast<float>(valNaN)); break;
    case SampleType::Float64: AddDoubleScalar(list, "valNaN", valNaN); break;
    case SampleType::Unknown: break;
    }

    std::vector<std::string> names;
    std::vector<double> gains;
    names.reserve(recording.channels.size());
    gains.reserve(recording.channels.size());
    for (const Channel& channel : recording.channels) {
        names.push_back(channel.name);
        gains.push_back(channel.gain);
    }
    AddChannelNames(list, names, recording.codepage);
    AddDoubleMatrix(list, "channelGains", gains, gains.size());
    return MakeStruct("Params", list);
}

MatVarPtr MakeDataStruct(const Recording& recording)
{
    MatVarList list;
    AddDataLegends(list);
    list.Append(MakeParamsStruct(recording));
    return MakeStruct("Data", list);
}

MatVarPtr MakeEventsStruct(const Recording& recording)
{
    MatVarList events;
    MatVarList types;
    AddEventTypeFields(recording.eventTypes, recording.codepage, types);
    events.Append(MakeStruct("EventTypes", types));
    AddEventFamilies(recording.events, events, recording.codepage);
    return MakeStruct("Events", events);
}

std::string FieldOutOfRange(const Recording& recording)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (recording.samples > kMax) return "nbOfSamples " + std::to_string(recording.samples);
    if (recording.segmentDataPoints < 0) return "segmentDataPoints " + std::to_string(recording.segmentDataPoints);
    if (recording.eventEndOutOfRange) return "time " + std::to_string(*recording.eventEndOutOfRange);
    return {};
}

bool FieldsFitMatFile(RunContext& context, const Recording& recording)
{
    // A count that a field cannot hold is refused, never cut to its low bits: a MAT file that
    // says 67,108,863 samples for 83,886,080 is worse than none.
    if (const std::string field = FieldOutOfRange(recording); !field.empty())
        return context.Report(Site::MatFieldOutOfRange, field);
    return true;
}

bool SaveEegAcqMatFile(RunContext& context, const Recording& recording, const std::string& matFile)
{
    if (!FieldsFitMatFile(context, recording)) return false;
    MatVarPtr data = MakeDataStruct(recording);
    if (!data) return context.Report(Site::MatDataStructMissing);
    MatVarPtr events = MakeEventsStruct(recording);
    if (!events) return context.Report(Site::MatEventStructMissing);
    MatVarList parts;
    parts.Append(std::move(data));
    parts.Append(std::move(events));
    return SaveStructAsMatFile(context, matFile, "EegAcq", parts,
                               {Site::MatAcquisitionStructMissing, Site::MatNotCreated, Site::MatNotWritten});
}
