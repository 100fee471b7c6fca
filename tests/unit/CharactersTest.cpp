// The one rule by which a text's bytes become characters.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/Characters.h"

using Characters::Codepage;

TEST(Characters, EachTextIsDecodedByItsFilesCodepageElseByItsOwnBytes)
{
    struct Case {
        std::string_view bytes;
        Codepage codepage;
        std::u32string characters;
    };
    const Case cases[] = {
        {"", Codepage::Undeclared, U""},
        {"plain", Codepage::Windows1252, U"plain"},
        // Undeclared or UTF-8: valid UTF-8 is UTF-8, from two bytes to four.
        {"Jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", Codepage::Undeclared, U"Jos\u00E9 \u20AC \U0001F600"},
        {"Jos\xC3\xA9", Codepage::Utf8, U"Jos\u00E9"},
        // Any byte that is not part of valid UTF-8 makes the whole text Latin-1, so that a Latin-1
        // text whose accents happen to pair up is never read half one way and half the other.
        {"R\xE9ponse \xC3\xA9", Codepage::Undeclared, U"R\u00E9ponse \u00C3\u00A9"},
        {"R\xE9ponse", Codepage::Utf8, U"R\u00E9ponse"},
        // Overlong forms, surrogates, code points past U+10FFFF and a cut sequence are no UTF-8.
        {"\xC0\xAF", Codepage::Undeclared, U"\u00C0\u00AF"},
        {"\xED\xA0\x80", Codepage::Undeclared, U"\u00ED\u00A0\u0080"},
        {"\xF4\x90\x80\x80", Codepage::Undeclared, U"\u00F4\u0090\u0080\u0080"},
        {"a\xC3", Codepage::Undeclared, U"a\u00C3"},
        // A declared 8-bit codepage holds for valid UTF-8 too; Windows-1252 has its own 0x80-0x9F,
        // and keeps the five bytes it leaves unassigned as their control characters.
        {"\xC3\xA9", Codepage::Windows1252, U"\u00C3\u00A9"},
        {"\x80\x81\x8A\x9F\xE9\xFF", Codepage::Windows1252, U"\u20AC\u0081\u0160\u0178\u00E9\u00FF"},
        {"\x80\xE9", Codepage::Latin1, U"\u0080\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(Characters::Decode(c.bytes, c.codepage), c.characters);
    }
    // ToUtf8 gives the same characters, and valid UTF-8 back as it is.
    EXPECT_EQ(Characters::ToUtf8("R\xE9ponse", Codepage::Undeclared), "R\xC3\xA9ponse");
    EXPECT_EQ(Characters::ToUtf8("\x80", Codepage::Windows1252), "\xE2\x82\xAC");
    const std::string utf8 = "Jos\xC3\xA9 \xF0\x9F\x98\x80";
    EXPECT_EQ(Characters::ToUtf8(utf8, Codepage::Undeclared), utf8);
}

TEST(Characters, CodepageNamesAsHeadersWriteThem)
{
    const std::pair<std::string_view, Codepage> cases[] = {
        {"UTF-8", Codepage::Utf8},           {" utf8 ", Codepage::Utf8},
        {"ANSI", Codepage::Windows1252},     {"Windows-1252", Codepage::Windows1252},
        {"cp1252", Codepage::Windows1252},   {"Latin-1", Codepage::Latin1},
        {"ISO-8859-1", Codepage::Latin1},    {"", Codepage::Undeclared},
        {"Shift_JIS", Codepage::Undeclared}, {"UTF-16", Codepage::Undeclared},
    };
    for (const auto& [name, codepage] : cases) EXPECT_EQ(Characters::CodepageNamed(name), codepage) << name;
}

TEST(Characters, ACutNeverSplitsACharacterOfAUtf8Text)
{
    EXPECT_EQ(Characters::CutLength("abc", 5), 3u);
    EXPECT_EQ(Characters::CutLength("ab\xC3\xA9", 3), 2u);   // before the é
    EXPECT_EQ(Characters::CutLength("ab\xC3\xA9x", 4), 4u);  // after it
    EXPECT_EQ(Characters::CutLength("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 6), 4u);
    EXPECT_EQ(Characters::CutLength("ab\xE9\xE9\xE9", 3), 3u);  // Latin-1: at the limit
}
