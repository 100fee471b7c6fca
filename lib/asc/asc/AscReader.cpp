// The reader: recognising an ASC file, the reading pipeline, the trigger names and the
// recording model filled from a parse.
#include "asc/AscReader.h"

#include "asc/AscBody.h"
#include "asc/AscEvents.h"
#include "asc/AscHeader.h"
#include "asc/AscParseDump.h"
#include "model/EventKindNames.h"
#include "model/Recording.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/RunContext.h"
#include "text/TextScan.h"
#include "text/Types.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>
#include <vector>

namespace {

bool FirstLineSaysConverted(const std::string& path)
{
    const int handle = Platform::OpenRead(path);
    if (handle == -1) return false;
    char buffer[1024];
    const std::uint64_t got = Platform::ReadAll(handle, buffer, sizeof buffer - 1);
    Platform::Close(handle);
    std::string_view first;
    TextScan::LineWalker(std::string_view(buffer, static_cast<std::size_t>(got))).Next(first);
    return first.find("** CONVERTED FROM") != std::string_view::npos;
}

// True when path is a file that opens for reading: a folder, or a file without read
// permission, is as unusable as a missing one.
bool Readable(const std::string& path)
{
    if (!Platform::Status(path) || Platform::IsDirectory(path)) return false;
    const int handle = Platform::OpenRead(path);
    Platform::Close(handle);
    return handle != -1;
}

}  // namespace

AscSource ProbeAsc(const std::string& path, const std::string& companionGiven, const std::string& triggerNamesGiven)
{
    AscSource source;
    if (!Platform::Status(path) || Platform::IsDirectory(path)) {
        source.invalidFile = path;
        return source;
    }
    std::vector<std::string> parts;
    SplitPathToList(path, parts);
    std::string extension = parts.size() > 2 ? parts[2] : std::string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != "asc" && !FirstLineSaysConverted(path)) {
        source.invalidFile = path;
        return source;
    }
    source.companionFile = companionGiven;
    if (!companionGiven.empty()) {
        if (!Platform::Status(companionGiven)) {
            source.invalidFile = companionGiven;
            return source;
        }
    } else if (Platform::Status(CompanionPath(path))) {
        source.companionFile = CompanionPath(path);
    }
    source.triggerNamesFile = triggerNamesGiven;
    if (!triggerNamesGiven.empty()) {
        if (!Readable(triggerNamesGiven)) {
            source.invalidFile = triggerNamesGiven;
            return source;
        }
    } else if (Platform::Status(TriggerNamesPath(path))) {
        // Found beside the source, it is read as one given with -t would be: one that cannot be
        // read refuses the conversion rather than leaving every code unnamed.
        source.triggerNamesFile = TriggerNamesPath(path);
        if (!Readable(source.triggerNamesFile)) {
            source.invalidFile = source.triggerNamesFile;
            return source;
        }
    }
    source.matFile = MatPath(source.companionFile.empty() ? path : source.companionFile);
    source.sourceFile = path;
    source.isAsc = true;
    return source;
}

std::map<std::uint32_t, std::string> ReadTriggerNames(RunContext& context, const std::string& path, bool* refused)
{
    std::map<std::uint32_t, std::string> names;
    // Every code unnamed by the file keeps the name a marker of that code has.
    for (std::uint16_t code = 1; code <= 255; ++code) names[code] = MarkerCodeName(code);
    if (path.empty() || !Platform::Status(path)) return names;
    std::string text;
    if (Lumeva::Load(path, text) != Lumeva::LoadResult::Done) {
        context.Report(Site::AscTriggerNamesUnread, path);
        return names;
    }
    if (TextScan::RefuseWideText(context, text, path)) {
        if (refused) *refused = true;
        return names;
    }
    // Pairs of a code and a name, any number per line. A line that is not whole pairs (a heading
    // such as "code name", a code without its name) names nothing: it is skipped with a report
    // naming it, and the lines after it are read. Blank lines pass.
    TextScan::LineWalker walker(text);
    std::vector<std::pair<std::uint32_t, std::string_view>> pairs;
    for (std::string_view line; walker.Next(line);) {
        TextScan::Cursor cursor(line);
        pairs.clear();
        bool whole = true;
        while (whole && !cursor.AtEnd()) {
            std::uint32_t code = 0;
            std::string_view word;
            whole = cursor.Unsigned(std::numeric_limits<std::uint32_t>::max(), code) && cursor.Word(word);
            if (whole) pairs.emplace_back(code, word);
        }
        if (!whole) {
            TextScan::ReportSkippedLine(context, path, walker.Number());
            continue;
        }
        for (const auto& [named, name] : pairs) names[named] = std::string(name);
    }
    return names;
}

