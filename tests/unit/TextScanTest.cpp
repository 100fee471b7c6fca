#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/RunContext.h"
#include "text/TextScan.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

namespace {

// The lines the walker gives, each followed by "|" when it ended in a line end.
std::string Walk(std::string_view text)
{
    TextScan::LineWalker walker(text);
    std::string out;
    for (std::string_view line; walker.Next(line);) out += std::string(line) + (walker.Ended() ? "|" : "") + "/";
    return out;
}

}  // namespace

// Every reader walks its lines here: line feeds end them, carriage returns before them stay, and
// a text without any line feed (an old Macintosh export) has its lines end at carriage returns.
TEST(LineWalker, LineEndsOfEveryKind)
{
    const struct {
        std::string text;
        std::string lines;
    } cases[] = {
        {"a b\nc\n\nd", "a b|/c|/|/d/"},
        {"a b\r\nc\r\n\r\nd", "a b\r|/c\r|/\r|/d/"},  // as it always was
        {"a b\rc\r\rd", "a b|/c|/|/d/"},
        {"a b\rc\r", "a b|/c|/"},
        // A text with a line feed anywhere ends its lines there only: a stray carriage return
        // stays inside its line, as before.
        {"a\rb\nc", "a\rb|/c/"},
        {"\xEF\xBB\xBF"
         "a\rb",
         "a|/b/"},
        {"", ""},
        {"a", "a/"},
    };
    for (const auto& c : cases) EXPECT_EQ(Walk(c.text), c.lines) << c.text;

    EXPECT_EQ(TextScan::LineNumberAt("a\rb\rc", 4), 3u);
    EXPECT_EQ(TextScan::LineNumberAt("a\r\nb\r\nc", 3), 2u);
    EXPECT_EQ(TextScan::LineNumberAt("a\nb", 99), 2u);

    // Counted on from the offset asked before, and from the start again for an earlier one: the
    // numbers are those of LineNumberAt in any order.
    const std::string text =
        "\xEF\xBB\xBF"
        "a\n\nb\r\n\n\nc\nd";
    TextScan::LineCounter counter(text);
    for (std::size_t offset : {0, 4, 5, 6, 9, 9, 2, 11, 12, 13, 99, 5})
        EXPECT_EQ(counter.At(offset), TextScan::LineNumberAt(text, offset)) << offset;
    EXPECT_EQ(counter.At(11), 6u);  // "c", after the blank lines
}

// The readers built on the walker read such a text as the same text with line feeds.
TEST(LineWalker, EntriesOfACarriageReturnTextReadAsThoseOfALineFeedText)
{
    auto read = [](const std::string& text) {
        std::string entries;
        TextScan::ForEachEntry(context, text, "log.txt", 0xFFFFu, 0xFFFFFFFFu,
                               [&](std::uint32_t first, std::string_view word, std::uint32_t last) {
                                   entries += std::to_string(first) + " " + std::string(word) + " " +
                                              std::to_string(last) + ";";
                               });
        return entries;
    };
    EXPECT_EQ(read("1 Go 4\r\r2 NoGo 7\r"), "1 Go 4;2 NoGo 7;");
    EXPECT_EQ(read("1 Go 4\r\r2 NoGo 7\r"), read("1 Go 4\n\n2 NoGo 7\n"));
}

TEST(EntryRoom, OneEntryALineBoundedByTheShortestEntryTheTextCanHold)
{
    const struct {
        std::string text;
        std::size_t shortest;
        std::size_t room;
    } cases[] = {
        {"", 6, 1},
        {"1 a 1\n2 b 2\n", 6, 3},               // two lines and what follows the last line end
        {"1 a 1\n2 b 2", 6, 2},                 // no final line end
        {"1 a 1\r2 b 2\r", 6, 3},               // CR-only lines are lines too
        {std::string(600, '\n'), 6, 101},       // blank lines: the size bounds the room
        {std::string(600, 'x') + "\n", 20, 2},  // one long line
    };
    for (const auto& c : cases) EXPECT_EQ(TextScan::EntryRoom(c.text, c.shortest), c.room) << c.text.size();
}

