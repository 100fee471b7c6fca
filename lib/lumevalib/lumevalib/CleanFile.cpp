#include "lumevalib/CleanFile.h"

#include "lumevalib/MemoryFile.h"
#include "lumevalib/OmbrixList.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/TextScan.h"

bool ReadCleanFile(const COmbrix& environment, std::vector<std::uint32_t>& rejectedTrials)
{
    rejectedTrials.clear();
    const std::string path = GetValue(environment, "cleanFileFullPath");
    // No clean file means that no trial was rejected.
    if (path.empty() || !Platform::Status(path)) return true;

    MemoryFile file;
    if (!file.Read(path)) return false;
    TextScan::Cursor cursor(TrimLeft(TrimRight(file.content)));
    std::uint32_t number = 0;
    // Trials are numbered from 1 in the file; a 0 wraps to an index no trial has.
    while (cursor.Unsigned(0xFFFFFFFF, number)) rejectedTrials.push_back(number - 1);
    return true;
}

bool LoadSynchroEvents(COmbrix& environment, const std::string& path)
{
    if (!StimulationMap::Read(path, environment.stimulationDictionary)) return false;
    return environment.stimulationDictionary.count(static_cast<std::uint16_t>(environment.referenceTrigger)) != 0;
}
