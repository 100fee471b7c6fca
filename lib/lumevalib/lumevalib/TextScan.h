// Reading of the small white-space separated text files of a study (stimulation
// logs, event-stimulation files, clean files): field extraction with the rules
// of unsigned stream extraction, independent of any locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace TextScan {

// The one walker over the lines of a text held by the caller: a line runs up to its line feed,
// which is not part of it (a carriage return before it stays); a last line without a line feed
// is a line too.
class LineWalker {
public:
    explicit LineWalker(std::string_view text) : text_(text) {}

    // The next line; false when nothing is left.
    bool Next(std::string_view& line)
    {
        if (at_ >= text_.size()) return false;
        auto end = text_.find('\n', at_);
        ended_ = end != std::string_view::npos;
        if (!ended_) end = text_.size();
        line = text_.substr(at_, end - at_);
        at_ = ended_ ? end + 1 : end;
        return true;
    }
    // True when the last line returned ended in a line feed.
    bool Ended() const { return ended_; }
    // The position after the last line returned and its line feed.
    std::size_t Offset() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool ended_ = true;
};

// A read position in a text held by the caller.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Skips white space, then reads an optional sign and decimal digits as an
    // unsigned number; a '-' negates it modulo max + 1. False, and reading
    // should stop, when no digit follows or the magnitude exceeds max.
    bool Unsigned(std::uint32_t max, std::uint32_t& value);
    // Skips white space, then reads the characters up to the next white space; false at the end.
    bool Word(std::string_view& word);
    // Reads one "number word number" entry; false when a field does not fit or
    // the last number runs into the end of the text (a complete file ends
    // with a line end after its last entry).
    bool Entry(std::uint32_t firstMax, std::uint32_t& first, std::string_view& word, std::uint32_t lastMax,
               std::uint32_t& last);

private:
    void SkipSpace();

    std::string_view text_;
    std::size_t at_ = 0;
};

// Calls store(first, word, last) for every "number word number" entry of the
// text, in order, up to the first one that does not fit.
template <class Store>
void ForEachEntry(std::string_view text, std::uint32_t firstMax, std::uint32_t lastMax, Store store)
{
    Cursor cursor(text);
    std::uint32_t first = 0;
    std::string_view word;
    std::uint32_t last = 0;
    while (cursor.Entry(firstMax, first, word, lastMax, last)) store(first, word, last);
}

}  // namespace TextScan
