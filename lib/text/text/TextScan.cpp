/*
 * Splits text held by the caller into lines, sections, keys and numbers. Apart from the functions
 * that return a std::string, the results are views into that text, so they hold only as long as it
 * does. The walkers and the line counter share LineEnd, which keeps reported line numbers in step
 * with the lines handed out. Input that does not parse comes back as null or false, and the caller
 * decides whether to report it. A Cursor moves forward with each read, and a failed read may leave
 * it moved, so another attempt at the same text needs a new Cursor.
 */
#include "text/TextScan.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/Platform.h"
#include "text/Paths.h"
#include "text/Types.h"

namespace TextScan {

std::size_t ByteOrderMarkSize(std::string_view text)
{
    // substr cuts at the end of a short text, so a text of under three bytes compares unequal and
    // gives 0.
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

std::string_view WideTextEncoding(std::string_view text)
{
    // The UTF-32 little-endian mark begins with the UTF-16 one, so it is asked first.
    if (text.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
        text.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
        return "UTF-32";
    // Reached only once both UTF-32 marks are ruled out: FF FE 41 00 is UTF-16, while FF FE 00 00
    // has already returned.
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return "UTF-16";
    return {};
}

bool RefuseWideText(RunContext& context, std::string_view text, std::string_view path)
{
    const std::string_view encoding = WideTextEncoding(text);
    if (encoding.empty()) return false;
    context.Report(Site::FileTextWide, {encoding}, path);
    return true;
}

char LineEnd(std::string_view text)
{
    if (text.find('\n') != std::string_view::npos) return '\n';
    return text.find('\r') != std::string_view::npos ? '\r' : '\n';
}

std::size_t LineNumberAt(std::string_view text, std::size_t offset)
{
    return LineCounter(text).At(offset);
}

std::size_t LineCounter::At(std::size_t offset)
{
    // An offset past the end is taken as the end, which keeps the iterators below inside the text.
    offset = std::min(offset, text_.size());
    if (offset < offset_) {
        offset_ = 0;
        number_ = 1;
    }
    number_ += static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(offset_),
                                                   text_.begin() + static_cast<std::ptrdiff_t>(offset), end_));
    offset_ = offset;
    return number_;
}

std::size_t EntryRoom(std::string_view text, std::size_t shortestEntry)
{
    // Lines are counted by the walker's own line end, so a text of CR-only lines is sized as well.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), LineEnd(text))) + 1;
    // Ten bare line feeds with a shortest entry of 6 bytes give 11 lines but 10 / 6 + 1 = 2
    // entries, so 2 is returned. shortestEntry must not be zero.
    return std::min(lines, text.size() / shortestEntry + 1);
}

void ReportSkippedLine(RunContext& context, std::string_view path, std::size_t number)
{
    context.Report(Site::LineSkipped, FileLineText(path, number));
}

std::string FileLineText(std::string_view path, std::size_t number)
{
    return std::string(path) + " line " + std::to_string(number);
}

std::string_view TrimmedLeft(std::string_view text)
{
    std::size_t from = 0;
    while (from < text.size() && IsSpace(text[from])) ++from;
    return text.substr(from);
}

std::string_view Trimmed(std::string_view text)
{
    text = TrimmedLeft(text);
    std::size_t to = text.size();
    while (to > 0 && IsSpace(text[to - 1])) --to;
    // White space alone gives an empty view that still points into the text, which SplitKeyLine
    // needs for its offset.
    return text.substr(0, to);
}

std::optional<std::string_view> SectionName(std::string_view line)
{
    // Asked for every line of a file: most lines are told apart by their first byte.
    const std::string_view start = TrimmedLeft(line);
    if (start.empty() || start.front() != '[') return std::nullopt;
    const std::string_view whole = Trimmed(start);
    if (whole.size() < 2 || whole.back() != ']') return std::nullopt;
    // "[]" gives an empty name, not null, so that line still opens a section and ends the one
    // before.
    return Trimmed(whole.substr(1, whole.size() - 2));
}

bool SameSectionName(std::string_view a, std::string_view b)
{
    // Asked for every line of a section: a name as its file spells it costs one comparison, and
    // case is folded by hand, ASCII alone, without the locale.
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool HasSection(std::string_view text, std::string_view name)
{
    SectionWalker walker(text);
    // Opens is asked first, so names are compared on section lines alone.
    for (std::string_view line; walker.Next(line);)
        if (walker.Opens() && walker.In(name)) return true;
    return false;
}

std::string_view LineText(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string UnescapeCommas(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by '1' is decoded; any other backslash, one at the end
        // included, is copied as it is.
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == '1') {
            text += ',';
            // Steps onto the '1', which the loop's own increment then passes.
            ++i;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::optional<KeyLine> SplitKeyLine(std::string_view line)
{
    const auto equal = line.find('=');
    if (equal == std::string_view::npos) return std::nullopt;
    const std::string_view value = Trimmed(line.substr(equal + 1));
    // The value is a view into line even when empty, so the pointer difference is valid: "Ch1 =
    // Fp1" gives key "Ch1", value "Fp1" and valueStart 6.
    return KeyLine{Trimmed(line.substr(0, equal)), value, static_cast<std::size_t>(value.data() - line.data())};
}

std::optional<std::string_view> FirstKeyValue(std::string_view text, std::string_view key)
{
    LineWalker walker(text);
    // Keys must match in case, unlike section names. A key with nothing after its '=' gives an
    // empty value, not null.
    for (std::string_view line; walker.Next(line);)
        if (const auto pair = SplitKeyLine(line); pair && pair->key == key) return pair->value;
    return std::nullopt;
}

void Cursor::SkipSpace()
{
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
}

bool Cursor::Unsigned(std::uint32_t max, std::uint32_t& value)
{
    const DecimalRead read = ReadDecimal(text_.substr(at_), max);
    at_ += read.end;
    if (!read.digits || read.overflow) return false;
    // Widened to 64 bits first, as max + 1 would wrap to 0 for the largest 32-bit max.
    const std::uint64_t modulus = static_cast<std::uint64_t>(max) + 1;
    // With max 65535, "-1" gives 65536 - 1 = 65535; the remainder brings "-0" back from 65536 to
    // 0.
    value = static_cast<std::uint32_t>(read.negative ? (modulus - read.magnitude) % modulus : read.magnitude);
    return true;
}

bool Cursor::Integer(std::int64_t& value)
{
    // The magnitude is held to the largest signed value for both signs, so the cast and the
    // negation below cannot overflow.
    const DecimalRead read = ReadDecimal(text_.substr(at_), std::numeric_limits<std::int64_t>::max());
    at_ += read.end;
    if (!read.digits || read.overflow) return false;
    value = read.negative ? -static_cast<std::int64_t>(read.magnitude) : static_cast<std::int64_t>(read.magnitude);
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
    // The order of the operands is the order of reading, and the first failure stops it; fields
    // read before that have already been stored in the caller's variables.
    return Unsigned(firstMax, first) && Word(word) && Unsigned(lastMax, last) && AtEnd();
}

bool Cursor::AtEnd()
{
    SkipSpace();
    return at_ >= text_.size();
}

}  // namespace TextScan
