// The trials of a synchronisation recording that the recording after artefact
// rejection no longer holds (the clean file), and the reference trigger that
// divides the synchronisation recording into trials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class COmbrix;

// Replaces rejectedTrials with the clean file's trial numbers less 1 (in file order); true when no clean file is named or it exists and was read.
bool ReadCleanFile(const COmbrix& environment, std::vector<std::uint32_t>& rejectedTrials);

// Reads the synchronisation recording's stimulation log into the environment's dictionary; true when it was read and lists the reference trigger's code.
bool LoadSynchroEvents(COmbrix& environment, const std::string& path);