AscReader::AscReader(RunContext& context, const AscOptions& options)
    : context_(context), options_(options), parse_(context, options.logFile)
{
    if (options.keepNotes) parse_.myLog.Keep();
    // The dump keeps the notes of the parse, for a run from it to give the log a parse gives.
    if (options.debugDump) parse_.myLog.Hold();
}

std::string AscReader::DumpFile() const
{
    return options_.dumpFile.empty() ? DumpPath(parse_.myFileName) : options_.dumpFile;
}

bool AscReader::Read(const std::string& path)
{
    AscParse& parse = parse_;
    parse.myPupil = options_.pupil;
    parse.myVideoFrames = options_.videoFrames;
    parse.myFileName = path;
    parse.myAborted = false;
    if (!parse.LoadFile()) return false;

    if (!ParseAscHeader(parse, options_.falseBlinkMsec)) {
        // A corrupted time was already told on the console.
        if (parse.Aborted()) return false;
        return context_.Report(Site::AscHeaderFailed);
    }
    parse.myHeaderNotes = parse.myLog.Size();
    bool namesRefused = false;
    triggerNames_ = ReadTriggerNames(context_, options_.triggerNamesFile, &namesRefused);
    if (namesRefused) return false;
    // A parse read from its dump goes on as the parse it holds: its log and its warning are the same.
    const bool fromDump = options_.debugDump && ReadDump(parse, DumpFile());
    if (!fromDump && !ParseBody()) return false;
    // The lines are not read again: their offsets are all the MAT file keeps.
    parse.ReleaseLines();
    // The warning names a log that is in place and whole.
    parse.myLog.Close();
    // Notes held for the caller go to the recording, not to a log a warning could name.
    if (!parse.myLog.Keeps()) {
        if (parse.myLog.Noted() && parse.myLog.Lost())
            context_.Report(Site::AscUsefulInformationLost, parse.myLog.Path());
        else if (parse.myLog.Noted())
            context_.Report(Site::AscUsefulInformation, parse.myLog.Path());
    }
    if (options_.debugDump && !fromDump) WriteDump(context_, parse, DumpFile());
    return true;
}

bool AscReader::ParseBody()
{
    AscParse& parse = parse_;
    if (!parse.SizeGrid()) return false;
    const bool parsed = ParseAscBody(parse);
    parse.ReleaseLines();
    if (parse.Aborted()) return false;
    if (!parsed) return context_.Report(Site::AscBodyFailed);
    // A file none of whose sample lines lies on its grid would give a MAT file without gaze.
    if (parse.myStoredSamples == 0) return context_.Report(Site::AscNoSampleInBlocks, parse.myFileName);
    if (!OrganizeData(parse)) return context_.Report(Site::AscOrganizeFailed);
    return true;
}

namespace {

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

FixationSaccadeTable Positions(const EventList<FixationSaccade>& list)
{
    auto table = CommonRows<FixationSaccadeTable>(list);
    for (std::size_t i = 0; i < list.size(); ++i)
        table.SetPositions(i, list[i]->startX, list[i]->startY, list[i]->endX, list[i]->endY);
    return table;
}

}  // namespace

