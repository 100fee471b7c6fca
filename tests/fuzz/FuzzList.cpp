// The environment list.
#include "FuzzSupport.h"
#include "insertion/OmbrixList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Put("list.txt", {reinterpret_cast<const char*>(data), size});
    OmbrixList list;
    if (!OmbrixList::Read(path, list)) return 0;
    for (const COmbrix& environment : list) (void)GetValue(environment, "eegRejectFileFullPath");
    return 0;
}
