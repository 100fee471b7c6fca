#include "lumevalib/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <cstring>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace Platform {

namespace {

// One transfer call moves at most this much: Linux caps read()/write() near
// 2 GiB and Windows takes an unsigned int count.
constexpr std::uint64_t kChunk = 1u << 30;

// Moves count bytes in calls of at most kChunk, going on after partial and
// interrupted transfers; call(offset, part) returns what one OS call moved.
template <class Call>
std::uint64_t TransferAll(std::uint64_t count, Call call)
{
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t part = count - done < kChunk ? count - done : kChunk;
        const auto moved = call(done, part);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) break;
        done += static_cast<std::uint64_t>(moved);
    }
    return done;
}

// Reads count bytes at offset of from and writes them to to, through a buffer of 1 MiB.
template <class ReadAt, class Write>
bool CopyThroughBuffer(std::uint64_t offset, std::uint64_t count, ReadAt readAt, Write write)
{
    constexpr std::uint64_t kBuffer = 1u << 20;
    std::vector<char> buffer(static_cast<std::size_t>(count < kBuffer ? count : kBuffer));
    while (count > 0) {
        const std::uint64_t part = count < kBuffer ? count : kBuffer;
        const std::uint64_t got = readAt(buffer.data(), offset, part);
        if (got == 0 || write(buffer.data(), got) != got) return false;
        offset += got;
        count -= got;
    }
    return true;
}

}  // namespace

#ifdef _WIN32

bool Status(const std::string& path, std::uint64_t* size)
{
    struct _stat64 st;
    if (path.empty() || _stat64(path.c_str(), &st) != 0) return false;
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool IsDirectory(const std::string& path)
{
    struct _stat64 st;
    return !path.empty() && _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR);
}

int OpenRead(const std::string& path)
{
    return _open(path.c_str(), _O_RDONLY | _O_BINARY);
}

int OpenWrite(const std::string& path)
{
    return _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
}

