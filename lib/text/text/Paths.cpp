/*
 * Takes paths apart and puts them together, creates directory trees, and reads numbers from text
 * without the locale. The path functions work on the characters alone, except MakeDirectories,
 * which goes to the file system. Integers share one scanner, ReadDecimal, which reports sign,
 * magnitude and overflow; DecimalValue clamps that to 64 bits, and DecimalValue32 clamps the
 * result again. RealValue handles white space and sign itself and leaves the rest to from_chars.
 */
#include "text/Paths.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "platform/Platform.h"
#include "text/File.h"

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string::size_type LastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

// The position of the '.' before the extension of path's file name; npos when the name has none.
std::string_view::size_type ExtensionDot(std::string_view path)
{
    const auto dot = path.rfind('.');
    const auto separator = path.find_last_of("/\\");
    // A dot ahead of the last separator belongs to a folder: in "a.b/c" the dot is at 1 and the
    // separator at 3, so the file name has no extension.
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return std::string_view::npos;
    return dot;
}

}  // namespace

bool HasExtension(std::string_view path, std::string_view extension)
{
    const auto dot = ExtensionDot(path);
    if (dot == std::string_view::npos) return false;
    const std::string_view actual = path.substr(dot + 1);
    if (actual.size() != extension.size()) return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Only the path's letters are lowered, and only A to Z, whatever the locale. An extension
        // passed in with a capital letter therefore matches no path.
        const char c = actual[i] >= 'A' && actual[i] <= 'Z' ? static_cast<char>(actual[i] - 'A' + 'a') : actual[i];
        if (c != extension[i]) return false;
    }
    return true;
}

