// The platform module on Windows: the C runtime's low-level I/O and the Win32 calls.
#include "platform/PlatformSystem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace Platform {

const char kSeparator = '\\';
// The opens below pass _O_BINARY, so the runtime leaves "\n" as it is; text that needs Windows
// line ends must carry both characters itself.
const char* const kTextLineEnd = "\r\n";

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

bool ModifiedTime(const std::string& path, std::int64_t& time)
{
    struct _stat64 st;
    if (path.empty() || _stat64(path.c_str(), &st) != 0) return false;
    // st_mtime counts whole seconds and the result is in nanoseconds: 5 s becomes 5000000000.
    time = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
    return true;
}

bool IsRegularFile(const std::string& path)
{
    struct _stat64 st;
    return !path.empty() && _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFREG);
}

int OpenRead(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    if (!IsRegularFile(path)) {
        // A folder passes the status call without an error, so errno is set by hand; a missing
        // file also ends here with EINVAL.
        errno = EINVAL;
        return -1;
    }
    return detail::Noted(path, _open(path.c_str(), _O_RDONLY | _O_BINARY));
}

int OpenWrite(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // _O_EXCL makes the open fail when the name exists, so no file already there is written over.
    return detail::Noted(path, _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE));
}

int OpenPrivateLog(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    int handle = -1;
    // The return value is an error code; the handle comes through the first argument. _SH_DENYWR
    // lets others read the log while it is open, but not write it.
    if (_sopen_s(&handle, path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYWR,
                 _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return detail::Noted(path, handle);
}

std::string RealPath(const std::string& path)
{
    char buffer[MAX_PATH + 1];
    return _fullpath(buffer, path.c_str(), sizeof buffer) ? std::string(buffer) : path;
}

bool Close(int handle)
{
    if (handle == -1) return true;
    // A refusal makes the result false but does not skip the close, so the handle is not leaked.
    // NoteHandle comes before _close because the runtime may give the same number to another open
    // once it is free.
    const bool proceed = ProceedOn(Call::Close, handle);
    NoteHandle(handle, "");
    const bool closed = _close(handle) == 0;
    return proceed && closed;
}

bool FinishWrite(int handle)
{
    if (handle == -1) return false;
    const bool flushed = _commit(handle) == 0;
    // Close stands first so that it runs even after a failed flush. A handle of -1 is a failure
    // here, though Close counts it as success.
    return Close(handle) && flushed;
}

bool Rename(const std::string& from, const std::string& to)
{
    if (!Proceed(Call::Rename, to)) return false;
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int detail::OpenToFlush(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // _commit needs a handle with write access, hence _O_RDWR; without _O_CREAT a missing file
    // fails.
    return detail::Noted(path, _open(path.c_str(), _O_RDWR | _O_BINARY));
}

std::uint64_t ReadAll(int handle, void* buffer, std::uint64_t count)
{
    char* out = static_cast<char*>(buffer);
    return detail::TransferAll(Call::Read, handle, count, [&](std::uint64_t offset, std::uint64_t part) {
        return _read(handle, out + offset, static_cast<unsigned>(part));
    });
}

std::uint64_t WriteAll(int handle, const void* buffer, std::uint64_t count)
{
    const char* in = static_cast<const char*>(buffer);
    return detail::TransferAll(Call::Write, handle, count, [&](std::uint64_t offset, std::uint64_t part) {
        return _write(handle, in + offset, static_cast<unsigned>(part));
    });
}

bool detail::SystemCopyRange(int from, std::uint64_t offset, std::uint64_t count, int to)
{
    return detail::CopyThroughBuffer(
        offset, count,
        [&](char* buffer, std::uint64_t at, std::uint64_t part) -> std::uint64_t {
            // Each part seeks first, so the copy moves the position of from, while to is written
            // on from where it stands. A failed seek counts as nothing read.
            if (_lseeki64(from, static_cast<__int64>(at), SEEK_SET) < 0) return 0;
            return ReadAll(from, buffer, part);
        },
        [&](const char* buffer, std::uint64_t part) { return WriteAll(to, buffer, part); });
}

void StartWriteback(int, std::uint64_t, std::uint64_t)
{
    // No call starts the writing of a range without waiting for it: the flush before the rename
    // writes the whole file.
}

struct WritebackWatch::Watcher {};

WritebackWatch::WritebackWatch(const std::string&) {}

WritebackWatch::~WritebackWatch() = default;

// Compares absolute spellings without case, once both paths are found to exist: in C:\data,
// "x.eeg" and "C:\DATA\X.EEG" are the same.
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
    if (!Proceed(Call::Mkdir, path)) return MkdirResult::Failed;
    if (_mkdir(path.c_str()) == 0) return MkdirResult::Created;
    return errno == EEXIST ? MkdirResult::AlreadyExists : MkdirResult::Failed;
}

bool RemoveFile(const std::string& path)
{
    if (!Proceed(Call::Remove, path)) return false;
    return std::remove(path.c_str()) == 0;
}

void ReuseFreedMemory()
{
    // The system's heap keeps freed memory for reuse by itself.
}

void* AllocateLarge(std::uint64_t bytes)
{
    // Asking for at least one byte keeps null for refusals alone.
    if (bytes == 0) bytes = 1;
    if (bytes > SIZE_MAX) return nullptr;
    return std::malloc(static_cast<std::size_t>(bytes));
}

void FreeLarge(void* block)
{
    std::free(block);
}

void Pause()
{
    // The prompt comes from a child process, so text still buffered here must go out first.
    std::fflush(stdout);
    std::system("pause");
}

std::string TempDirectory()
{
    char buffer[MAX_PATH + 1];
    // On success n is the length without the terminator; for too small a buffer it is the size
    // needed, which is above MAX_PATH and so selects the fallback.
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    std::string dir = (n > 0 && n <= MAX_PATH) ? std::string(buffer, n) : std::string("c:\\tmp\\");
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

// Empty on failure. Trimming stops at three characters so that a drive root stays "C:\": a bare
// "C:" means that drive's current folder.
std::string CurrentDirectory()
{
    char buffer[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (n == 0 || n > MAX_PATH) return {};
    std::string dir(buffer, n);
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

unsigned long CurrentProcessId()
{
    return static_cast<unsigned long>(GetCurrentProcessId());
}

namespace detail {

#ifdef OMBRIX_FAULT_INJECTION
void KillProcess()
{
    // No signal kills a process here; ending it without any clean-up comes closest.
    std::_Exit(137);
}
#endif

bool ProcessRuns(unsigned long id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // Denied access proves that the process exists; any other failure counts as not running.
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    // An ended process can still be opened while another handle to it is held. Its handle is then
    // signalled, so the zero wait times out only for one that still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

std::vector<std::string> ListDirectory(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled found, so its name is taken before the next is asked for.
    // Subfolders, "." and ".." are listed too.
    do names.emplace_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

}  // namespace detail

}  // namespace Platform
