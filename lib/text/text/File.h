// Whole-file byte transfers and the creation and removal of files and
// directories, each failure reported once through the report channel.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Memory.h"
#include "text/Types.h"

namespace Platform {
class OutputFile;
}

namespace Lumeva {

// A whole text file's bytes, read without zeroing the memory first. Text files are a few
// megabytes: their memory comes from the heap, whose freed blocks the next file reuses.
using TextBytes = std::vector<char, DefaultInitAllocator<char>>;

// A file written piece by piece through a buffer, so that a large text never stands whole in
// memory. Like File::Write's, it appears under its name only once complete.
class FileWriter {
public:
    // Opens the file at path to be written; the report "File::Write" when it cannot be opened.
    FileWriter(RunContext& context, const std::string& path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool IsOpen() const;
    // Appends bytes; false once a write failed, and the file is then abandoned.
    bool Append(std::string_view bytes);
    // Writes what is held, flushes, closes and renames the file into place; false (and nothing
    // under its name changed) when any step failed.
    bool Commit();

private:
    bool Flush();

    std::unique_ptr<Platform::OutputFile> file_;
    std::string held_;
    bool failed_ = false;
};

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes the handle when one is open.
    virtual ~File();

    // Reads the whole file into buffer (capacity bytes); true when the file's size was read in full.
    static bool Read(RunContext& context, const std::string& path, void* buffer, std::uint64_t capacity);
    // Replaces text with the whole file; true when every byte was read.
    static bool ReadInString(RunContext& context, const std::string& path, std::string& text);
    // ReadInString into bytes that are not zeroed before the file's bytes fill them.
    static bool ReadInBytes(RunContext& context, const std::string& path, TextBytes& text);
    // Creates or truncates the file and writes count bytes; true when all were written.
    static bool Write(RunContext& context, std::uint64_t count, const std::string& path, const void* bytes);
    // True when the path exists or the directory (last level only) was created.
    static bool Mkdir(RunContext& context, const std::string& path);
    // True when the file does not exist or was removed.
    static bool Remove(RunContext& context, const std::string& path);

    // Opens the file at path to be read from its start by ReadNext; false after the report
    // "File creating file" when it cannot be opened.
    bool OpenSequential(RunContext& context, const std::string& path);
    // Reads the next count bytes of the file into buffer; true when all were read.
    bool ReadNext(void* buffer, std::uint64_t count);

private:
    int handle = -1;
};

// What the one whole-file transfer gave.
enum class LoadResult {
    Done,      // every byte was read
    Missing,   // the file's status cannot be queried
    TooLarge,  // the system refuses the memory to hold it
    Unopened,  // the file (or a directory in its place) cannot be opened to read
    Short,     // fewer bytes than its size could be read
};

// Size in bytes of the file at path; Missing when its status cannot be queried.
LoadResult LoadSize(const std::string& path, std::uint64_t& size);
// Reads count bytes from the start of the file at path into buffer, in one transfer.
LoadResult LoadBytes(const std::string& path, void* buffer, std::uint64_t count);

// The one whole-file reader: the file at path into values (a vector or a string), size / sizeof
// value whole values, a trailing part of a value ignored; an empty file gives an empty list. It
// reports nothing: each caller reports the result with its own messages. The values are read in
// one transfer straight into the list, so a list whose allocator leaves new values uninitialised
// is never zeroed.
template <class Container>
LoadResult Load(const std::string& path, Container& values)
{
    using Value = typename Container::value_type;
    std::uint64_t size = 0;
    if (const LoadResult status = LoadSize(path, size); status != LoadResult::Done) return status;
    const std::uint64_t count = size / sizeof(Value);
    if (count > values.max_size() || !TryAllocate([&] { values.resize(static_cast<std::size_t>(count)); }))
        return LoadResult::TooLarge;
    // An empty file is opened all the same, so that a directory in its place is never read as one.
    return LoadBytes(path, values.data(), count * sizeof(Value));
}

// Reports a failed binary read of the file at path as the data file's reader does; false.
bool ReportReadVector(RunContext& context, LoadResult result, const std::string& path);

// The binary reader: Load with the data file's reports ("File don't extist", "File creating
// file", "File too large to be held in memory"; a short read is false without report).
template <class Container>
bool ReadVector(RunContext& context, const std::string& path, Container& values)
{
    const LoadResult result = Load(path, values);
    return result == LoadResult::Done || ReportReadVector(context, result, path);
}

}  // namespace Lumeva
