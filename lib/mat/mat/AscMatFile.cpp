// The MAT file of an ASC file: one struct "EyetrackerAcq" holding the header,
// the sample matrix with its description, and every event family; and the
// ".event.txt" log that names and counts the event codes.
#include "text/DerivedNames.h"
#include "asc/AscRawData.h"

#include "text/Paths.h"
#include "platform/Platform.h"
#include "text/RunSettings.h"
#include "model/StimulationMap.h"
#include "text/Types.h"
#include "mat/BrainampMat.h"
#include "model/EventKindNames.h"
#include "mat/EventStructs.h"
#include "mat/MatVar.h"

#include <algorithm>

namespace {

MatVarPtr MakeAscHeaderStruct(const AscHeader& header)
{
    MatVarList list;
    AddText(list, "softwareName", header.softwareName);
    AddText(list, "softwareVersion", header.softwareVersion);
    AddText(list, "fileName", header.fileName);
    AddText(list, "subjectName", header.subjectName);
    AddUInt16Scalar(list, "subjectSession", static_cast<std::uint16_t>(header.subjectSession));
    AddUInt16Scalar(list, "screenWidth", header.screenWidth);
    AddUInt16Scalar(list, "screenHeight", header.screenHeight);
    AddUInt16Scalar(list, "screenDimXmm", static_cast<std::uint16_t>(header.screenDimXmm));
    AddUInt16Scalar(list, "screenDimYmm", static_cast<std::uint16_t>(header.screenDimYmm));
    AddUInt16Scalar(list, "screenDistance", static_cast<std::uint16_t>(header.screenDistance));
    AddUInt16Scalar(list, "frameRate", static_cast<std::uint16_t>(header.frameRate));
    AddUInt16Scalar(list, "falseBlinkSamples", header.falseBlinkSamples);
    AddText(list, "guidingEye", header.guidingEye);
    return MakeStruct("AscHeader", list);
}

MatVarPtr MakeAscParams(const AscRawData& data)
{
    MatVarList list;
    AddUInt16Scalar(list, "binaryFormat", 2);
    AddUInt16Scalar(list, "dataOrientation", 0);
    AddUInt16Scalar(list, "dataType", 0);
    AddUInt16Scalar(list, "segmentationType", 0);
    AddUInt32Scalar(list, "segmentDataPoints", 0);
    AddDoubleScalar(list, "samplingRate", static_cast<double>(1000 / data.myHeader.samplePeriod));
    AddUInt32Scalar(list, "nbOfChannels", data.myNbChannels);
    AddUInt32Scalar(list, "nbOfSamples", data.myNbSamples);
    AddDoubleScalar(list, "valNaN", data.myMissingValue);
    AddUInt32Scalar(list, "startTimestamp", data.myStartTime);
    AddUInt32Scalar(list, "endTimestamp", data.myEndTime);
    AddChannelNames(list, data.myChannelNames);
    return MakeStruct("Params", list);
}

MatVarPtr MakeAscDataStruct(const AscRawData& data)
{
    MatVarList list;
    AddDataLegends(list);
    // Both large arrays are shared, not copied: the reader outlives the write.
    AddUInt32Matrix(list, "fseek", data.myLineOffsets, data.myLineOffsets.size(), true);
    list.Append(MakeAscParams(data));
    AddDoubleMatrix(list, "raw", data.myData, data.myNbSamples, true);
    return MakeStruct("Data", list);
}

// Sample numbers in the file count from 1; the reader's count from 0.
std::int32_t FileSample(std::int32_t sample)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) + 1u);
}

// The rows common to every table: code, the two times as the file counts them, the line.
template <class Table, class List>
Table CommonRows(const List& list)
{
    Table table(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Event& e = *list[i];
        table.SetEvent(i, e.code, FileSample(e.start), FileSample(e.end), e.fseek);
    }
    return table;
}

}  // namespace

bool AscRawData::MakeMessages(MatVarPtr& messages) const
{
    if (myMessages.empty()) return true;
    const std::size_t count = myMessages.size();
    std::size_t width = 0;
    for (const auto& message : myMessages) width = std::max(width, message->text.size());
    // The texts are one character matrix, a row per message as long as the longest, and each
    // character takes two bytes of the file.
    const std::uint64_t need = std::uint64_t{count} * width * 2 + kMatArrayTags;
    if (need > kMatArrayLimit)
        return Report(Site::AscMessagesTooLargeForMat,
                      {std::to_string(count), std::to_string(width), std::to_string(need), std::to_string(kMatArrayLimit)},
                      myFileName);
    std::vector<std::uint32_t> time, fseek;
    std::string rows;
    if (!TryAllocate([&] {
            time.reserve(2 * count);
            fseek.reserve(count);
            rows.assign(count * width, '\0');
        }))
        return Report(Site::AscMessagesMemory, myFileName);
    for (std::size_t i = 0; i < count; ++i) {
        const Message& message = *myMessages[i];
        time.push_back(static_cast<std::uint32_t>(FileSample(message.start)));
        time.push_back(static_cast<std::uint32_t>(FileSample(message.end)));
        fseek.push_back(message.fseek);
        PutRow(rows, width, i, message.text);
    }
    TransposeRows(rows, width);
    MatVarList list;
    AddUInt32Matrix(list, "time", time, count);
    AddUInt32Matrix(list, "fseek", fseek, count);
    AddCharMatrix(list, "text", rows, width);
    messages = MakeStruct("Messages", list);
    return true;
}

