// The trials of a synchronisation recording that the recording after artefact
// rejection no longer holds (the clean file), and the reference trigger that
// divides the synchronisation recording into trials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/StimulationMap.h"
#include "text/RunContext.h"

// A trial number of the clean file, as written (trials count from 1), and the line it stands on.
struct CleanFileEntry {
    std::int64_t trial = 0;
    std::size_t line = 0;

    bool operator==(const CleanFileEntry&) const = default;
};

// rejectedTrials = the trial numbers of the clean file at path, in file order; true unless a named,
// existing clean file cannot be read (an empty path names none). Whether a number names a trial is
// for the insertion to tell, which knows the trials.
bool ReadCleanFile(RunContext& context, const std::string& path, std::vector<CleanFileEntry>& rejectedTrials);

// dictionary = the codes of the synchronisation log at path; true when it was read and lists
// referenceTrigger.
bool LoadSynchroEvents(RunContext& context, const std::string& path, std::int16_t referenceTrigger,
                       StimulationMap& dictionary);
