#include "mat/MatFile.h"

#include "mat/BrainampMat.h"
#include "mat/EyeTrackerMat.h"

namespace {

// One MAT layout: the format it writes and its writer.
struct MatLayout {
    SourceFormat format;
    bool (*save)(RunContext& context, const Recording& recording, const std::string& matFile);
};

// A new source format adds its row here.
constexpr MatLayout kLayouts[] = {
    {SourceFormat::BrainVision, SaveEegAcqMatFile},
    {SourceFormat::EyeTracker, SaveEyeTrackerMat},
};

}  // namespace

bool SaveMatFile(RunContext& context, const Recording& recording, const std::string& matFile)
{
    for (const MatLayout& layout : kLayouts)
        if (layout.format == recording.format) return layout.save(context, recording, matFile);
    return false;
}
