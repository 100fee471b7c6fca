#include "Run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "ConvertToMat.h"
#include "EnvironmentRecord.h"
#include "Version.h"
#include "brainvision/Brainamp.h"
#include "insertion/EnvironmentList.h"
#include "insertion/EventStimInsertion.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/Paths.h"
#include "text/RunFiles.h"
#include "text/TextScan.h"
#include "text/Types.h"

namespace {

constexpr const char* kProgramName = "Ombrix";

// The usage screen; the run then ends with -1 after the pause.
RunEnd PrintUsage(const std::vector<std::string>& words, int reason, std::string_view message, std::string_view detail)
{
    PrintBanner(words, kProgramName);
    if (reason == 0) {
        Line("Invalid argument list");
        Line();
        Line();
    } else {
        std::string text(message);
        text.append(" : ");
        text.append(detail);
        Line(text);
        Line();
        Line();
        Line();
    }
    Line("Insert EVENT_STIM events in VMRK file");
    Line();
    Line("Calling convention : Ombrix OmbrixFileName [OmbrixFileName ...]");
    Line();
    Line("OmbrixFileName    - a valid text file name containing one ore multiple process environments");
    Line("                    (several lists are run in turn; the exit code is the worst of theirs)");
    Line("Ombrix --version  - the version of this program");
    Line();
    Line();
    return Fatal(End::Usage);
}

void PrintProcessing(const std::vector<std::string>& words, const std::string& listFile)
{
    PrintBanner(words, kProgramName);
    Line("Processing ");
    Line("  OmbrixFileName    : " + listFile);
    Line();
}

// The files of an environment that its recordings tell once found: the data file of the recording
// after rejection (the list may name its header or its marker file instead) and the stimulation
// log of the synchronisation recording.
struct EnvironmentFiles {
    std::string data;
    std::string synchroLog;
};

// Opens, types and reads the recording after rejection of environment, and finds the stimulation
// log of its synchronisation recording; false after the reports, and the environment is then
// skipped.
bool ReadRecording(RunContext& context, const Environment& environment, Brainamp& recording, EnvironmentFiles& files)
{
    RecordingFiles found;
    const bool known = recording.FindFiles(environment.recording, found);
    files.data = found.dataFile;
    if (!known) return context.Report(Site::DriverInvalidBrainamp, files.data);
    files.synchroLog = RecordingEventLogPath(environment.synchro);
    if (!Platform::Status(files.synchroLog)) return context.Report(Site::DriverInvalidEvent, files.synchroLog);
    if (!recording.ProcessDataType(recording.GetDataType(files.data), files.data, ReadPurpose::Copy))
        return context.Report(Site::DriverProcessingBrainamp, files.data);
    return true;
}

// The fatal end of the run when one of the environment's results, the output copy or what its
// conversion writes, would take the place of a file that the run reads, before the environment
// writes anything; exit code 0 when none would.
RunEnd RefuseResultsOverInputs(const std::string& listFile, const Environment& environment,
                               const EnvironmentFiles& files, const std::string& outputPath)
{
    const std::string& synchro = environment.synchro;
    const OutputFiles results = OutputFilesOf(outputPath);
    InputClash clash = FindResultOverInput(
        AllOutputFiles(results), {{listFile, "the list"},
                                  {files.data, "the recording's data file"},
                                  {ReplaceExtension(files.data, "vhdr"), "the recording's header"},
                                  {ReplaceExtension(files.data, "vmrk"), "the recording's marker file"},
                                  {synchro, "the synchronisation recording"},
                                  {ReplaceExtension(synchro, "vhdr"), "the synchronisation recording's header"},
                                  {ReplaceExtension(synchro, "vmrk"), "the synchronisation recording's marker file"},
                                  {files.synchroLog, "the synchronisation recording's stimulation log"},
                                  {environment.eventStim, "the event-stimulation file"},
                                  {environment.clean, "the clean file"}});
    // The conversion reads the output copy itself.
    if (clash.result.empty())
        clash = FindResultOverInput({results.raw, results.mat},
                                    {{outputPath, "the output copy, which its conversion reads"}});
    if (clash.result.empty()) return RunEnd{};
    return Fatal(End::ResultOverInput, {ClashText(clash)});
}

// A field of the names mode: a tab, a line end or a backslash in a name is written as "\t",
// "\n", "\r" or "\\", so that every name survives the tab-separated line.
std::string NamesField(const std::string& text)
{
    std::string field;
    for (char c : text) {
        switch (c) {
        case '\\': field += "\\\\"; break;
        case '\t': field += "\\t"; break;
        case '\n': field += "\\n"; break;
        case '\r': field += "\\r"; break;
        default: field += c;
        }
    }
    return field;
}

// end without the end-of-run pause: the names mode is run by scripts, which nothing may keep waiting.
RunEnd WithoutPause(RunEnd end)
{
    end.pause = false;
    return end;
}

// The names mode: every environment of the lists, one line each, "LINE RECORDING COPY HEADER
// MARKERS LOG MAT RECORD CLASH" separated by tabs (each field escaped by NamesField), so that
// scripts take each derived name from the program's own rule. CLASH names the earlier environment
// ("LIST line N") whose results this one's would replace, which a run skips; else it is empty.
// Nothing is made or written; reports go to context, which tells stderr.
RunEnd PrintNames(RunContext& context, const std::vector<std::string>& listFiles)
{
    ResultOwners owners;
    RunEnds ends;
    for (const std::string& listFile : listFiles) {
        const std::optional<std::vector<Environment>> list = ReadEnvironmentList(context, listFile);
        if (!list) {
            ends.Add(WithoutPause(Fatal(End::ListUnread)));
            continue;
        }
        for (const Environment& environment : *list) {
            std::string line = std::to_string(environment.blockLine);
            line += '\t';
            line += NamesField(environment.recording);
            const std::string copy = OutputCopyOf(environment);
            // A block that names no copy has every name empty.
            const OutputFiles files = copy.empty() ? OutputFiles() : OutputFilesOf(copy);
            for (const std::string& name :
                 {files.data, files.header, files.markers, files.log, files.mat, files.record}) {
                line += '\t';
                line += NamesField(name);
            }
            line += '\t';
            line += NamesField(owners.Claim(ResultsOf(environment), EnvironmentName(listFile, environment)).first);
            Line(line);
        }
    }
    if (listFiles.empty()) ends.Add(WithoutPause(Fatal(End::Usage)));
    return ends.Result();
}

// How the steps of one environment ended: done when every step succeeded. Else fatal holds the
// line that ended the environment (empty when its reports tell why), and stopsRun says that its
// cause concerns every environment after it as well, so that the run ends there.
struct EnvironmentEnd {
    bool done = false;
    RunEnd fatal;
    bool stopsRun = false;
};

// True when a save of an output copy failed for a cause (errno) that concerns every environment and
// not this one's own files: a full disk or a quota reached, a failing device, a read-only file
// system, the system out of handles or memory, and any cause not known here. The causes of this
// copy alone are its folder's permissions, its names, an input that is no regular file, a file too
// large for its file system, and none (a fault of the recording): the environment fails, and the
// run goes on.
bool ConcernsEveryEnvironment(int cause)
{
    switch (cause) {
    case 0:
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EEXIST:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case EFBIG: return false;
    default: return true;
    }
}

// Runs the steps of environment (of the list listFile), from its check to its conversion, noting in
// record what they counted. A failed step has told its reports. What the steps make lives here and
// ends with the environment.
EnvironmentEnd ProcessEnvironment(RunContext& context, const std::string& listFile, const Environment& environment,
                                  EnvironmentRecord& record)
{
    // An environment whose files are missing is skipped; its reports are printed.
    if (!Validate(context, environment)) return {};
    // The recording lives for this environment's steps only, whichever step ends them.
    Brainamp recording(context);
    EnvironmentFiles files;
    if (!ReadRecording(context, environment, recording, files)) return {};
    const std::uint16_t channels = recording.myVhdr.nbOfChannels;
    record.channels = channels;
    record.samples = channels == 0 || !recording.myEEG ? 0 : recording.myEEG->GetSize() / channels;
    const InsertionInputs inputs{environment.eventStim, environment.synchro, files.synchroLog, environment.clean,
                                 files.data};
    const InsertionOptions options{environment.referenceTrigger, environment.HasReferenceTrigger(),
                                   recording.myVhdr.samplingInterval, *record.samples};
    InsertionResult insertion;
    if (!InsertEventStim(context, inputs, options, recording.myVmrk, insertion)) {
        context.Report(Site::DriverInsertingEventStim);
        return {};
    }
    const InsertionCounts& counts = insertion.counts;
    record.insertion = counts;
    // Every stimulation is inserted, in a rejected trial or reported as not placed, and every kept
    // trial is paired or reported; an account that does not balance is a fault of the insertion,
    // and nothing it made is written.
    if (!AccountBalances(counts)) {
        context.Report(
            Site::InsertionAccountUnbalanced,
            {std::to_string(counts.stimulations), std::to_string(counts.inserted),
             std::to_string(counts.inRejectedTrials), std::to_string(counts.NotPlaced()), std::to_string(counts.Kept()),
             std::to_string(counts.paired), std::to_string(counts.unpairedTrials.size())},
            environment.eventStim);
        return {};
    }
    // The names the check of clashing results and the names mode gave: one rule for all.
    const std::string outputPath = OutputCopyOf(environment);
    const RunEnd refused = RefuseResultsOverInputs(listFile, environment, files, outputPath);
    if (refused.exitCode != 0) return {false, refused, false};
    if (!recording.SaveEegLab(outputPath, files.data, insertion.dictionary)) {
        // The copy is every environment's first write, so it is here that a full disk shows: then
        // nothing after it can land, and the run stops.
        const int cause = errno;
        return {false, Fatal(End::EegLabNotSaved, {outputPath}), ConcernsEveryEnvironment(cause)};
    }
    // The researcher works on the MAT file: the output copy is converted at once. A failed
    // conversion ends the environment with the converter's own line.
    // The samples and markers read for the copy are not needed again: the converter reads the copy
    // itself, and the study's largest lists then stand in memory once.
    recording.myEEG.reset();
    recording.myVmrk = BrainampVmrk();
    ConverterOptions conversion;
    conversion.source = outputPath;
    conversion.banner = {outputPath};
    ConversionCounts converted;
    const RunEnd end = ConvertToMat(context, conversion, converted);
    if (end.exitCode != 0) return {false, end, false};
    record.conversion = converted;
    return {true, RunEnd{}, false};
}

// Writes the record of environment beside its output copy when the environment names one (its
// recording and event-stimulation file) and the copy's folder exists; a record that would take the
// place of an input is not written (the run's check of its results tells that).
void KeepRecord(RunContext& context, const std::string& listFile, const Environment& environment,
                const EnvironmentRecord& record)
{
    const std::string outputCopy = OutputCopyOf(environment);
    if (outputCopy.empty() || !Platform::IsDirectory(OutputFolder(environment))) return;
    const std::string path = OutputFilesOf(outputCopy).record;
    std::vector<RunInput> inputs = {{listFile}};
    for (const auto& [key, value] : environment.keys) inputs.push_back({value});
    if (!FindResultOverInput({path}, inputs).result.empty()) return;
    WriteRecord(context, path, record, outputCopy);
}

// How an environment of a list ended, as the run's summary line counts it: done, failed (its steps
// ran and one failed; its record says "failed"), skipped (never run: its block was refused, or its
// results are an earlier environment's) or not run (the run stopped before it).
enum class Outcome : std::uint8_t { Done, Failed, Skipped, NotRun };

// How every environment of one list ended, by the list line where its block starts.
class ListAccount {
public:
    void Add(std::size_t line, Outcome outcome) { ends_.emplace_back(line, outcome); }
    bool AllDone() const
    {
        return std::all_of(ends_.begin(), ends_.end(), [](const auto& end) { return end.second == Outcome::Done; });
    }
    // The run's summary line: "3 environments: 2 done, 1 failed (LIST line 8)".
    std::string Summary(const std::string& listFile)
    {
        std::sort(ends_.begin(), ends_.end());
        return SummaryLine(ends_.size(), "environment",
                           {{"done", Count(Outcome::Done), {}},
                            {"failed", Count(Outcome::Failed), Lines(listFile, Outcome::Failed)},
                            {"skipped", Count(Outcome::Skipped), Lines(listFile, Outcome::Skipped)},
                            {"not run", Count(Outcome::NotRun), Lines(listFile, Outcome::NotRun)}});
    }

private:
    std::size_t Count(Outcome outcome) const
    {
        return static_cast<std::size_t>(
            std::count_if(ends_.begin(), ends_.end(), [&](const auto& end) { return end.second == outcome; }));
    }
    // The environments that ended so, in runs of neighbours in the list: "LIST line 8", or
    // "LIST lines 8-22, 40" where 8-22 are every environment whose block starts from line 8 to 22.
    std::string Lines(const std::string& listFile, Outcome outcome) const
    {
        std::string runs;
        std::size_t first = 0;
        for (std::size_t i = 0; i < ends_.size(); ++i) {
            if (ends_[i].second != outcome) continue;
            if (first == 0) first = ends_[i].first;
            std::size_t last = i;
            while (last + 1 < ends_.size() && ends_[last + 1].second == outcome) ++last;
            if (!runs.empty()) runs += ", ";
            runs += std::to_string(ends_[i].first);
            if (last > i) runs += "-" + std::to_string(ends_[last].first);
            i = last;
        }
        if (runs.empty()) return runs;
        // One environment is named as every report names a list line.
        return Count(outcome) == 1 ? TextScan::FileLineText(listFile, first) : listFile + " lines " + runs;
    }