// A section line is "[NAME]" with white space around it (the carriage return of a CRLF line too);
// a line that merely holds brackets, such as a key line or a comment, opens no section.
TEST(SectionName, OnlyABracketedLineOpensASection)
{
    const struct {
        std::string line;
        std::optional<std::string> name;
    } cases[] = {
        {"[Marker Infos]", "Marker Infos"},
        {"  [Marker Infos] \t\r", "Marker Infos"},
        {"[Marker Infos] ; a note", std::nullopt},
        {"Ch1=Fp[1],,0.5", std::nullopt},
        {"; [Marker Infos]", std::nullopt},
        {"Mk3=Comment,[x],500,1,0", std::nullopt},
        {"[a]b]", "a]b"},
        {"[]", ""},
        {"[ Marker Infos\t]", "Marker Infos"},  // blanks inside the brackets are no part of the name
        {"[", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto name = TextScan::SectionName(c.line);
        EXPECT_EQ(name ? std::optional<std::string>(std::string(*name)) : std::nullopt, c.name) << c.line;
    }
}

// The lines of a named section, each with its number as an editor shows it, wherever the section
// stands, whatever the line ends; a name given twice is one section.
TEST(SectionWalker, TheLinesOfASectionWhereverItStands)
{
    const struct {
        std::string text;
        std::string lines;  // "NUMBER:LINE/" for each line of [B]
    } cases[] = {
        {"[A]\na=1\n[B]\nb=1\n\nb=2\n", "4:b=1/5:/6:b=2/"},
        {"head\n[B]\nb=1\n[A]\na=1\n", "3:b=1/"},                  // before another section
        {"\xEF\xBB\xBF[B]\r\nb=1\r\n[A]\r\na=1\r\n", "2:b=1\r/"},  // byte-order mark, CRLF
        {"[B]\rb=1\r\r[A]\ra=1\r[B]\rb=2", "2:b=1/3:/7:b=2/"},     // CR-only, named twice
        {"b=0\n [B] \nb=1\n; [A]\nCh1=x[A]\n[A] ; note\n", "3:b=1/4:; [A]/5:Ch1=x[A]/6:[A] ; note/"},
        {"[A]\nb=1\n", ""},
        {"[ b ]\nb=1\n[a]\na=1\n", "2:b=1/"},  // a name in another case, blanks inside
    };
    for (const auto& c : cases) {
        TextScan::SectionWalker walker(c.text);
        std::string lines;
        for (std::string_view line; walker.NextIn("B", line);)
            lines += std::to_string(walker.Lines().Number()) + ":" + std::string(line) + "/";
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(TextScan::HasSection(c.text, "B"), !c.lines.empty()) << c.text;
    }
}

// The format writes a comma inside a field as "\1"; everything else stays as written.
TEST(UnescapeCommas, EscapedCommasAreCommasAgain)
{
    const std::pair<std::string, std::string> cases[] = {
        {"F4\\1foo", "F4,foo"}, {"\\1\\1", ",,"},   {"a\\2b", "a\\2b"}, {"tail\\", "tail\\"},
        {"\\\\1", "\\,"},       {"plain", "plain"}, {"", ""},
    };
    for (const auto& [field, meant] : cases) EXPECT_EQ(TextScan::UnescapeCommas(field), meant) << field;
    EXPECT_EQ(TextScan::LineText("a=1\r"), "a=1");
    EXPECT_EQ(TextScan::LineText("a=1"), "a=1");
}

// A text whose byte-order mark says its characters take two or four bytes is told apart from one
// of bytes: only the mark decides, so a UTF-8 or 8-bit text is never taken for one.
TEST(TextScan, WideTextIsKnownByItsMark)
{
    const struct {
        std::string text;
        std::string_view encoding;
    } cases[] = {
        {std::string("\xFF\xFE"
                     "a\0",
                     4),
         "UTF-16"},
        {std::string("\xFE\xFF\0a", 4), "UTF-16"},
        {std::string("\xFF\xFE\0\0a\0\0\0", 8), "UTF-32"},
        {std::string("\0\0\xFE\xFF", 4), "UTF-32"},
        {"\xEF\xBB\xBFMk1=", ""},
        {"\xFF", ""},
        {"\xFE\xE9t\xE9", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextScan::WideTextEncoding(c.text), c.encoding) << c.text;
}
