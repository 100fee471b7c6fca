// The MAT file of a BrainVision recording read for conversion. It describes the
// recording and its markers; the samples stay in the data file (and in the
// ".raw" copy written here when rejected segments were put back).
#include "lumevalib/mat/BrainampMat.h"

#include <matio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "lumevalib/Brainamp.h"
#include "lumevalib/File.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/RunSettings.h"
#include "lumevalib/StimulationMap.h"
#include "lumevalib/Types.h"
#include "lumevalib/mat/EventKindNames.h"
#include "lumevalib/mat/EventTables.h"

namespace {

// The buffer size, the row writes, the transposition and the matrix must all use this one width,
// or the names come out scrambled.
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
    // The digit count is a minimum: ("trigger", 7, 3) gives "trigger007", while a five-digit code
    // with 4 digits is written in full. The longest prefix used here plus ten digits fits in the
    // buffer.
    std::snprintf(text, sizeof text, "%s%0*u", prefix, digits, code);
    return text;
}

}  // namespace

// The numbers must agree with the header codes stored in "Params", since a script uses these
// legends to read them. The binary formats also match the cases that choose the class of "valNaN"
// in MakeParamsStruct.
void AddDataLegends(MatVarList& list)
{
    list.Append(MakeLegend("BinaryFormat", {{"tInt16", 0}, {"tFloat32", 1}, {"tFloat64", 2}}));
    list.Append(MakeLegend("DataOrientation", {{"MULTIPLEXED", 0}, {"VECTORIZED", 1}}));
    list.Append(MakeLegend("DataType", {{"FREQUENCYDOMAIN", 0}, {"TIMEDOMAIN", 1}}));
    list.Append(MakeLegend("SegmentationType", {{"NOSEGMENTED", 0}, {"MARKERBASED", 1}}));
}

void AddChannelNames(MatVarList& list, const std::vector<std::string>& channelNames)
{
    // The names are laid out row after row, then transposed because MATLAB stores a matrix column
    // by column. For "Fz" and "Cz" the block then begins F, C, z, z, followed by the NUL padding.
    std::string names(channelNames.size() * kChannelNameWidth, '\0');
    for (std::size_t i = 0; i < channelNames.size(); ++i) PutRow(names, kChannelNameWidth, i, channelNames[i]);
    TransposeRows(names, kChannelNameWidth);
    AddCharMatrix(list, "channelNames", names, kChannelNameWidth);
}