    std::vector<std::pair<std::size_t, Outcome>> ends_;
};

// How the run of one list ended; stopsCommand: for a cause that concerns every environment, so that
// the lists after it are not run either.
struct ListEnd {
    RunEnd end;
    bool stopsCommand = false;
};

// Runs every environment of the list listFile, each on its own: one that fails is reported,
// recorded as failed, and the run goes on to the next. owners holds the results of the environments
// of the command so far, so that no environment writes over those of an earlier one. The run ends
// with its summary line, and with NotAllDone's status when an environment was not done.
ListEnd RunList(RunContext& context, const std::vector<std::string>& words, const std::string& listFile,
                bool pauseAtEnd, ResultOwners& owners)
{
    if (!Platform::Status(listFile)) return {PrintUsage(words, 1, "Source file does not exist", listFile), false};

    PrintProcessing(words, listFile);

    // A list that cannot be read ends the run as a failure, so that no script takes it for a
    // run that did its work.
    std::vector<std::size_t> refusedBlocks;
    const std::optional<std::vector<Environment>> list = ReadEnvironmentList(context, listFile, &refusedBlocks);
    if (!list) return {Fatal(End::ListUnread), false};
    ListAccount account;
    for (const std::size_t line : refusedBlocks) account.Add(line, Outcome::Skipped);
    const RunIdentity run = BeginRun(listFile);
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Environment& environment = (*list)[i];
        // An environment whose results are those of an earlier one is skipped before it writes
        // anything, its record included: that record's place is the earlier environment's.
        const std::string name = EnvironmentName(listFile, environment);
        const auto [earlier, result] = owners.Claim(ResultsOf(environment), name);
        if (!earlier.empty()) {
            context.Report(Site::DriverResultsClash, {name, earlier}, result);
            account.Add(environment.blockLine, Outcome::Skipped);
            continue;
        }
        // Every report of the environment's steps goes into its record as well as to the console.
        EnvironmentRecord record = BeginRecord(run, environment);
        context.Capture(&record.reports);
        const EnvironmentEnd end = ProcessEnvironment(context, listFile, environment, record);
        context.Capture(nullptr);
        record.done = end.done;
        record.fatal = end.fatal.fatalMessage;
        KeepRecord(context, listFile, environment, record);
        account.Add(environment.blockLine, end.done ? Outcome::Done : Outcome::Failed);
        if (end.stopsRun) {
            for (std::size_t later = i + 1; later < list->size(); ++later)
                account.Add((*list)[later].blockLine, Outcome::NotRun);
            Line(account.Summary(listFile));
            return {end.fatal, true};
        }
        // The line that ended the environment stands after its reports; the run goes on.
        WriteFatalLine(end.fatal.fatalMessage);
    }

