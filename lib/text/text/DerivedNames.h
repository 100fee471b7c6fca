// The names of every file that the system derives from another one: the
// output copy, the stimulation log (".event.txt"), the MAT file, the ".raw"
// copy of restored samples, the ASC reader's parse dump and log, the siblings
// an ASC file is read with, and the temporary name a result is written under.
// Every caller takes its names from here, so that one rule makes each name.
#pragma once

#include <string>
#include <vector>

// The stimulation log of a file: its whole name followed by ".event.txt" (the output copy's log,
// and the log a BrainVision conversion reads beside its data file).
std::string EventLogPath(const std::string& path);

// The stimulation log of a recording named by any of its three files: the log of its data file,
// the file with the extension "eeg".
std::string RecordingEventLogPath(const std::string& recordingFile);

// The stimulation log written beside a MAT file: the MAT file's folder and name, without its
// extension, followed by ".event.txt".
std::string MatEventLogPath(const std::string& matFile);

// The MAT file of a source: its whole name followed by ".mat".
std::string MatPath(const std::string& source);

// The file of path, under its own name and extension, in folder instead of its own.
std::string InFolder(const std::string& folder, const std::string& path);

// The output copy of an environment: folder, the event-stimulation file's name, '-', the
// recording's name, '.', the recording's extension.
std::string OutputCopyPath(const std::string& folder, const std::string& eventStimFile,
                           const std::string& recordingFile);

// The results of an environment, all named from its output copy (the data file): the copy's
// header, marker file and data file, its stimulation log, the ".raw" copy and the MAT file of its
// conversion, and the record of the environment.
struct OutputFiles {
    std::string header, markers, data, log, raw, mat, record;
};
OutputFiles OutputFilesOf(const std::string& outputCopy);

// Every result of an environment: data, header, markers, log, raw, mat, record, in that order.
std::vector<std::string> AllOutputFiles(const OutputFiles& files);

// The record of what an environment did, beside its output copy: the copy's folder and name
// without its extension, followed by ".summary.json".
std::string RecordPath(const std::string& outputCopy);

// The copy of the restored samples of a data file: its extension replaced by "raw".
std::string RawCopyPath(const std::string& dataFile);

// The ASC reader's parse dump of an ASC file: its whole name followed by ".dbg".
std::string DumpPath(const std::string& ascFile);

// The ASC reader's log of the conversion that writes matFile: beside it, the MAT file's folder and
// name without its extension, followed by ".log.txt". Each conversion has its own log, so that
// conversions that run at once or one after the other never write into, or empty, another's.
std::string AscLogPath(const std::string& matFile);

// The companion of an ASC file, which names its MAT file: its whole name followed by ".ext".
std::string CompanionPath(const std::string& ascFile);

// The trigger names found next to an ASC file: its whole name followed by ".trig.txt".
std::string TriggerNamesPath(const std::string& ascFile);
