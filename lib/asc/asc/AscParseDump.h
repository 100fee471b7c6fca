// The parse dump ("-G"): the state of a parse after a complete read, kept beside the ASC file
// (or where the caller puts it) so that a later conversion skips the body pass.
#pragma once

#include "asc/AscParse.h"

#include <string>

// The first bytes of a parse dump: what it is made from (its layout and the version that wrote it,
// the source's size and modification time, the options that shape it), from the parse's file,
// options and header pass.
std::string DumpIdentity(const AscParse& parse);
// Writes the dump of a parse completed by the body pass, with the notes its log holds (AscLog::Hold)
// after the header's, as path; false after a report.
bool WriteDump(RunContext& context, const AscParse& parse, const std::string& path);
// Loads the dump at path into a parse whose header pass is done, then sorts its events and adds the
// notes of the parse it holds to the log; false
// when there is none, and after a warning when it is not this source's or does not hold
// together, the parse then as the header pass left it.
bool ReadDump(AscParse& parse, const std::string& path);
