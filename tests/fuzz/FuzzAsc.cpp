// An eye tracker's ASC file through the whole reader and its MAT file: the
// input is the ASC file, then optionally a trigger-name file. The input's
// size chooses the options: bit 0 pupils (-p), bit 1 video frames (-v),
// bit 2 a false-blink limit of 100 ms (-f 100). A corrupted file stops the
// parse with a false result, so the next input goes on.
#include "FuzzSupport.h"
#include "asc/AscReader.h"
#include "mat/EyeTrackerMat.h"
#include "model/Recording.h"
#include "text/DerivedNames.h"
#include "text/RunContext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RunContext console(stdout);
    const auto parts = fuzz::Parts(data, size);
    const std::string asc = fuzz::Put("rec.asc", parts[0]);
    fuzz::Drop("rec.asc.mat");
    const AscSource source = ProbeAsc(asc, "", parts.size() > 1 ? fuzz::Put("names.txt", parts[1]) : std::string());
    if (!source.isAsc) return 0;
    AscOptions options;
    options.triggerNamesFile = source.triggerNamesFile;
    options.pupil = (size & 1) != 0;
    options.videoFrames = (size & 2) != 0;
    options.falseBlinkMsec = (size & 4) != 0 ? 100 : 0;
    options.logFile = AscLogPath(source.matFile);
    AscReader reader(console, options);
    // A short grid: the time range of a small input may span days.
    reader.Parse().myMaxGridMsec = 20000;
    if (!reader.Read(asc)) return 0;
    Recording recording;
    reader.Fill(recording);
    SaveEyeTrackerMat(console, recording, source.matFile);
    return 0;
}
