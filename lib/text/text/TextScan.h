// Reading of the text files of a study: the one walker over their lines, and the
// small white-space separated files (stimulation logs, event-stimulation files,
// clean files) read line by line with the rules of unsigned stream extraction,
// independent of any locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/RunContext.h"

namespace TextScan {

// The length of the UTF-8 byte-order mark that Windows editors put at the start of a text, or 0.
std::size_t ByteOrderMarkSize(std::string_view text);

// The encoding of a text whose byte-order mark says that its characters take two or four bytes
// ("UTF-16" or "UTF-32", as editors save "Unicode" text), else empty. Every text rule here works
// on bytes of which a line end is one byte, so such a text is refused as a whole rather than read
// as lines of stray zero bytes.
std::string_view WideTextEncoding(std::string_view text);
// Reports the text of the file at path when it is wide (WideTextEncoding); true when it was.
bool RefuseWideText(RunContext& context, std::string_view text, std::string_view path);

// The byte that ends the lines of a text: the line feed, in a text that holds one (the ends of
// Unix and of Windows, whose carriage return before each line feed stays in its line); the
// carriage return, in a text that holds carriage returns and no line feed at all (the exports of
// old Macintosh programs). A text's lines end the same way throughout, so a text with a line
// feed anywhere is read exactly as it always was.
char LineEnd(std::string_view text);

// The number, counted from 1, of the line of text that holds the byte at offset (the line after
// the last line end when offset is at the end).
std::size_t LineNumberAt(std::string_view text, std::size_t offset);

// The line numbers (LineNumberAt) of offsets of a text asked mostly in increasing order, each
// counted on from the offset asked before: a reader that numbers the lines of its notes as it goes
// reads its text once for them all, however many it writes. An offset before the one asked before
// is counted again from the start.
class LineCounter {
public:
    LineCounter(std::string_view text, char end) : text_(text), end_(end) {}
    explicit LineCounter(std::string_view text) : LineCounter(text, LineEnd(text)) {}

    std::size_t At(std::size_t offset);

private:
    std::string_view text_;
    char end_ = '\n';
    std::size_t offset_ = 0;  // the offset asked before, and the number of its line
    std::size_t number_ = 1;
};

// The one walker over the lines of a text held by the caller: a line runs up to its line end
// (LineEnd), which is not part of it (a carriage return before a line feed stays); a last line
// without a line end is a line too. A UTF-8 byte-order mark at the start of the text is no part
// of its first line.
class LineWalker {
public:
    explicit LineWalker(std::string_view text) : text_(text), at_(ByteOrderMarkSize(text)), end_(LineEnd(text)) {}

    // The next line; false when nothing is left.
    bool Next(std::string_view& line)
    {
        if (at_ >= text_.size()) return false;
        ++number_;
        auto end = text_.find(end_, at_);
        ended_ = end != std::string_view::npos;
        if (!ended_) end = text_.size();
        line = text_.substr(at_, end - at_);
        at_ = ended_ ? end + 1 : end;
        return true;
    }
    // True when the last line returned ended in a line end.
    bool Ended() const { return ended_; }
    // The position after the last line returned and its line end (before the first line: after
    // the byte-order mark).
    std::size_t Offset() const { return at_; }
    // The number of the last line returned, counted from 1 (0 before the first).
    std::size_t Number() const { return number_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    char end_ = '\n';
    bool ended_ = true;
    std::size_t number_ = 0;
};

// text without the white space (IsSpace: blanks, tabs, line ends) at its start; and at both ends.
std::string_view TrimmedLeft(std::string_view text);
std::string_view Trimmed(std::string_view text);

// The name of the section that a line of a header or marker file opens: the line, without the
// white space around it (the carriage return of a CRLF line included), begins with '[' and ends
// with ']', and the name is the text between them without the white space around it ("Marker
// Infos" of "[Marker Infos]" and of "[ Marker Infos ]"). Null for every other line, such as a key
// line whose value holds brackets ("Ch1=Fp[1],,0.5").
std::optional<std::string_view> SectionName(std::string_view line);
// True when a and b name one section: section names are told apart by their letters, not by their
// case, so that a hand-edited "[common infos]" is the section every reader looks for.
bool SameSectionName(std::string_view a, std::string_view b);

// The one walker over the lines of a header or marker file that knows their sections: a line lies
// in the section that the last section line before it opens, wherever that section stands in the
// file; a name given to two sections is one section, its lines in file order. Lines before the
// first section line lie in none.
class SectionWalker {
public:
    explicit SectionWalker(std::string_view text) : lines_(text) {}

