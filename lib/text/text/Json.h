// JSON text for the records the programs leave beside their results: texts
// escaped so that any bytes give valid JSON, numbers written the same in every
// locale, and a writer that lays out objects and arrays one member a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// bytes as a JSON string, quotes included. Valid UTF-8 passes as it is; '"', '\' and control
// characters are escaped; every byte that is not part of a valid UTF-8 sequence becomes \u00XX,
// so a reader sees the character of that byte's value (as if the text were Latin-1).
std::string JsonString(std::string_view bytes);

// A whole number as JSON.
std::string JsonNumber(std::uint64_t value);

// A real number as JSON, in the shortest form that reads back to the same value, with '.' in
// every locale; null for a NaN or an infinity, which JSON cannot hold.
std::string JsonNumber(double value);

// Builds one JSON document: members and elements go in order, each on a line of its own,
// indented by its depth.
class JsonWriter {
public:
    // Opens an object ('{') or an array ('['): the document itself, an element of the array
    // open now, or the member key of the object open now.
    void Open(char bracket, std::string_view key = {});
    // Closes the object or array opened last.
    void Close();
    // Adds json (a text made by JsonString, JsonNumber, or "true", "false", "null") as an element
    // of the open array, or as the member key of the open object.
    void Add(std::string_view json, std::string_view key = {});
    // The document; complete once every Open has its Close.
    const std::string& Text() const { return text; }

private:
    void Start(std::string_view key);

    std::string text;
    std::vector<char> open;     // the closing bracket of each open object or array
    std::vector<bool> members;  // whether each open one holds anything yet
};
