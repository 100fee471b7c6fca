// A BrainVision recording read for conversion, as the recording model: what
// the MAT file (and every other writer) reads, and the stimulation log that
// names its marker codes.
#pragma once

#include <cstdint>
#include <string>

#include "model/Recording.h"
#include "model/StimulationMap.h"

class Brainamp;

// x rounded half away from zero through a 32-bit signed integer (saturating), as a double.
double RoundHalfAway(double x);

// Samples per second for a sampling interval in microseconds, rounded half away from zero;
// 0 when the header gives no usable interval.
double SamplingRate(double samplingInterval);

// Fills model from recording, read for conversion from dataFile: format, source file, channels,
// rate, samples, sample layout, fill value, where the samples are (dataFile, or rawFile when
// rejected stretches were put back: the raw copy holds them) and the markers sorted into the event
// families. eventTypes is left to MarkerEventTypes.
void ToRecording(const Brainamp& recording, const std::string& dataFile, const std::string& rawFile, Recording& model);

// The stimulation log made from the recording's markers: every code with its name
// (MarkerCodeName) and count.
StimulationMap MarkerCodes(const Brainamp& recording);

// The stimulation log that names the recording's codes: read from logFile; when it is not there
// or cannot be read, made from the markers and written to output (nothing written when output is
// empty: a reader that must leave no file behind). A recording without a log is the
// usual case, not a fault: no report for that. A log that cannot be written is reported by its
// writer, and the codes are named all the same.
StimulationMap MarkerEventTypes(RunContext& context, const Brainamp& recording, const std::string& logFile,
                                const std::string& output);
