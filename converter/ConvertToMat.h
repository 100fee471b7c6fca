// The converter: a BrainVision recording (or, once its reader joins, an eye
// tracker's ASC file) to a MAT file, with its own options and console texts.
#pragma once

// Converts the source named by arguments[0 .. count) with the options they give; returns 0 after
// a successful conversion. Every failure ends the process here with its message and exit code.
int ConvertToMat(char** arguments, int count);
