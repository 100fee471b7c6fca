/*
 * Builds sequence, phase and display events from the words of one message line, each parser
 * reading through a cursor the caller has placed on its first word. A display takes two messages:
 * ParseDisplayable creates it with the awaited transition, then ParseTransitionResult records how
 * and when the wait ended. MakeTransition copies from the finished display, so it belongs after
 * both. Words missing from a short line read as empty and become empty names or zeros, not errors.
 */
#include "asc/Event.h"

#include "text/Paths.h"

namespace {

// Characters are stored in the 16-bit fields as the signed characters they are.
std::uint16_t CharacterValue(char c)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
}

// Keeps the low 16 bits, so the -1 of a "." word is stored as 65535 and 65536 as 0.
std::uint16_t Low16(std::int32_t value)
{
    return static_cast<std::uint16_t>(value);
}

// Moves the cursor to the next word and gives that word's character at `at` as a stop attribute;
// `shorter` when the word has no such character.
std::uint16_t NextWordCharacter(TokenCursor& cursor, std::size_t at, std::uint16_t shorter)
{
    cursor.Advance();
    const std::string_view word = cursor.Word();
    // A word past the end of the line is empty, so it gives `shorter` as well.
    return word.size() <= at ? shorter : CharacterValue(word[at]);
}

}  // namespace

std::int32_t ParseNumberToken(std::string_view word)
{
    if (word == ".") return -1;
    return static_cast<std::int32_t>(DecimalValue(word));
}

std::unique_ptr<AcqPhase> ParseAcqPhase(std::int32_t time, const TokenCursor& cursor)
{
    // Any word without LEARNING, even an empty one, counts as testing.
    return std::make_unique<AcqPhase>(Contains(cursor.Word(), "LEARNING") ? kPhaseLearning : kPhaseTesting, time);
}

std::unique_ptr<CSequence> ParseSequence(std::int32_t time, TokenCursor& cursor)
{
    const std::int32_t index = ParseNumberToken(cursor.Word());
    cursor.Advance();
    auto sequence = std::make_unique<CSequence>(kFlowSequence, index, std::string(cursor.Word()));
    cursor.Advance();
    // The constructor leaves both times at 0, so they are set here.
    sequence->start = sequence->end = time;
    return sequence;
}

std::unique_ptr<Displayable> ParseDisplayable(std::int32_t time, TokenCursor& cursor)
{
    auto d = std::make_unique<Displayable>();
    d->code = kDisplayableImage;
    d->start = d->end = time;

    static constexpr struct {
        std::string_view text;
        std::uint16_t code;
    } kAwaited[] = {
        {"time_transition", kTransitionTime},         {"mouse_transition", kTransitionMouse},
        {"keyboard_transition", kTransitionKeyboard}, {"gaze_transition", kTransitionGaze},
        {"ssacc_transition", kTransitionSSacc},       {"esacc_transition", kTransitionESacc},
        {"sfix_transition", kTransitionSFix},         {"efix_transition", kTransitionEFix},
        {"special_transition", kTransitionSpecial},
    };
    // Stays in place when no entry below matches the word.
    d->ending.typeAsked = kTransitionTime;
    for (const auto& awaited : kAwaited) {
        if (Contains(cursor.Word(), awaited.text)) {
            d->ending.typeAsked = awaited.code;
            break;
        }
    }
    // Until a result is parsed, the transition that happened is taken to be the one awaited.
    d->transition = d->ending.typeAsked;
    cursor.Advance();
    d->transitionName = std::string(cursor.Word());
    cursor.Advance();
    d->ending.timeout = ParseNumberToken(cursor.Word());
    cursor.Advance();
    // A missing word gives 0 here, not the default of 1 the field starts with.
    d->ending.nbEvents = Low16(ParseNumberToken(cursor.Word()));
    cursor.Advance();
    cursor.Advance();  // a word the stimulation program writes but nothing uses

    const std::string_view kind = cursor.Word();
    if (Contains(kind, "VIDEOWITHSOUND"))
        d->code = kDisplayableVideoSound;
    else if (Contains(kind, "VIDEOWITHOUTSOUND"))
        d->code = kDisplayableVideoNoSound;
    else if (Contains(kind, "TEXT"))
        d->code = kDisplayableText;
    cursor.Advance();
    d->name = std::string(cursor.Word());
    cursor.Advance();
    d->relativePath = std::string(cursor.Word());
    // Must follow the tests of the kind word, since a SPECIAL path overrides whatever code they
    // chose.
    if (d->relativePath == "SPECIAL") d->code = kDisplayableSpecial;
    cursor.Advance();

    d->frameNb = Low16(ParseNumberToken(cursor.Word()));
    cursor.Advance();
    // The word holds microseconds; "." or a negative count has no duration.
    const std::int32_t micros = ParseNumberToken(cursor.Word());
    // The division drops the fraction: 16667 gives 16. Without the sign test, -2000 would wrap to
    // 65534.
    d->frameDuration = micros < 0 ? 0 : Low16(micros / 1000);
    cursor.Advance();
    d->leftRect = Low16(ParseNumberToken(cursor.Word()));
    cursor.Advance();
    d->topRect = Low16(ParseNumberToken(cursor.Word()));
    cursor.Advance();
    d->rightRect = Low16(ParseNumberToken(cursor.Word()));
    cursor.Advance();
    d->bottomRect = Low16(ParseNumberToken(cursor.Word()));
    cursor.Advance();
    return d;
}

void ParseTransitionResult(Displayable& d, std::int32_t time, TokenCursor& cursor)
{
    // Set before the result is examined, so a display ends here even when its result word matches
    // no case below; its transition then stays the awaited one.
    d.end = time;
    const std::string_view result = cursor.Word();
    if (result == "TIMEOUT") {
        d.transition = kTransitionTime;
    } else if (result == "KEYBOARD") {
        // The key is the second character of its word, a space when the word has none.
        d.ending.stopAttribute = NextWordCharacter(cursor, 1, CharacterValue(' '));
        d.transition = kTransitionKeyboard;
    } else if (result == "MOUSE") {
        d.ending.stopAttribute = NextWordCharacter(cursor, 0, 0);
        cursor.Advance();
        // A "." for a coordinate is stored as 65535.
        d.ending.posX = Low16(ParseNumberToken(cursor.Word()));
        cursor.Advance();
        d.ending.posY = Low16(ParseNumberToken(cursor.Word()));
        cursor.Advance();
        d.transition = kTransitionMouse;
    } else if (result == "GAZE") {
        d.ending.stopAttribute = NextWordCharacter(cursor, 0, 0);
        cursor.Advance();
        d.transition = kTransitionGaze;
    }
}

std::unique_ptr<CTransition> MakeTransition(const Displayable& d)
{
    auto t = std::make_unique<CTransition>(d.transitionName);
    // The code is what happened, while ending.typeAsked keeps what was awaited: a timed display
    // stopped by a key has kTransitionKeyboard here and kTransitionTime there.
    t->code = d.transition;
    // A point event at the display's end, which equals its start until ParseTransitionResult has
    // run.
    t->start = t->end = d.end;
    t->fseek = d.fseek;
    t->ending = d.ending;
    return t;
}
