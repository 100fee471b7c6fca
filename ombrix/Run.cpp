#include "Run.h"

#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "ConvertToMat.h"
#include "Version.h"
#include "EnvironmentRecord.h"
#include "brainvision/Brainamp.h"
#include "text/DerivedNames.h"
#include "insertion/EventStimInsertion.h"
#include "insertion/OmbrixList.h"
#include "text/Paths.h"
#include "platform/Platform.h"
#include "text/RunFiles.h"
#include "text/RunSettings.h"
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
    return RunEnd{-1, "", true};
}

void PrintProcessing(const std::vector<std::string>& words, const RunSettings& settings)
{
    PrintBanner(words, kProgramName);
    Line("Processing ");
    Line("  OmbrixFileName    : " + settings.listFile);
    Line();
}

// Opens, types and reads the recording after rejection of the current environment (sourceFile),
// and finds the stimulation log of its synchronisation recording; false after the reports, and
// the environment is then skipped.
bool ReadRecording(RunSettings& settings, Brainamp& recording, const std::string& synchroFile)
{
    RecordingFiles files;
    const bool found = recording.FindFiles(settings.sourceFile, files);
    settings.sourceFile = files.dataFile;
    if (!found) return Report(Site::DriverInvalidBrainamp, settings.sourceFile);
    settings.synchroEventFile = RecordingEventLogPath(synchroFile);
    if (!Platform::Status(settings.synchroEventFile))
        return Report(Site::DriverInvalidEvent, settings.synchroEventFile);
    if (!recording.ProcessDataType(recording.GetDataType(settings.sourceFile), settings.sourceFile, ReadPurpose::Copy))
        return Report(Site::DriverProcessingBrainamp, settings.sourceFile);
    return true;
}

// The fatal end of the run when one of the environment's results, the output copy or what its
// conversion writes, would take the place of a file that the run reads, before the environment
// writes anything; exit code 0 when none would.
RunEnd RefuseResultsOverInputs(const RunSettings& settings, const COmbrix& environment, const std::string& outputPath)
{
    const std::string synchro = GetValue(environment, "synchroFileFullPath");
    const OutputFiles results = OutputFilesOf(outputPath);
    InputClash clash = FindResultOverInput(
        AllOutputFiles(results),
        {{settings.listFile, "the list"},
         {settings.sourceFile, "the recording's data file"},
         {ReplaceExtension(settings.sourceFile, "vhdr"), "the recording's header"},
         {ReplaceExtension(settings.sourceFile, "vmrk"), "the recording's marker file"},
         {synchro, "the synchronisation recording"},
         {ReplaceExtension(synchro, "vhdr"), "the synchronisation recording's header"},
         {ReplaceExtension(synchro, "vmrk"), "the synchronisation recording's marker file"},
         {settings.synchroEventFile, "the synchronisation recording's stimulation log"},
         {settings.companionFile, "the event-stimulation file"},
         {GetValue(environment, "cleanFileFullPath"), "the clean file"}});
    // The conversion reads the output copy itself.
    if (clash.result.empty())
        clash = FindResultOverInput({results.raw, results.mat}, {{outputPath, "the output copy, which its conversion reads"}});
    if (clash.result.empty()) return RunEnd{};
    return Fatal("!!! Result would replace an input of the run -> " + ClashText(clash), -3);
}

// "LIST line N": the environment whose block starts at that line, as reports name it.
std::string EnvironmentName(const std::string& listFile, const COmbrix& environment)
{
    return listFile + " line " + std::to_string(environment.blockLine);
}

// Every result of the environment, none when its block names no output copy.
std::vector<std::string> ResultsOf(const COmbrix& environment)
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

// The names mode: every environment of the lists, one line each, "LINE RECORDING COPY HEADER
// MARKERS LOG MAT RECORD CLASH" separated by tabs (each field escaped by NamesField), so that
// scripts take each derived name from the program's own rule. CLASH names the earlier environment
// ("LIST line N") whose results this one's would replace, which a run skips; else it is empty.
// Nothing is made or written; reports go to stderr.
RunEnd PrintNames(const std::vector<std::string>& listFiles)
{
    SetReportStream(stderr);
    ResultOwners owners;
    RunEnds ends;
    for (const std::string& listFile : listFiles) {
        OmbrixList list;
        if (!OmbrixList::Read(listFile, list)) {
            ends.Add(RunEnd{-1, "", false});
            continue;
        }
        for (const COmbrix& environment : list) {
            std::string line = std::to_string(environment.blockLine);
            line += '\t';
            line += NamesField(GetValue(environment, "eegRejectFileFullPath"));
            const std::string copy = OutputCopyOf(environment);
            // A block that names no copy has every name empty.
            const OutputFiles files = copy.empty() ? OutputFiles() : OutputFilesOf(copy);
            for (const std::string& name : {files.data, files.header, files.markers, files.log, files.mat, files.record}) {
                line += '\t';
                line += NamesField(name);
            }
            line += '\t';
            line += NamesField(owners.Claim(ResultsOf(environment), EnvironmentName(listFile, environment)).first);
            Line(line);
        }
    }
    if (listFiles.empty()) ends.Add(RunEnd{-1, "", false});
    return ends.Result();
}

// How the steps of one environment ended: done when every step succeeded; a run end with an exit
// code other than 0 ends the whole run.
struct EnvironmentEnd {
    bool done = false;
    RunEnd runEnd;
};

