#include "Run.h"

#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "ConvertToMat.h"
#include "EnvironmentRecord.h"
#include "lumevalib/Brainamp.h"
#include "lumevalib/DerivedNames.h"
#include "lumevalib/EventStimInsertion.h"
#include "lumevalib/OmbrixList.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/RunFiles.h"
#include "lumevalib/RunSettings.h"
#include "lumevalib/Types.h"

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
    Line("Calling convention : Ombrix OmbrixFileName");
    Line();
    Line("OmbrixFileName    - a valid text file name containing one ore multiple process environments");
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
    if (!recording.SetRecordingPath(settings, settings.sourceFile))
        return Report(Site::DriverInvalidBrainamp, settings.sourceFile);
    settings.synchroEventFile = RecordingEventLogPath(synchroFile);
    if (!Platform::Status(settings.synchroEventFile))
        return Report(Site::DriverInvalidEvent, settings.synchroEventFile);
    if (!recording.ProcessDataType(recording.GetDataType(settings.sourceFile), settings))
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
        {results.data, results.header, results.markers, results.log, results.raw, results.mat, results.record},
        {settings.listFile, settings.sourceFile, ReplaceExtension(settings.sourceFile, "vhdr"),
         ReplaceExtension(settings.sourceFile, "vmrk"), synchro, ReplaceExtension(synchro, "vhdr"),
         ReplaceExtension(synchro, "vmrk"), settings.synchroEventFile, settings.companionFile,
         GetValue(environment, "cleanFileFullPath")});
    // The conversion reads the output copy itself.
    if (clash.result.empty()) clash = FindResultOverInput({results.raw, results.mat}, {outputPath});
    if (clash.result.empty()) return RunEnd{};
    return Fatal("!!! Result would replace an input of the run -> " + clash.result + " is " + clash.input, -3);
}

// The names mode: every environment of the list, one line each, "LINE RECORDING COPY HEADER
// MARKERS LOG MAT RECORD" separated by tabs, so that scripts take each derived name from the
// program's own rule. Nothing is made or written; reports go to stderr.
RunEnd PrintNames(const std::string& listFile)
{
    SetReportStream(stderr);
    OmbrixList list;
    if (!OmbrixList::Read(listFile, list)) return RunEnd{-1, "", false};
    for (const COmbrix& environment : list) {
        std::string line = std::to_string(environment.blockLine);
        line += '\t';
        line += GetValue(environment, "eegRejectFileFullPath");
        const std::string copy = OutputCopyOf(environment);
        // A block that names no copy has every name empty.
        const OutputFiles files = copy.empty() ? OutputFiles() : OutputFilesOf(copy);
        for (const std::string& name : {files.data, files.header, files.markers, files.log, files.mat, files.record}) {
            line += '\t';
            line += name;
        }
        Line(line);
    }
    return RunEnd{0, "", false};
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
    Brainamp recording;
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
    if (!recording.SaveEegLab(outputPath, settings)) {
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
    const RunEnd end = ConvertToMat(conversion, converted);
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
    std::vector<std::string> inputs = {settings.listFile};
    for (const auto& [key, value] : environment) inputs.push_back(value);
    if (!FindResultOverInput({path}, inputs).result.empty()) return;
    WriteRecord(path, record, outputCopy);
}

}  // namespace

RunEnd Run(char** arguments, int count)
{
    if (count <= 0) return PrintUsage({}, 0, "", "");
    const std::vector<std::string> words = Words(arguments, count);

    RunSettings settings;
    bool namesOnly = false;
    for (int i = 0; i < count; ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.empty() && argument[0] == '-') {
            if (argument == "-P") settings.pauseAtEnd = true;
            if (argument == "--names") namesOnly = true;
        } else {
            settings.listFile = argument;
        }
    }
    if (namesOnly) return PrintNames(settings.listFile);
    if (!Platform::Status(settings.listFile))
        return PrintUsage(words, 1, "Source file does not exist", settings.listFile);

    PrintProcessing(words, settings);

    // A list that cannot be read ends the run as a failure, so that no script takes it for a
    // run that did its work.
    OmbrixList list;
    if (!OmbrixList::Read(settings.listFile, list)) return RunEnd{-1, "", true};
    for (COmbrix& environment : list) {
        // Every report of the environment's steps goes into its record as well as to the console.
        EnvironmentRecord record = BeginRecord(settings.listFile, environment);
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
