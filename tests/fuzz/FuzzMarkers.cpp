// The marker file: read with and without the markers of other types, the
// output copy's marker file written from it and read back.
#include <algorithm>
#include <string_view>
#include <vector>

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
        // sections and line ends: read back, it gives the same definitions at the same places.
        // Segment starts at one place may come back in another order among themselves, since
        // reading puts each before the markers already at its place.
        BrainampVmrk back;
        back.Process(console, fuzz::Scratch() + "/out/copy.vmrk", true);
        if (back.markers.size() != all.markers.size()) std::abort();
        std::vector<std::string_view> written, read;
        for (std::size_t i = 0; i < all.markers.size(); ++i) {
            if (back.markers[i].position != all.markers[i].position) std::abort();
            written.push_back(all.markers[i].text);
            read.push_back(back.markers[i].text);
        }
        std::sort(written.begin(), written.end());
        std::sort(read.begin(), read.end());
        if (written != read) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string command = "mkdir -p '" + fuzz::Scratch() + "/out'";
    return std::system(command.c_str());
}
