#include "lumevalib/EventStimInsertion.h"

#include <string>

#include "lumevalib/CleanFile.h"
#include "lumevalib/EventStimMap.h"
#include "lumevalib/OmbrixList.h"
#include "lumevalib/Paths.h"
#include "lumevalib/RunSettings.h"
#include "lumevalib/Types.h"

namespace {

constexpr std::uint16_t kEventStimBase = 2000;
constexpr std::size_t kTrialStartsReserve = 5000;

// "\n\nEventStim : <name> (<code>) : <position as in the file>\n"
std::string Describe(const EventStimKey& key, const std::string& name)
{
    return "\n\nEventStim : " + name + " (" + std::to_string(key.second) + ") : " + std::to_string(key.first) +
           "\n";
}

bool IsTrialStart(const CMarker& marker, const COmbrix& environment)
{
    return marker.kind == Stimulus &&
           marker.code == static_cast<std::uint16_t>(environment.referenceTrigger);
}

bool IsEventStim(const CMarker& marker)
{
    return marker.kind == Other && !marker.excluded;
}

// Builds list anew with count new markers in one pass: new marker k, made by
// make(k, list[anchor(k)]), goes after list[anchor(k)]. Markers sharing an
// anchor stand in the order k, or newest first when each one was meant to go
// directly after the anchor. Anchors must not decrease with k. One marker at a
// time into the list would move its tail each time: minutes for a long study.
template <typename Anchor, typename Make>
void Merge(std::vector<CMarker>& list, std::size_t count, Anchor anchor, Make make, bool newestFirst)
{
    if (count == 0) return;
    std::vector<CMarker> merged;
    merged.reserve(list.size() + count);
    std::size_t p = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        merged.push_back(std::move(list[i]));
        const std::size_t at = merged.size() - 1;
        std::size_t q = p;
        while (q < count && anchor(q) == i) ++q;
        if (newestFirst)
            for (std::size_t r = q; r > p; --r) merged.push_back(make(r - 1, merged[at]));
        else
            for (std::size_t r = p; r < q; ++r) merged.push_back(make(r, merged[at]));
        p = q;
    }
    list.swap(merged);
}

// Places every stimulation after the synchronisation marker at its position,
// behind the stimulations placed there before. One forward walk: the cursor is
// either on an original marker or on the last stimulation placed after it,
// exactly where a marker-by-marker insertion would stand. Returns how many met no marker.
std::size_t PlaceStimulations(const EventStimMap& events, std::vector<CMarker>& sync, const COmbrix& environment,
                       const std::string& eventStimPath, const std::string& syncMarkerPath)
{
    struct Placement {
        std::size_t after;
        const EventStimMap::value_type* event;
    };
    std::vector<Placement> pending;
    pending.reserve(events.size());
    std::size_t at = 0;     // original marker under the cursor, or the one before the placed marker
    bool onPlaced = false;  // the cursor stands on the last marker placed after sync[at]
    std::uint32_t placedPosition = 0;
    std::size_t unplaced = 0;
    for (const auto& event : events) {
        const auto& [key, name] = event;
        if (key.first == 0) {
            // Positions count from 1; a 0 has no sample to meet.
            Report(Site::InsertionEventStimAtZero, {Describe(key, name), eventStimPath, syncMarkerPath}, "");
            ++unplaced;
            continue;
        }
        const std::uint32_t target = key.first - 1;
        for (;;) {
            const std::uint32_t here = onPlaced ? placedPosition : sync[at].position;
            if (here >= target || at + 1 >= sync.size()) break;
            onPlaced = false;
            ++at;
        }
        const std::uint32_t here = onPlaced ? placedPosition : sync[at].position;
        if (here != target) {
            Report(Site::InsertionEventStimOffMarkers, {Describe(key, name), eventStimPath, syncMarkerPath}, "");
            ++unplaced;
            continue;
        }
        pending.push_back({at, &event});
        onPlaced = true;
        placedPosition = target;
    }
    const bool byCode = environment.hasReferenceTrigger;
    Merge(
        sync, pending.size(), [&pending](std::size_t k) { return pending[k].after; },
        [&pending, byCode](std::size_t k, const CMarker&) {
            const auto& [key, name] = *pending[k].event;
            const auto code = static_cast<std::uint16_t>(kEventStimBase + key.second);
            return CMarker(code, name,
                           byCode ? "Stimulus,S" + std::to_string(code) + "," : "Stimulus," + name + ",",
                           key.first - 1);
        },
        false);
    return unplaced;
}

// How many EVENT_STIM markers of [from, end) there are.
std::size_t CountEventStims(std::vector<CMarker>::const_iterator from, std::vector<CMarker>::const_iterator end)
{
    std::size_t count = 0;
    for (; from != end; ++from)
        if (IsEventStim(*from)) ++count;
    return count;
}

}  // namespace

std::size_t CopyTrial(const std::vector<CMarker>& target, COmbrix& environment, std::size_t reference,
                      std::vector<CMarker>::const_iterator first, std::vector<CMarker>::const_iterator end,
                      std::vector<EventStimCopy>& pending)
{
    const std::uint32_t refTarget = target[reference].position;
    const std::uint32_t refSync = first->position;
    std::size_t a = reference;
    // Markers placed earlier stand right after a marker of the same position,
    // so they never match an offset that marker did not; the search can run
    // over target as it stood before this copy.
    for (auto m = first; m != end; ++m) {
        if (!IsEventStim(*m)) continue;
        const std::uint32_t d = m->position - refSync;
        for (;;) {
            if (a >= target.size() || target[a].kind == NewSegment) return CountEventStims(m, end);
            if (static_cast<std::uint32_t>(target[a].position - refTarget) == d) break;
            ++a;
        }
        pending.push_back({a, m});
        environment.stimulationDictionary.Add(m->code, m->name);
    }
    return 0;
}

