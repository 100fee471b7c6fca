// After the body pass: events left open are closed, video frames and transitions derived, false
// blinks removed from the gaze data, all events ordered by start, and the samples packed into
// one matrix of the channels kept.
#pragma once

#include "asc/AscParse.h"

#include <cstdint>

// Closes what the body left open, derives the frames and transitions and removes the false
// blinks (not for a parse read from its dump, which holds them), then orders all events by
// start into myAllEvents; false after a report.
bool SortEvents(AscParse& parse, bool readFromDump);
// Marks the video frames of every video display on the grid, back from the frame steps the body
// pass noted, and makes a frame event of each; false when they cannot be made.
bool ProcessFrames(AscParse& parse);
// Removes the blinks no longer than the false-blink limit whose neighbours hold gaze, drawing the
// gaze over them as a straight line, then marks every blink left on the blink channel.
void RemoveFalseBlinks(AscParse& parse);
// Draws the values of slot between samples first and last as the straight line between theirs.
void Interpolate(AscParse& parse, AscSlot slot, std::uint32_t first, std::uint32_t last);
// The order of all events: by start, a recording block after the events that start on its first sample.
bool CompareStart(const Event* a, const Event* b);
// Keeps the slots the channels need (the eyes recorded, their pupils with the pupil option, the
// blink), sample after sample, and names the channels; false after a report.
bool OrganizeData(AscParse& parse);
