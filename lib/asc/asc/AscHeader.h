// The header pass of an ASC file: the forward pass reads the header messages and finds the line
// where the body begins with its start time, every block's SAMPLES line gives the grid's period
// and the eyes, and the backward pass finds the end time.
#pragma once

#include "asc/AscParse.h"

#include <cstdint>
#include <string_view>
#include <vector>

// What a SAMPLES line says of its block: the eyes it names and the sampling period, in whole
// milliseconds, of its rate (0 without a rate; 1 for a rate above 1000 Hz).
struct AscSamplesLine {
    std::uint32_t eyes = 1;
    std::uint16_t period = 0;
    std::string_view rate;          // the rate as written
    bool belowMillisecond = false;  // the rate is above 1000 Hz
};
AscSamplesLine ReadSamplesLine(const std::vector<std::string_view>& words);

// Reads the header of the file loaded in parse into its header fields, start and end times and
// the line where the body begins; false when no line gives the end time, or when a time stopped
// the parse as a corrupted file (parse.Aborted() then true).
bool ParseAscHeader(AscParse& parse, std::int32_t falseBlinkMsec);
