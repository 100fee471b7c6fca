// The environment list.
#include "FuzzSupport.h"
#include "insertion/EnvironmentList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Put("list.txt", {reinterpret_cast<const char*>(data), size});
    RunContext context;
    const std::optional<std::vector<Environment>> list = ReadEnvironmentList(context, path);
    // A refused list has no value to walk and ends here; for an accepted one, OutputCopyOf must
    // cope with every environment, its result unused.
    if (!list) return 0;
    for (const Environment& environment : *list) (void)OutputCopyOf(environment);
    return 0;
}
