// The codes of the stimulation and gaze event kinds (1000 to 1024) and the
// table that names them, with the ranges of the other marker codes: triggers
// (up to 255), segment starts (256) and inserted stimulations (from 2000).
// Markers are sorted into event families by these codes and named from this
// table; the eye tracker's events carry the same codes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

enum EventKindCode : std::uint16_t {
    kDisplayableSpecial = 1000,
    kDisplayableImage = 1001,
    kDisplayableText = 1002,
    kDisplayableVideoSound = 1003,
    kDisplayableVideoNoSound = 1004,
    kDisplayableFrame = 1005,
    kTransitionTime = 1006,
    kTransitionMouse = 1007,
    kTransitionKeyboard = 1008,
    kTransitionGaze = 1009,
    kTransitionSSacc = 1010,
    kTransitionESacc = 1011,
    kTransitionSFix = 1012,
    kTransitionEFix = 1013,
    kTransitionSpecial = 1014,
    kFlowSequence = 1015,
    kFlowFixationLeft = 1016,
    kFlowFixationRight = 1017,
    kFlowSaccadeLeft = 1018,
    kFlowSaccadeRight = 1019,
    kFlowBlinkLeft = 1020,
    kFlowBlinkRight = 1021,
    kPhaseLearning = 1022,
    kPhaseTesting = 1023,
    kRecordStep = 1024,
};

inline constexpr std::uint16_t kLastTriggerCode = 255;
inline constexpr std::uint16_t kSegmentCode = 256;
inline constexpr std::uint16_t kFirstEventStimCode = 2000;

// The 25 kinds, code to name ("displayableSpecial" ... "recordStep"), built on first use and never changed.
const std::map<int, std::string>& EventKindNames();

// The name of a kind's code; the empty text for a code that names no kind.
const std::string& EventKindName(int code);

// The name of a marker code in a stimulation log made from markers: "trigger" and three digits up
// to 255, "segment256", "EventStim" and four digits from 2000, else its event kind's name.
std::string MarkerCodeName(std::uint16_t code);
