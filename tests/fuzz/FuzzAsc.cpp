// An eye tracker's ASC file through the whole reader and its MAT file: the
// input is the ASC file, then optionally a trigger-name file. The input's
// size chooses the options: bit 0 pupils (-p), bit 1 video frames (-v),
// bit 2 a false-blink limit of 100 ms (-f 100). A corrupted file stops the
// parse with a false result, so the next input goes on.
#include "FuzzSupport.h"
#include "text/RunSettings.h"
#include "asc/AscRawData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::Parts(data, size);
    const std::string asc = fuzz::Put("rec.asc", parts[0]);
    fuzz::Drop("rec.asc.mat");
    RunSettings settings;
    if (parts.size() > 1) settings.triggerNamesFile = fuzz::Put("names.txt", parts[1]);
    settings.pupilSize = (size & 1) != 0;
    settings.videoFrames = (size & 2) != 0;
    settings.falseBlinkMsec = (size & 4) != 0 ? 100 : 0;
    if (!IsAscFile(settings, asc)) return 0;
    AscRawData reader;
    // A short grid: the time range of a small input may span days.
    reader.myMaxGridMsec = 20000;
    if (reader.Process(settings)) reader.SaveMatFile(settings);
    return 0;
}
