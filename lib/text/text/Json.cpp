/*
 * Turns bytes and numbers into JSON text and lays out nested objects and arrays around them.
 * JsonWriter keeps two stacks that grow and shrink together: the closing bracket due for each open
 * level, and whether that level has a member yet. Open and Add both go through Start, which
 * settles comma, line, indent and key, so callers hand over finished JSON values only.
 */
#include "text/Json.h"

#include <charconv>
#include <cmath>

#include "text/Characters.h"

namespace {

// Appends byte as \u00XX.
void AppendEscape(std::string& text, unsigned char byte)
{
    constexpr char kHex[] = "0123456789abcdef";
    text.append("\\u00");
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xF]);
}

}  // namespace

std::string JsonString(std::string_view bytes)
{
    std::string text = "\"";
    text.reserve(bytes.size() + 2);
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // The length steers the loop: above 1 the sequence is copied whole, and 0 has this byte
        // escaped alone, so the scan resumes at the very next byte.
        const std::size_t length = Characters::Utf8Length(bytes.substr(at));
        if (length > 1) {
            text.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        ++at;
        switch (byte) {
        case '"': text.append("\\\""); break;
        case '\\': text.append("\\\\"); break;
        case '\n': text.append("\\n"); break;
        case '\r': text.append("\\r"); break;
        case '\t': text.append("\\t"); break;
        default:
            if (byte < 0x20 || length == 0)
                AppendEscape(text, byte);
            else
                text.push_back(static_cast<char>(byte));
        }
    }
    text.push_back('"');
    return text;
}

std::string JsonNumber(std::uint64_t value)
{
    return std::to_string(value);
}

std::string JsonNumber(double value)
{
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308,
    // so the buffer suffices. No terminating zero is written; the text ends at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Begins a member or an element: the comma after the one before, a line and indent of its own,
// and its key when an object is open.
void JsonWriter::Start(std::string_view key)
{
    // With nothing open the value is the document itself, and a key passed for it is dropped.
    if (open.empty()) return;
    if (members.back()) text.push_back(',');
    members.back() = true;
    text.push_back('\n');
    text.append(2 * open.size(), ' ');
    if (open.back() == '}') {
        text.append(JsonString(key));
        text.append(": ");
    }
}

void JsonWriter::Open(char bracket, std::string_view key)
{
    // Start has to run before the pushes: the comma and the key belong to the surrounding level,
    // not to the one being opened.
    Start(key);
    text.push_back(bracket);
    open.push_back(bracket == '{' ? '}' : ']');
    members.push_back(false);
}

void JsonWriter::Close()
{
    if (open.empty()) return;
    const char bracket = open.back();
    const bool held = members.back();
    open.pop_back();
    members.pop_back();
    // An empty level closes on the line that opened it, giving {} or []. The indent uses the depth
    // after the pop, so the bracket lines up with that opening line.
    if (held) {
        text.push_back('\n');
        text.append(2 * open.size(), ' ');
    }
    text.push_back(bracket);
    if (open.empty()) text.push_back('\n');
}

void JsonWriter::Add(std::string_view json, std::string_view key)
{
    Start(key);
    text.append(json);
}