// Runs the steps of environment, from its check to its conversion, noting in record what they
// counted. A failed step has printed its reports.
EnvironmentEnd ProcessEnvironment(RunSettings& settings, COmbrix& environment, EnvironmentRecord& record)
{
    // An environment whose files are missing is skipped; its reports are printed.
    if (!Validate(environment)) return {};
    settings.eventStimMode = true;
    settings.environment = &environment;
    settings.sourceFile = GetValue(environment, "eegRejectFileFullPath");
    settings.companionFile = GetValue(environment, "eventStimFileFullPath");
    // The recording lives for this environment's steps only, whichever step ends them.
    Brainamp recording(ConsoleContext());
    if (!ReadRecording(settings, recording, GetValue(environment, "synchroFileFullPath"))) return {};
    const std::uint16_t channels = recording.myVhdr.nbOfChannels;
    record.channels = channels;
    record.samples = channels == 0 || !recording.myEEG ? 0 : recording.myEEG->GetSize() / channels;
    InsertionCounts counts;
    if (!InsertEventStim(settings, recording.myVmrk.markers, counts)) {
        Report(Site::DriverInsertingEventStim);
        return {};
    }
    record.insertion = counts;
    // Every stimulation is inserted, in a rejected trial or reported as not placed, and every kept
    // trial is paired or reported; an account that does not balance is a fault of the insertion,
    // and nothing it made is written.
    if (!AccountBalances(counts)) {
        Report(Site::InsertionAccountUnbalanced,
               {std::to_string(counts.stimulations), std::to_string(counts.inserted),
                std::to_string(counts.inRejectedTrials), std::to_string(counts.NotPlaced()),
                std::to_string(counts.Kept()), std::to_string(counts.paired),
                std::to_string(counts.unpairedTrials.size())},
               settings.companionFile);
        return {};
    }
    const std::string outputPath =
        OutputCopyPath(GetValue(environment, "outputFullPath"), settings.companionFile, settings.sourceFile);
    const RunEnd refused = RefuseResultsOverInputs(settings, environment, outputPath);
    if (refused.exitCode != 0) return {false, refused};
    if (!recording.SaveEegLab(outputPath, settings.sourceFile, environment.stimulationDictionary)) {
        // Nothing after a failed save can be trusted to land: the whole run stops here.
        return {false, Fatal("!!! Error saving data as  EegLab format -> " + outputPath, -3)};
    }
    // The researcher works on the MAT file: the output copy is converted at once. A failed
    // conversion ends the run with the converter's own message and exit code.
    // The samples read for the copy are not needed again: the converter reads the copy itself.
    recording.myEEG.reset();
    ConverterOptions conversion;
    conversion.source = outputPath;
    conversion.banner = {outputPath};
    ConversionCounts converted;
    const RunEnd end = ConvertToMat(ConsoleContext(), conversion, converted);
    if (end.exitCode != 0) return {false, end};
    record.conversion = converted;
    return {true, RunEnd{}};
}

// Writes the record of environment beside its output copy when the environment names one (its
// recording and event-stimulation file) and the copy's folder exists; a record that would take the
// place of an input is not written (the run's check of its results tells that).
void KeepRecord(const RunSettings& settings, const COmbrix& environment, const EnvironmentRecord& record)
{
    const std::string outputCopy = OutputCopyOf(environment);
    if (outputCopy.empty() || !Platform::IsDirectory(OutputFolder(environment))) return;
    const std::string path = OutputFilesOf(outputCopy).record;
    std::vector<RunInput> inputs = {{settings.listFile}};
    for (const auto& [key, value] : environment) inputs.push_back({value});
    if (!FindResultOverInput({path}, inputs).result.empty()) return;
    WriteRecord(path, record, outputCopy);
}

// Runs every environment of one list; owners holds the results of the environments of the
// command so far, so that no environment writes over those of an earlier one.
RunEnd RunList(const std::vector<std::string>& words, RunSettings& settings, ResultOwners& owners)
{
    if (!Platform::Status(settings.listFile))
        return PrintUsage(words, 1, "Source file does not exist", settings.listFile);

    PrintProcessing(words, settings);

    // A list that cannot be read ends the run as a failure, so that no script takes it for a
    // run that did its work.
    OmbrixList list;
    if (!OmbrixList::Read(settings.listFile, list)) return RunEnd{-1, "", true};
    const RunIdentity run = BeginRun(settings.listFile);
    for (COmbrix& environment : list) {
        // An environment whose results are those of an earlier one is skipped before it writes
        // anything, its record included: that record's place is the earlier environment's.
        const std::string name = EnvironmentName(settings.listFile, environment);
        const auto [earlier, result] = owners.Claim(ResultsOf(environment), name);
        if (!earlier.empty()) {
            Report(Site::DriverResultsClash, {name, earlier}, result);
            continue;
        }
        // Every report of the environment's steps goes into its record as well as to the console.
        EnvironmentRecord record = BeginRecord(run, environment);
        CaptureReports(&record.reports);
        const EnvironmentEnd end = ProcessEnvironment(settings, environment, record);
        CaptureReports(nullptr);
        record.done = end.done;
        record.fatal = end.runEnd.fatalMessage;
        KeepRecord(settings, environment, record);
        if (end.runEnd.exitCode != 0) return end.runEnd;
    }

    Line("!!! Ombrix END !!! ");
    return RunEnd{0, "", settings.pauseAtEnd};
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
    if (namesOnly) return PrintNames(lists);
    if (lists.empty()) return PrintUsage(words, 1, "Source file does not exist", "");

    // Each list is a run of its own, with its banner, its end line and its records; the results of
    // all of them are told apart, as those of one list are.
    ResultOwners owners;
    RunEnds ends;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        RunSettings settings;
        settings.pauseAtEnd = pauseAtEnd;
        settings.listFile = lists[i];
        std::vector<std::size_t> others = listWords;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const RunEnd end = RunList(WordsWithout(words, others), settings, owners);
        if (lists.size() == 1) return end;
        ends.Add(end);
    }
    return ends.Result();
}
