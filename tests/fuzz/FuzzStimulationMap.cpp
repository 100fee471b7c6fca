// The stimulation log: read, then written and read back unchanged.
#include "FuzzSupport.h"
#include "model/StimulationMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Put("log.event.txt", {reinterpret_cast<const char*>(data), size});
    StimulationMap map;
    if (!StimulationMap::Read(path, map)) return 0;
    const std::string copy = fuzz::Scratch() + "/copy.event.txt";
    if (!StimulationMap::Write(copy, map)) std::abort();
    StimulationMap again;
    if (!StimulationMap::Read(copy, again)) std::abort();
    if (again.size() != map.size()) std::abort();
    for (const auto& [code, entry] : map) {
        const auto found = again.find(code);
        if (found == again.end() || found->second.count != entry.count ||
            found->second.name != StimulationMap::NameForFile(code, entry.name))
            std::abort();
    }
    return 0;
}
