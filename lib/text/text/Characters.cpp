/*
 * Turns the bytes of a text into Unicode code points, or into UTF-8, by the codepage declared for
 * them. A declared name is folded and matched to a Codepage, which Decode uses to choose between
 * one character per byte and UTF-8 sequences. Utf8Length is the one judge of what a valid sequence
 * is: IsUtf8 walks a text with it, and Decode and CutLength rely on that verdict before they treat
 * bytes as UTF-8. ToUtf8 encodes again what Decode gives.
 */
#include "text/Characters.h"

#include <array>

namespace Characters {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the five it leaves unassigned (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) are the control characters of their value, as in Latin-1, so that every byte is kept.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// name without the blanks around it, in lower case, with '-', '_' and blanks left out, so that
// "UTF-8", "utf8" and "ISO 8859-1" compare as their spellings vary.
std::string Folded(std::string_view name)
{
    std::string folded;
    for (const char c : name) {
        if (c == '-' || c == '_' || c == ' ' || c == '\t') continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return folded;
}

// The code point of the valid UTF-8 sequence of length bytes at the start of bytes.
char32_t Utf8CodePoint(std::string_view bytes, std::size_t length)
{
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
    if (length == 1) return byte(0);
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // E2 82 AC starts as 0x2, becomes 0x82 and then 0x20AC.
    char32_t point = byte(0) & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) point = point << 6 | (byte(i) & 0x3Fu);
    return point;
}

// The reverse of Utf8CodePoint, with the shortest form for each range: 0x20AC gives E2 82 AC. The
// point is not checked, so it must be a valid one.
void AppendUtf8(std::string& text, char32_t point)
{
    if (point < 0x80) {
        text.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        text.push_back(static_cast<char>(0xC0 | point >> 6));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | point >> 12));
        text.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | point >> 18));
        text.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

}  // namespace

Codepage CodepageNamed(std::string_view name)
{
    const std::string folded = Folded(name);
    if (folded == "utf8") return Codepage::Utf8;
    if (folded == "ansi" || folded == "windows1252" || folded == "cp1252") return Codepage::Windows1252;
    if (folded == "latin1" || folded == "iso88591") return Codepage::Latin1;
    return Codepage::Undeclared;
}

std::string_view CodepageName(Codepage codepage)
{
    switch (codepage) {
    case Codepage::Utf8: return "UTF-8";
    case Codepage::Windows1252: return "Windows-1252";
    case Codepage::Latin1: return "Latin-1";
    case Codepage::Undeclared: break;
    }
    return {};
}

std::size_t Utf8Length(std::string_view bytes)
{
    if (bytes.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range shuts out what the lead alone cannot: after E0 and F0 a lower
        // byte would be overlong, after ED a higher one gives a surrogate, and after F4 one past
        // U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off by the end of bytes gives 0 and is not read
    // past.
    if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

bool IsUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = Utf8Length(bytes.substr(at));
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::u32string Decode(std::string_view bytes, Codepage codepage)
{
    std::u32string characters;
    characters.reserve(bytes.size());
    // A declared single-byte codepage wins even when the bytes happen to be valid UTF-8; only for
    // the other two does the validity test decide.
    if (codepage == Codepage::Windows1252 || codepage == Codepage::Latin1 || !IsUtf8(bytes)) {
        const bool windows = codepage == Codepage::Windows1252;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            characters.push_back(windows && byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
        }
        return characters;
    }
    for (std::size_t at = 0; at < bytes.size();) {
        // IsUtf8 has held for the whole text, so length is at least 1 here and the loop moves on.
        const std::size_t length = Utf8Length(bytes.substr(at));
        characters.push_back(Utf8CodePoint(bytes.substr(at), length));
        at += length;
    }
    return characters;
}

std::string ToUtf8(std::string_view bytes, Codepage codepage)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char32_t point : Decode(bytes, codepage)) AppendUtf8(text, point);
    return text;
}

std::size_t CutLength(std::string_view bytes, std::size_t limit)
{
    if (bytes.size() <= limit) return bytes.size();
    std::size_t cut = limit;
    // bytes[cut] is the first byte dropped, and is in range because size exceeds limit. While it
    // is a continuation byte, the cut moves back to the sequence's lead: 61 C3 A9 with limit 2
    // gives 1. The result can be 0 when the first character does not fit.
    if (IsUtf8(bytes))
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace Characters
