// The eye tracker's ASC reader: recognising an ASC file and its companions, and reading one into
// the recording model. The passes over the file (AscHeader.h, AscBody.h, AscEvents.h) and its
// parse dump (AscParseDump.h) work on one parse state (AscParse.h); the reader runs them in turn
// and fills the recording from the result.
#pragma once

#include "asc/AscParse.h"

#include <cstdint>
#include <map>
#include <string>

class RunContext;
struct Recording;

// What a source is, as the converter names its files.
struct AscSource {
    bool isAsc = false;            // an ASC file by its extension or its first line, its companions usable
    std::string sourceFile;        // the ASC file
    std::string companionFile;     // the ".ext" companion given or found beside it; empty without one
    std::string triggerNamesFile;  // the trigger names given or found beside it; empty without them
    std::string matFile;           // the MAT file, named after the companion when there is one
    std::string invalidFile;       // when not isAsc: the file found missing or unusable
};

// Whether path is an ASC file (by its extension or its first line) and, when it is, its files:
// the companion and trigger names given (each empty for the one found beside it, if any), and
// the MAT file. Not one when path, a given companion or the trigger names are missing.
AscSource ProbeAsc(const std::string& path, const std::string& companionGiven, const std::string& triggerNamesGiven);

// What shapes a read.
struct AscOptions {
    bool pupil = false;               // the pupil channels
    bool videoFrames = false;         // the video frames as events
    std::int32_t falseBlinkMsec = 0;  // blinks up to so long between gaze are false; 0: one-sample blinks only
    std::string triggerNamesFile;     // empty: every trigger keeps its default name
    bool debugDump = false;           // read the parse dump when it is this source's, write it after a parse
    std::string dumpFile;             // where the dump lies; empty: beside the source
    std::string logFile;              // the log of the conversion; empty: none
    bool keepNotes = false;           // the log's notes go to the recording (its notes), not to a file
};

// The names of the trigger codes: "trigger001" to "trigger255", replaced by the pairs of a code
// and a name of the file at path (none when it is empty or missing; a warning when unread).
// refused, when given, is set when the file's text is refused as a whole (wide text), so that
// the conversion stops rather than name every code by its number.
std::map<std::uint32_t, std::string> ReadTriggerNames(RunContext& context, const std::string& path,
                                                      bool* refused = nullptr);

// How a read ended: read; failed after a report; or stopped as a corrupted file, told on the
// console already, after which the run ends with -1 and no further message.
enum class AscReadEnd { Read, Failed, Corrupted };

// Reads the ASC file at path into recording (its format EyeTracker), telling context.
AscReadEnd ReadAsc(const std::string& path, const AscOptions& options, RunContext& context, Recording& recording);

// One read of one file: ReadAsc in two steps, with the parse state open to the stage tests.
class AscReader {
public:
    AscReader(RunContext& context, const AscOptions& options);

    // Maps the file, reads its header, then its dump or its body, sorts the events and packs the
    // samples, and writes the dump; false after a report, or when a corrupted file stopped it.
    bool Read(const std::string& path);
    // True when a corrupted file stopped the read.
    bool Corrupted() const { return parse_.Aborted(); }
    // Moves what was read into recording; the parse keeps no samples after it.
    void Fill(Recording& recording);

    // The parse, for the tests of the stages.
    AscParse& Parse() { return parse_; }
    const std::map<std::uint32_t, std::string>& TriggerNames() const { return triggerNames_; }

private:
    std::string DumpFile() const;
    // The body pass and what follows it up to the samples packed; false after a report, or when a
    // corrupted file stopped it.
    bool ParseBody();

    RunContext& context_;
    AscOptions options_;
    AscParse parse_;
    std::map<std::uint32_t, std::string> triggerNames_;
};