double RoundHalfAway(double x)
{
    // 2.5 becomes 3 and -2.5 becomes -3; the half is added on the side away from zero.
    const double rounded = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    // The limits are applied before the cast, because converting an out-of-range double to an
    // integer is undefined. The comparison is written negated so that NaN also stops here and
    // gives the lowest value.
    if (!(rounded > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (!(rounded < std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<double>(static_cast<std::int32_t>(rounded));
}

double SamplingRate(double samplingInterval)
{
    // A header without an interval has no rate: 0, which no script takes for a real one.
    if (samplingInterval == 0.0 || !std::isfinite(samplingInterval)) return 0.0;
    // An interval of 2000 microseconds gives 500, and 1700 gives 588.2, rounded to 588. A tiny
    // interval can overflow the division to infinity, which the next line turns into 0.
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
    AddUInt32Scalar(list, "nbOfSamples", static_cast<std::uint32_t>(header.nbOfSamples));
    // The fill value is stored in the class of the samples, so a script can compare the two
    // directly. For any other format the field is left out and the rest of the struct is still
    // made.
    switch (header.binaryFormat) {
    case 0: {
        // Truncated toward zero, saturating: the fill value of 16-bit data is itself a 16-bit value.
        const double truncated = std::isnan(valNaN) ? 0.0 : std::trunc(valNaN);
        // 40000 becomes 32767 and -7.9 becomes -7. NaN was already replaced by 0, as it has no
        // 16-bit counterpart and could not be cast.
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
    // The fill value comes from myEEG, so without it there are no parameters and the legends just
    // added are dropped. SaveMatFile tests myEEG before calling; another caller has to expect
    // null.
    if (!recording.myEEG) return nullptr;
    list.Append(MakeParamsStruct(recording, recording.myEEG->GetValNaN()));
    return MakeStruct("Data", list);
}

// Works in three steps: the log, if it can be read, gives the event types; one pass over the
// markers fills the tables; the tables that are not empty become fields. Without a log the event
// types have to wait until that pass has collected the codes.
MatVarPtr MakeEventsStruct(const Brainamp& recording, const std::string& logPath)
{
    MatVarList events;
    StimulationMap codes;
    const bool logRead = StimulationMap::Read(logPath, codes);
    if (logRead) {
        MatVarList types;
        AddEventTypeFields(codes, types);
        events.Append(MakeStruct("EventTypes", types));
    }
    // From here on the map collects the codes of the markers alone. That collection is used only
    // when the log could not be read.
    codes.clear();

    EventTable acqPhases, recordSteps, frames, blinksLeft, blinksRight, eventStims, segments, triggers, allEvents;
    SequenceTable sequences;
    DisplayableTable displayables;
    TransitionTable transitions;
    FixationSaccadeTable fixationsLeft, fixationsRight;
    // Each marker goes into allEvents and into at most one family table, so the family tables keep
    // the marker order.
    for (const CMarker& marker : recording.myVmrk.markers) {
        const std::uint16_t code = marker.code;
        const std::uint32_t position = marker.position;
        const std::int32_t length = marker.points;
        const auto fseek = static_cast<std::uint32_t>(marker.channel);
        allEvents.AppendMarker(code, position, length, fseek);
        std::string name;
        // The code alone picks the family: up to 255 a trigger, 256 a segment, 2000 and above an
        // event stimulus, and the named kinds in between. Code 12 goes to triggers as
        // "trigger012", code 2005 to eventStims as "EventStim2005".
        if (code <= 255) {
            triggers.AppendMarker(code, position, length, fseek);
            name = Padded("trigger", code, 3);
        } else if (code == 256) {
            segments.AppendMarker(code, position, length, fseek);
            name = "segment256";
        } else if (code >= 2000) {
            eventStims.AppendMarker(code, position, length, fseek);
            name = Padded("EventStim", code, 4);
        } else {
            // Names, rectangles, positions and the like are not taken from the marker, so those
            // columns get empty text or zeros, which keeps all columns of a table equally long. A
            // code that no test below accepts is recorded in allEvents only.
            name = EventKindName(code);
            if (code >= kDisplayableSpecial && code <= kDisplayableVideoNoSound)
                displayables.Append(code, position, length, fseek, {}, "", "");
            else if (code == kDisplayableFrame)
                frames.AppendMarker(code, position, length, fseek);
            else if (code >= kTransitionTime && code <= kTransitionSpecial)
                transitions.Append(code, position, length, fseek, "", 0, 0, 0, 0, 0, 0);
            else if (code == kFlowSequence)
                sequences.Append(code, position, length, fseek, 0, "");
            else if (code == kFlowFixationLeft || code == kFlowSaccadeLeft)
                fixationsLeft.Append(code, position, length, fseek, 0, 0, 0, 0);
            else if (code == kFlowFixationRight || code == kFlowSaccadeRight)
                fixationsRight.Append(code, position, length, fseek, 0, 0, 0, 0);
            else if (code == kFlowBlinkLeft)
                blinksLeft.AppendMarker(code, position, length, fseek);
            else if (code == kFlowBlinkRight)
                blinksRight.AppendMarker(code, position, length, fseek);
            else if (code == kPhaseLearning || code == kPhaseTesting)
                acqPhases.AppendMarker(code, position, length, fseek);
            else if (code == kRecordStep)
                recordSteps.AppendMarker(code, position, length, fseek);
        }
        // Runs for every marker, so a code that occurs again is added again, with the same name,
        // because the name depends on the code alone.
        codes.Add(code, name);
    }
    // "EventTypes" is appended before the families here as well, so it comes first in "Events"
    // whichever way the codes were named.
    if (!logRead) {
        MatVarList types;
        AddEventTypeFields(codes, types);
        events.Append(MakeStruct("EventTypes", types));
        // The MAT file is still made when its log cannot be written; the log's writer reports that.
        StimulationMap::Write(logPath, codes);
    }

    // A family without markers has no field at all, so a script has to test for the field before
    // using it. The parameter is generic so that each table reaches the MakeEventStruct overload
    // of its own type.
    const auto add = [&events](const auto& table, const char* structName) {
        if (table.Rows() > 0) events.Append(MakeEventStruct(table, structName));
    };
    add(acqPhases, "AcqPhases");
    add(recordSteps, "RecordSteps");
    add(sequences, "Sequences");
    add(displayables, "Displayables");
    add(frames, "Frames");
    add(transitions, "Transitions");
    add(fixationsLeft, "FixationSaccadesLeft");
    add(fixationsRight, "FixationSaccadesRight");
    add(blinksLeft, "BlinksLeft");
    add(blinksRight, "BlinksRight");
    add(eventStims, "EventStims");
    add(segments, "Segments");
    add(triggers, "Triggers");
    add(allEvents, "AllEvents");
    return MakeStruct("Events", events);
}

// The order matters: the raw samples are saved first, then the two structs are built in memory,
// and the MAT file is touched only once all of them exist. Each failure leaves through Report with
// its own site.
bool Brainamp::SaveMatFile(const RunSettings& settings)
{
    // The removal below runs both when there is no myEEG and when saving failed, so a ".raw" copy
    // from an earlier run does not stay behind either.
    if (!myEEG || !myEEG->SaveRawData()) {
        // A copy cut short would pass for the restored samples.
        Lumeva::File::Remove(ReplaceExtension(settings.sourceFile, "raw"));
        return Report(Site::MatRawDataNotSaved);
    }
    // Built before the events, because making those can write the log; a failure here returns
    // before that happens.
    MatVarPtr data = MakeDataStruct(*this);
    if (!data) return Report(Site::MatDataStructMissing);
    MatVarPtr events = MakeEventsStruct(*this, settings.eventTextFile);
    if (!events) return Report(Site::MatEventStructMissing);
    MatVarList parts;
    // The structs are handed over to the list, so data and events must not be used after these two
    // calls.
    parts.Append(std::move(data));
    parts.Append(std::move(events));
    MatVarPtr acquisition = MakeStruct("EegAcq", parts);
    if (!acquisition) return Report(Site::MatAcquisitionStructMissing);

    // The two failures are reported apart: a file that could not be created, and one that was
    // created but not written.
    switch (WriteMatFile(settings.matFile, acquisition)) {
    case MatWriteResult::NotCreated:
        return Report(Site::MatNotCreated, settings.matFile);
    case MatWriteResult::NotWritten:
        return Report(Site::MatNotWritten, settings.matFile);
    case MatWriteResult::Done: break;
    }
    return true;
}
