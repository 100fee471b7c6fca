// The environment list: the program's argument file, one block of
// "key = value" lines per processing environment, its keys in any order and
// its "referenceTrigger" line last; empty lines separate the blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/StimulationMap.h"

// One processing environment: its keys and values (a path named without a folder is kept as a
// name of the current folder), its reference trigger and
// the code dictionary of its synchronisation recording.
class COmbrix : public std::map<std::string, std::string> {
public:
    COmbrix() = default;
    COmbrix(const COmbrix&) = default;
    COmbrix(COmbrix&&) = default;
    COmbrix& operator=(const COmbrix&) = default;
    COmbrix& operator=(COmbrix&&) = default;
    virtual ~COmbrix() = default;

    std::size_t blockLine = 0;            // the list line where the block's first key stands
    bool hasReferenceTrigger = false;     // referenceTrigger is not 0
    std::int16_t referenceTrigger = 0;    // the marker code that opens every trial
    StimulationMap stimulationDictionary; // empty after reading; filled by the insertion
};

// The environments of a list file, in file order.
class OmbrixList : public std::vector<COmbrix> {
public:
    OmbrixList() = default;
    virtual ~OmbrixList() = default;

    // Replaces list with every environment of the file, its lines of any length. A block that does
    // not end with its referenceTrigger, and one with an unknown key, a key given twice or a key
    // line without '=', is reported (the file and the line) and skipped. False, after the
    // reports and with list unchanged, when the file cannot be read.
    static bool Read(const std::string& fileName, OmbrixList& list);
};

// The key's value, or empty text when the key is absent (the environment is not changed).
std::string GetValue(const COmbrix& environment, const std::string& key);

// The folder of the environment's results: outputFullPath, or the recording's own folder when the
// list leaves it empty.
std::string OutputFolder(const COmbrix& environment);

// The output copy of the environment (its data file), or empty text when the block lacks the
// recording or the event-stimulation file that name it.
std::string OutputCopyOf(const COmbrix& environment);

// True when both recordings exist and the output directory exists or was made; fills an empty "outputFullPath".
bool Validate(COmbrix& environment);
