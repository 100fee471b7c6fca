// The record that each environment leaves beside its output copy: what was
// asked (the environment as read), what happened (status, every report line),
// what was counted on the way, and the files written. A study's report is made
// from these records.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ConvertToMat.h"
#include "insertion/EnvironmentList.h"
#include "insertion/EventStimInsertion.h"
#include "text/RunContext.h"

// The run that writes a record: its list (the real path of the list file), when it started (UTC,
// to the microsecond) and its process. A study's report tells by them the records of the latest
// run of a list from those that an older run left.
struct RunIdentity {
    std::string listFile;  // the list as the command named it
    std::string list;      // its real path
    std::string started;   // "YYYY-MM-DDTHH:MM:SS.ffffffZ"
    unsigned long process = 0;
};

// The identity of a run of listFile that starts now.
RunIdentity BeginRun(const std::string& listFile);

struct EnvironmentRecord {
    RunIdentity run;                                // the run that writes the record
    std::string listFile;                           // the list the environment comes from
    std::size_t line = 0;                           // the list line where its block starts
    std::map<std::string, std::string> keys;        // the environment's keys and values, as read
    std::chrono::system_clock::time_point started;  // when its steps began
    std::chrono::steady_clock::time_point clock;    // the same moment, for the time taken
    bool done = false;                              // every step, the conversion included, succeeded
    std::vector<std::string> reports;               // every report line of the environment, in order
    std::string fatal;                              // the line that ended the environment, if one did
    std::optional<std::uint16_t> channels;          // the recording's, once it was read
    std::optional<std::uint64_t> samples;           // points per channel of the output copy, once read
    std::optional<InsertionCounts> insertion;       // once the insertion succeeded
    std::optional<ConversionCounts> conversion;     // once the MAT file was written
};

// A record of environment begun now by run, its keys as they stand.
EnvironmentRecord BeginRecord(const RunIdentity& run, const Environment& environment);

// The record as JSON; outputCopy names the output copy, whose files are listed with their sizes
// when they exist.
std::string RecordText(const EnvironmentRecord& record, const std::string& outputCopy);

// Writes the record to path as every result is written (temporary name, flushed, renamed); false
// after a report when it cannot be written.
bool WriteRecord(RunContext& context, const std::string& path, const EnvironmentRecord& record,
                 const std::string& outputCopy);
