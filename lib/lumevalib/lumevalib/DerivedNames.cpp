/*
 * Derives the names of side files from a source path. Appending a suffix keeps sources that differ
 * only in extension apart, while replacing the extension gives them one shared name.
 */
#include "lumevalib/DerivedNames.h"

#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"

std::string EventLogPath(const std::string& path)
{
    return path + ".event.txt";
}

std::string RecordingEventLogPath(const std::string& recordingFile)
{
    // The extension is unified first, so run.vhdr and run.eeg both lead to run.eeg.event.txt.
    return EventLogPath(ReplaceExtension(recordingFile, "eeg"));
}

std::string MatEventLogPath(const std::string& matFile)
{
    std::string directory, name, extension;
    SplitPath(matFile, directory, name, extension);
    // Dropping the extension undoes MatPath: run.eeg.mat gives run.eeg.event.txt, the log
    // RecordingEventLogPath names for that recording.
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
    // Both names go in, so one recording combined with different stimulation files gets separate
    // copies: s1.txt and run.eeg give s1-run.eeg.
    return folder + Platform::kSeparator + stimName + "-" + sourceName + "." + sourceExtension;
}

std::string RawCopyPath(const std::string& dataFile)
{
    return ReplaceExtension(dataFile, "raw");
}

std::string DumpPath(const std::string& ascFile)
{
    return ascFile + ".dbg";
}

std::string AscLogPath(const std::string& folder)
{
    return folder + Platform::kSeparator + "Log-AscRawData.txt";
}

std::string CompanionPath(const std::string& ascFile)
{
    return ascFile + ".ext";
}

std::string TriggerNamesPath(const std::string& ascFile)
{
    return ascFile + ".trig.txt";
}

std::string TemporaryPath(const std::string& path)
{
    // The suffix goes at the end, so the temporary file shares the folder of path.
    return path + ".part";
}