void AscReader::Fill(Recording& recording)
{
    AscParse& p = parse_;
    recording.notes.clear();
    // Only notes held for the caller: those held for the dump are in the log.
    static const std::string kNone;
    const std::string& kept = p.myLog.Keeps() ? p.myLog.Kept() : kNone;
    for (std::size_t at = 0; at < kept.size();) {
        const std::size_t end = std::min(kept.find('\n', at), kept.size());
        recording.notes.push_back(kept.substr(at, end - at));
        at = end + 1;
    }
    recording.format = SourceFormat::EyeTracker;
    recording.sourceFile = p.myFileName;
    recording.channels.clear();
    for (const std::string& name : p.myChannelNames) recording.channels.push_back(Channel{name, 1.0, {}});
    // The rate of the grid's whole-millisecond period, as a whole number of samples per second.
    recording.samplingRate = static_cast<double>(1000 / p.myHeader.samplePeriod);
    recording.samples = p.myNbSamples;
    // The matrix is of doubles, sample after sample; its legend codes are those of a
    // frequency-domain recording without segments, as the MAT files of this layout have always had.
    recording.sampleType = SampleType::Float64;
    recording.orientation = Orientation::Multiplexed;
    recording.domain = DomainType::FrequencyDomain;
    recording.segmentation = Segmentation::NotSegmented;
    recording.segmentDataPoints = 0;
    recording.missingValue = p.myMissingValue;
    recording.store.place = SampleStore::Place::Grid;
    recording.store.path.clear();
    recording.store.offset = 0;
    recording.store.grid = std::move(p.myData);
    p.myData = SampleValues();
    recording.eyeTracker = p.myHeader;
    recording.startTime = p.myStartTime;
    recording.endTime = p.myEndTime;
    recording.lineOffsets = std::move(p.myLineOffsets);
    p.myLineOffsets.clear();

    // Every code: the triggers' under their names, a code without a name as "code" and its number,
    // then the kind of every other event.
    StimulationMap codes;
    for (const auto& trigger : p.myTriggers) {
        const auto named = triggerNames_.find(trigger->code);
        codes.Add(trigger->code, named == triggerNames_.end() ? std::string() : named->second);
    }
    for (const Event* event : p.myAllEvents) codes.Add(event->code, EventKindName(event->code));
    recording.eventTypes = std::move(codes);

    EventFamilies families;
    families.acqPhases = CommonRows<EventTable>(p.myAcqPhases);
    families.recordSteps = CommonRows<EventTable>(p.myRecords);
    families.sequences = CommonRows<SequenceTable>(p.mySequences);
    for (std::size_t i = 0; i < p.mySequences.size(); ++i)
        families.sequences.SetSequence(i, p.mySequences[i]->index, p.mySequences[i]->name);
    families.displayables = CommonRows<DisplayableTable>(p.myDisplayables);
    for (std::size_t i = 0; i < p.myDisplayables.size(); ++i) {
        const Displayable& d = *p.myDisplayables[i];
        const DisplayableNumbers numbers{d.frameDuration, d.frameNb, d.framePlayed, d.frameFirst,
                                         d.leftRect,      d.topRect, d.rightRect,   d.bottomRect};
        families.displayables.SetDisplayable(i, numbers, d.name, d.relativePath);
    }
    if (p.myVideoFrames) families.frames = CommonRows<EventTable>(p.myFrames);
    families.transitions = CommonRows<TransitionTable>(p.myTransitions);
    for (std::size_t i = 0; i < p.myTransitions.size(); ++i) {
        const CTransition& t = *p.myTransitions[i];
        families.transitions.SetTransition(i, t.name, t.ending.typeAsked, static_cast<std::uint32_t>(t.ending.timeout),
                                           t.ending.nbEvents, t.ending.stopAttribute, t.ending.posX, t.ending.posY);
    }
    families.fixationsLeft = Positions(p.myFixSaccLeft);
    families.fixationsRight = Positions(p.myFixSaccRight);
    families.blinksLeft = CommonRows<EventTable>(p.myBlinksLeft);
    families.blinksRight = CommonRows<EventTable>(p.myBlinksRight);
    families.triggers = CommonRows<EventTable>(p.myTriggers);
    if (!p.myAllEvents.empty()) {
        // The triggers join the other events in the recording's list only: the parse's stays as it is.
        std::vector<const Event*> all(p.myAllEvents.begin(), p.myAllEvents.end());
        for (const auto& trigger : p.myTriggers) all.push_back(trigger.get());
        std::stable_sort(all.begin(), all.end(), CompareStart);
        families.allEvents = CommonRows<EventTable>(all);
    }
    recording.events = std::move(families);

    MessageTable messages;
    messages.time.reserve(2 * p.myMessages.size());
    messages.fseek.reserve(p.myMessages.size());
    messages.text.reserve(p.myMessages.size());
    messages.offset.reserve(p.myMessages.size());
    for (const auto& message : p.myMessages) {
        messages.time.push_back(static_cast<std::uint32_t>(FileSample(message->start)));
        messages.time.push_back(static_cast<std::uint32_t>(FileSample(message->end)));
        messages.fseek.push_back(message->fseek);
        messages.text.push_back(std::move(message->text));
        messages.offset.push_back(message->offset);
    }
    recording.messages = std::move(messages);
}

AscReadEnd ReadAsc(const std::string& path, const AscOptions& options, RunContext& context, Recording& recording)
{
    AscReader reader(context, options);
    if (!reader.Read(path)) return reader.Corrupted() ? AscReadEnd::Corrupted : AscReadEnd::Failed;
    reader.Fill(recording);
    return AscReadEnd::Read;
}
