// The header: the record, the sample type, the data file it names and the
// output copy's header.
#include "FuzzSupport.h"
#include "brainvision/BrainampVhdr.h"
#include "text/RunContext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunContext console;
    const std::string header = fuzz::Put("rec.vhdr", {reinterpret_cast<const char*>(data), size});
    BrainampVhdr record;
    // A header that Process accepts must give one name and one gain per channel; a mismatch
    // aborts, which the fuzzer reports as a crash.
    if (record.Process(console, header) &&
        (record.channelNames.size() != record.nbOfChannels || record.channelGains.size() != record.nbOfChannels))
        std::abort();
    // Not conditional on Process: a refused header goes through these calls too.
    record.ReadBinaryFormat(console, header);
    std::string dataPath;
    (void)BrainampVhdr().ResolveDataFile(console, header, dataPath);
    record.SaveEegLab(console, fuzz::Scratch() + "/rec.eeg", fuzz::Scratch() + "/out/copy.eeg");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Done once, before the first input; a nonzero status from mkdir is passed back.
    fuzz::Put("rec.eeg", "");
    std::string command = "mkdir -p '" + fuzz::Scratch() + "/out'";
    return std::system(command.c_str());
}
