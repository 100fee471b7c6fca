/*
 * Moves whole files between disk and memory, and walks the text with one cursor shared by finding
 * and replacing. Each search starts at the cursor, so keys have to be asked for in the order they
 * occur. When a file call fails, the false that Report returns becomes the result.
 */
#include "text/MemoryFile.h"

#include "text/File.h"
#include "text/Types.h"

bool MemoryFile::Read(RunContext& context, const std::string& path)
{
    if (!Lumeva::File::ReadInString(context, path, content)) return context.Report(Site::MemoryFileUnread);
    return true;
}

bool MemoryFile::ReadBytes(RunContext& context, const std::string& path, Lumeva::TextBytes& bytes)
{
    if (!Lumeva::File::ReadInBytes(context, path, bytes)) return context.Report(Site::MemoryFileUnread);
    return true;
}

bool MemoryFile::Write(RunContext& context, const std::string& path) const
{
    if (!Lumeva::File::Write(context, content.size(), path, content.data()))
        return context.Report(Site::MemoryFileUnwritten);
    return true;
}

bool MemoryFile::FindValue(std::string_view key, std::string_view terminators, std::string& out)
{
    // Read leaves the cursor alone, so it can lie past the end of a shorter content; the search
    // then fails.
    if (cursor == npos || cursor > content.size()) return false;
    auto at = content.find(key, cursor);
    if (at == npos) return false;
    auto start = at + key.size();
    auto end = content.find_first_of(terminators, start);
    // In "a=12;b=3" with key "a=" and terminator ";", start is 2 and end is 4, so out becomes
    // "12".
    out = content.substr(start, end == npos ? npos : end - start);
    // A value that runs to the end of content leaves npos here, which ends the searching until the
    // cursor is set again.
    cursor = end;
    return true;
}

bool MemoryFile::ReplaceValue(std::string_view key, std::string_view terminators, std::string_view text)
{
    if (cursor == npos || cursor > content.size()) return false;
    auto at = content.find(key, cursor);
    if (at == npos) return false;
    // The cursor stays before the new value, so the next search also scans the text just put in.
    cursor = at + key.size();
    auto end = content.find_first_of(terminators, cursor);
    if (end == npos) end = content.size();
    content.replace(cursor, end - cursor, text);
    return true;
}
