// Whole-file byte transfers and the creation and removal of files and
// directories, each failure reported once through the report channel.
#pragma once

#include <cstdint>
#include <string>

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

private:
    int handle = -1;
};

}  // namespace Lumeva
