#include "ConvertToMat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "Version.h"
#include "brainvision/Brainamp.h"
#include "text/DerivedNames.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/RunFiles.h"
#include "text/RunSettings.h"
#include "asc/AscReader.h"
#include "mat/BrainampMat.h"
#include "mat/EyeTrackerMat.h"
#include "model/Recording.h"
#include "text/RunContext.h"

namespace {

constexpr const char* kProgramName = "Fenwold";

void PrintConverterSettings(const ConverterOptions& options, const RunSettings& settings)
{
    PrintBanner(options.banner, kProgramName);
    Line("  File name        : " + (settings.isAscSource ? settings.ascSourceFile : settings.sourceFile));
    Line("  MAT file name    : " + (settings.isAscSource ? settings.ascMatFile : settings.matFile));
    Line(settings.triggerNamesFile.empty() ? std::string() : "  Triggers File    : " + settings.triggerNamesFile);
    if (settings.falseBlinkMsec != 0)
        Line("  False blinks detection     : YES unther " + std::to_string(settings.falseBlinkMsec) + " msec");
    if (settings.pupilSize) Line("  Pupile                     : YES");
}

// Mode 0: bad argument list, file then naming the faulty option; 1: the source file named by
// file is refused, missing naming the file that is missing when it is another (a sibling the
// user never named); 2: the source cannot be converted. The run then ends with -1 after the
// pause.
RunEnd PrintConverterUsage(const ConverterOptions& options, int mode, const std::string& file,
                           const std::string& missing = "")
{
    PrintBanner(options.banner, kProgramName);
    if (mode == 1) {
        Line("======================");
        Line("Invalid Source file : " + file);
        if (!missing.empty() && missing != file) Line("Missing file        : " + missing);
        Line("======================");
    } else if (mode == 0 && !file.empty()) {
        Line("Invalid argument list");
        std::fputs(file.c_str(), stdout);
    } else {
        std::fputs(mode == 0 ? "Invalid argument list" : "Invalid source file for conversion", stdout);
    }
    Line();
    Line();
    Line();
    Line("Converts a valid ASC or BRAINAMP file towards MAT format");
    Line();
    Line("Calling convention for ASC : Fenwold fileName [fileName ...] [-f valMsec] [-p] [-v] [-h outputPath]");
    Line();
    Line("fileName            - A valid ASC or EXT source file name");
    Line("[fileName ...]      - More sources, converted in turn; the exit code is the worst of theirs");
    Line("[-f valMsec]        - False blink duration (0 = one-sample blinks only)");
    Line("[-t trigFileName]   - File name for the trigger names");
    Line("[-p]                - pupil size processing (default : false)");
    Line("[-v]                - process video frames as events (default : false)");
    Line("[-h outputPath]     - Output path: every file the conversion writes goes there");
    Line("Calling convention for EEG : Fenwold fileName [fileName ...] [-h outputPath]");
    Line();
    Line();
    Line();
    Line("fileName            - A valid EEG | VHDR | VMRK source file name");
    Line("Fenwold --version   - The version of this program");
    return RunEnd{-1, "", true};
}

// The MAT files go to outputPath under their own names.
void MoveMatFilesToOutputPath(RunSettings& settings)
{
    for (std::string* file : {&settings.ascMatFile, &settings.matFile})
        if (!file->empty()) *file = InFolder(settings.outputPath, *file);
}

// The end of a run in which one of results would take the place of one of inputs, before
// anything is written (the ASC reader's log is made by the read, which does not come): the fatal
// line names both. Exit code 0 when none would.
RunEnd RefuseResultsOverInputs(const std::vector<std::string>& results, const std::vector<RunInput>& inputs)
{
    const InputClash clash = FindResultOverInput(results, inputs);
    if (clash.result.empty()) return RunEnd{};
    return Fatal("!!! Result would replace an input of the run -> " + ClashText(clash), -3);
}

// The end of a conversion whose results an earlier source of the command wrote (two recordings
// of one name into one -h folder), before anything is written; exit code 0 when there is none.
RunEnd RefuseResultsOfEarlierSources(const ConverterOptions& options, const std::vector<std::string>& results)
{
    if (!options.owners) return RunEnd{};
    const auto [earlier, result] = options.owners->Claim(results, options.source);
    if (earlier.empty()) return RunEnd{};
    return Fatal("!!! Result would replace a result of an earlier source -> " + result + " of " + options.source +
                     " is one of " + earlier,
                 -3);
}

// A file of the results' folder: with -h every result of the conversion goes there, else it lies
// where path names it.
std::string ResultFile(const RunSettings& settings, bool outputGiven, const std::string& path)
{
    return outputGiven ? InFolder(settings.outputPath, path) : path;
}

// The -f value: a whole number of milliseconds that the header's 16-bit limit holds; false
// for anything else (a sign, a fraction, another base, a value beyond).
bool FalseBlinkMsec(std::string_view text, std::int32_t& msec)
{
    if (text.empty() || text.size() > 5 || !IsDigits(text)) return false;
    const std::int64_t value = DecimalValue(text);
    if (value > std::numeric_limits<std::uint16_t>::max()) return false;
    msec = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

ConverterOptions ReadConverterArguments(char** arguments, int count)
{
    ConverterOptions options;
    options.banner = Words(arguments, count);
    for (int i = 0; i < count; ++i) {
        const std::string_view argument = arguments[i];
        // An option that takes a value has none when it comes last: it is ignored.
        const bool hasValue = i + 1 < count;
        if (argument == "-f") {
            if (hasValue && !FalseBlinkMsec(arguments[++i], options.falseBlinkMsec)) {
                // The words after it are not read: the run stops at this one.
                options.argumentFault =
                    "-f takes a whole number of milliseconds from 0 to 65535 : " + std::string(arguments[i]);
                return options;
            }
        } else if (argument == "-t") {
            if (hasValue) options.triggerNamesFile = arguments[++i];
        } else if (argument == "-h") {
            if (hasValue) options.outputPath = arguments[++i];
        } else if (argument == "-p") {
            options.pupilSize = true;
        } else if (argument == "-v") {
            options.videoFrames = true;
        } else if (argument == "-G") {
            options.debugDump = true;
        } else if (argument == "-P") {
            options.pauseAtEnd = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument.empty() || argument[0] != '-') {
            options.source = argument;
            options.sources.push_back(options.source);
            options.sourceWords.push_back(static_cast<std::size_t>(i));
        }
    }
    return options;
}

RunEnd ConvertEach(const ConverterOptions& options)
{
    if (options.version) {
        Line(std::string("fenwold ") + kOmbrixVersion);
        return RunEnd{};
    }
    if (options.sources.size() <= 1) return ConvertToMat(options);
    RunEnds ends;
    ResultOwners owners;
    for (std::size_t i = 0; i < options.sources.size(); ++i) {
        ConverterOptions one = options;
        one.owners = &owners;
        one.source = options.sources[i];
        std::vector<std::size_t> others = options.sourceWords;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        one.banner = WordsWithout(options.banner, others);
        // A bad option stops the command at once: no source would be converted as asked.
        if (!options.argumentFault.empty()) return ConvertToMat(one);
        ends.Add(ConvertToMat(one));
    }
    return ends.Result();
}

RunEnd ConvertToMat(const ConverterOptions& options)
{
    ConversionCounts counts;
    return ConvertToMat(options, counts);
}

RunEnd ConvertToMat(const ConverterOptions& options, ConversionCounts& counts)
{
    counts = ConversionCounts();
    if (!options.argumentFault.empty()) return PrintConverterUsage(options, 0, options.argumentFault);
    RunSettings settings;
    settings.falseBlinkMsec = options.falseBlinkMsec;
    settings.triggerNamesFile = options.triggerNamesFile;
    settings.outputPath = options.outputPath;
    settings.pupilSize = options.pupilSize;
    settings.videoFrames = options.videoFrames;
    settings.debugDump = options.debugDump;
    settings.pauseAtEnd = options.pauseAtEnd;
    // The source enters here: a bare name is a file of the current folder, so that its
    // siblings and the MAT file are found and written beside it.
    const std::string source = WithFolder(options.source);

    std::string directory, name, extension;
    SplitPath(source, directory, name, extension);
    const bool outputGiven = !settings.outputPath.empty();
    if (!outputGiven) {
        settings.outputPath = directory;
    } else if (!MakeDirectories(settings.outputPath)) {
        return Fatal("!!! Can not create output path -> " + settings.outputPath, -3);
    }

    Brainamp recording;
    const RunEnd done{0, "", settings.pauseAtEnd};
    const AscSource asc = ProbeAsc(source, settings.companionFile, settings.triggerNamesFile);
    settings.invalidFile = asc.invalidFile;
    if (asc.isAsc) {
        settings.companionFile = asc.companionFile;
        settings.triggerNamesFile = asc.triggerNamesFile;
        settings.ascMatFile = asc.matFile;
        settings.ascSourceFile = asc.sourceFile;
        if (outputGiven) MoveMatFilesToOutputPath(settings);
        if (settings.debugDump) settings.dumpFile = ResultFile(settings, outputGiven, DumpPath(settings.ascSourceFile));
        const std::string log = AscLogPath(settings.ascMatFile);
        const std::vector<std::string> results = {settings.ascMatFile, MatEventLogPath(settings.ascMatFile),
                                                  settings.dumpFile, log};
        RunEnd refused = RefuseResultsOverInputs(results,
                                                 {{settings.ascSourceFile, "the ASC file"},
                                                  {settings.companionFile, "the ASC file's companion"},
                                                  {settings.triggerNamesFile, "the trigger names"}});
        if (refused.exitCode == 0) refused = RefuseResultsOfEarlierSources(options, results);
        if (refused.exitCode != 0) return refused;
        // An older MAT file and its log go first: a log left beside the new MAT file would tell of
        // another conversion.
        Lumeva::File::Remove(settings.ascMatFile);
        Lumeva::File::Remove(log);
        settings.isAscSource = true;
        PrintConverterSettings(options, settings);
        AscOptions read;
        read.pupil = settings.pupilSize;
        read.videoFrames = settings.videoFrames;
        read.falseBlinkMsec = settings.falseBlinkMsec;
        read.triggerNamesFile = settings.triggerNamesFile;
        read.debugDump = settings.debugDump;
        read.dumpFile = settings.dumpFile;
        // The log of this conversion alone, beside its MAT file and named after it. A conversion
        // that fails leaves it whole under its name.
        read.logFile = log;
        RunContext& context = ConsoleContext();
        Recording eyeTracker;
        const AscReadEnd end = ReadAsc(settings.ascSourceFile, read, context, eyeTracker);
        // A corrupted file was already told on the console.
        if (end == AscReadEnd::Corrupted) return RunEnd{-1, "", true};
        if (end != AscReadEnd::Read) return Fatal("!!! Can not parse the source ASC file !!!", -2);
        if (!SaveEyeTrackerMat(eyeTracker, settings.ascMatFile, context))
            return Fatal("!!! Can not create a valid MAT file -> " + settings.ascMatFile, -3);
        Line("!!! Fenwold END !!! ");
        return done;
    }
    // An ASC file whose trigger-name or companion file is missing or unreadable, given or found.
    if (!settings.invalidFile.empty() && settings.invalidFile != source)
        return PrintConverterUsage(options, 1, settings.invalidFile);
    // Every other source is taken as a BrainVision recording.
    // The file that was given is named as the one refused, and the sibling found missing after it.
    if (!recording.SetRecordingPath(settings, source))
        return PrintConverterUsage(options, 1, source, settings.invalidFile);
    if (outputGiven) MoveMatFilesToOutputPath(settings);
    settings.rawFile = ResultFile(settings, outputGiven, RawCopyPath(settings.sourceFile));
    settings.eventTextFile = EventLogPath(settings.sourceFile);
    settings.eventTextOutput = ResultFile(settings, outputGiven, settings.eventTextFile);
    // The log is a result only where it goes elsewhere than the recording's own, which is read.
    const std::vector<std::string> results = {
        settings.rawFile, settings.matFile,
        PlaceOf(settings.eventTextOutput) != PlaceOf(settings.eventTextFile) ? settings.eventTextOutput : std::string()};
    RunEnd refused = RefuseResultsOverInputs(results,
                                             {{settings.sourceFile, "the recording's data file"},
                                              {ReplaceExtension(settings.sourceFile, "vhdr"), "the recording's header"},
                                              {ReplaceExtension(settings.sourceFile, "vmrk"), "the recording's marker file"},
                                              {settings.eventTextFile, "the recording's stimulation log"}});
    if (refused.exitCode == 0) refused = RefuseResultsOfEarlierSources(options, results);
    if (refused.exitCode != 0) return refused;
    // An older MAT file goes first, so that a failed conversion leaves none behind.
    Lumeva::File::Remove(settings.matFile);
    const std::int32_t dataType = recording.GetDataType(settings.sourceFile);
    if (dataType < 0 || dataType > 2) return Fatal("!!! Invalid EEG data format", -3);
    PrintConverterSettings(options, settings);
    if (!recording.ProcessDataType(dataType, settings))
        return Fatal("!!! Can not process the EEG files -> " + settings.sourceFile, -3);
    counts.gapsRestored = recording.myGapsRestored;
    counts.samples = static_cast<std::uint64_t>(std::max<std::int64_t>(recording.myVhdr.nbOfSamples, 0));
    if (!SaveMatFile(recording, settings))
        return Fatal("!!! Can not create a valid MAT file -> " + settings.matFile, -3);

    Line("!!! Fenwold END !!! ");
    return done;
}
