// Path and string helpers: every file name of the system is derived through
// these rules, and the text readers cut their lines with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RunContext;

// Splits a path at its last separator and last '.' ('/' and '\' both accepted;
// the directory is returned with the native separator). Without a '.' the
// extension is the whole path.
void SplitPath(const std::string& path, std::string& directory, std::string& name, std::string& extension);

// directory + separator + name + '.' + extension.
std::string JoinPath(const std::string& directory, const std::string& name, const std::string& extension);

// The path's directory and name joined with a new extension.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// True when the file name of path has a '.' and what follows its last one is extension, letters
// compared without case (extension given in lower case).
bool HasExtension(std::string_view path, std::string_view extension);

// The stem of a path: everything before the last '.' of its file name (the whole path without one).
std::string_view Stem(std::string_view path);

// list = {directory or ".", name, extension or ""}; separators are not normalised.
void SplitPathToList(const std::string& path, std::vector<std::string>& list);

// The characters after the last '/' or '\', or the whole path.
std::string FileNameOf(const std::string& path);

// Creates every level of a directory path after its root; true when all exist.
bool MakeDirectories(RunContext& context, const std::string& path);

// Removes leading white space (blank, \t, \n, \v, \f, \r).
std::string& TrimLeft(std::string& text);
// Removes trailing white space.
std::string& TrimRight(std::string& text);

// True when every character is '0'..'9' (true for empty text).
bool IsDigits(std::string_view text);

// A path as the program takes it in: a name without any separator names a file of the current
// folder ("." and the separator before it), so that every sibling and output derived from it
// has a folder; an empty path, a path with a folder and a drive ("D:", "D:name") are unchanged.
std::string WithFolder(const std::string& path);

// The one reader of decimal numbers. At the start of text: white space skipped, an optional
// sign, then every digit up to the first other character. The magnitude never grows past max:
// a larger number sets overflow and leaves magnitude at max. Each caller applies its own rule
// for a sign, a missing number and an overflow.
struct DecimalRead {
    std::uint64_t magnitude = 0;
    bool negative = false;  // the sign was '-'
    bool digits = false;    // at least one digit was read
    bool overflow = false;  // the number exceeds max
    std::size_t end = 0;    // the position after the last character read
};
DecimalRead ReadDecimal(std::string_view text, std::uint64_t max);

// Decimal conversion without locale: leading white space, optional sign, digits
// up to the first other character; no digits give 0. Saturates at the 64-bit range.
std::int64_t DecimalValue(std::string_view text);

// DecimalValue saturated to the 32-bit signed range.
std::int32_t DecimalValue32(std::string_view text);

// Real-number conversion without locale: leading white space, optional sign, the longest
// number that follows (decimals, exponent, inf, nan); no number, or one beyond the range
// of a double, gives 0.
double RealValue(std::string_view text);

// True when part occurs in text.
bool Contains(std::string_view text, std::string_view part);

// True for the white-space characters the trims remove.
inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
