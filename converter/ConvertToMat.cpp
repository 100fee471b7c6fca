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
#include "asc/AscReader.h"
#include "brainvision/Brainamp.h"
#include "brainvision/BrainampRecording.h"
#include "mat/BrainampMat.h"
#include "mat/MatFile.h"
#include "model/Recording.h"
#include "text/DerivedNames.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/RunContext.h"
#include "text/RunFiles.h"

namespace {

constexpr const char* kProgramName = "Fenwold";

// The settings of a conversion of file into matFile, trigger names from triggerNamesFile.
void PrintConverterSettings(const ConverterOptions& options, const std::string& file, const std::string& matFile,
                            const std::string& triggerNamesFile)
{
    PrintBanner(options.banner, kProgramName);
    Line("  File name        : " + file);
    Line("  MAT file name    : " + matFile);
    Line(triggerNamesFile.empty() ? std::string() : "  Triggers File    : " + triggerNamesFile);
    if (options.falseBlinkMsec != 0)
        Line("  False blinks detection     : YES unther " + std::to_string(options.falseBlinkMsec) + " msec");
    if (options.pupilSize) Line("  Pupile                     : YES");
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
        Line(InvalidSourceText(file, missing));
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
    Line("[fileName ...]      - More sources, converted in turn; exit code 252 when some convert and others fail");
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
    return Fatal(End::Usage);
}

// The end of a run in which one of results would take the place of one of inputs, before
// anything is written: the fatal line names both. Exit code 0 when none would.
RunEnd RefuseResultsOverInputs(const std::vector<std::string>& results, const std::vector<RunInput>& inputs)
{
    const InputClash clash = FindResultOverInput(results, inputs);
    if (clash.result.empty()) return RunEnd{};
    return Fatal(End::ResultOverInput, {ClashText(clash)});
}

// The end of a conversion whose results an earlier source of the command wrote (two recordings
// of one name into one -h folder), before anything is written; exit code 0 when there is none.
RunEnd RefuseResultsOfEarlierSources(const ConverterOptions& options, const std::vector<std::string>& results)
{
    if (!options.owners) return RunEnd{};
    const auto [earlier, result] = options.owners->Claim(results, options.source);
    if (earlier.empty()) return RunEnd{};
    return Fatal(End::ResultOfEarlierSource, {result, options.source, earlier});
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

// One conversion as its steps share it.
struct Conversion {
    RunContext& context;
    const ConverterOptions& options;
    std::string source;      // the source, with its folder
    std::string outputPath;  // the folder of the results: -h, else the source's own
    bool outputGiven;        // -h: every result goes to outputPath
    ConversionCounts& counts;
    AscSource asc;        // what the ASC probe found
    std::string refused;  // a file the source's kind needs that is missing (a probe's Refused)

    // A file of the results' folder: with -h every result of the conversion goes there, else it
    // lies where path names it.
    std::string ResultFile(const std::string& path) const { return outputGiven ? InFolder(outputPath, path) : path; }
    // The end of a conversion that wrote all its results.
    RunEnd Done() const
    {
        Line("!!! Fenwold END !!! ");
        return RunEnd{0, "", options.pauseAtEnd};
    }
};

// What the probe of a kind of source finds.
enum class Probe : std::uint8_t {
    Other,    // the source is not of this kind
    Taken,    // it is: this kind converts it
    Refused,  // it is, but a file it needs is missing: Conversion::refused names it
};

Probe ProbeAscSource(Conversion& conversion)
{
    // The converter names no companion: it is found beside the source.
    conversion.asc = ProbeAsc(conversion.source, std::string(), conversion.options.triggerNamesFile);
    if (conversion.asc.isAsc) return Probe::Taken;
    // An ASC file whose trigger-name or companion file is missing or unreadable, given or found.
    const std::string& invalid = conversion.asc.invalidFile;
    if (invalid.empty() || invalid == conversion.source) return Probe::Other;
    conversion.refused = invalid;
    return Probe::Refused;
}

RunEnd ConvertAsc(Conversion& conversion)
{
    const ConverterOptions& options = conversion.options;
    const AscSource& asc = conversion.asc;
    const std::string matFile = conversion.ResultFile(asc.matFile);
    // The log of this conversion alone, beside its MAT file and named after it. A conversion that
    // fails leaves it whole under its name.
    const AscOptions read{.pupil = options.pupilSize,
                          .videoFrames = options.videoFrames,
                          .falseBlinkMsec = options.falseBlinkMsec,
                          .triggerNamesFile = asc.triggerNamesFile,
                          .debugDump = options.debugDump,
                          .dumpFile = options.debugDump ? conversion.ResultFile(DumpPath(asc.sourceFile)) : "",
                          .logFile = AscLogPath(matFile)};
    const std::vector<std::string> results = {matFile, MatEventLogPath(matFile), read.dumpFile, read.logFile};
    RunEnd refused = RefuseResultsOverInputs(results, {{asc.sourceFile, "the ASC file"},
                                                       {asc.companionFile, "the ASC file's companion"},
                                                       {asc.triggerNamesFile, "the trigger names"}});
    if (refused.exitCode == 0) refused = RefuseResultsOfEarlierSources(options, results);
    if (refused.exitCode != 0) return refused;
    // An older MAT file and its log go first: a log left beside the new MAT file would tell of
    // another conversion.
    Lumeva::File::Remove(conversion.context, matFile);
    Lumeva::File::Remove(conversion.context, read.logFile);
    PrintConverterSettings(options, asc.sourceFile, matFile, asc.triggerNamesFile);
    Recording eyeTracker;
    const AscReadEnd end = ReadAsc(asc.sourceFile, read, conversion.context, eyeTracker);
    // A corrupted file was already told on the console.
    if (end == AscReadEnd::Corrupted) return Fatal(End::AscCorrupted);
    if (end != AscReadEnd::Read) return Fatal(End::AscNotParsed);
    if (!SaveMatFile(conversion.context, eyeTracker, matFile)) return Fatal(End::MatNotCreated, {matFile});
    return conversion.Done();
}

// Every source that no other kind takes is taken as a BrainVision recording.
Probe TakeEverySource(Conversion&)
{
    return Probe::Taken;
}

RunEnd ConvertBrainVision(Conversion& conversion)
{
    const ConverterOptions& options = conversion.options;
    Brainamp recording(conversion.context);
    RecordingFiles found;
    // The file that was given is named as the one refused, and the sibling found missing after it.
    if (!recording.FindFiles(conversion.source, found))
        return PrintConverterUsage(options, 1, conversion.source, found.missing);
    BrainVisionFiles files;
    files.data = found.dataFile;
    files.mat = conversion.ResultFile(MatPath(files.data));
    files.raw = conversion.ResultFile(RawCopyPath(files.data));
    files.eventLog = EventLogPath(files.data);
    files.eventLogOutput = conversion.ResultFile(files.eventLog);
    // The log is a result only where it goes elsewhere than the recording's own, which is read.
    const std::vector<std::string> results = {
        files.raw, files.mat,
        PlaceOf(files.eventLogOutput) != PlaceOf(files.eventLog) ? files.eventLogOutput : std::string()};
    RunEnd refused =
        RefuseResultsOverInputs(results, {{files.data, "the recording's data file"},
                                          {ReplaceExtension(files.data, "vhdr"), "the recording's header"},
                                          {ReplaceExtension(files.data, "vmrk"), "the recording's marker file"},
                                          {files.eventLog, "the recording's stimulation log"}});
    if (refused.exitCode == 0) refused = RefuseResultsOfEarlierSources(options, results);
    if (refused.exitCode != 0) return refused;
    // An older MAT file goes first, so that a failed conversion leaves none behind.
    Lumeva::File::Remove(conversion.context, files.mat);
    const SampleType type = recording.GetDataType(files.data);
    if (type == SampleType::Unknown) return Fatal(End::EegFormatInvalid);
    PrintConverterSettings(options, files.data, files.mat, options.triggerNamesFile);
    if (!recording.ProcessDataType(type, files.data, ReadPurpose::Convert))
        return Fatal(End::EegNotProcessed, {files.data});
    conversion.counts.gapsRestored = recording.myGapsRestored;
    conversion.counts.samples = static_cast<std::uint64_t>(std::max<std::int64_t>(recording.myVhdr.nbOfSamples, 0));
    if (!SaveBrainVisionMatFile(conversion.context, recording, files)) return Fatal(End::MatNotCreated, {files.mat});
    return conversion.Done();
}

// One kind of source: its name, the probe that tells whether a source is of this kind (a probe
// keeps what it found in the conversion), and its conversion.
struct SourceKind {
    const char* name;
    Probe (*probe)(Conversion& conversion);
    RunEnd (*convert)(Conversion& conversion);
};

// Asked in this order; the last row takes every source the others leave. A new input format is
// one more row before it.
constexpr SourceKind kSourceKinds[] = {
    {"ASC", ProbeAscSource, ConvertAsc},
    {"BrainVision", TakeEverySource, ConvertBrainVision},
};

}  // namespace

bool SaveBrainVisionMatFile(RunContext& context, Brainamp& read, const BrainVisionFiles& files)
{
    // The MAT file holds the markers' codes and places, never their texts: the marker file they
    // lie in goes before the tables are made.
    read.myVmrk.DropTexts();
    Recording recording;
    ToRecording(read, files.data, files.raw, recording);
    if (!FieldsFitMatFile(context, recording)) return false;
    if (!read.SaveRawCopy(files.raw)) return false;
    recording.eventTypes = MarkerEventTypes(context, read, files.eventLog, files.eventLogOutput);
    // The events now stand in the tables that the MAT file holds: the markers and their file's
    // text go before the file is written, so a study's many markers are not held twice.
    read.myVmrk = BrainampVmrk();
    return SaveMatFile(context, recording, files.mat);
}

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

RunEnd ConvertEach(RunContext& context, const ConverterOptions& options)
{
    if (options.version) {
        Line(std::string("fenwold ") + kOmbrixVersion);
        return RunEnd{};
    }
    if (options.sources.size() <= 1) return ConvertToMat(context, options);
    RunEnds ends;
    ResultOwners owners;
    std::string failedNames;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < options.sources.size(); ++i) {
        ConverterOptions one = options;
        one.owners = &owners;
        one.source = options.sources[i];
        std::vector<std::size_t> others = options.sourceWords;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        one.banner = WordsWithout(options.banner, others);
        // A bad option stops the command at once: no source would be converted as asked.
        if (!options.argumentFault.empty()) return ConvertToMat(context, one);
        const RunEnd end = ConvertToMat(context, one);
        ends.Add(end);
        if (end.exitCode == 0) continue;
        failedNames += (failed++ == 0 ? "" : ", ") + one.source;
    }
    const std::size_t total = options.sources.size(), converted = total - failed;
    Line(SummaryLine(total, "source", {{"converted", converted, {}}, {"failed", failed, failedNames}}));
    // Some sources converted and some not: the status of a run that did not finish every part. When
    // none converted the command made nothing, and ends as the worst of its sources, as one source's
    // run would.
    if (failed == 0 || converted == 0) return ends.Result();
    RunEnd end = Fatal(End::NotAllDone);
    end.pause = ends.Result().pause;
    return end;
}

