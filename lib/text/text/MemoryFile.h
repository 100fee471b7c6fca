// A text file held in memory with a search cursor, for reading and rewriting
// "key=value" lines in file order.
#pragma once

#include <string>

#include "text/File.h"

class RunContext;

class MemoryFile {
public:
    // The no-position value: after it every search fails.
    static constexpr std::string::size_type npos = std::string::npos;

    std::string content;
    std::string::size_type cursor = 0;

    // Loads the whole file into content; the cursor is left unchanged.
    bool Read(RunContext& context, const std::string& path);
    // Loads the whole file into bytes, with the reports of Read.
    static bool ReadBytes(RunContext& context, const std::string& path, Lumeva::TextBytes& bytes);
    // Writes content as the whole file.
    bool Write(RunContext& context, const std::string& path) const;
    // Finds key from the cursor; out = text up to the first terminator; cursor = that end.
    bool FindValue(std::string_view key, std::string_view terminators, std::string& out);
    // Finds key from the cursor and replaces its value with text; cursor = start of the new value.
    bool ReplaceValue(std::string_view key, std::string_view terminators, std::string_view text);
};
