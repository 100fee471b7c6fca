/*
 * Makes the names of result and companion files out of the name of the file they belong to. Some
 * rules append to the whole name, so "a.eeg" and "a.vhdr" give different results; others replace
 * or drop the extension, so both give the same one. OutputFilesOf combines these rules to name an
 * environment's whole set from its output copy.
 */
#include "text/DerivedNames.h"

#include <cstdio>

#include "platform/Platform.h"
#include "text/Paths.h"

std::string EventLogPath(const std::string& path)
{
    return path + ".event.txt";
}

std::string RecordingEventLogPath(const std::string& recordingFile)
{
    return EventLogPath(ReplaceExtension(recordingFile, "eeg"));
}

std::string MatEventLogPath(const std::string& matFile)
{
    std::string directory, name, extension;
    SplitPath(matFile, directory, name, extension);
    return EventLogPath(directory + Platform::kSeparator + name);
}

std::string MatPath(const std::string& source)
{
    return source + ".mat";
}

std::string InFolder(const std::string& folder, const std::string& path)
{
    std::string directory, name, extension;
    SplitPath(path, directory, name, extension);
    return folder + Platform::kSeparator + name + "." + extension;
}

std::string OutputCopyPath(const std::string& folder, const std::string& eventStimFile,
                           const std::string& recordingFile)
{
    std::string stimDirectory, stimName, stimExtension, sourceDirectory, sourceName, sourceExtension;
    SplitPath(eventStimFile, stimDirectory, stimName, stimExtension);
    SplitPath(recordingFile, sourceDirectory, sourceName, sourceExtension);
    // Stimulation file "s1.txt" and recording "r1.eeg" give "s1-r1.eeg". The stimulation file's
    // folder and extension play no part, so files that differ only there share one output copy.
    return folder + Platform::kSeparator + stimName + "-" + sourceName + "." + sourceExtension;
}

OutputFiles OutputFilesOf(const std::string& outputCopy)
{
    // The values fill OutputFiles by position and all are strings, so their order must follow its
    // fields; a swap would still compile.
    return {ReplaceExtension(outputCopy, "vhdr"),
            ReplaceExtension(outputCopy, "vmrk"),
            outputCopy,
            EventLogPath(outputCopy),
            RawCopyPath(outputCopy),
            MatPath(outputCopy),
            RecordPath(outputCopy)};
}

std::string RecordPath(const std::string& outputCopy)
{
    return ReplaceExtension(outputCopy, "summary.json");
}

std::string RawCopyPath(const std::string& dataFile)
{
    return ReplaceExtension(dataFile, "raw");
}

std::string DumpPath(const std::string& ascFile)
{
    return ascFile + ".dbg";
}

std::string AscLogPath(const std::string& matFile)
{
    std::string directory, name, extension;
    SplitPath(matFile, directory, name, extension);
    return directory + Platform::kSeparator + name + ".log.txt";
}

std::string CompanionPath(const std::string& ascFile)
{
    return ascFile + ".ext";
}

std::string TriggerNamesPath(const std::string& ascFile)
{
    return ascFile + ".trig.txt";
}

std::vector<std::string> AllOutputFiles(const OutputFiles& files)
{
    // The data file comes first here, unlike in the struct, where the header does.
    return {files.data, files.header, files.markers, files.log, files.raw, files.mat, files.record};
}
