// The body pass of an ASC file: one pass over the lines from the first body line, storing the
// gaze samples on the grid and making the tracker's and the stimulation program's events.
#pragma once

#include "asc/AscParse.h"

// Reads the body of the file loaded in parse, its header read and its grid sized, then sorts
// the events (SortEvents); false when a corrupted file stopped it (parse.Aborted() then true)
// or the events could not be sorted.
bool ParseAscBody(AscParse& parse);
