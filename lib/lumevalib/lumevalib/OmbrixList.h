// The environment list: the program's argument file, one block of
// "key = value" lines per processing environment, each block closed by its
// "referenceTrigger" line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lumevalib/StimulationMap.h"

// One processing environment: its keys and values, its reference trigger and
// the code dictionary of its synchronisation recording.
class COmbrix : public std::map<std::string, std::string> {
public:
    COmbrix() = default;
    COmbrix(const COmbrix&) = default;
    COmbrix(COmbrix&&) = default;
    COmbrix& operator=(const COmbrix&) = default;
    COmbrix& operator=(COmbrix&&) = default;
    virtual ~COmbrix() = default;

    bool hasReferenceTrigger = false;     // referenceTrigger is not 0
    std::int16_t referenceTrigger = 0;    // the marker code that opens every trial
    StimulationMap stimulationDictionary; // empty after reading; filled by the insertion
};

// The environments of a list file, in file order.
class OmbrixList : public std::vector<COmbrix> {
public:
    OmbrixList() = default;
    // Reads every environment of the file; reading stops, after a report, at a line longer than 9999 characters.
    explicit OmbrixList(const std::string& fileName);
    virtual ~OmbrixList() = default;
};

// The key's value, or empty text when the key is absent (the environment is not changed).
std::string GetValue(const COmbrix& environment, const std::string& key);

// True when both recordings exist and the output directory exists or was made; fills an empty "outputFullPath".
bool Validate(COmbrix& environment);
