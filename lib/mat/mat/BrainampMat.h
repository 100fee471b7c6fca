// The MAT file of a BrainVision recording ("EegAcq"), written from the recording
// model: the "Data" struct (code legends and the header's parameters) and the
// "Events" struct (the event families and the codes' names).
#pragma once

#include <string>
#include <vector>

#include "mat/MatVar.h"
#include "model/Recording.h"

class RunContext;

// The four code legends of "Data": "BinaryFormat", "DataOrientation", "DataType", "SegmentationType".
void AddDataLegends(MatVarList& list);

// "channelNames": one NUL-padded row per name, as wide as the longest name (in characters, decoded
// for a source that declares codepage) and at least 16.
void AddChannelNames(MatVarList& list, const std::vector<std::string>& channelNames, Characters::Codepage codepage);

// "Params": the layout codes and counts, "samplingRate", "valNaN" (the missing value) in the class
// of the sample type (absent for an unknown one), "channelNames" (AddChannelNames) and
// "channelGains". Null when it cannot be made.
MatVarPtr MakeParamsStruct(const Recording& recording);

// "Data": the four code legends, then "Params". Null when it cannot be made.
MatVarPtr MakeDataStruct(const Recording& recording);

// "Events": "EventTypes" naming the recording's codes, then every event family that holds an
// event, then "AllEvents". Null when it cannot be made.
MatVarPtr MakeEventsStruct(const Recording& recording);

// The first number of the recording that its uint32 MAT field cannot hold, as the field's name,
// a blank and the number ("nbOfSamples 4294967296", "segmentDataPoints -1", "time ..."); empty
// when every one fits.
std::string FieldOutOfRange(const Recording& recording);

// True when FieldOutOfRange finds nothing; false after a report naming the field and the number.
bool FieldsFitMatFile(RunContext& context, const Recording& recording);

// Writes the "EegAcq" MAT file of recording to matFile: refuses (FieldsFitMatFile) a number its
// field cannot hold, before anything is written. False after the reports, with no partial MAT file
// left behind.
bool SaveEegAcqMatFile(RunContext& context, const Recording& recording, const std::string& matFile);
