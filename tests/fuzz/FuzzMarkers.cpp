// The marker file: read with and without the markers of other types, the
// output copy's marker file written from it and read back.
#include "FuzzSupport.h"
#include "brainvision/BrainampVmrk.h"
#include "text/RunContext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunContext console;
    const std::string markers = fuzz::Put("rec.vmrk", {reinterpret_cast<const char*>(data), size});
    BrainampVmrk some;
    some.Process(console, markers, false);
    BrainampVmrk all;
    all.Process(console, markers, true);
    for (const BrainampVmrk* list : {&some, &all})
        for (const std::size_t index : list->segments)
            if (index >= list->markers.size() || list->markers[index].kind != NewSegment) std::abort();
    fuzz::Drop("out/copy.vmrk");
    if (all.SaveEegLab(console, fuzz::Scratch() + "/out/copy.eeg", fuzz::Scratch() + "/rec.eeg")) {
        BrainampVmrk back;
        back.Process(console, fuzz::Scratch() + "/out/copy.vmrk", true);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string command = "mkdir -p '" + fuzz::Scratch() + "/out'";
    return std::system(command.c_str());
}
