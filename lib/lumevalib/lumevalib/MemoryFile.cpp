/*
 * Holds a whole file as text in content and finds or replaces values in it by key. Each search
 * starts at cursor, which the calls before it moved on, so keys must be asked for in the order
 * they stand in the text.
 */
#include "lumevalib/MemoryFile.h"

#include "lumevalib/File.h"
#include "lumevalib/Types.h"

namespace {
constexpr const char* kLocation = "lib/lumevalib/lumevalib/MemoryFile.cpp";
}

bool MemoryFile::Read(const std::string& path)
{
    if (!Lumeva::File::ReadInString(path, content))
        return ReportError("MemoryFile::Read::File::ReadInString", "", kLocation, 18);
    return true;
}

bool MemoryFile::Write(const std::string& path) const
{
    if (!Lumeva::File::Write(content.size(), path, content.data()))
        return ReportError("MemoryFile::Write::File::WriteFromString", "", kLocation, 26);
    return true;
}

bool MemoryFile::FindValue(std::string_view key, std::string_view terminators, std::string& out)
{
    if (cursor == npos || cursor > content.size()) return false;
    auto at = content.find(key, cursor);
    if (at == npos) return false;
    auto start = at + key.size();
    auto end = content.find_first_of(terminators, start);
    out = content.substr(start, end == npos ? npos : end - start);
    // In "a=12;b=3" the key "a=" with terminator ";" gives "12" and leaves cursor at 4, on the
    // ";". Without a terminator cursor becomes npos and later searches return false.
    cursor = end;
    return true;
}

bool MemoryFile::ReplaceValue(std::string_view key, std::string_view terminators, std::string_view text)
{
    if (cursor == npos || cursor > content.size()) return false;
    auto at = content.find(key, cursor);
    if (at == npos) return false;
    // cursor stays at the start of the new text, so the next search runs over it too.
    cursor = at + key.size();
    auto end = content.find_first_of(terminators, cursor);
    if (end == npos) end = content.size();
    content.replace(cursor, end - cursor, text);
    return true;
}
