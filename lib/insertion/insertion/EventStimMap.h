// The event-stimulation table: every stimulation the stimulation program
// presented, in time order. Each entry keeps what the file says, even a code
// or a position that no marker can take, so that the insertion can account
// for every entry and name the line it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text/RunContext.h"

// One entry of the event-stimulation file, as written.
struct EventStim {
    std::int64_t code = 0;      // the stimulation code
    std::string_view name;      // one word, kept by the table that read it (or text that outlives the entry)
    std::int64_t position = 0;  // the sample position in the synchronisation recording, counted from 1
    std::size_t line = 0;       // the line of the file it was read from, counted from 1
};

// The entries ordered by position, then code; entries with the same position and code keep the
// order of the file, each one a stimulation of its own.
class EventStimMap : public std::vector<EventStim> {
public:
    EventStimMap() = default;
    EventStimMap(EventStimMap&&) = default;
    EventStimMap& operator=(EventStimMap&&) = default;
    virtual ~EventStimMap() = default;

    // Adds the file's "code name position" entries (any whole numbers), a line that is no entry
    // skipped with a warning naming it; false after a report when the file cannot be read.
    bool Read(RunContext& context, const std::string& path);

    // Puts the entries in table order; Read does it, a caller that adds entries calls it after.
    void Order();

private:
    // Each name once, however many entries carry it: a study's tens of thousands of
    // stimulations name a handful of stimuli.
    std::set<std::string, std::less<>> names_;
};
