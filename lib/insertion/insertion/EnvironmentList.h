// The environment list: the program's argument file, one block of
// "key = value" lines per processing environment, its keys in any order and
// its "referenceTrigger" line last; empty lines separate the blocks. Each
// block is read once into an Environment; no step looks up a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/RunContext.h"

// One processing environment as its block gives it. A path named without a folder is kept as a
// name of the current folder; a path the block leaves out is empty.
struct Environment {
    std::size_t blockLine = 0;          // the list line where the block's first key stands
    std::size_t lastLine = 0;           // the list line of its referenceTrigger, which ends the block
    std::string recording;              // the recording after rejection
    std::string eventStim;              // the event-stimulation file
    std::string synchro;                // the synchronisation recording
    std::string clean;                  // the clean file; empty: no trial was rejected
    std::string output;                 // the folder of the results; empty: the recording's own folder
    std::int16_t referenceTrigger = 0;  // the marker code that opens every trial
    // Every key of the block and its value as read (trimmed, a path with its folder), for the
    // record of what was asked.
    std::map<std::string, std::string> keys;

    // False when the list gives 0 (or no number): the insertion then describes its markers by name.
    bool HasReferenceTrigger() const { return referenceTrigger != 0; }
};

// Every environment of the list file, in file order, its lines of any length. A block that does
// not end with its referenceTrigger, and one with an unknown key, a key given twice or a key line
// without '=', is reported (the file and the line) and skipped; refusedBlocks, when given, receives
// the list line where each such block starts, in file order, so that a run counts it among the
// environments it did not run. Nothing, after the report, when the file cannot be read.
std::optional<std::vector<Environment>> ReadEnvironmentList(RunContext& context, const std::string& fileName,
                                                            std::vector<std::size_t>* refusedBlocks = nullptr);

// The folder of the environment's results: its output folder, or the recording's own folder when
// the list leaves it empty.
std::string OutputFolder(const Environment& environment);

// The data file of the recording that path names: path itself, or for a header or marker file the
// data file its header names, by the rule the recording's reader follows (the sibling with the
// extension "eeg" when the header names none that can be used). Every name derived from a
// recording follows it, so that what a run writes and what is said it writes are one.
std::string RecordingDataFile(const std::string& path);

// The output copy of the environment (named after the event-stimulation file and its recording's
// data file), or empty text when the block lacks the recording or the event-stimulation file that
// name it. The one source of every result name: the run, its record, the check of clashing results
// and the names mode take it from here.
std::string OutputCopyOf(const Environment& environment);

// Every result of the environment (its copy's files, record and MAT file included), none when its
// block names no output copy: what the check of clashing results claims for it.
std::vector<std::string> ResultsOf(const Environment& environment);

// "LIST line N": the environment whose block starts at that line, as reports and the names mode
// name it.
std::string EnvironmentName(const std::string& listFile, const Environment& environment);

// True when both recordings exist and the output folder exists or was made; false after the report.
bool Validate(RunContext& context, const Environment& environment);