    // The next line, a section line included; false when nothing is left.
    bool Next(std::string_view& line)
    {
        if (!lines_.Next(line)) return false;
        const auto name = SectionName(line);
        opens_ = name.has_value();
        if (opens_) {
            section_ = *name;
            inSection_ = true;
        }
        return true;
    }
    // The next line that lies in the section named name, section lines passed over; false when
    // nothing is left.
    bool NextIn(std::string_view name, std::string_view& line)
    {
        while (Next(line))
            if (!opens_ && In(name)) return true;
        return false;
    }
    // True when the last line returned opens a section.
    bool Opens() const { return opens_; }
    // True when the last line returned lies in, or opens, the section named name.
    bool In(std::string_view name) const { return inSection_ && SameSectionName(section_, name); }
    // The walker of the lines, for their numbers and offsets.
    const LineWalker& Lines() const { return lines_; }

private:
    LineWalker lines_;
    // The section of the last line; a plain view and a flag rather than an optional, which
    // release builds of some compilers wrongly warn about as read before it is set.
    std::string_view section_;
    bool inSection_ = false;
    bool opens_ = false;
};

// True when a line of text opens the section named name.
bool HasSection(std::string_view text, std::string_view name);

// A line as a walker returns it, without the carriage return that ends it in a text of CRLF lines
// (or at the end of a text whose last line end was cut after it): the line's own text, to be
// written again with another line end.
std::string_view LineText(std::string_view line);

// A comma-separated field of a header's [Channel Infos] line as it is meant: the format writes a
// comma inside a field (a channel name "F4,foo") as "\1", which is decoded back to ','. Fields
// are split at the file's commas first, so a decoded comma never splits a field.
std::string UnescapeCommas(std::string_view field);

// The key and value of a "key=value" line of a header or marker file: the text before its first
// '=' and the text after it, each without the white space around it. Null for a line without '='.
// The one rule for every key of those files, as the scripts read them too: a comment or a value
// that merely holds a key's text is not that key's line, and "Ch1=Ch1-Ch2" is the line of Ch1 alone.
struct KeyLine {
    std::string_view key, value;
    std::size_t valueStart = 0;  // offset of the value in the line
};
std::optional<KeyLine> SplitKeyLine(std::string_view line);

// The value of the first line of text whose key is key, wherever it stands; null when no line has
// that key.
std::optional<std::string_view> FirstKeyValue(std::string_view text, std::string_view key);

// A read position in a text held by the caller.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Skips white space, then reads an optional sign and decimal digits as an
    // unsigned number; a '-' negates it modulo max + 1. False, and reading
    // should stop, when no digit follows or the magnitude exceeds max.
    bool Unsigned(std::uint32_t max, std::uint32_t& value);
    // Skips white space, then reads an optional sign and decimal digits as a signed 64-bit
    // number; false, and reading should stop, when no digit follows or it does not fit.
    bool Integer(std::int64_t& value);
    // Skips white space, then reads the characters up to the next white space; false at the end.
    bool Word(std::string_view& word);
    // Reads one "number word number" entry that is the whole of the text, white space around it
    // allowed; false when a field does not fit or other text follows.
    bool Entry(std::uint32_t firstMax, std::uint32_t& first, std::string_view& word, std::uint32_t lastMax,
               std::uint32_t& last);
    // Skips white space; true when nothing else is left.
    bool AtEnd();

private:
    void SkipSpace();

    std::string_view text_;
    std::size_t at_ = 0;
};

// The most entries of one a line that text can hold when each takes at least shortestEntry bytes
// with its line end: room for a list to be sized once before it is filled, which a text of blank
// lines cannot make larger than a text of the shortest entries would.
std::size_t EntryRoom(std::string_view text, std::size_t shortestEntry);

// Reports the line of the file at path that does not parse and is skipped.
void ReportSkippedLine(RunContext& context, std::string_view path, std::size_t number);
// "PATH line N": a line of a file as every report names it.
std::string FileLineText(std::string_view path, std::size_t number);

// Calls store(first, word, last) for every line of the text that is one "number word number"
// entry, in order. Blank lines are passed over; every other line is skipped with a warning
// naming path and its number, and the reading goes on.
template <class Store>
void ForEachEntry(RunContext& context, std::string_view text, std::string_view path, std::uint32_t firstMax,
                  std::uint32_t lastMax, Store store)
{
    LineWalker walker(text);
    for (std::string_view line; walker.Next(line);) {
        Cursor cursor(line);
        if (cursor.AtEnd()) continue;
        Cursor entry(line);
        std::uint32_t first = 0;
        std::string_view word;
        std::uint32_t last = 0;
        if (entry.Entry(firstMax, first, word, lastMax, last))
            store(first, word, last);
        else
            ReportSkippedLine(context, path, walker.Number());
    }
}

}  // namespace TextScan
