// The EVENT_STIM insertion: the synchronisation markers are divided into
// trials by the reference trigger, the rejected trials are dropped, each kept
// trial is paired with its reference marker in the recording after rejection,
// and every stimulation of a paired trial is copied in at the same offset from
// that marker. Every stimulation of the event-stimulation file ends in one
// place of the account: inserted, in a rejected trial, or not placed with its
// reason; every kept trial is paired or reported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brainvision/BrainampVmrk.h"
#include "insertion/CleanFile.h"
#include "model/StimulationMap.h"
#include "text/RunContext.h"

class EventStimMap;

// Why a stimulation was not placed, in the order the insertion asks.
enum class NotPlacedReason : std::uint8_t {
    CodeOutOfRange,       // 2000 + its code is no 16-bit marker code
    PositionNotASample,   // its position is below 1 or beyond 32 bits
    AfterLastMarker,      // after the last marker of the synchronisation recording
    BeforeFirstTrial,     // before the first reference marker
    NoSyncMarker,         // no marker of the synchronisation recording at its sample
    TrialNotPaired,       // its trial is kept but paired with no reference marker of the recording
    TrialContentDiffers,  // its trial is kept, but the recording's markers where it would stand are not its own
    BetweenSamples,       // its offset falls between two samples of the recording (recorded at another rate)
    NoMarkerAtOffset,     // the recording holds no marker at its offset in the trial
};
inline constexpr std::size_t kNotPlacedReasons = 9;

// The record's name of reason ("codeOutOfRange", ...).
const char* NotPlacedKey(NotPlacedReason reason);

// What one insertion did, counted as it went: what a run's record of the environment tells.
struct InsertionCounts {
    std::size_t stimulations = 0;      // entries of the event-stimulation file
    std::size_t trials = 0;            // trials of the synchronisation recording (its reference markers)
    std::size_t rejected = 0;          // of those, rejected by the clean file (each trial once)
    std::size_t segments = 0;          // segments of the recording after rejection
    std::size_t paired = 0;            // kept trials paired with a reference marker of the recording
    std::size_t inserted = 0;          // EVENT_STIM markers copied into the recording
    std::size_t inRejectedTrials = 0;  // stimulations of rejected trials
    std::array<std::size_t, kNotPlacedReasons> notPlaced{};  // stimulations not placed, by reason
    std::vector<std::uint32_t> unpairedTrials;               // kept trials not paired, numbered from 1
    double syncInterval = 0.0;       // microseconds between samples of the synchronisation recording; 0 unknown
    double recordingInterval = 0.0;  // and of the recording after rejection; 0 unknown

    std::size_t Kept() const { return trials - rejected; }
    std::size_t NotPlaced() const;
    // Not placed for a reason of the synchronisation side (its file, its markers, its trials).
    std::size_t UnplacedStimulations() const;
    // Not placed for a reason of the recording after rejection (no pairing, no marker at the offset).
    std::size_t UnplacedInSegments() const;
};

// True when the account balances: every stimulation is inserted, in a rejected trial or not
// placed, and every kept trial is paired or listed as unpaired.
bool AccountBalances(const InsertionCounts& counts);

// The files an insertion names in its reports.
struct InsertionFiles {
    std::string eventStim;    // the event-stimulation file
    std::string syncMarkers;  // the synchronisation recording's marker file
    std::string clean;        // the clean file
    std::string recording;    // the recording after rejection
    std::string syncHeader;   // the synchronisation recording's header
};

// The files an insertion reads, besides the markers it inserts into.
struct InsertionInputs {
    std::string eventStim;   // the event-stimulation file
    std::string synchro;     // the synchronisation recording, whose marker file is read
    std::string synchroLog;  // the stimulation log of the synchronisation recording
    std::string clean;       // the clean file; empty or missing: no trial was rejected
    std::string recording;   // the recording after rejection, named in reports
};

// How an insertion divides the markers into trials and describes what it inserts, and the time
// of the recording it inserts into.
struct InsertionOptions {
    std::int16_t referenceTrigger = 0;  // the marker code that opens every trial
    bool describeByCode = false;        // an EVENT_STIM marker is described "S<code>", else by its name
    double samplingInterval = 0.0;      // microseconds between samples of the recording; 0 unknown
    std::uint64_t samples = 0;          // samples per channel of the recording; 0 unknown
    // Whether each pairing is proved (by segment dates, trial content and the distance between
    // places); off only to measure what proving costs, the pairing then going by order alone.
    bool provePairing = true;
};

// The synchronisation recording as the insertion reads it: the kind, code and place of each
// marker (their texts let go), the instant each segment start's date names, and its rate.
struct SyncRecording {
    std::vector<CMarker> markers;
    std::vector<std::optional<std::int64_t>> segmentInstants;  // each segment start's, in list order
    double samplingInterval = 0.0;                             // microseconds; 0 unknown
};

// What an insertion gives the output copy: its account, and the codes the copy's stimulation log
// names (those of the synchronisation log, and each inserted EVENT_STIM code counted).
struct InsertionResult {
    InsertionCounts counts;
    StimulationMap dictionary;
};

// Inserts the EVENT_STIM markers of the inputs into target, the marker list of the recording after
// rejection. False after a report when an input is missing or unusable; target is then unchanged,
// and result.counts holds what the insertion counted as far as it went.
bool InsertEventStim(RunContext& context, const InsertionInputs& inputs, const InsertionOptions& options,
                     BrainampVmrk& target, InsertionResult& result);

// The insertion once its inputs are read: divides sync (the synchronisation markers) into trials,
// drops the trials the clean file names, pairs each kept trial with its reference marker in target
// (by the segment dates when both recordings carry dates that agree, else by order) when the
// markers of both agree in content, and copies each stimulation of events in at its offset in
// time, counting its code in dictionary. Every stimulation not placed and every unpaired trial is
// reported, naming files. Returns its counts (stimulations = the size of events).
InsertionCounts InsertEventStimMarkers(RunContext& context, const EventStimMap& events, SyncRecording sync,
                                       const std::vector<CleanFileEntry>& rejectedTrials,
                                       const InsertionOptions& options, BrainampVmrk& target,
                                       const InsertionFiles& files, StimulationMap& dictionary);
