/*
 * Carries out whole-file reads, writes, removals and directory creation on top of the Platform
 * calls, and turns a failed check or open into a report with a site name and the path. The static
 * reads take the size first and leave the closing of the handle to a local File's destructor. A
 * short transfer returns false without a report. OpenSequential and ReadNext instead keep one
 * handle open between calls, in that order.
 */
#include "lumevalib/File.h"

#include <exception>

#include "lumevalib/Platform.h"
#include "lumevalib/Types.h"

namespace Lumeva {

namespace {
constexpr const char* kLocation = "lib/lumevalib/lumevalib/File.cpp";
}

File::~File()
{
    Platform::Close(handle);
}

bool File::Read(const std::string& path, void* buffer, std::uint64_t capacity)
{
    if (!Platform::Status(path)) return ReportError("File::Read::File::Exists", path, kLocation, 195);
    std::uint64_t size = 0;
    if (!Platform::Status(path, &size)) size = 0;
    File file;
    file.handle = Platform::OpenRead(path);
    if (file.handle == -1) return ReportError("File::Read::File::pf", path, kLocation, 201);
    // The buffer bounds the transfer: a file that grew past what the caller
    // sized for is a short read, never an overrun.
    std::uint64_t wanted = size < capacity ? size : capacity;
    std::uint64_t got = Platform::ReadAll(file.handle, buffer, wanted);
    // Compared with the file's size, not with wanted: a 100-byte file read into an 80-byte buffer
    // fills the buffer and returns false.
    return got == size;
}

bool File::ReadInString(const std::string& path, std::string& text)
{
    std::uint64_t size = 0;
    if (!Platform::Status(path, &size)) return ReportError("File::ReadInString::Exists", path, kLocation, 211);
    // A path that names a file too large to hold (a data file given as a
    // text file, say) is a report, not an abort.
    try {
        text.resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        text.clear();
        return ReportError("File::ReadInString::resize", path, kLocation, 214);
    }
    // Read takes the size again, so a file that grew since the resize returns false, with text
    // holding its first bytes.
    return Read(path, text.data(), text.size());
}

bool File::Write(std::uint64_t count, const std::string& path, const void* bytes)
{
    File file;
    file.handle = Platform::OpenWrite(path);
    if (file.handle == -1) return ReportError("File::Write::pf", path, kLocation, 227);
    // With count 0 no transfer is made, and an empty file is the result.
    if (count > 0 && Platform::WriteAll(file.handle, bytes, count) != count) return false;
    return true;
}

bool File::Mkdir(const std::string& path)
{
    if (Platform::Status(path)) return true;
    // AlreadyExists counts as success, since another process may have made the directory after the
    // check above.
    if (Platform::MakeDirectory(path) != Platform::MkdirResult::Failed) return true;
    return ReportError("File::Mkdir::EEXIST", path, kLocation, 259);
}

bool File::Remove(const std::string& path)
{
    if (!Platform::Status(path)) return true;
    if (!Platform::RemoveFile(path)) return ReportError("File::Remove::remove", path, kLocation, 336);
    return true;
}

bool File::OpenSequential(const std::string& path)
{
    // Closing first lets one File serve several files in turn; Close accepts -1.
    Platform::Close(handle);
    handle = Platform::OpenRead(path);
    if (handle == -1) return ReportError("File creating file", path, kLocation, 98);
    return true;
}

bool File::ReadNext(void* buffer, std::uint64_t count)
{
    return handle != -1 && Platform::ReadAll(handle, buffer, count) == count;
}

bool ReadVectorSize(const std::string& path, std::uint64_t& size)
{
    size = 0;
    if (!Platform::Status(path, &size)) return ReportError("File don't extist", path, kLocation, 87);
    return true;
}

bool ReadVectorBytes(const std::string& path, void* buffer, std::uint64_t count)
{
    const int handle = Platform::OpenRead(path);
    if (handle == -1) return ReportError("File creating file", path, kLocation, 98);
    const bool complete = Platform::ReadAll(handle, buffer, count) == count;
    Platform::Close(handle);
    return complete;
}

bool ReportReadVectorMemory(const std::string& path)
{
    return ReportError("File too large to be held in memory", path, kLocation, 98);
}

}  // namespace Lumeva
