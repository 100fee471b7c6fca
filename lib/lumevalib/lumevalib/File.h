// Whole-file byte transfers and the creation and removal of files and
// directories, each failure reported once through the report channel.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace Lumeva {

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes the handle when one is open.
    virtual ~File();

    // Reads the whole file into buffer (capacity bytes); true when the file's size was read in full.
    static bool Read(const std::string& path, void* buffer, std::uint64_t capacity);
    // Replaces text with the whole file; true when every byte was read.
    static bool ReadInString(const std::string& path, std::string& text);
    // Creates or truncates the file and writes count bytes; true when all were written.
    static bool Write(std::uint64_t count, const std::string& path, const void* bytes);
    // True when the path exists or the directory (last level only) was created.
    static bool Mkdir(const std::string& path);
    // True when the file does not exist or was removed.
    static bool Remove(const std::string& path);

    // Opens the file at path to be read from its start by ReadNext; false after the report
    // "File creating file" when it cannot be opened.
    bool OpenSequential(const std::string& path);
    // Reads the next count bytes of the file into buffer; true when all were read.
    bool ReadNext(void* buffer, std::uint64_t count);

private:
    int handle = -1;
};

// Size in bytes of the file at path; false after the report "File don't extist".
bool ReadVectorSize(const std::string& path, std::uint64_t& size);
// Reads count bytes of the file at path into buffer in one transfer; false after the report
// "File creating file" when it cannot be opened, false without report on a short read.
bool ReadVectorBytes(const std::string& path, void* buffer, std::uint64_t count);
// Reports that the file at path is too large to be held in memory; false.
bool ReportReadVectorMemory(const std::string& path);

// Reads the whole file at path into values: size / sizeof(T) whole values, a trailing part of a
// value ignored; an empty file gives an empty list and true. The values are read in one transfer
// straight into the list, so a list whose allocator leaves new values uninitialised is never zeroed.
template <class T, class Allocator>
bool ReadVector(const std::string& path, std::vector<T, Allocator>& values)
{
    std::uint64_t size = 0;
    if (!ReadVectorSize(path, size)) return false;
    const std::uint64_t count = size / sizeof(T);
    if (count > values.max_size()) return ReportReadVectorMemory(path);
    try {
        values.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return ReportReadVectorMemory(path);
    }
    if (values.empty()) return true;
    return ReadVectorBytes(path, values.data(), count * sizeof(T));
}

}  // namespace Lumeva
