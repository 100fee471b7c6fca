#include "insertion/CleanFile.h"

#include "text/MemoryFile.h"
#include "insertion/OmbrixList.h"
#include "text/Paths.h"
#include "platform/Platform.h"
#include "text/TextScan.h"

bool ReadCleanFile(const COmbrix& environment, std::vector<CleanFileEntry>& rejectedTrials)
{
    rejectedTrials.clear();
    const std::string path = GetValue(environment, "cleanFileFullPath");
    // No clean file means that no trial was rejected.
    if (path.empty() || !Platform::Status(path)) return true;

    MemoryFile file;
    if (!file.Read(path)) return false;
    // A line is taken whole or not at all: one that holds anything but trial numbers is skipped
    // with a warning, and the lines after it are read on.
    TextScan::LineWalker walker(file.content);
    std::vector<CleanFileEntry> numbers;
    for (std::string_view line; walker.Next(line);) {
        TextScan::Cursor cursor(line);
        numbers.clear();
        std::int64_t number = 0;
        bool parsed = true;
        while (parsed && !cursor.AtEnd()) {
            parsed = cursor.Integer(number);
            if (parsed) numbers.push_back({number, walker.Number()});
        }
        if (!parsed) {
            TextScan::ReportSkippedLine(path, walker.Number());
            continue;
        }
        rejectedTrials.insert(rejectedTrials.end(), numbers.begin(), numbers.end());
    }
    return true;
}

bool LoadSynchroEvents(COmbrix& environment, const std::string& path)
{
    if (!StimulationMap::Read(path, environment.stimulationDictionary)) return false;
    return environment.stimulationDictionary.count(static_cast<std::uint16_t>(environment.referenceTrigger)) != 0;
}
