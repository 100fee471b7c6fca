// The MAT file of a BrainVision recording: the "Data" struct (code legends and
// the header's parameters) and the "Events" struct (the markers sorted into
// event families by code). SaveMatFile writes them as "EegAcq".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/StimulationMap.h"
#include "mat/MatVar.h"

class Brainamp;
struct RunSettings;

// The four code legends of "Data": "BinaryFormat", "DataOrientation", "DataType", "SegmentationType".
void AddDataLegends(MatVarList& list);

// "channelNames": one NUL-padded row per name, as wide as the longest name and at least 16.
void AddChannelNames(MatVarList& list, const std::vector<std::string>& channelNames);

// x rounded half away from zero through a 32-bit signed integer (saturating), as a double.
double RoundHalfAway(double x);

// Samples per second for a sampling interval in microseconds, rounded half away from zero;
// 0 when the header gives no usable interval.
double SamplingRate(double samplingInterval);

// "Params": the header's codes and counts, "samplingRate", "valNaN" in the class of the sample
// type (absent for an unknown one), "channelNames" (AddChannelNames) and
// "channelGains". Null when it cannot be made.
MatVarPtr MakeParamsStruct(const Brainamp& recording, double valNaN);

// "Data": the four code legends, then "Params". Null when it cannot be made.
MatVarPtr MakeDataStruct(const Brainamp& recording);

// The name of a marker code in the stimulation log made from the markers: "trigger" and three
// digits up to 255, "segment256", "EventStim" and four digits from 2000, else its event kind's name.
std::string MarkerCodeName(std::uint16_t code);

// The stimulation log made from the recording's markers: every code with its name and count.
StimulationMap MarkerCodes(const Brainamp& recording);

// "Events": "EventTypes" naming codes, then every event family that holds a marker, then
// "AllEvents". Null when it cannot be made.
MatVarPtr MakeEventsStruct(const Brainamp& recording, const StimulationMap& codes);

// The first number of the recording that its uint32 MAT field cannot hold, as the field's name,
// a blank and the number ("nbOfSamples 4294967296", "time ...", "segmentDataPoints -1"); empty
// when every one fits.
std::string FieldOutOfRange(const Brainamp& recording);

// Refuses (after a report naming the field and the number) a recording with a number that
// FieldOutOfRange finds. Writes the MAT file of a recording read for conversion (settings.matFile) with its "Data" and
// "Events" structs, after the ".raw" copy of restored samples, naming the codes from the stimulation
// log settings.eventTextFile (written from the markers when it cannot be read). False after the
// reports, with neither a partial MAT file nor a partial ".raw" copy left behind. A function of the
// MAT writers, so that only programs that write MAT files link libmatio.
bool SaveMatFile(Brainamp& recording, const RunSettings& settings);
