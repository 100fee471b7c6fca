// The MAT layout of an eye tracker's recording ("EyetrackerAcq").
#pragma once

#include <string>

class RunContext;
struct Recording;

// Writes recording (its format EyeTracker) as the MAT file matFile, and beside it its ".event.txt"
// log of the event codes; false after a report. The recording is left as it was, so a second
// call writes the same file.
bool SaveEyeTrackerMat(RunContext& context, const Recording& recording, const std::string& matFile);
