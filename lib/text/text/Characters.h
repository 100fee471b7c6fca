// The characters of a text: the one rule by which the bytes that a text input holds become
// characters, wherever characters are needed (the texts of a MAT file, the strings of the Python
// module). Texts stay bytes everywhere else; only a writer of characters decodes them, here.
//
// The rule: a file that declares its codepage (a BrainVision header's "Codepage" key) has every
// text read in it; "UTF-8", a file that declares none and a name not known leave each text to
// itself: UTF-8 when its bytes are valid UTF-8, otherwise Latin-1 (each byte the character of its
// value), so that no byte is ever lost or replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Characters {

// The codepage a file declares for its texts.
enum class Codepage : std::uint8_t {
    Undeclared,   // none, or a name not known
    Utf8,         // "UTF-8": read as Undeclared, so that a text that is not valid UTF-8 keeps its bytes
    Windows1252,  // "ANSI" (what Windows calls its 8-bit codepage in Western Europe), "Windows-1252"
    Latin1,       // "Latin-1", "ISO-8859-1"
};

// The codepage a declaration names: the value of a "Codepage" key, compared without case and
// without the blanks around it ("UTF-8", "utf8"; "ANSI", "Windows-1252", "cp1252"; "Latin-1",
// "ISO-8859-1"); Undeclared for an empty or unknown name.
Codepage CodepageNamed(std::string_view name);

// The name of a codepage as CodepageNamed knows it first ("UTF-8", "Windows-1252", "Latin-1");
// empty for Undeclared.
std::string_view CodepageName(Codepage codepage);

// The length of the valid UTF-8 sequence at the start of bytes (1 to 4), or 0 when there is none:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8Length(std::string_view bytes);

// True when every byte of bytes belongs to a valid UTF-8 sequence (the empty text included).
bool IsUtf8(std::string_view bytes);

// The characters (Unicode code points) of bytes by the rule, for a text of a file that declares
// codepage. Every byte gives a character except the continuation bytes of a UTF-8 text.
std::u32string Decode(std::string_view bytes, Codepage codepage);

// Decode's characters as UTF-8 bytes (valid UTF-8 comes back as it is).
std::string ToUtf8(std::string_view bytes, Codepage codepage);

// The length of bytes cut to at most limit bytes without cutting a character of a UTF-8 text in
// two: a text that is valid UTF-8 is cut before the sequence that the limit falls inside, any other
// text at the limit.
std::size_t CutLength(std::string_view bytes, std::size_t limit);

}  // namespace Characters