RunEnd ConvertToMat(RunContext& context, const ConverterOptions& options)
{
    ConversionCounts counts;
    return ConvertToMat(context, options, counts);
}

RunEnd ConvertToMat(RunContext& context, const ConverterOptions& options, ConversionCounts& counts)
{
    counts = ConversionCounts();
    if (!options.argumentFault.empty()) return PrintConverterUsage(options, 0, options.argumentFault);
    // The source enters here: a bare name is a file of the current folder, so that its
    // siblings and the MAT file are found and written beside it.
    const std::string source = WithFolder(options.source);

    std::string directory, name, extension;
    SplitPath(source, directory, name, extension);
    const bool outputGiven = !options.outputPath.empty();
    if (outputGiven && !MakeDirectories(context, options.outputPath))
        return Fatal(End::OutputPathNotCreated, {options.outputPath});

    Conversion conversion{context,     options, source, outputGiven ? options.outputPath : directory,
                          outputGiven, counts,  {},     {}};
    for (const SourceKind& kind : kSourceKinds) {
        switch (kind.probe(conversion)) {
        case Probe::Other: continue;
        case Probe::Taken: return kind.convert(conversion);
        case Probe::Refused: return PrintConverterUsage(options, 1, conversion.refused);
        }
    }
    // Not reached: the last kind takes every source.
    return PrintConverterUsage(options, 2, source);
}
