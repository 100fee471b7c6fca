/*
 * Turns marker codes into names: event kinds are looked up in one shared constant table, while
 * trigger and inserted stimulation names are built from the number, so MarkerCodeName tests those
 * ranges before it falls back on the lookup.
 */
#include "model/EventKindNames.h"

#include <cstdio>

namespace {

// digits is a minimum width filled with zeros: 7 with 3 digits gives "trigger007", but 12345 with
// 4 digits stays whole as "EventStim12345".
std::string Padded(const char* prefix, unsigned code, int digits)
{
    // The longest result here, "EventStim65535", needs 15 bytes with its NUL; snprintf would cut a
    // longer one.
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*u", prefix, digits, code);
    return text;
}

}  // namespace

const std::map<int, std::string>& EventKindNames()
{
    static const std::map<int, std::string> names = {
        {kDisplayableSpecial, "displayableSpecial"},
        {kDisplayableImage, "displayableImage"},
        {kDisplayableText, "displayableText"},
        {kDisplayableVideoSound, "displayableVideoSound"},
        {kDisplayableVideoNoSound, "displayableVideoNoSound"},
        {kDisplayableFrame, "displayableFrame"},
        {kTransitionTime, "transitionTime"},
        {kTransitionMouse, "transitionMouse"},
        {kTransitionKeyboard, "transitionKeyboard"},
        {kTransitionGaze, "transitionGaze"},
        {kTransitionSSacc, "transitionSSacc"},
        {kTransitionESacc, "transitionESacc"},
        {kTransitionSFix, "transitionSFix"},
        {kTransitionEFix, "transitionEFix"},
        {kTransitionSpecial, "transitionSpecial"},
        {kFlowSequence, "flowSequence"},
        {kFlowFixationLeft, "flowFixationLeft"},
        {kFlowFixationRight, "flowFixationRight"},
        {kFlowSaccadeLeft, "flowSaccadeLeft"},
        {kFlowSaccadeRight, "flowSaccadeRight"},
        {kFlowBlinkLeft, "flowBlinkLeft"},
        {kFlowBlinkRight, "flowBlinkRight"},
        {kPhaseLearning, "phaseLearning"},
        {kPhaseTesting, "phaseTesting"},
        {kRecordStep, "recordStep"},
    };
    return names;
}

const std::string& EventKindName(int code)
{
    // A code without a kind reads as the empty text; the table itself is never extended.
    static const std::string none;
    const auto& names = EventKindNames();
    const auto found = names.find(code);
    // Both strings are static, so the returned reference outlives the call.
    return found == names.end() ? none : found->second;
}

std::string MarkerCodeName(std::uint16_t code)
{
    if (code <= kLastTriggerCode) return Padded("trigger", code, 3);
    if (code == kSegmentCode) return "segment256";
    if (code >= kFirstEventStimCode) return Padded("EventStim", code, 4);
    // Codes 257 to 1999 get here; one outside the table, such as 300 or 1025, gives the empty
    // text.
    return EventKindName(code);
}
