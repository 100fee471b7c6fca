// The trials of a synchronisation recording that the recording after artefact
// rejection no longer holds (the clean file), and the reference trigger that
// divides the synchronisation recording into trials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class COmbrix;

// A trial number of the clean file, as written (trials count from 1), and the line it stands on.
struct CleanFileEntry {
    std::int64_t trial = 0;
    std::size_t line = 0;

    bool operator==(const CleanFileEntry&) const = default;
};

// rejectedTrials = the clean file's trial numbers, in file order; true unless a named, existing
// clean file cannot be read. Whether a number names a trial is for the insertion to tell, which
// knows the trials.
bool ReadCleanFile(const COmbrix& environment, std::vector<CleanFileEntry>& rejectedTrials);

// Reads the synchronisation log into the dictionary; true when it was read and lists the reference trigger.
bool LoadSynchroEvents(COmbrix& environment, const std::string& path);
