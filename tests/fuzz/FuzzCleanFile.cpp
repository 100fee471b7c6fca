// The clean file.
#include "FuzzSupport.h"
#include "insertion/CleanFile.h"
#include "text/RunContext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader takes a path, so the input goes through a file; refused and accepted inputs both
    // end in 0.
    const std::string path = fuzz::Put("clean.txt", {reinterpret_cast<const char*>(data), size});
    RunContext context;
    std::vector<CleanFileEntry> rejected;
    ReadCleanFile(context, path, rejected);
    return 0;
}
