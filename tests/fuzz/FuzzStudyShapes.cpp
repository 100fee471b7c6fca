// The insertion on generated studies: the input chooses the study's shape
// (it seeds the generator), and every shape must keep the insertion's account
// and put every inserted marker in its own trial.
#include <cstdio>

#include "FuzzSupport.h"
#include "StudyShapes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // FNV-1a of the input: every byte moves the seed.
    std::uint64_t seed = 1469598103934665603ULL;
    for (std::size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ULL;
    // Soundness and the account on every shape; that every intact trial is paired, on the unit
    // test's fixed shapes: a shape whose trials hold little but their reference markers may leave
    // an intact one unpaired, reported, and the pairing must never guess it into a place.
    const std::string failure = studyshapes::Check(studyshapes::Generate(seed), fuzz::Scratch(), false);
    if (!failure.empty()) {
        std::fprintf(stderr, "study shape %llu: %s\n", static_cast<unsigned long long>(seed), failure.c_str());
        std::abort();
    }
    return 0;
}
