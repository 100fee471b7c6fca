// The EVENT_STIM insertion: every stimulation of the event-stimulation file is
// placed into the synchronisation recording's markers, the synchronisation
// markers are divided into trials by the reference trigger, the rejected
// trials are dropped, and each segment of the recording after rejection gets
// the stimulations of its trial, at the same offset from the reference marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumevalib/BrainampVmrk.h"

class COmbrix;
class EventStimMap;
struct RunSettings;

// An EVENT_STIM marker of a synchronisation trial waiting to be copied into
// the target list: directly after target[after] (as target stands before any
// copy goes in), at that marker's position.
struct EventStimCopy {
    std::size_t after;
    std::vector<CMarker>::const_iterator source;
};

// What one insertion did, counted as it went: what a run's record of the environment tells.
struct InsertionCounts {
    std::size_t stimulations = 0;      // entries of the event-stimulation file
    std::size_t trials = 0;            // trials of the synchronisation recording (its reference markers)
    std::size_t rejected = 0;          // of those, rejected by the clean file (each trial once)
    std::size_t segments = 0;          // segments of the recording after rejection
    std::size_t paired = 0;            // kept trials paired with a segment
    std::size_t inserted = 0;          // EVENT_STIM markers copied into the recording
    std::size_t unplacedStimulations = 0;  // stimulations that met no synchronisation marker
    std::size_t unplacedInSegments = 0;    // EVENT_STIM markers of a paired trial past its segment's end
};

// Inserts the EVENT_STIM markers of the environment (settings.environment) into target, the marker
// list of the recording after rejection, and counts their codes in the environment's dictionary.
// False after a report when an input is missing or unusable; target is then unchanged.
bool InsertEventStim(RunSettings& settings, std::vector<CMarker>& target);

// Same, and counts receives what the insertion did (as far as it went when it failed).
bool InsertEventStim(RunSettings& settings, std::vector<CMarker>& target, InsertionCounts& counts);

// The insertion once its inputs are read: places events into sync (the synchronisation markers),
// excludes the trials of rejectedTrials (indices from 0) and copies each kept trial's EVENT_STIM
// markers into the segment of target paired with it. The paths only name the files in reports.
// Returns its counts (stimulations left 0: the caller read the file).
InsertionCounts InsertEventStimMarkers(const EventStimMap& events, std::vector<CMarker>& sync,
                            const std::vector<std::uint32_t>& rejectedTrials, COmbrix& environment,
                            std::vector<CMarker>& target, const std::string& eventStimPath,
                            const std::string& syncMarkerPath);

// Copies the EVENT_STIM markers of one synchronisation trial [first, end) into the segment of target
// whose reference marker is target[reference], each after the target marker at the same offset from
// the reference, and counts their codes in the environment's dictionary. The copies are appended to
// pending and go into target with CommitCopies. Returns how many markers found no target marker
// before the segment ended (0 when all were placed).
std::size_t CopyTrial(const std::vector<CMarker>& target, COmbrix& environment, std::size_t reference,
                      std::vector<CMarker>::const_iterator first, std::vector<CMarker>::const_iterator end,
                      std::vector<EventStimCopy>& pending);

// Puts the pending copies into target in one pass: each directly after its target marker, so that
// several after one marker stand newest first. Their `after` indices must not decrease.
void CommitCopies(std::vector<CMarker>& target, const std::vector<EventStimCopy>& pending);
