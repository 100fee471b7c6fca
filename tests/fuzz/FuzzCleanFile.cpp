// The clean file.
#include "FuzzSupport.h"
#include "insertion/CleanFile.h"
#include "insertion/OmbrixList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    COmbrix environment;
    environment["cleanFileFullPath"] = fuzz::Put("clean.txt", {reinterpret_cast<const char*>(data), size});
    std::vector<CleanFileEntry> rejected;
    ReadCleanFile(environment, rejected);
    return 0;
}
