// The event-stimulation table: every stimulation the stimulation program
// presented, keyed by its sample position and code so that it is walked in
// time order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

// first = sample position (counted from 1), second = stimulation code.
using EventStimKey = std::pair<std::uint32_t, std::uint16_t>;

// (position, code) to stimulation name, ordered by position then code.
class EventStimMap : public std::map<EventStimKey, std::string> {
public:
    virtual ~EventStimMap() = default;

    // Adds the file's "code name position" entries, a line that is no entry skipped with a warning;
    // false when it cannot be opened.
    bool Read(const std::string& path);
};
