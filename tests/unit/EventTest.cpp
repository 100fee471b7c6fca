/*
 * Parses the words of message lines into events and checks the fields they come back with. Words
 * splits a line and lends its pieces to a TokenCursor, which the parsers advance as they read. A
 * displayable is made first, with its end equal to its start; ParseTransitionResult later writes
 * into that same object when and how it ended, and MakeTransition derives a separate event from
 * the outcome, so these calls have to come in that order.
 */
#include "asc/Event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Words of one message line, split at blanks, kept alive for the cursor.
struct Words {
    explicit Words(const std::string& line)
    {
        // The texts are all stored before the first view is made. A growing vector moves its
        // strings, and a short string keeps its characters inside itself, so a view taken earlier
        // would dangle.
        std::size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && line[at] == ' ') ++at;
            const std::size_t begin = at;
            while (at < line.size() && line[at] != ' ') ++at;
            if (at > begin) texts.push_back(line.substr(begin, at - begin));
        }
        for (const auto& t : texts) views.emplace_back(t);
    }
    // The cursor is given a pointer into views, so the Words object has to outlive it.
    TokenCursor Cursor() const { return TokenCursor(views.data(), views.size()); }
    std::vector<std::string> texts;
    std::vector<std::string_view> views;
};

std::unique_ptr<Displayable> Display(const std::string& words, std::int32_t time = 7)
{
    // These words are gone when the caller reads d->name or d->relativePath, so the event has to
    // hold its own text.
    Words w(words);
    TokenCursor cursor = w.Cursor();
    auto d = ParseDisplayable(time, cursor);
    // A displayable takes 14 words whatever its kind: five for the transition, the kind, two
    // names, two frame numbers and four edges.
    EXPECT_EQ(cursor.Position(), 14u);
    return d;
}

}  // namespace

TEST(EventTest, NumberTokens)
{
    const struct {
        const char* word;
        std::int32_t value;
    } cases[] = {{".", -1}, {"42", 42}, {"-3", -3}, {"  +8x", 8}, {"abc", 0}, {"..", 0}, {"", 0}};
    // A lone dot means no value and gives -1. Otherwise leading blanks and a sign are accepted and
    // reading stops at the first character that is no digit; with no digit read the result is 0,
    // which is why ".." gives 0 and not -1.
    for (const auto& c : cases) EXPECT_EQ(ParseNumberToken(c.word), c.value) << c.word;
}

TEST(EventTest, DisplayableKindsAndFields)
{
    const struct {
        const char* words;
        std::uint16_t code;
        std::uint16_t typeAsked;
    } cases[] = {
        {"mouse_transition tn 100 2 x IMAGE img a.bmp 1 0 0 0 10 10", kDisplayableImage, kTransitionMouse},
        {"zz_efix_transition tn 100 2 x TEXT hello a 1 0 0 0 10 10", kDisplayableText, kTransitionEFix},
        {"nothing tn 100 2 x VIDEOWITHSOUND v a.avi 1 0 0 0 10 10", kDisplayableVideoSound, kTransitionTime},
        {"time_transition tn 100 2 x VIDEOWITHOUTSOUND v a.avi 1 0 0 0 10 10", kDisplayableVideoNoSound,
         kTransitionTime},
        {"gaze_transition tn 100 2 x TEXT s SPECIAL 1 0 0 0 10 10", kDisplayableSpecial, kTransitionGaze},
    };
    // The first word gives the transition asked for, found even behind a prefix as in
    // zz_efix_transition, and time when nothing matches. The sixth word gives the kind, but
    // SPECIAL as the eighth turns a TEXT into a special displayable.
    for (const auto& c : cases) {
        auto d = Display(c.words);
        EXPECT_EQ(d->code, c.code) << c.words;
        EXPECT_EQ(d->ending.typeAsked, c.typeAsked) << c.words;
        EXPECT_EQ(d->transition, c.typeAsked) << c.words;
    }

    auto d = Display("keyboard_transition next . . unused IMAGE pic.bmp img/pic.bmp . 40000 1 2 300 400");
    EXPECT_EQ(d->transitionName, "next");
    // Both dots are read as -1; the signed timeout keeps it, while the 16-bit nbEvents and frameNb
    // show it as 65535.
    EXPECT_EQ(d->ending.timeout, -1);
    EXPECT_EQ(d->ending.nbEvents, 65535);
    EXPECT_EQ(d->name, "pic.bmp");
    EXPECT_EQ(d->relativePath, "img/pic.bmp");
    EXPECT_EQ(d->frameNb, 65535);
    // The word 40000 is divided by 1000.
    EXPECT_EQ(d->frameDuration, 40);
    EXPECT_EQ(d->leftRect, 1);
    EXPECT_EQ(d->topRect, 2);
    EXPECT_EQ(d->rightRect, 300);
    EXPECT_EQ(d->bottomRect, 400);
    EXPECT_EQ(d->start, 7);
    EXPECT_EQ(d->end, 7);
    EXPECT_EQ(d->framePlayed, 1);
    EXPECT_EQ(d->frameFirst, 0);

    // A frame duration of "." or below zero has no length.
    EXPECT_EQ(Display("t n 1 1 x IMAGE a b 1 . 0 0 1 1")->frameDuration, 0);
    EXPECT_EQ(Display("t n 1 1 x IMAGE a b 1 -40000 0 0 1 1")->frameDuration, 0);
}

