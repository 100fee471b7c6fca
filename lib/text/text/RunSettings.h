// The record that carries a run's options and derived file names between the
// modules: the driver's lives for the run, the converter builds its own.
#pragma once

#include <cstdint>
#include <string>

class COmbrix;

struct RunSettings {
    std::int32_t falseBlinkMsec = 0;   // converter -f; 0 = one-sample blinks only
    bool isAscSource = false;          // the converter's source is an ASC file
    bool pupilSize = false;            // converter -p
    std::string companionFile;         // driver: event-stimulation file; ASC: ".ext" companion
    std::string triggerNamesFile;      // converter -t, or found next to an ASC source
    std::string outputPath;            // converter -h: directory for MAT output
    std::string ascSourceFile;         // ASC source file name
    std::string ascMatFile;            // MAT file written for an ASC source
    std::string sourceFile;            // the BrainVision recording to read
    std::string matFile;               // MAT file of a BrainVision source (not in eventStimMode)
    std::string eventTextFile;         // stimulation log of the source
    std::string eventTextOutput;       // where the converter writes the source's missing log (-h: there)
    std::string rawFile;               // the ".raw" copy of restored samples (-h: in that folder)
    std::string dumpFile;              // the ASC parse dump (-h: in that folder); empty: beside the source
    std::string invalidFile;           // the first file found missing
    bool videoFrames = false;          // converter -v
    bool pauseAtEnd = false;           // -P
    bool debugDump = false;            // converter -G
    bool eventStimMode = false;        // the driver's insertion run
    std::string listFile;              // the environment-list file
    std::string synchroEventFile;      // stimulation log of the synchronisation recording
    COmbrix* environment = nullptr;    // the environment being processed; not owned
};
