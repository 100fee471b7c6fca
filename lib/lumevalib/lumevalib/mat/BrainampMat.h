// The MAT file of a BrainVision recording: the "Data" struct (code legends and
// the header's parameters) and the "Events" struct (the markers sorted into
// event families by code). Brainamp::SaveMatFile writes them as "EegAcq".
#pragma once

#include <string>
#include <vector>

#include "lumevalib/mat/MatVar.h"

class Brainamp;

// The four code legends of "Data": "BinaryFormat", "DataOrientation", "DataType", "SegmentationType".
void AddDataLegends(MatVarList& list);

// "channelNames": one row of 16 characters per name, NUL-padded, longer names cut.
void AddChannelNames(MatVarList& list, const std::vector<std::string>& channelNames);

// x rounded half away from zero through a 32-bit signed integer (saturating), as a double.
double RoundHalfAway(double x);

// Samples per second for a sampling interval in microseconds, rounded half away from zero;
// 0 when the header gives no usable interval.
double SamplingRate(double samplingInterval);

// "Params": the header's codes and counts, "samplingRate", "valNaN" in the class of the sample
// type (absent for an unknown one), "channelNames" (rows of 16, longer names cut) and
// "channelGains". Null when it cannot be made.
MatVarPtr MakeParamsStruct(const Brainamp& recording, double valNaN);

// "Data": the four code legends, then "Params". Null when it cannot be made.
MatVarPtr MakeDataStruct(const Brainamp& recording);

// "Events": "EventTypes", then every event family that holds a marker, then "AllEvents". The
// codes are named from the stimulation log at logPath; when it cannot be read they are named from
// the markers and the log is written. Null when it cannot be made.
MatVarPtr MakeEventsStruct(const Brainamp& recording, const std::string& logPath);
