// The stimulation log: read, then written and read back unchanged.
#include "FuzzSupport.h"
#include "model/StimulationMap.h"
#include "text/RunContext.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Put("log.event.txt", {reinterpret_cast<const char*>(data), size});
    StimulationMap map;
    if (!StimulationMap::Read(context, path, map)) return 0;
    const std::string copy = fuzz::Scratch() + "/copy.event.txt";
    if (!StimulationMap::Write(context, copy, map)) std::abort();
    StimulationMap again;
    if (!StimulationMap::Read(context, copy, again)) std::abort();
    if (again.size() != map.size()) std::abort();
    for (const auto& [code, entry] : map) {
        const auto found = again.find(code);
        if (found == again.end() || found->second.count != entry.count ||
            found->second.name != StimulationMap::NameForFile(code, entry.name))
            std::abort();
    }
    return 0;
}
