// The MAT file of a recording, whatever it was read from: each source format has
// its own layout, chosen here from the recording's format.
#pragma once

#include <string>

#include "model/Recording.h"

class RunContext;

// Writes the MAT file of recording to matFile in the layout of its format; false after the
// layout's reports, and false without a report for a format that has no layout.
bool SaveMatFile(RunContext& context, const Recording& recording, const std::string& matFile);
