// The event-stimulation file.
#include "FuzzSupport.h"
#include "insertion/EventStimMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Put("stim.txt", {reinterpret_cast<const char*>(data), size});
    // Context and map are made anew for each input, so no entries carry over to the next.
    RunContext context;
    EventStimMap map;
    map.Read(context, path);
    return 0;
}
