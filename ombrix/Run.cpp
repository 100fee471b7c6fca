#include "Run.h"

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

// "LIST line N": the environment whose block starts at that line, as reports name it.
std::string EnvironmentName(const std::string& listFile, const Environment& environment)
{
    return TextScan::FileLineText(listFile, environment.blockLine);
}

// Every result of the environment, none when its block names no output copy.
std::vector<std::string> ResultsOf(const Environment& environment)
{
    const std::string copy = OutputCopyOf(environment);
    if (copy.empty()) return {};
    return AllOutputFiles(OutputFilesOf(copy));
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

// How the steps of one environment ended: done when every step succeeded; a run end with an exit
// code other than 0 ends the whole run.
struct EnvironmentEnd {
    bool done = false;
    RunEnd runEnd;
};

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
    if (refused.exitCode != 0) return {false, refused};
    if (!recording.SaveEegLab(outputPath, files.data, insertion.dictionary)) {
        // Nothing after a failed save can be trusted to land: the whole run stops here.
        return {false, Fatal(End::EegLabNotSaved, {outputPath})};
    }
    // The researcher works on the MAT file: the output copy is converted at once. A failed
    // conversion ends the run with the converter's own message and exit code.
    // The samples and markers read for the copy are not needed again: the converter reads the copy
    // itself, and the study's largest lists then stand in memory once.
    recording.myEEG.reset();
    recording.myVmrk = BrainampVmrk();
    ConverterOptions conversion;
    conversion.source = outputPath;
    conversion.banner = {outputPath};
    ConversionCounts converted;
    const RunEnd end = ConvertToMat(context, conversion, converted);
    if (end.exitCode != 0) return {false, end};
    record.conversion = converted;
    return {true, RunEnd{}};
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

// Runs every environment of the list listFile; owners holds the results of the environments of the
// command so far, so that no environment writes over those of an earlier one.
RunEnd RunList(RunContext& context, const std::vector<std::string>& words, const std::string& listFile, bool pauseAtEnd,
               ResultOwners& owners)
{
    if (!Platform::Status(listFile)) return PrintUsage(words, 1, "Source file does not exist", listFile);

    PrintProcessing(words, listFile);

    // A list that cannot be read ends the run as a failure, so that no script takes it for a
    // run that did its work.
    const std::optional<std::vector<Environment>> list = ReadEnvironmentList(context, listFile);
    if (!list) return Fatal(End::ListUnread);
    const RunIdentity run = BeginRun(listFile);
    for (const Environment& environment : *list) {
        // An environment whose results are those of an earlier one is skipped before it writes
        // anything, its record included: that record's place is the earlier environment's.
        const std::string name = EnvironmentName(listFile, environment);
        const auto [earlier, result] = owners.Claim(ResultsOf(environment), name);
        if (!earlier.empty()) {
            context.Report(Site::DriverResultsClash, {name, earlier}, result);
            continue;
        }
        // Every report of the environment's steps goes into its record as well as to the console.
        EnvironmentRecord record = BeginRecord(run, environment);
        context.Capture(&record.reports);
        const EnvironmentEnd end = ProcessEnvironment(context, listFile, environment, record);
        context.Capture(nullptr);
        record.done = end.done;
        record.fatal = end.runEnd.fatalMessage;
        KeepRecord(context, listFile, environment, record);
        if (end.runEnd.exitCode != 0) return end.runEnd;
    }

    Line("!!! Ombrix END !!! ");
    return RunEnd{0, "", pauseAtEnd};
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
        const RunEnd end = RunList(context, WordsWithout(words, others), lists[i], pauseAtEnd, owners);
        if (lists.size() == 1) return end;
        ends.Add(end);
    }
    return ends.Result();
}
