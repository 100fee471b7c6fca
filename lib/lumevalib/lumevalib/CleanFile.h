// The trials of a synchronisation recording that the recording after artefact
// rejection no longer holds (the clean file), and the reference trigger that
// divides the synchronisation recording into trials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class COmbrix;

// rejectedTrials = the clean file's trial numbers less 1; true unless a named, existing clean file cannot be read.
bool ReadCleanFile(const COmbrix& environment, std::vector<std::uint32_t>& rejectedTrials);

// Reads the synchronisation log into the dictionary; true when it was read and lists the reference trigger.
bool LoadSynchroEvents(COmbrix& environment, const std::string& path);