bool AscRawData::SaveMatFile(RunSettings& settings) const
{
    settings.eventTextFile = MatEventLogPath(settings.ascMatFile);
    // The messages are checked first: a file refused for them leaves no ".event.txt" log behind.
    MatVarPtr messages;
    if (!MakeMessages(messages)) return false;

    MatVarList parts;
    parts.Append(MakeAscHeaderStruct(myHeader));
    parts.Append(MakeAscDataStruct(*this));

    MatVarList events;
    {
        StimulationMap codes;
        // A code without a name is written as "code" and its number, in the log and as a field name.
        for (const auto& trigger : myTriggers) {
            const auto named = myTriggerNames.find(trigger->code);
            codes.Add(trigger->code, named == myTriggerNames.end() ? std::string() : named->second);
        }
        for (const Event* event : myAllEvents) codes.Add(event->code, EventKindName(event->code));
        StimulationMap::Write(settings.eventTextFile, codes);
        MatVarList types;
        AddEventTypeFields(codes, types);
        events.Append(MakeStruct("EventTypes", types));
    }

    EventFamilies families;
    families.acqPhases = CommonRows<EventTable>(myAcqPhases);
    families.recordSteps = CommonRows<EventTable>(myRecords);
    families.sequences = CommonRows<SequenceTable>(mySequences);
    for (std::size_t i = 0; i < mySequences.size(); ++i)
        families.sequences.SetSequence(i, mySequences[i]->index, mySequences[i]->name);
    families.displayables = CommonRows<DisplayableTable>(myDisplayables);
    for (std::size_t i = 0; i < myDisplayables.size(); ++i) {
        const Displayable& d = *myDisplayables[i];
        const DisplayableNumbers numbers{d.frameDuration, d.frameNb,  d.framePlayed, d.frameFirst,
                                         d.leftRect,      d.topRect, d.rightRect,   d.bottomRect};
        families.displayables.SetDisplayable(i, numbers, d.name, d.relativePath);
    }
    if (myVideoFrames) families.frames = CommonRows<EventTable>(myFrames);
    families.transitions = CommonRows<TransitionTable>(myTransitions);
    for (std::size_t i = 0; i < myTransitions.size(); ++i) {
        const CTransition& t = *myTransitions[i];
        families.transitions.SetTransition(i, t.name, t.ending.typeAsked, static_cast<std::uint32_t>(t.ending.timeout),
                                           t.ending.nbEvents, t.ending.stopAttribute, t.ending.posX, t.ending.posY);
    }
    const auto positions = [](const EventList<FixationSaccade>& list) {
        auto table = CommonRows<FixationSaccadeTable>(list);
        for (std::size_t i = 0; i < list.size(); ++i)
            table.SetPositions(i, list[i]->startX, list[i]->startY, list[i]->endX, list[i]->endY);
        return table;
    };
    families.fixationsLeft = positions(myFixSaccLeft);
    families.fixationsRight = positions(myFixSaccRight);
    families.blinksLeft = CommonRows<EventTable>(myBlinksLeft);
    families.blinksRight = CommonRows<EventTable>(myBlinksRight);
    families.triggers = CommonRows<EventTable>(myTriggers);
    if (!myAllEvents.empty()) {
        // The triggers join the other events in this file only: the reader's list stays as it is.
        std::vector<const Event*> all(myAllEvents.begin(), myAllEvents.end());
        for (const auto& trigger : myTriggers) all.push_back(trigger.get());
        std::stable_sort(all.begin(), all.end(), CompareStart);
        families.allEvents = CommonRows<EventTable>(all);
    }
    AddEventFamilies(families, events);
    // Last, so that every other field keeps its place.
    if (!myMessages.empty()) events.Append(std::move(messages));
    parts.Append(MakeStruct("Events", events));

    return SaveStructAsMatFile(settings.ascMatFile, "EyetrackerAcq", parts,
                               {Site::AscMatAcquisitionStructMissing, Site::AscMatNotCreated, Site::AscMatNotWritten});
}
