/*
 * Builds the kinds of marker the insertion works on: the constructor picked fixes kind and, for
 * segment starts and plain other markers, sets excluded.
 */
#include "lumevalib/BrainampVmrk.h"

#include <utility>

CMarker::CMarker(std::string text_, std::uint16_t code_, std::uint32_t position_, std::int32_t points_)
    : kind(Stimulus), text(std::move(text_)), code(code_), position(position_), points(points_)
{
}
CMarker::CMarker(std::string text_, std::uint32_t position_, std::string date_)
    : kind(NewSegment), excluded(true), text(std::move(text_)), code(256), position(position_), date(std::move(date_))
{
}
// Event stimulations are of kind Other too, so excluded must be true here: IsEventStim would
// otherwise accept this marker and CopyTrial would copy it.
CMarker::CMarker(std::string text_, std::uint32_t position_)
    : kind(Other), excluded(true), text(std::move(text_)), position(position_)
{
}
CMarker::CMarker(std::uint16_t code_, std::string name_, std::string text_, std::uint32_t position_)
    : kind(Other), text(std::move(text_)), name(std::move(name_)), code(code_), position(position_)
{
}
double CMarker::ComputeStartTime(double) { return startTime = 0.0; }
bool BrainampVmrk::Process(const std::string&, bool) { return true; }
bool BrainampVmrk::SaveEegLab(const std::string&, const std::string&) const { return false; }
