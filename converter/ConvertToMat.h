// The converter: a BrainVision recording or an eye tracker's ASC file to a MAT
// file, with its own options and console texts. A routine of its own program
// (fenwold) and of ombrix, which converts every output copy it saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Console.h"
#include "text/RunFiles.h"

class Brainamp;
class RunContext;

// What a conversion is asked to do.
struct ConverterOptions {
    std::string source;                    // the file to convert, as given
    std::vector<std::string> sources;      // every source of the command line, in order
    std::vector<std::size_t> sourceWords;  // the place of each among the command's words
    bool version = false;                  // --version: the version is printed, nothing converted
    // The results of the earlier sources of the command (not owned; null: none): a source whose
    // results are among them is refused before it writes anything.
    ResultOwners* owners = nullptr;
    std::int32_t falseBlinkMsec = 0;  // -f; 0 = one-sample blinks only
    std::string triggerNamesFile;     // -t
    std::string outputPath;           // -h: folder of the MAT file; empty = the source's folder
    bool pupilSize = false;           // -p
    bool videoFrames = false;         // -v
    bool debugDump = false;           // -G
    bool pauseAtEnd = false;          // -P
    std::vector<std::string> banner;  // the words the banner shows after the program name
    // A word the converter cannot take, as the usage text names it (the -f value); empty when
    // every word was taken. The conversion then shows the usage and converts nothing.
    std::string argumentFault;
};

// What a conversion of a BrainVision recording put into its MAT file.
struct ConversionCounts {
    std::size_t gapsRestored = 0;  // rejected stretches put back
    std::uint64_t samples = 0;     // points per channel, gaps included
};

// The files a conversion of a BrainVision recording reads and writes.
struct BrainVisionFiles {
    std::string data;            // the data file
    std::string mat;             // the MAT file
    std::string raw;             // the ".raw" copy of the samples with the rejected stretches put back
    std::string eventLog;        // the recording's stimulation log, read when it is there
    std::string eventLogOutput;  // where that log is written when it is not
};

// Writes the MAT file of a recording read for conversion, after what it rests on: the ".raw" copy
// (when stretches were put back) and the stimulation log (when the recording has none). A recording
// whose numbers the MAT file cannot hold is refused before either is written. The markers of read
// are let go once the MAT file's tables hold them. False after the reports, told to context.
bool SaveBrainVisionMatFile(RunContext& context, Brainamp& read, const BrainVisionFiles& files);

// The options that the converter's command-line words give (the program name excluded).
ConverterOptions ReadConverterArguments(char** arguments, int count);

// The program: prints the version for --version, else converts every source of options in order,
// each with its own banner (the command without the other sources) and end line; one that fails
// does not stop the others. A command of several sources ends with its summary line ("3 sources:
// 2 converted, 1 failed (b.asc)") and exit code 0 when all converted, NotAllDone's when some did and
// some failed, else the worst of the conversions'. What the conversions find is told to context.
RunEnd ConvertEach(RunContext& context, const ConverterOptions& options);

// Converts options.source; the end of the run: exit code 0 after a successful conversion (with the
// pause when options.pauseAtEnd asks for it), else the failure's code and message. The console
// texts up to the failure are already written, and the reports told to context.
RunEnd ConvertToMat(RunContext& context, const ConverterOptions& options);

// Same, and counts receives what the conversion of a BrainVision recording put into the MAT file
// (left 0 for an ASC file, and as far as it went when it failed).
RunEnd ConvertToMat(RunContext& context, const ConverterOptions& options, ConversionCounts& counts);