std::string_view Stem(std::string_view path)
{
    const auto dot = ExtensionDot(path);
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Only the last dot cuts: "data/run.1.txt" gives directory "data", name "run.1" and extension
// "txt".
void SplitPath(const std::string& path, std::string& directory, std::string& name, std::string& extension)
{
    std::string copy = path;
    // With every separator made native first, a single rfind is enough to find the last level.
    for (char& c : copy)
        if (IsSeparator(c)) c = Platform::kSeparator;
    const auto dot = copy.rfind('.');
    const auto sep = copy.rfind(Platform::kSeparator);
    directory = sep == std::string::npos ? copy : copy.substr(0, sep);
    const auto nameStart = sep == std::string::npos ? 0 : sep + 1;
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        name = copy.substr(nameStart);
    else
        name = copy.substr(nameStart, dot >= nameStart ? dot - nameStart : 0);
    extension = dot == std::string::npos ? copy : copy.substr(dot + 1);
}

std::string JoinPath(const std::string& directory, const std::string& name, const std::string& extension)
{
    std::string path = directory;
    path.push_back(Platform::kSeparator);
    path.append(name);
    path.push_back('.');
    path.append(extension);
    return path;
}

std::string ReplaceExtension(const std::string& path, const std::string& extension)
{
    std::string directory, name, oldExtension;
    // The old extension is split off only to be dropped: "d/a.txt" with "json" gives d, the native
    // separator and a.json.
    SplitPath(path, directory, name, oldExtension);
    return JoinPath(directory, name, extension);
}

void SplitPathToList(const std::string& path, std::vector<std::string>& list)
{
    list.clear();
    // The list ends up with exactly three entries in every case, so callers can index it. The dot
    // is sought only after the last separator, so one in a folder's name does not cut.
    const auto sep = LastSeparator(path);
    std::string rest;
    if (sep == std::string::npos) {
        list.emplace_back(".");
        rest = path;
    } else {
        list.push_back(path.substr(0, sep));
        rest = path.substr(sep + 1);
    }
    const auto dot = rest.rfind('.');
    if (dot == std::string::npos) {
        list.push_back(rest);
        list.emplace_back();
    } else {
        list.push_back(rest.substr(0, dot));
        list.push_back(rest.substr(dot + 1));
    }
}

std::string WithFolder(const std::string& path)
{
    if (path.empty() || LastSeparator(path) != std::string::npos) return path;
    // "D:" or "D:name" names a drive's folder already.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return path;
    // Two chars added together would give an integer, so the chain starts from a string of one
    // character.
    return std::string(1, '.') + Platform::kSeparator + path;
}

std::string FileNameOf(const std::string& path)
{
    const auto sep = LastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Grows running by one level a pass and creates each prefix in turn: "a/b/c" asks for a, then a/b,
// then a/b/c, because a folder can only be made inside one that exists. The first failure ends the
// work and leaves the levels made so far in place. An empty path, or a root alone, creates nothing
// and gives true.
bool MakeDirectories(RunContext& context, const std::string& path)
{
    // The root ('/' or a drive such as C:) is kept and never created; every
    // level after it is, so relative trees are created whole as well.
    std::string running;
    std::string::size_type i = 0;
    if (!path.empty() && IsSeparator(path[0])) {
        running.push_back(Platform::kSeparator);
        while (i < path.size() && IsSeparator(path[i])) ++i;
    }
    bool first = true;
    while (i < path.size()) {
        auto end = i;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::string piece = path.substr(i, end - i);
        i = end;
        while (i < path.size() && IsSeparator(path[i])) ++i;
        // The first piece needs no separator: running is empty for a relative path or already ends
        // with the root's. Testing first also keeps back() off an empty string.
        if (!first && running.back() != Platform::kSeparator) running.push_back(Platform::kSeparator);
        running.append(piece);
        // After a leading separator running differs from piece, so "C:" counts as a drive only at
        // the very start of the path.
        const bool isDrive = first && running == piece && piece.size() == 2 && piece[1] == ':';
        first = false;
        if (isDrive) continue;
        if (!Lumeva::File::Mkdir(context, running)) return false;
    }
    return true;
}

// Edits text in place and returns the same string, so that trims can be nested in one expression.
// Text of nothing but white space becomes empty.
std::string& TrimLeft(std::string& text)
{
    std::string::size_type i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    text.erase(0, i);
    return text;
}

std::string& TrimRight(std::string& text)
{
    auto n = text.size();
    while (n > 0 && IsSpace(text[n - 1])) --n;
    text.resize(n);
    return text;
}

bool IsDigits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

DecimalRead ReadDecimal(std::string_view text, std::uint64_t max)
{
    DecimalRead read;
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    // The sign is consumed even when no digit follows: "-x" gives negative true, digits false and
    // end 1.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) read.negative = text[i++] == '-';
    // A digit d takes the value m past max when 10 m + d > max, that is when m passes max / 10, or
    // equals it and d passes max % 10: one division for the number, not one a digit.
    const std::uint64_t tenth = max / 10, last = max % 10;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        read.digits = true;
        // Every digit is consumed even past the range, but the value never grows beyond max.
        if (read.overflow) continue;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // With max 255, tenth is 25 and last is 5: after 25 a digit 5 gives 255, while a 6 sets
        // overflow and pins magnitude to 255. Testing before multiplying means magnitude cannot
        // wrap, even when max is the largest 64-bit value.
        if (read.magnitude > tenth || (read.magnitude == tenth && digit > last)) {
            read.overflow = true;
            read.magnitude = max;
        } else {
            read.magnitude = read.magnitude * 10 + digit;
        }
    }
    // After an overflow too, end lies behind the whole number, so a caller can go on with the text
    // that follows it.
    read.end = i;
    return read;
}

std::int64_t DecimalValue(std::string_view text)
{
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The maximum is one above kLimit because the negative range reaches one further:
    // 9223372036854775808 is the magnitude of the smallest 64-bit value.
    const DecimalRead read = ReadDecimal(text, kLimit + 1);
    // That magnitude has no positive int64 to negate, so min() is returned directly and not
    // through the cast. Without a minus the same digits clamp to kLimit.
    if (read.negative)
        return read.overflow || read.magnitude > kLimit ? std::numeric_limits<std::int64_t>::min()
                                                        : -static_cast<std::int64_t>(read.magnitude);
    return static_cast<std::int64_t>(read.overflow || read.magnitude > kLimit ? kLimit : read.magnitude);
}

std::int32_t DecimalValue32(std::string_view text)
{
    const std::int64_t value = DecimalValue(text);
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    // Clamping before the cast keeps the value from wrapping: "3000000000" gives 2147483647.
    return static_cast<std::int32_t>(value < kLow ? kLow : value > kHigh ? kHigh : value);
}

double RealValue(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A second sign is no number; from_chars would take a '-' here.
    if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0.0;
    double value = 0.0;
    const char* first = text.data() + i;
    // from_chars skips no white space and takes no '+', which is why both were consumed above. It
    // stops at the first character that does not fit, so "2.5mm" gives 2.5.
    const auto result = std::from_chars(first, text.data() + text.size(), value);
    if (result.ec != std::errc()) return 0.0;  // no number, or one beyond the range of a double
    // The sign was taken off before the read and is put back here, so "-0" gives a negative zero.
    return negative ? -value : value;
}
