// The stimulation log of a recording: for every marker code its name and how
// many markers carry it. Every ".event.txt" file is written and read here.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class RunContext;

struct StimulationEntry {
    std::string name;         // one word, such as a trigger or stimulation name
    std::uint32_t count = 0;  // markers carrying the code
};

// Code to entry, in ascending code order; operator[] creates a missing entry
// with an empty name and count 0.
class StimulationMap : public std::map<std::uint16_t, StimulationEntry> {
public:
    // Creates the entry with count 1, or raises its count by 1 (wrapping at 32 bits) keeping its name.
    void Add(std::uint16_t code, const std::string& name);

    // Replaces the file with one line per entry (code to 10, name to 30, a blank, count); false after a report.
    static bool Write(RunContext& context, const std::string& path, const StimulationMap& map);
    // Adds the file's entries to map, replacing those of the same code; a line that is no entry is
    // skipped with a warning. False after a report when the file cannot be read.
    static bool Read(RunContext& context, const std::string& path, StimulationMap& map);

    // The name as written to a file: the stored name, or "code" and the code in decimal when it is empty.
    static std::string NameForFile(std::uint16_t code, const std::string& name);
};