void CommitCopies(std::vector<CMarker>& target, const std::vector<EventStimCopy>& pending)
{
    Merge(
        target, pending.size(), [&pending](std::size_t k) { return pending[k].after; },
        [&pending](std::size_t k, const CMarker& matched) {
            const CMarker& source = *pending[k].source;
            const std::uint32_t position = matched.position;
            return CMarker(source.code, source.name,
                           source.text + std::to_string(static_cast<std::uint32_t>(position + 1)) + ",1,0", position);
        },
        true);
}

InsertionCounts InsertEventStimMarkers(const EventStimMap& events, std::vector<CMarker>& sync,
                                       const std::vector<std::uint32_t>& rejectedTrials, COmbrix& environment,
                                       std::vector<CMarker>& target, const std::string& eventStimPath,
                                       const std::string& syncMarkerPath)
{
    InsertionCounts counts;
    for (const CMarker& marker : target)
        if (marker.kind == NewSegment) ++counts.segments;
    if (sync.empty()) return counts;
    counts.unplacedStimulations = PlaceStimulations(events, sync, environment, eventStimPath, syncMarkerPath);

    // Trials: each starts at a reference marker and runs up to the next one.
    std::vector<std::size_t> starts;
    starts.reserve(kTrialStartsReserve);
    for (std::size_t i = 0; i < sync.size(); ++i)
        if (IsTrialStart(sync[i], environment)) starts.push_back(i);
    const std::size_t trials = starts.size();
    counts.trials = trials;
    starts.push_back(sync.size());

    // A clean file may name a trial more than once; it is excluded once.
    std::vector<bool> rejected(trials, false);
    for (const std::uint32_t r : rejectedTrials) {
        if (r >= trials || rejected[r]) continue;
        rejected[r] = true;
        ++counts.rejected;
        for (std::size_t i = starts[r]; i < starts[r + 1]; ++i) sync[i].excluded = true;
    }

    // Each segment is paired with the next kept trial through its first
    // reference marker. A reference marker merged away by the marker reader
    // opens no pairing: its trial is skipped on the synchronisation side too,
    // and pairing on it would shift every later segment onto the wrong trial.
    std::vector<EventStimCopy> pending;
    std::size_t k = 0;
    bool waiting = false;
    for (std::size_t j = 0; j < target.size(); ++j) {
        const CMarker& marker = target[j];
        if (marker.kind == NewSegment) {
            waiting = true;
            continue;
        }
        if (!waiting || !IsTrialStart(marker, environment) || marker.excluded) continue;
        waiting = false;
        while (k < trials && sync[starts[k]].excluded) ++k;
        if (k == trials) break;
        const auto begin = sync.cbegin();
        const std::size_t lost = CopyTrial(target, environment, j, begin + static_cast<std::ptrdiff_t>(starts[k]),
                                           begin + static_cast<std::ptrdiff_t>(starts[k + 1]), pending);
        if (lost > 0)
            Report(Site::InsertionTrialEventsLost,
                   {std::to_string(k + 1), std::to_string(lost),
                    std::to_string(static_cast<std::uint32_t>(marker.position + 1))},
                   "");
        counts.unplacedInSegments += lost;
        ++counts.paired;
        ++k;
    }
    CommitCopies(target, pending);
    counts.inserted = pending.size();
    return counts;
}

bool InsertEventStim(RunSettings& settings, std::vector<CMarker>& target)
{
    InsertionCounts counts;
    return InsertEventStim(settings, target, counts);
}

bool InsertEventStim(RunSettings& settings, std::vector<CMarker>& target, InsertionCounts& counts)
{
    counts = InsertionCounts();
    if (settings.environment == nullptr) return Report(Site::InsertionWithoutEnvironment);
    COmbrix& environment = *settings.environment;

    std::vector<std::uint32_t> rejectedTrials;
    if (!ReadCleanFile(environment, rejectedTrials))
        return Report(Site::InsertionCleanFileUnread, {GetValue(environment, "cleanFileFullPath")}, "");
    if (!LoadSynchroEvents(environment, settings.synchroEventFile))
        return Report(Site::InsertionReferenceTriggerFailed, {settings.synchroEventFile}, "");
    EventStimMap events;
    if (!events.Read(settings.companionFile))
        return Report(Site::InsertionEventStimUnread, {settings.companionFile}, "");
    counts.stimulations = events.size();
    if (events.empty())
        return Report(Site::InsertionEventStimEmpty, {settings.companionFile}, "");

    const std::string syncMarkerPath = ReplaceExtension(GetValue(environment, "synchroFileFullPath"), "vmrk");
    BrainampVmrk sync;
    sync.Process(syncMarkerPath, true);
    // Without a marker there is no trial to place anything in.
    if (sync.markers.empty())
        return Report(Site::InsertionSyncWithoutMarker, {syncMarkerPath}, "");

    // Every stimulation must meet a marker at or before the last one. A
    // position of 0 (skipped with a warning when placed) has no sample at all.
    const auto& [lastKey, lastName] = *events.rbegin();
    if (lastKey.first != 0 && lastKey.first - 1 > sync.markers.back().position)
        return Report(Site::InsertionEventStimPastLastMarker,
                      {Describe(lastKey, lastName), settings.companionFile, syncMarkerPath}, "");

    const std::size_t stimulations = counts.stimulations;
    counts = InsertEventStimMarkers(events, sync.markers, rejectedTrials, environment, target, settings.companionFile,
                                    syncMarkerPath);
    counts.stimulations = stimulations;
    return true;
}
