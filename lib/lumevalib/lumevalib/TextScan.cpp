/*
 * Loads a whole file into a string and takes numbers and words from a text by moving one read
 * position forward. The cursor and the words it hands out only view the text, so its owner must
 * outlive both. A failed read never moves the position back.
 */
#include "lumevalib/TextScan.h"

#include <exception>

#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"

namespace TextScan {

bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::uint64_t size = 0;
    if (!Platform::Status(path, &size) || Platform::IsDirectory(path)) return false;
    const int handle = Platform::OpenRead(path);
    if (handle == -1) return false;
    try {
        text.resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        Platform::Close(handle);
        text.clear();
        return false;  // too large to hold: the caller reports the file
    }
    const std::uint64_t got = Platform::ReadAll(handle, text.data(), size);
    Platform::Close(handle);
    // On a short read the result is false, but text keeps its full size.
    return got == size;
}

void Cursor::SkipSpace()
{
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
}

bool Cursor::Unsigned(std::uint32_t max, std::uint32_t& value)
{
    SkipSpace();
    bool negative = false;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) negative = text_[at_++] == '-';
    const std::size_t digits = at_;
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_) {
        // Every digit is consumed even past the range, as the stream does,
        // but the running value never grows beyond max + 1.
        if (tooLarge) continue;
        // Cannot wrap: magnitude is at most max here, so 64 bits hold ten times it plus 9.
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
        tooLarge = magnitude > max;
    }
    if (at_ == digits || tooLarge) return false;
    const std::uint64_t modulus = static_cast<std::uint64_t>(max) + 1;
    // With max 65535, "-1" gives 65536 - 1 = 65535; the remainder turns "-0" into 0 rather than
    // 65536.
    value = static_cast<std::uint32_t>(negative ? (modulus - magnitude) % modulus : magnitude);
    return true;
}

bool Cursor::Word(std::string_view& word)
{
    SkipSpace();
    const std::size_t start = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_])) ++at_;
    word = text_.substr(start, at_ - start);
    return at_ > start;
}

bool Cursor::Entry(std::uint32_t firstMax, std::uint32_t& first, std::string_view& word, std::uint32_t lastMax,
                   std::uint32_t& last)
{
    // Stops at the first field that fails, leaving the earlier outputs already overwritten.
    return Unsigned(firstMax, first) && Word(word) && Unsigned(lastMax, last) && at_ < text_.size();
}

}  // namespace TextScan