    Line("!!! Ombrix END !!! ");
    Line(account.Summary(listFile));
    RunEnd end = account.AllDone() ? RunEnd{} : Fatal(End::NotAllDone);
    end.pause = pauseAtEnd;
    return {end, false};
}

}  // namespace

RunEnd Run(char** arguments, int count)
{
    if (count <= 0) return PrintUsage({}, 0, "", "");
    const std::vector<std::string> words = Words(arguments, count);

    bool pauseAtEnd = false, namesOnly = false, version = false;
    std::vector<std::string> lists;
    std::vector<std::size_t> listWords;  // the place of each list among the words
    for (int i = 0; i < count; ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.empty() && argument[0] == '-') {
            if (argument == "-P") pauseAtEnd = true;
            if (argument == "--names") namesOnly = true;
            if (argument == "--version") version = true;
        } else {
            lists.emplace_back(argument);
            listWords.push_back(static_cast<std::size_t>(i));
        }
    }
    if (version) {
        Line(std::string("ombrix ") + kOmbrixVersion);
        return RunEnd{};
    }
    if (namesOnly) {
        // Other programs read the names on standard output: the reports go to standard error.
        RunContext context(stderr);
        return PrintNames(context, lists);
    }
    if (lists.empty()) return PrintUsage(words, 1, "Source file does not exist", "");

    // Each list is a run of its own, with its banner, its end line and its records; the results of
    // all of them are told apart, as those of one list are.
    RunContext context;
    ResultOwners owners;
    RunEnds ends;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        std::vector<std::size_t> others = listWords;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const ListEnd end = RunList(context, WordsWithout(words, others), lists[i], pauseAtEnd, owners);
        if (lists.size() == 1) return end.end;
        ends.Add(end.end);
        // A full disk stops the lists after it too.
        if (end.stopsCommand) break;
    }
    return ends.Result();
}
