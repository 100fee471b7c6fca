#include "insertion/CleanFile.h"

#include "platform/Platform.h"
#include "text/MemoryFile.h"
#include "text/Paths.h"
#include "text/TextScan.h"

bool ReadCleanFile(RunContext& context, const std::string& path, std::vector<CleanFileEntry>& rejectedTrials)
{
    rejectedTrials.clear();
    // No clean file means that no trial was rejected.
    if (path.empty() || !Platform::Status(path)) return true;

    MemoryFile file;
    if (!file.Read(context, path)) return false;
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
            TextScan::ReportSkippedLine(context, path, walker.Number());
            continue;
        }
        rejectedTrials.insert(rejectedTrials.end(), numbers.begin(), numbers.end());
    }
    return true;
}

bool LoadSynchroEvents(RunContext& context, const std::string& path, std::int16_t referenceTrigger,
                       StimulationMap& dictionary)
{
    dictionary.clear();
    if (!StimulationMap::Read(context, path, dictionary)) return false;
    return dictionary.count(static_cast<std::uint16_t>(referenceTrigger)) != 0;
}