int OpenPrivateLog(const std::string& path)
{
    int handle = -1;
    if (_sopen_s(&handle, path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return handle;
}

std::string RealPath(const std::string& path)
{
    char buffer[MAX_PATH + 1];
    return _fullpath(buffer, path.c_str(), sizeof buffer) ? std::string(buffer) : path;
}

void Close(int handle)
{
    if (handle != -1) _close(handle);
}

std::uint64_t ReadAll(int handle, void* buffer, std::uint64_t count)
{
    char* out = static_cast<char*>(buffer);
    return TransferAll(count, [&](std::uint64_t offset, std::uint64_t part) {
        return _read(handle, out + offset, static_cast<unsigned>(part));
    });
}

std::uint64_t WriteAll(int handle, const void* buffer, std::uint64_t count)
{
    const char* in = static_cast<const char*>(buffer);
    return TransferAll(count, [&](std::uint64_t offset, std::uint64_t part) {
        return _write(handle, in + offset, static_cast<unsigned>(part));
    });
}

bool CopyRange(int from, std::uint64_t offset, std::uint64_t count, int to)
{
    return CopyThroughBuffer(
        offset, count,
        [&](char* buffer, std::uint64_t at, std::uint64_t part) -> std::uint64_t {
            if (_lseeki64(from, static_cast<__int64>(at), SEEK_SET) < 0) return 0;
            return ReadAll(from, buffer, part);
        },
        [&](const char* buffer, std::uint64_t part) { return WriteAll(to, buffer, part); });
}

bool SameFile(const std::string& a, const std::string& b)
{
    char fullA[_MAX_PATH], fullB[_MAX_PATH];
    if (!Status(a) || !Status(b) || !_fullpath(fullA, a.c_str(), sizeof fullA) ||
        !_fullpath(fullB, b.c_str(), sizeof fullB))
        return false;
    return _stricmp(fullA, fullB) == 0;
}

MkdirResult MakeDirectory(const std::string& path)
{
    if (_mkdir(path.c_str()) == 0) return MkdirResult::Created;
    return errno == EEXIST ? MkdirResult::AlreadyExists : MkdirResult::Failed;
}

bool RemoveFile(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

void* AllocateLarge(std::uint64_t bytes)
{
    if (bytes == 0) bytes = 1;
    if (bytes > SIZE_MAX) return nullptr;
    return std::malloc(static_cast<std::size_t>(bytes));
}

void FreeLarge(void* block)
{
    std::free(block);
}

const char* MapFile(const std::string&, std::uint64_t& size)
{
    size = 0;
    return nullptr;
}

void UnmapFile(const char*, std::uint64_t) {}

void Pause()
{
    std::fflush(stdout);
    std::system("pause");
}

std::string TempDirectory()
{
    char buffer[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    std::string dir = (n > 0 && n <= MAX_PATH) ? std::string(buffer, n) : std::string("c:\\tmp\\");
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

std::string CurrentDirectory()
{
    char buffer[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (n == 0 || n > MAX_PATH) return {};
    std::string dir(buffer, n);
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

#else

bool Status(const std::string& path, std::uint64_t* size)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int OpenRead(const std::string& path)
{
    int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A directory opens read-only on POSIX; as on Windows it is no file to read.
    struct stat st;
    if (handle != -1 && (::fstat(handle, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(handle);
        return -1;
    }
    return handle;
}

int OpenWrite(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int OpenPrivateLog(const std::string& path)
{
    // Not truncated before the checks: a file planted by someone else stays untouched.
    int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle == -1) return -1;
    struct stat st;
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        ::ftruncate(handle, 0) != 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

void Close(int handle)
{
    if (handle != -1) ::close(handle);
}

std::uint64_t ReadAll(int handle, void* buffer, std::uint64_t count)
{
    char* out = static_cast<char*>(buffer);
    return TransferAll(count, [&](std::uint64_t offset, std::uint64_t part) {
        return ::read(handle, out + offset, static_cast<size_t>(part));
    });
}

std::uint64_t WriteAll(int handle, const void* buffer, std::uint64_t count)
{
    const char* in = static_cast<const char*>(buffer);
    return TransferAll(count, [&](std::uint64_t offset, std::uint64_t part) {
        return ::write(handle, in + offset, static_cast<size_t>(part));
    });
}

bool CopyRange(int from, std::uint64_t offset, std::uint64_t count, int to)
{
#ifdef __linux__
    // In the kernel: no page of the copy is ever made in this process.
    off_t at = static_cast<off_t>(offset);
    while (count > 0) {
        const std::uint64_t part = count < kChunk ? count : kChunk;
        const ssize_t moved = ::copy_file_range(from, &at, to, nullptr, static_cast<size_t>(part), 0);
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
        if (moved <= 0) return false;
        count -= static_cast<std::uint64_t>(moved);
    }
    if (count == 0) return true;
    offset = static_cast<std::uint64_t>(at);
#endif
    return CopyThroughBuffer(
        offset, count,
        [&](char* buffer, std::uint64_t at, std::uint64_t part) -> std::uint64_t {
            const ssize_t got = ::pread(from, buffer, static_cast<size_t>(part), static_cast<off_t>(at));
            return got > 0 ? static_cast<std::uint64_t>(got) : 0;
        },
        [&](const char* buffer, std::uint64_t part) { return WriteAll(to, buffer, part); });
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    if (a.empty() || b.empty() || ::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

MkdirResult MakeDirectory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0) return MkdirResult::Created;
    return errno == EEXIST ? MkdirResult::AlreadyExists : MkdirResult::Failed;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

void* AllocateLarge(std::uint64_t bytes)
{
    constexpr std::uint64_t kHugePage = std::uint64_t{2} << 20;
    if (bytes == 0) bytes = 1;
    if (bytes > SIZE_MAX - kHugePage) return nullptr;
    if (bytes < kHugePage) return std::malloc(static_cast<std::size_t>(bytes));
    const std::uint64_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(static_cast<std::size_t>(kHugePage), static_cast<std::size_t>(rounded));
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block works the same, more slowly.
    if (block) ::madvise(block, static_cast<std::size_t>(rounded), MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLarge(void* block)
{
    std::free(block);
}

const char* MapFile(const std::string& path, std::uint64_t& size)
{
    size = 0;
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle == -1) return nullptr;
    struct stat before;
    if (::fstat(handle, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size <= 0 ||
        static_cast<std::uint64_t>(before.st_size) > SIZE_MAX) {
        ::close(handle);
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(before.st_size);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // The whole file is read at once: its pages are mapped in one go rather than fault by fault.
    flags |= MAP_POPULATE;
#endif
    void* block = ::mmap(nullptr, length, PROT_READ, flags, handle, 0);
    // A file cut short while it was being mapped would leave part of the mapping without bytes.
    struct stat after;
    const bool unchanged = ::fstat(handle, &after) == 0 && after.st_size == before.st_size;
    ::close(handle);
    if (block == MAP_FAILED) return nullptr;
    if (!unchanged) {
        ::munmap(block, length);
        return nullptr;
    }
    size = static_cast<std::uint64_t>(length);
    return static_cast<const char*>(block);
}

void UnmapFile(const char* bytes, std::uint64_t size)
{
    if (bytes) ::munmap(const_cast<char*>(bytes), static_cast<std::size_t>(size));
}

void Pause()
{
    std::fflush(stdout);
    if (!::isatty(STDIN_FILENO)) return;
    std::fputs("Press Enter to continue . . .", stdout);
    std::fflush(stdout);
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
}

std::string TempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    std::string result = (dir && *dir) ? dir : "/tmp";
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string CurrentDirectory()
{
    std::string dir(4096, '\0');
    if (::getcwd(dir.data(), dir.size()) == nullptr) return {};
    dir.resize(std::char_traits<char>::length(dir.c_str()));
    return dir;
}

#endif

}  // namespace Platform
