#include "ConvertToMat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "lumevalib/Brainamp.h"
#include "lumevalib/File.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/RunFiles.h"
#include "lumevalib/RunSettings.h"
#include "lumevalib/asc/AscRawData.h"

namespace {

constexpr const char* kProgramName = "Fenwold";

void PrintConverterSettings(char** arguments, int count, const RunSettings& settings)
{
    PrintBanner(arguments, count, kProgramName);
    Line("  File name        : " + (settings.isAscSource ? settings.ascSourceFile : settings.sourceFile));
    Line("  MAT file name    : " + (settings.isAscSource ? settings.ascMatFile : settings.matFile));
    Line(settings.triggerNamesFile.empty() ? std::string() : "  Triggers File    : " + settings.triggerNamesFile);
    if (settings.falseBlinkMsec != 0)
        Line("  False blinks detection     : YES unther " + std::to_string(settings.falseBlinkMsec) + " msec");
    if (settings.pupilSize) Line("  Pupile                     : YES");
}

// Mode 0: bad argument list, file then naming the faulty option; 1: the source file (or a
// sibling) named by file is missing; 2: the source cannot be converted.
[[noreturn]] void PrintConverterUsage(char** arguments, int count, int mode, const std::string& file)
{
    PrintBanner(arguments, count, kProgramName);
    if (mode == 1) {
        Line("======================");
        Line("Invalid Source file : " + file);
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
    Line("Calling convention for ASC : Fenwold fileName [-f valMsec] [-p] [-v] [-h outputPath]");
    Line();
    Line("fileName            - A valid ASC or EXT source file name");
    Line("[-f valMsec]        - False blink duration (0 = no detection)");
    Line("[-t trigFileName]   - File name for the trigger names");
    Line("[-p]                - pupil size processing (default : false)");
    Line("[-v]                - process video frames as events (default : false)");
    Line("[-h outputPath]     - Output path");
    Line("Calling convention for EEG : Fenwold fileName [-h]");
    Line();
    Line();
    Line();
    Line("fileName            - A valid EEG | VHDR | VMRK source file name");
    Platform::Pause();
    std::exit(-1);
}

// The MAT files go to outputPath under their own names.
void MoveMatFilesToOutputPath(RunSettings& settings)
{
    for (std::string* file : {&settings.ascMatFile, &settings.matFile}) {
        if (file->empty()) continue;
        std::string directory, name, extension;
        SplitPath(*file, directory, name, extension);
        *file = settings.outputPath + Platform::kSeparator + name + "." + extension;
    }
}

// Ends the run before anything is written when one of results would take the place of one of
// inputs: the log is dropped and the fatal line names both.
void RefuseResultsOverInputs(AscRawData& eyeTracker, const std::vector<std::string>& results,
                             const std::vector<std::string>& inputs)
{
    const InputClash clash = FindResultOverInput(results, inputs);
    if (clash.result.empty()) return;
    eyeTracker.DiscardLog();
    FatalExit("!!! Result would replace an input of the run -> " + clash.result + " is " + clash.input, -3);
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

int ConvertToMat(char** arguments, int count)
{
    RunSettings settings;
    std::string source;
    for (int i = 0; i < count; ++i) {
        const std::string_view argument = arguments[i];
        // An option that takes a value has none when it comes last: it is ignored.
        const bool hasValue = i + 1 < count;
        if (argument == "-f") {
            if (hasValue && !FalseBlinkMsec(arguments[++i], settings.falseBlinkMsec))
                PrintConverterUsage(arguments, count, 0,
                                    "-f takes a whole number of milliseconds from 0 to 65535 : " +
                                        std::string(arguments[i]));
        } else if (argument == "-t") {
            if (hasValue) settings.triggerNamesFile = arguments[++i];
        } else if (argument == "-h") {
            if (hasValue) settings.outputPath = arguments[++i];
        } else if (argument == "-p") {
            settings.pupilSize = true;
        } else if (argument == "-v") {
            settings.videoFrames = true;
        } else if (argument == "-G") {
            settings.debugDump = true;
        } else if (argument == "-P") {
            settings.pauseAtEnd = true;
        } else if (argument.empty() || argument[0] != '-') {
            // The source enters here: a bare name is a file of the current folder, so that its
            // siblings and the MAT file are found and written beside it.
            source = WithFolder(std::string(argument));
        }
    }

    std::string directory, name, extension;
    SplitPath(source, directory, name, extension);
    const bool outputGiven = !settings.outputPath.empty();
    if (!outputGiven) {
        settings.outputPath = directory;
    } else if (!MakeDirectories(settings.outputPath)) {
        FatalExit("!!! Can not create output path -> " + settings.outputPath, -3);
    }

    // The reader is made before the kind of source is known, so every conversion opens its log.
    AscRawData eyeTracker;
    // A conversion that ends the process leaves the reader's log whole under its name.
    const auto fail = [&eyeTracker](const std::string& message, int code) {
        eyeTracker.CloseLog();
        FatalExit(message, code);
    };
    Brainamp recording;
    if (IsAscFile(settings, source)) {
        if (outputGiven) MoveMatFilesToOutputPath(settings);
        RefuseResultsOverInputs(
            eyeTracker,
            {settings.ascMatFile, settings.debugDump ? settings.ascSourceFile + ".dbg" : "", eyeTracker.myLogFileName},
            {settings.ascSourceFile, settings.companionFile, settings.triggerNamesFile});
        Lumeva::File::Remove(settings.ascMatFile);
        settings.isAscSource = true;
        PrintConverterSettings(arguments, count, settings);
        if (!eyeTracker.Process(settings)) fail("!!! Can not parse the source ASC file !!!", -2);
        if (!eyeTracker.SaveMatFile(settings))
            fail("!!! Can not create a valid MAT file -> " + settings.ascMatFile, -3);
        Line("!!! Fenwold END !!! ");
        if (settings.pauseAtEnd) Platform::Pause();
        return 0;
    }
    // An ASC file whose trigger-name or companion file is missing or unreadable.
    if (!settings.invalidFile.empty() && settings.invalidFile != source) {
        eyeTracker.CloseLog();
        PrintConverterUsage(arguments, count, 1, settings.invalidFile);
    }
    // Every other source is taken as a BrainVision recording.
    if (!recording.SetRecordingPath(settings, source)) {
        eyeTracker.CloseLog();
        PrintConverterUsage(arguments, count, 1, settings.invalidFile);
    }
    if (outputGiven) MoveMatFilesToOutputPath(settings);
    RefuseResultsOverInputs(eyeTracker, {ReplaceExtension(settings.sourceFile, "raw"), settings.matFile},
                            {settings.sourceFile, ReplaceExtension(settings.sourceFile, "vhdr"),
                             ReplaceExtension(settings.sourceFile, "vmrk"), settings.sourceFile + ".event.txt"});
    // An older MAT file goes first, so that a failed conversion leaves none behind.
    Lumeva::File::Remove(settings.matFile);
    const std::int32_t dataType = recording.GetDataType(settings.sourceFile);
    if (dataType < 0 || dataType > 2) fail("!!! Invalid EEG data format", -3);
    PrintConverterSettings(arguments, count, settings);
    if (!recording.ProcessDataType(dataType, settings))
        fail("!!! Can not process the EEG files -> " + settings.sourceFile, -3);
    settings.eventTextFile = settings.sourceFile + ".event.txt";
    if (!recording.SaveMatFile(settings)) fail("!!! Can not create a valid MAT file -> " + settings.matFile, -3);

    Line("!!! Fenwold END !!! ");
    if (settings.pauseAtEnd) Platform::Pause();
    return 0;
}