TEST(EventTest, TransitionResults)
{
    const struct {
        const char* words;
        std::uint16_t transition;
        std::uint16_t stopAttribute;
        std::uint16_t posX, posY;
    } cases[] = {
        {"TIMEOUT", kTransitionTime, 0, 0, 0},
        {"KEYBOARD a", kTransitionKeyboard, 32, 0, 0},
        {"KEYBOARD <b>", kTransitionKeyboard, 'b', 0, 0},
        {"KEYBOARD \xe9\xe8", kTransitionKeyboard, 0xffe8, 0, 0},
        {"MOUSE L 120 . ", kTransitionMouse, 'L', 120, 65535},
        {"GAZE R", kTransitionGaze, 'R', 0, 0},
        {"OTHER x", kTransitionMouse, 0, 0, 0},
        {"KEYBOARD", kTransitionKeyboard, 32, 0, 0},  // a cut line reads nothing beyond its words
    };
    for (const auto& c : cases) {
        // A new mouse display for each case, so that OTHER, which matches no known result, is seen
        // to leave the mouse transition as it was.
        auto d = Display("mouse_transition tn 100 2 x IMAGE img a.bmp 1 0 0 0 10 10");
        Words w(c.words);
        TokenCursor cursor = w.Cursor();
        ParseTransitionResult(*d, 99, cursor);
        EXPECT_EQ(d->end, 99) << c.words;
        EXPECT_EQ(d->transition, c.transition) << c.words;
        // A key is taken from the second character of its word: <b> gives b, and a one-letter word
        // or none gives a blank, 32. The byte E8 is widened as a signed char, -24, hence 0xffe8. A
        // mouse or gaze result uses the first character.
        EXPECT_EQ(d->ending.stopAttribute, c.stopAttribute) << c.words;
        EXPECT_EQ(d->ending.posX, c.posX) << c.words;
        EXPECT_EQ(d->ending.posY, c.posY) << c.words;
    }
}

TEST(EventTest, TransitionOfAMouseEndedDisplay)
{
    auto d = Display("keyboard_transition choose 5000 1 x IMAGE img a.bmp 1 0 0 0 10 10", 10);
    d->fseek = 33;
    Words w("MOUSE 1 640 480");
    TokenCursor cursor = w.Cursor();
    ParseTransitionResult(*d, 250, cursor);
    auto t = MakeTransition(*d);
    EXPECT_EQ(t->code, kTransitionMouse);
    // A transition is a point in time at the display's end, so both its times are 250 and the
    // display's start, 10, is not used.
    EXPECT_EQ(t->start, 250);
    EXPECT_EQ(t->end, 250);
    EXPECT_EQ(t->fseek, 33u);
    // The code tells what ended the display, the mouse, while typeAsked keeps the keyboard that
    // was asked for.
    EXPECT_EQ(t->ending.typeAsked, kTransitionKeyboard);
    EXPECT_EQ(t->ending.timeout, 5000);
    EXPECT_EQ(t->ending.nbEvents, 1);
    EXPECT_EQ(t->ending.stopAttribute, '1');
    EXPECT_EQ(t->ending.posX, 640);
    EXPECT_EQ(t->ending.posY, 480);
    // The name comes from the transition's own word, not from the displayable's name, img.
    EXPECT_EQ(t->name, "choose");
}

TEST(EventTest, SequencesAndPhases)
{
    Words w("4 block_A rest");
    TokenCursor cursor = w.Cursor();
    auto s = ParseSequence(12, cursor);
    EXPECT_EQ(s->code, kFlowSequence);
    EXPECT_EQ(s->index, 4);
    EXPECT_EQ(s->name, "block_A");
    EXPECT_EQ(s->start, 12);
    EXPECT_EQ(s->end, 12);
    // Two words are taken and the cursor is left on the third for whoever reads on.
    EXPECT_EQ(cursor.Word(), "rest");

    Words learning("PRE_LEARNING_1");
    // The phase is recognised inside a longer word, here between PRE_ and _1.
    EXPECT_EQ(ParseAcqPhase(3, learning.Cursor())->code, kPhaseLearning);
    Words testing("TEST");
    auto phase = ParseAcqPhase(3, testing.Cursor());
    EXPECT_EQ(phase->code, kPhaseTesting);
    EXPECT_EQ(phase->end, 3);

    // Events of every class are destroyed through the base.
    std::unique_ptr<Event> owned = std::make_unique<FixationSaccade>(kFlowFixationLeft, 1, 2, 3.0, 4.0, 5.0, 6.0);
    EXPECT_EQ(owned->fseek, 0u);
}
