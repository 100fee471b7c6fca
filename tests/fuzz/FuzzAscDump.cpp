// The ASC reader's parse dump ("-G"): the input is the dump of a small fixed
// ASC file; a dump that does not hold together is refused, the file parsed
// again and the dump rewritten. The MAT file is then written from what was loaded.
#include "FuzzSupport.h"

#include <algorithm>
#include <string>

#include "asc/AscParseDump.h"
#include "asc/AscReader.h"
#include "mat/EyeTrackerMat.h"
#include "model/Recording.h"
#include "text/DerivedNames.h"
#include "text/RunContext.h"

namespace {

const char kAsc[] =
    "** CONVERTED FROM D:\\s01.edf using edfapi\n"
    "MSG\t1000 SCREEN WIDTH 1024\nMSG\t1000 SCREEN HEIGHT 768\n"
    "START\t1000 \tLEFT\tRIGHT\tSAMPLES\tEVENTS\n"
    "SAMPLES\tGAZE\tLEFT\tRIGHT\tRATE\t500.00\tTRACKING\tCR\n"
    "MSG\t1000 BEGIN PHASE LEARNING\n"
    "1000\t100.0\t200.0\t900.0\t103.0\t200.0\t910.0\t.....\n"
    "MSG\t1002 BEGIN TRANSITION time_transition t 0 1 x IMAGE a.bmp a.bmp 1 0 0 0 10 10\n"
    "1002\t101.0\t201.0\t900.0\t104.0\t201.0\t910.0\t.....\n"
    "INPUT\t1002\t5\nSFIX L 1002\n"
    "1004\t102.0\t202.0\t900.0\t105.0\t202.0\t910.0\t.....\n"
    "EFIX L 1002\t1004\t3\t101.0\t201.0\t900\n"
    "MSG\t1004 END TRANSITION KEYBOARD abc\nMSG\t1006 END PHASE\n"
    "END\t1006 \tSAMPLES\tEVENTS\tRES\t 38.96\t 34.40\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RunContext console(stdout);
    const std::string asc = fuzz::Put("dump.asc", kAsc);
    const AscSource source = ProbeAsc(asc, "", "");
    if (!source.isAsc) return 0;
    AscOptions options;
    options.debugDump = true;
    options.logFile = AscLogPath(source.matFile);
    AscReader reader(console, options);
    // The input's first bytes become the identity of this source as it is now, so that the
    // rest of the dump is read (seeds are dumps of other files).
    reader.Parse().myFileName = asc;
    const std::string identity = DumpIdentity(reader.Parse());
    std::string dump(reinterpret_cast<const char*>(data), size);
    dump.replace(0, std::min(dump.size(), identity.size()), identity);
    fuzz::Put("dump.asc.dbg", dump);
    if (!reader.Read(asc)) return 0;
    Recording recording;
    reader.Fill(recording);
    SaveEyeTrackerMat(console, recording, source.matFile);
    return 0;
}
