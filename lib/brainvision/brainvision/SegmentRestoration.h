// The restoration of the data segments that artefact rejection cut out: the gaps between the
// segment starts are worked out once, from the markers and the size of the data file, before
// the data is read; the sample store reads each piece of the data into its restored place, and
// the restoration then reports what it refused and moves the stimuli onto the recording's clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brainvision/BrainampEEG.h"

class BrainampVhdr;
class BrainampVmrk;

// What one restoration puts back.
struct SegmentPlan {
    std::vector<SegmentGap> gaps;       // the fill before each segment start with missing points
    std::vector<std::string> refused;   // texts of the segment starts whose gap is not restored
    std::vector<std::int64_t> missing;  // points put back before each segment start, in the order of
                                        // the list's segments (0 when none or refused)
};

// Sets header.nbOfSamples for valueCount values held (all counted in 64 bits), and returns the
// gaps to put back and the points missing before each segment start. A gap is
// refused (and named in refused) when it is longer than a day or its date runs backwards.
SegmentPlan PlanSegmentRestoration(BrainampVmrk& markers, BrainampVhdr& header, std::uint64_t valueCount);
