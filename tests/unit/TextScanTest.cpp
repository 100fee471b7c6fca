#include <gtest/gtest.h>

#include <string>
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
        {std::string(600, '\n'), 6, 101},       // blank lines: the size bounds the room
        {std::string(600, 'x') + "\n", 20, 2},  // one long line
    };
    for (const auto& c : cases) EXPECT_EQ(TextScan::EntryRoom(c.text, c.shortest), c.room) << c.text.size();
}
