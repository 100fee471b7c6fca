// The gaze and stimulation events of an ASC file that reach its MAT file: one small class
// family rooted in Event, held in lists of base pointers and destroyed through
// them. The parse operations read the words of one message line of the eye
// tracker's file, written there by the stimulation program.
#pragma once

#include "model/EventKindNames.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class Event {
public:
    Event(std::uint16_t code, std::int32_t start, std::int32_t end) : code(code), start(start), end(end) {}
    virtual ~Event() = default;

    std::uint16_t code = 0;   // kind code or trigger value
    std::int32_t start = 0;   // first sample
    std::int32_t end = 0;     // last sample; start for point events
    std::uint32_t fseek = 0;  // index of the line that produced the event
};

class Trigger : public Event {
public:
    Trigger(std::uint16_t code, std::int32_t time) : Event(code, time, time) {}
};

class Blink : public Event {
public:
    Blink(std::uint16_t code, std::int32_t start, std::int32_t end) : Event(code, start, end) {}
};

class Frame : public Event {
public:
    explicit Frame(std::int32_t time) : Event(kDisplayableFrame, time, time) {}
};

class Record : public Event {
public:
    explicit Record(std::int32_t time) : Event(kRecordStep, time, time) {}
    bool ended = false;  // its END line came; a block without one ends at its last sample
};

class AcqPhase : public Event {
public:
    AcqPhase(std::uint16_t code, std::int32_t time) : Event(code, time, time) {}
};

// A message line of the file that no other family takes: its text as written, at its sample.
// Its family has no kind code (code 0) and takes no place among all events.
class Message : public Event {
public:
    Message(std::int32_t time, std::string text) : Event(0, time, time), text(std::move(text)) {}
    std::string text;         // all that follows the time, as written
    std::int32_t offset = 0;  // the whole number leading a text of more words, in ms; 0 without one
};

class FixationSaccade : public Event {
public:
    FixationSaccade(std::uint16_t code, std::int32_t start, std::int32_t end, double startX, double startY, double endX,
                    double endY)
        : Event(code, start, end), startX(startX), startY(startY), endX(endX), endY(endY)
    {
    }
    double startX = 0.0;
    double startY = 0.0;
    double endX = 0.0;
    double endY = 0.0;
};

class CSequence : public Event {
public:
    CSequence(std::uint16_t code, std::int32_t index, std::string name)
        : Event(code, 0, 0), index(static_cast<std::uint16_t>(index)), name(std::move(name))
    {
    }
    std::uint16_t index = 0;  // the sequence number given by the stimulation program
    std::string name;
};

// What a display waited for and how its wait ended: kept by the display, and
// copied whole into the transition made from it.
struct TransitionFields {
    std::uint16_t typeAsked = kTransitionTime;  // the transition the display waited for
    std::int32_t timeout = 0;
    std::uint16_t nbEvents = 1;
    std::uint16_t stopAttribute = 0;  // the key or button that ended it
    std::uint16_t posX = 0;           // where the mouse was then
    std::uint16_t posY = 0;
};

// A display and the transition that ended it.
class Displayable : public Event {
public:
    Displayable() : Event(0, 0, 0) {}
    std::uint16_t frameNb = 1;
    std::uint16_t framePlayed = 1;
    std::uint16_t frameFirst = 0;
    std::uint16_t frameDuration = 0;  // milliseconds
    std::uint16_t leftRect = 0;
    std::uint16_t topRect = 0;
    std::uint16_t rightRect = 0;
    std::uint16_t bottomRect = 0;
    std::uint16_t transition = kTransitionTime;  // the transition that happened
    TransitionFields ending;
    std::string name;
    std::string relativePath;
    std::string transitionName;
};

class CTransition : public Event {
public:
    CTransition() : Event(0, 0, 0) {}
    explicit CTransition(std::string name) : Event(0, 0, 0), name(std::move(name)) {}
    TransitionFields ending;
    std::string name;
};

// A read position in the words of one message line. Reading past the last
// word gives an empty word, so a short line never reads outside its list.
class TokenCursor {
public:
    TokenCursor(const std::string_view* words, std::size_t count, std::size_t at = 0)
        : words_(words), count_(count), at_(at)
    {
    }
    std::string_view Word() const { return at_ < count_ ? words_[at_] : std::string_view(); }
    void Advance() { ++at_; }
    std::size_t Position() const { return at_; }

private:
    const std::string_view* words_;
    std::size_t count_;
    std::size_t at_;
};

// -1 for ".", else the decimal value written at the start of the word (0 without digits).
std::int32_t ParseNumberToken(std::string_view word);

// A learning or testing phase from the phase word at the cursor; the cursor stays.
std::unique_ptr<AcqPhase> ParseAcqPhase(std::int32_t time, const TokenCursor& cursor);
// A sequence from its number and name words; the cursor moves past both.
std::unique_ptr<CSequence> ParseSequence(std::int32_t time, TokenCursor& cursor);
// A display from the fourteen words of a BEGIN TRANSITION message starting
// with the awaited transition kind; the cursor moves past them.
std::unique_ptr<Displayable> ParseDisplayable(std::int32_t time, TokenCursor& cursor);
// Completes a display with the words of its END TRANSITION message.
void ParseTransitionResult(Displayable& displayable, std::int32_t time, TokenCursor& cursor);
// The transition that ended a display, as an event of its own.
std::unique_ptr<CTransition> MakeTransition(const Displayable& displayable);
