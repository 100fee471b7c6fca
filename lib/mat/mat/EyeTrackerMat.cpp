// The MAT file of an eye tracker's recording: one struct "EyetrackerAcq" holding the header,
// the sample matrix with its description, and every event family; and the ".event.txt" log
// that names and counts the event codes.
#include "mat/EyeTrackerMat.h"

#include "mat/BrainampMat.h"
#include "mat/EventStructs.h"
#include "mat/MatVar.h"
#include "model/Recording.h"
#include "model/StimulationMap.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/Paths.h"
#include "text/RunContext.h"
#include "text/Types.h"

#include <algorithm>

namespace {

// The bytes a MAT file may give one array; the sample matrix is the largest.
constexpr std::uint64_t kMatArrayLimit = 0x7FFFFFFFu;
constexpr std::uint64_t kMatArrayTags = 64;  // its tags, dimensions and name

MatVarPtr MakeAscHeaderStruct(const EyeTrackerHeader& header, Characters::Codepage codepage)
{
    MatVarList list;
    AddText(list, "softwareName", header.softwareName, codepage);
    AddText(list, "softwareVersion", header.softwareVersion, codepage);
    AddText(list, "fileName", header.fileName, codepage);
    AddText(list, "subjectName", header.subjectName, codepage);
    AddUInt16Scalar(list, "subjectSession", static_cast<std::uint16_t>(header.subjectSession));
    AddUInt16Scalar(list, "screenWidth", header.screenWidth);
    AddUInt16Scalar(list, "screenHeight", header.screenHeight);
    AddUInt16Scalar(list, "screenDimXmm", static_cast<std::uint16_t>(header.screenDimXmm));
    AddUInt16Scalar(list, "screenDimYmm", static_cast<std::uint16_t>(header.screenDimYmm));
    AddUInt16Scalar(list, "screenDistance", static_cast<std::uint16_t>(header.screenDistance));
    AddUInt16Scalar(list, "frameRate", static_cast<std::uint16_t>(header.frameRate));
    AddUInt16Scalar(list, "falseBlinkSamples", header.falseBlinkSamples);
    AddText(list, "guidingEye", header.guidingEye, codepage);
    return MakeStruct("AscHeader", list);
}

MatVarPtr MakeAscParams(const Recording& recording)
{
    MatVarList list;
    AddUInt16Scalar(list, "binaryFormat", static_cast<std::uint16_t>(recording.sampleType));
    AddUInt16Scalar(list, "dataOrientation", static_cast<std::uint16_t>(recording.orientation));
    AddUInt16Scalar(list, "dataType", static_cast<std::uint16_t>(recording.domain));
    AddUInt16Scalar(list, "segmentationType", static_cast<std::uint16_t>(recording.segmentation));
    AddUInt32Scalar(list, "segmentDataPoints", static_cast<std::uint32_t>(recording.segmentDataPoints));
    AddDoubleScalar(list, "samplingRate", recording.samplingRate);
    AddUInt32Scalar(list, "nbOfChannels", static_cast<std::uint32_t>(recording.channels.size()));
    AddUInt32Scalar(list, "nbOfSamples", static_cast<std::uint32_t>(recording.samples));
    AddDoubleScalar(list, "valNaN", recording.missingValue);
    AddUInt32Scalar(list, "startTimestamp", recording.startTime);
    AddUInt32Scalar(list, "endTimestamp", recording.endTime);
    std::vector<std::string> names;
    names.reserve(recording.channels.size());
    for (const Channel& channel : recording.channels) names.push_back(channel.name);
    AddChannelNames(list, names, recording.codepage);
    return MakeStruct("Params", list);
}

MatVarPtr MakeAscDataStruct(const Recording& recording)
{
    MatVarList list;
    AddDataLegends(list);
    // Both large arrays are shared, not copied: the recording outlives the write.
    AddUInt32Matrix(list, "fseek", recording.lineOffsets, recording.lineOffsets.size(), true);
    list.Append(MakeAscParams(recording));
    AddDoubleMatrix(list, "raw", recording.store.grid, static_cast<std::size_t>(recording.samples), true);
    return MakeStruct("Data", list);
}

// The struct "Messages" when there are messages (null when libmatio could not make it); false
// after a report when their texts do not fit one array of a MAT file or the memory.
bool MakeMessages(RunContext& context, const Recording& recording, MatVarPtr& messages)
{
    const MessageTable& table = recording.messages;
    if (table.Rows() == 0) return true;
    const std::size_t count = table.Rows();
    std::size_t width = 0;
    for (const std::string& text : table.text) width = std::max(width, text.size());
    // The texts are one character matrix, a row per message as long as the longest, and a
    // character takes at most two bytes of the file; a text has no more characters than bytes.
    const std::uint64_t need = std::uint64_t{count} * width * 2 + kMatArrayTags;
    if (need > kMatArrayLimit)
        return context.Report(
            Site::AscMessagesTooLargeForMat,
            {std::to_string(count), std::to_string(width), std::to_string(need), std::to_string(kMatArrayLimit)},
            recording.sourceFile);
    MatVarList list;
    AddUInt32Matrix(list, "time", table.time, count);
    AddUInt32Matrix(list, "fseek", table.fseek, count);
    const std::vector<std::string_view> texts(table.text.begin(), table.text.end());
    if (!AddTextRows(list, "text", texts, 0, recording.codepage))
        return context.Report(Site::AscMessagesMemory, recording.sourceFile);
    AddInt32Matrix(list, "offset", table.offset, count);
    messages = MakeStruct("Messages", list);
    return true;
}

}  // namespace

bool SaveEyeTrackerMat(RunContext& context, const Recording& recording, const std::string& matFile)
{
    // The messages are checked first: a file refused for them leaves no ".event.txt" log behind.
    MatVarPtr messages;
    if (!MakeMessages(context, recording, messages)) return false;

    MatVarList parts;
    parts.Append(MakeAscHeaderStruct(recording.eyeTracker, recording.codepage));
    parts.Append(MakeAscDataStruct(recording));

    MatVarList events;
    {
        StimulationMap::Write(context, MatEventLogPath(matFile), recording.eventTypes);
        MatVarList types;
        AddEventTypeFields(recording.eventTypes, recording.codepage, types);
        events.Append(MakeStruct("EventTypes", types));
    }
    AddEventFamilies(recording.events, events, recording.codepage);
    // Last, so that every other field keeps its place.
    if (recording.messages.Rows() != 0) events.Append(std::move(messages));
    parts.Append(MakeStruct("Events", events));

    return SaveStructAsMatFile(context, matFile, "EyetrackerAcq", parts,
                               {Site::AscMatAcquisitionStructMissing, Site::AscMatNotCreated, Site::AscMatNotWritten});
}
