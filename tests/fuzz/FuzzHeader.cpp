// The header: the record, the sample type, the data file it names and the
// output copy's header.
#include "FuzzSupport.h"
#include "brainvision/BrainampVhdr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string header = fuzz::Put("rec.vhdr", {reinterpret_cast<const char*>(data), size});
    BrainampVhdr record;
    if (record.Process(header) &&
        (record.channelNames.size() != record.nbOfChannels || record.channelGains.size() != record.nbOfChannels))
        std::abort();
    record.ReadBinaryFormat(header);
    std::string dataPath;
    (void)BrainampVhdr().ResolveDataFile(header, dataPath);
    record.SaveEegLab(fuzz::Scratch() + "/rec.eeg", fuzz::Scratch() + "/out/copy.eeg");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Put("rec.eeg", "");
    std::string command = "mkdir -p '" + fuzz::Scratch() + "/out'";
    return std::system(command.c_str());
}
