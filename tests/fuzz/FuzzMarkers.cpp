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
        // The copy holds the list where its readers look for markers, whatever the source's
        // sections and line ends: read back, it gives the same definitions in the same order.
        BrainampVmrk back;
        back.Process(console, fuzz::Scratch() + "/out/copy.vmrk", true);
        if (back.markers.size() != all.markers.size()) std::abort();
        for (std::size_t i = 0; i < all.markers.size(); ++i)
            if (back.markers[i].text != all.markers[i].text) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string command = "mkdir -p '" + fuzz::Scratch() + "/out'";
    return std::system(command.c_str());
}
