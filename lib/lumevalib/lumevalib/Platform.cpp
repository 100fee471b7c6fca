/*
 * Wraps the operating system's file, directory, process, memory and console calls in one set of
 * functions, with a Windows half and a POSIX half chosen at compile time. Functions such as
 * OpenRead, WriteAll and Rename first ask Proceed or ProceedOn, where a fault-injection build
 * makes a chosen call fail. OutputFile builds on them: it writes to a temporary part, then
 * flushes, closes and renames it to the final name, or removes it on failure. Results are told by
 * return values, and the cleanup of a failed output keeps errno for the caller.
 */
#include "lumevalib/Platform.h"

#include "lumevalib/DerivedNames.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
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
#include <dirent.h>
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
// interrupted transfers; step(offset, part) returns what one OS call moved.
// A failure injected by a test build comes halfway, as from a disk that fills
// up in the middle of a file.
template <class Step>
std::uint64_t TransferAll(Call kind, int handle, std::uint64_t count, Step step)
{
    // Asked once for the whole transfer, not for each OS call, so a 3 GiB write counts as one
    // write towards a planned fault.
    const bool fails = !ProceedOn(kind, handle);
    // The half transfer below may change errno; the injected cause is saved here and put back at
    // the end.
    const int error = errno;
    if (fails) count /= 2;
    std::uint64_t done = 0;
    while (done < count) {
        // 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB when each call moves all that it is asked
        // to.
        const std::uint64_t part = count - done < kChunk ? count - done : kChunk;
        const auto moved = step(done, part);
        if (moved < 0 && errno == EINTR) continue;
        // 0 is the end of the file on a read. The total is then below count, which is how callers
        // notice a short transfer.
        if (moved <= 0) break;
        done += static_cast<std::uint64_t>(moved);
    }
    if (fails) errno = error;
    return done;
}

// Runs action without letting it change errno, so that cleaning up after a failure keeps its cause.
template <class Action>
void KeepingErrno(Action action)
{
    const int error = errno;
    action();
    errno = error;
}

// An opened handle, remembered with its path for the faults of test builds.
int Noted(const std::string& path, int handle)
{
    // A failed open is not noted, so -1 gets no entry among the handles.
    if (handle != -1) NoteHandle(handle, path);
    return handle;
}

// Reads count bytes at offset of from and writes them to to, through a buffer of 1 MiB.
template <class ReadAt, class Write>
bool CopyThroughBuffer(std::uint64_t offset, std::uint64_t count, ReadAt readAt, Write write)
{
    constexpr std::uint64_t kBuffer = 1u << 20;
    // A small copy allocates only what it needs; with count 0 the loop is skipped and the copy
    // succeeds.
    std::vector<char> buffer(static_cast<std::size_t>(count < kBuffer ? count : kBuffer));
    while (count > 0) {
        const std::uint64_t part = count < kBuffer ? count : kBuffer;
        const std::uint64_t got = readAt(buffer.data(), offset, part);
        // A partial read is fine, as the next round goes on after it. A read of 0 means the source
        // ended before count, and the copy fails with the earlier parts already written.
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
    // On failure size is left as it was, so a caller that ignores the result must set it
    // beforehand.
    if (path.empty() || _stat64(path.c_str(), &st) != 0) return false;
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool IsDirectory(const std::string& path)
{
    struct _stat64 st;
    return !path.empty() && _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR);
}

unsigned long CurrentProcessId()
{
    return static_cast<unsigned long>(GetCurrentProcessId());
}

namespace {

bool ProcessRuns(unsigned long id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // Access denied shows that the process exists, so it counts as running; after another error
    // the id counts as free.
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle is signalled once the process has ended, so a zero wait that times out
    // means it still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// The names include "." and ".." where the system lists them. A folder that cannot be listed gives
// an empty list, the same as one without entries.
std::vector<std::string> ListDirectory(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}
}  // namespace

bool IsRegularFile(const std::string& path)
{
    struct _stat64 st;
    return !path.empty() && _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFREG);
}

int OpenRead(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // A missing path ends here as well, so its errno is EINVAL rather than ENOENT.
    if (!IsRegularFile(path)) {
        errno = EINVAL;
        return -1;
    }
    // Binary mode keeps the C runtime from translating line ends and from stopping at a Ctrl-Z, so
    // the bytes read agree with the file's size.
    return Noted(path, _open(path.c_str(), _O_RDONLY | _O_BINARY));
}

int OpenWrite(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // _O_EXCL makes an existing file a failure with EEXIST instead of overwriting it, so the
    // caller must bring a name not yet in use.
    return Noted(path, _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE));
}

int OpenPrivateLog(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    int handle = -1;
    // _SH_DENYWR keeps others from opening the log for writing while it is open; they can still
    // read it.
    if (_sopen_s(&handle, path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return Noted(path, handle);
}

std::string RealPath(const std::string& path)
{
    char buffer[MAX_PATH + 1];
    // _fullpath makes the path absolute without asking whether the file exists. A result too long
    // for the buffer gives the path back unchanged.
    return _fullpath(buffer, path.c_str(), sizeof buffer) ? std::string(buffer) : path;
}

bool Close(int handle)
{
    if (handle == -1) return true;
    // ProceedOn finds the path by handle number, so it must run before NoteHandle forgets it. The
    // handle is closed even when a fault is injected, so that a test leaks nothing.
    const bool proceed = ProceedOn(Call::Close, handle);
    NoteHandle(handle, "");
    const bool closed = _close(handle) == 0;
    return proceed && closed;
}

bool FinishWrite(int handle)
{
    if (handle == -1) return false;
    // Close runs even after a failed flush, so the handle is used up whatever the result and the
    // caller must not close it again.
    const bool flushed = _commit(handle) == 0;
    return Close(handle) && flushed;
}

bool Rename(const std::string& from, const std::string& to)
{
    if (!Proceed(Call::Rename, to)) return false;
    // MoveFileEx refuses an existing target unless told to replace it; the write-through flag
    // makes it return only when the move has reached the disk.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

namespace {
int OpenToFlush(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // _commit needs a handle with write access, hence _O_RDWR although nothing is written.
    return Noted(path, _open(path.c_str(), _O_RDWR | _O_BINARY));
}
}  // namespace

std::uint64_t ReadAll(int handle, void* buffer, std::uint64_t count)
{
    char* out = static_cast<char*>(buffer);
    return TransferAll(Call::Read, handle, count, [&](std::uint64_t offset, std::uint64_t part) {
        // TransferAll keeps part at 1 GiB or less, so the cast to unsigned loses nothing.
        return _read(handle, out + offset, static_cast<unsigned>(part));
    });
}

std::uint64_t WriteAll(int handle, const void* buffer, std::uint64_t count)
{
    const char* in = static_cast<const char*>(buffer);
    return TransferAll(Call::Write, handle, count, [&](std::uint64_t offset, std::uint64_t part) {
        return _write(handle, in + offset, static_cast<unsigned>(part));
    });
}

namespace {
bool SystemCopyRange(int from, std::uint64_t offset, std::uint64_t count, int to)
{
    return CopyThroughBuffer(
        offset, count,
        [&](char* buffer, std::uint64_t at, std::uint64_t part) -> std::uint64_t {
            // The handle has a single file position, so each part seeks first. This moves the
            // source handle's position, which the POSIX half leaves alone.
            if (_lseeki64(from, static_cast<__int64>(at), SEEK_SET) < 0) return 0;
            return ReadAll(from, buffer, part);
        },
        [&](const char* buffer, std::uint64_t part) { return WriteAll(to, buffer, part); });
}
}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    char fullA[_MAX_PATH], fullB[_MAX_PATH];
    // Both paths must exist. They are then compared as absolute names without regard to case, not
    // by the identity of the file.
    if (!Status(a) || !Status(b) || !_fullpath(fullA, a.c_str(), sizeof fullA) ||
        !_fullpath(fullB, b.c_str(), sizeof fullB))
        return false;
    return _stricmp(fullA, fullB) == 0;
}

MkdirResult MakeDirectory(const std::string& path)
{
    if (!Proceed(Call::Mkdir, path)) return MkdirResult::Failed;
    if (_mkdir(path.c_str()) == 0) return MkdirResult::Created;
    // EEXIST also comes when a plain file has that name, so AlreadyExists does not prove a
    // directory.
    return errno == EEXIST ? MkdirResult::AlreadyExists : MkdirResult::Failed;
}

bool RemoveFile(const std::string& path)
{
    if (!Proceed(Call::Remove, path)) return false;
    return std::remove(path.c_str()) == 0;
}

void* AllocateLarge(std::uint64_t bytes)
{
    // malloc(0) may return null, which a caller would take for a failed allocation.
    if (bytes == 0) bytes = 1;
    // Where size_t has 32 bits the cast below would cut the size and give a block that is too
    // small.
    if (bytes > SIZE_MAX) return nullptr;
    return std::malloc(static_cast<std::size_t>(bytes));
}

void FreeLarge(void* block)
{
    std::free(block);
}

// No mapping is made on this platform: null with size 0 is the same answer the POSIX half gives
// when it cannot map a file.
const char* MapFile(const std::string&, std::uint64_t& size)
{
    size = 0;
    return nullptr;
}

void UnmapFile(const char*, std::uint64_t) {}

void Pause()
{
    // Buffered text must come out before the separate process started by system() prints its
    // prompt.
    std::fflush(stdout);
    std::system("pause");
}

std::string TempDirectory()
{
    char buffer[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; both
    // lead to the fixed folder.
    std::string dir = (n > 0 && n <= MAX_PATH) ? std::string(buffer, n) : std::string("c:\\tmp\\");
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

std::string CurrentDirectory()
{
    char buffer[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (n == 0 || n > MAX_PATH) return {};
    // Trailing separators are cut only down to 3 characters, so "C:\" stays whole; "C:" would mean
    // the current directory of that drive.
    std::string dir(buffer, n);
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

#else

bool Status(const std::string& path, std::uint64_t* size)
{
    struct stat st;
    // stat follows symbolic links: the size is the target's, and a link that leads nowhere counts
    // as missing.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

unsigned long CurrentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

namespace {

// True unless the system says that no process of that id runs.
bool ProcessRuns(unsigned long id)
{
    // Signal 0 is not delivered, it only tests the id. EPERM means a process of another user, so
    // only ESRCH counts as gone. An id above INT32_MAX could turn negative as a pid_t, and kill
    // would then address a process group, so it is taken as running.
    return id > static_cast<unsigned long>(INT32_MAX) || ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

std::vector<std::string> ListDirectory(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return names;
    while (const dirent* entry = ::readdir(directory)) names.emplace_back(entry->d_name);
    ::closedir(directory);
    return names;
}
}  // namespace

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// Opens a regular file read-only; -1 with errno EINVAL for anything else. A FIFO would block
// open() until a writer comes: it is refused before the open, and the open itself does not
// wait, for a FIFO put in the file's place meanwhile.
int OpenRegular(const std::string& path)
{
    if (!IsRegularFile(path)) {
        errno = EINVAL;
        return -1;
    }
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle == -1) return -1;
    struct stat st;
    // The present flags are fetched so that only O_NONBLOCK is taken off and the others stay.
    const int flags = ::fcntl(handle, F_GETFL);
    // Checked again on the handle, because the path may name something else by now.
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1 ||
        ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(handle);
        // Set after close(), which could otherwise overwrite it.
        errno = EINVAL;
        return -1;
    }
    return handle;
}
}  // namespace

int OpenRead(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    return Noted(path, OpenRegular(path));
}

int OpenWrite(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // O_EXCL fails with EEXIST when the name is taken, even by a symbolic link. The umask narrows
    // the 0666.
    return Noted(path, ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

int OpenPrivateLog(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // Only a new file: a file planted by someone else stays untouched.
    int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle == -1) return -1;
    struct stat st;
    // These checks ask the handle, not the path, so they hold for the file actually opened: a
    // regular file of this user with a single name.
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        ::ftruncate(handle, 0) != 0) {
        ::close(handle);
        return -1;
    }
    return Noted(path, handle);
}

std::string RealPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result, which has to be freed here. It fails for
    // a path that does not exist, and the path then comes back unchanged.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool Close(int handle)
{
    if (handle == -1) return true;
    const bool proceed = ProceedOn(Call::Close, handle);
    NoteHandle(handle, "");
    // Not repeated on EINTR: Linux has already released the descriptor by then, and the number may
    // belong to another open file.
    const bool closed = ::close(handle) == 0;
    return proceed && closed;
}

bool FinishWrite(int handle)
{
    if (handle == -1) return false;
    // The data must be on the disk before Commit or CommitPart renames the part; otherwise a power
    // cut could leave the final name on an incomplete file.
    const bool flushed = ::fsync(handle) == 0;
    return Close(handle) && flushed;
}

bool Rename(const std::string& from, const std::string& to)
{
    if (!Proceed(Call::Rename, to)) return false;
    // rename() replaces an existing target in one step, so a reader sees the old file or the new
    // one. Both paths must lie on the same file system.
    return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {
int OpenToFlush(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // On Linux fsync accepts a read-only descriptor, so no write access to the part is needed.
    return Noted(path, ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}
}  // namespace

std::uint64_t ReadAll(int handle, void* buffer, std::uint64_t count)
{
    char* out = static_cast<char*>(buffer);
    return TransferAll(Call::Read, handle, count, [&](std::uint64_t offset, std::uint64_t part) {
        // offset moves only the place in memory. The file position advances by itself, which lets
        // File::ReadNext go on where the last read stopped.
        return ::read(handle, out + offset, static_cast<size_t>(part));
    });
}

std::uint64_t WriteAll(int handle, const void* buffer, std::uint64_t count)
{
    const char* in = static_cast<const char*>(buffer);
    return TransferAll(Call::Write, handle, count, [&](std::uint64_t offset, std::uint64_t part) {
        return ::write(handle, in + offset, static_cast<size_t>(part));
    });
}

namespace {
bool SystemCopyRange(int from, std::uint64_t offset, std::uint64_t count, int to)
{
#ifdef __linux__
    // In the kernel: no page of the copy is ever made in this process.
    off_t at = static_cast<off_t>(offset);
    while (count > 0) {
        const std::uint64_t part = count < kChunk ? count : kChunk;
        // The kernel advances at and leaves the position of from alone; to is written at its
        // current position.
        const ssize_t moved = ::copy_file_range(from, &at, to, nullptr, static_cast<size_t>(part), 0);
        if (moved < 0 && errno == EINTR) continue;
        // These errors mean that the kernel or the file system cannot copy between these two
        // files, so the buffered copy below takes over instead of failing.
        if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
        // 0 means that the source ended before count bytes were copied.
        if (moved <= 0) return false;
        count -= static_cast<std::uint64_t>(moved);
    }
    if (count == 0) return true;
    // Goes on after the bytes already copied: if 1 GiB of 3 GiB from offset 0 was done, offset is
    // now 1 GiB and count 2 GiB.
    offset = static_cast<std::uint64_t>(at);
#endif
    return CopyThroughBuffer(
        offset, count,
        [&](char* buffer, std::uint64_t at, std::uint64_t part) -> std::uint64_t {
            // pread is given its position, so the source handle's own position is neither used nor
            // moved.
            const ssize_t got = ::pread(from, buffer, static_cast<size_t>(part), static_cast<off_t>(at));
            return got > 0 ? static_cast<std::uint64_t>(got) : 0;
        },
        [&](const char* buffer, std::uint64_t part) { return WriteAll(to, buffer, part); });
}
}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    if (a.empty() || b.empty() || ::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    // Device and inode together identify a file, so hard links and symbolic links to it count as
    // the same file.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

MkdirResult MakeDirectory(const std::string& path)
{
    if (!Proceed(Call::Mkdir, path)) return MkdirResult::Failed;
    if (::mkdir(path.c_str(), 0777) == 0) return MkdirResult::Created;
    return errno == EEXIST ? MkdirResult::AlreadyExists : MkdirResult::Failed;
}

bool RemoveFile(const std::string& path)
{
    if (!Proceed(Call::Remove, path)) return false;
    return ::unlink(path.c_str()) == 0;
}

void* AllocateLarge(std::uint64_t bytes)
{
    constexpr std::uint64_t kHugePage = std::uint64_t{2} << 20;
    if (bytes == 0) bytes = 1;
    // Keeps the rounding below from wrapping around for sizes close to SIZE_MAX.
    if (bytes > SIZE_MAX - kHugePage) return nullptr;
    if (bytes < kHugePage) return std::malloc(static_cast<std::size_t>(bytes));
    // aligned_alloc is given a multiple of its alignment: 5 MiB is rounded up to 3 huge pages, 6
    // MiB.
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
    // free() takes blocks of both malloc and aligned_alloc, so the caller need not know which one
    // served.
    std::free(block);
}

namespace {

// A mapped file that is cut short by another process, or whose disk fails, while it is read makes
// the touched page fail with SIGBUS. The program then ends with a message naming the file, made
// when it was mapped (only what is safe in a signal handler runs then), instead of crashing.
// Nothing it writes is under its final name before it is complete, so no result is claimed.
char mappedFailure[1024];
// A signal handler gets no arguments of ours, so the text and its length wait in globals.
std::size_t mappedFailureLength = 0;
struct sigaction previousBusAction;
bool busActionSet = false;

// _exit runs no destructors, so an unfinished part stays on the disk, to be cleared by a later
// RemoveLeftoverParts.
extern "C" void OnMappedFileFailure(int)
{
    const ssize_t written = ::write(STDERR_FILENO, mappedFailure, mappedFailureLength);
    (void)written;
    ::_exit(255);
}

}  // namespace

const char* MapFile(const std::string& path, std::uint64_t& size)
{
    size = 0;
    // A test that makes a read fail reads the file the plain way, where the failure is injected.
    if (FaultsArmed()) return nullptr;
    const int handle = OpenRegular(path);
    if (handle == -1) return nullptr;
    struct stat before;
    // mmap refuses a length of 0, so an empty file gives null just as a failure does.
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
    // A mapping outlives its descriptor, so the handle can be closed before the result is looked
    // at, and no return below has to close it.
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
    const std::string message = "\n!!! Source file cut short or unreadable while it was read -> " + path + "\n";
    // A very long path is cut to the buffer. The handler writes by length, so no closing zero is
    // needed.
    mappedFailureLength = std::min(message.size(), sizeof mappedFailure);
    std::copy_n(message.data(), mappedFailureLength, mappedFailure);
    struct sigaction action = {};
    action.sa_handler = OnMappedFileFailure;
    sigemptyset(&action.sa_mask);
    // Comes after the message is filled in, because the handler can run as soon as the caller
    // touches the mapping.
    busActionSet = ::sigaction(SIGBUS, &action, &previousBusAction) == 0;
    size = static_cast<std::uint64_t>(length);
    return static_cast<const char*>(block);
}

void UnmapFile(const char* bytes, std::uint64_t size)
{
    // Null is accepted, so the result of a failed MapFile can be passed on unchecked. For a real
    // mapping size must be the one MapFile gave.
    if (!bytes) return;
    ::munmap(const_cast<char*>(bytes), static_cast<std::size_t>(size));
    // Put back only if MapFile managed to replace it; otherwise previousBusAction holds nothing to
    // restore.
    if (busActionSet) ::sigaction(SIGBUS, &previousBusAction, nullptr);
    busActionSet = false;
}

void Pause()
{
    std::fflush(stdout);
    // With input from a pipe or a batch job nobody can press Enter, and waiting would block or eat
    // the input.
    if (!::isatty(STDIN_FILENO)) return;
    std::fputs("Press Enter to continue . . .", stdout);
    std::fflush(stdout);
    int c;
    // Takes the whole line, so typed characters are not left for a later read; the end of input
    // also ends the wait.
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
}

std::string TempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. Trailing slashes are cut afterwards, but "/" itself is
    // kept.
    std::string result = (dir && *dir) ? dir : "/tmp";
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string CurrentDirectory()
{
    std::string dir(4096, '\0');
    // A directory name that does not fit in 4096 bytes with its closing zero gives an empty
    // string, as any other failure does.
    if (::getcwd(dir.data(), dir.size()) == nullptr) return {};
    // Cuts the string at the zero getcwd wrote; without this it would keep all 4096 characters.
    dir.resize(std::char_traits<char>::length(dir.c_str()));
    return dir;
}

#endif

std::string ErrorName(int error)
{
    static const std::pair<int, const char*> kNames[] = {
        {EACCES, "EACCES"}, {EPERM, "EPERM"},   {EEXIST, "EEXIST"}, {ENOENT, "ENOENT"},
        {ENOTDIR, "ENOTDIR"}, {ENOSPC, "ENOSPC"}, {EROFS, "EROFS"},   {ENAMETOOLONG, "ENAMETOOLONG"},
        {ELOOP, "ELOOP"},   {EIO, "EIO"},       {EINVAL, "EINVAL"},
    };
    for (const auto& [code, name] : kNames)
        if (code == error) return name;
    // A code outside the table keeps its number, as in "errno 99".
    return "errno " + std::to_string(error);
}

void RemoveLeftoverParts(const std::string& path)
{
    const std::string folder = TemporaryFolder(path);
    // An empty folder is listed as "." but stays empty in the removal below, where entry is
    // appended to it directly; any other folder must therefore end with its separator.
    for (const std::string& entry : ListDirectory(folder.empty() ? std::string(".") : folder)) {
        unsigned long process = 0;
        if (!IsTemporaryNameOf(entry, path, process)) continue;
        // A part whose process still runs may be in the middle of being written, and this process
        // may have other outputs open, so only parts of ended processes go.
        if (process == CurrentProcessId() || ProcessRuns(process)) continue;
        RemoveFile(folder + entry);
    }
}

OutputFile::OutputFile(std::string finalPath, bool privateLog) : path(std::move(finalPath))
{
    // A directory under the final name could never be replaced by the result: refused at once,
    // as opening it to write would be.
    if (IsDirectory(path)) {
        errno = EISDIR;
        return;
    }
    RemoveLeftoverParts(path);
    part = TemporaryPath(path);
    // A failed open is not reported here: handle is -1, and Write, CopyFrom and Commit then return
    // false.
    handle = privateLog ? OpenPrivateLog(part) : OpenWrite(part);
}

OutputFile::~OutputFile()
{
    // Without a successful Commit the part is given up, so leaving early on an error keeps
    // whatever stood under the final name.
    if (handle != -1) Abandon();
}

void OutputFile::Abandon()
{
    KeepingErrno([this] {
        // Closed before the removal, since Windows does not delete a file that this handle still
        // holds open.
        Close(handle);
        handle = -1;
        RemoveFile(part);
    });
}

bool OutputFile::Write(const void* bytes, std::uint64_t count)
{
    if (handle == -1) return false;
    if (count == 0 || WriteAll(handle, bytes, count) == count) return true;
    // One failed write ends the output: handle becomes -1, later calls return false, and Commit
    // cannot publish a file with bytes missing.
    Abandon();
    return false;
}

bool OutputFile::CopyFrom(int source, std::uint64_t offset, std::uint64_t count)
{
    if (handle == -1) return false;
    if (CopyRange(source, offset, count, handle)) return true;
    Abandon();
    return false;
}

bool OutputFile::Commit()
{
    if (handle == -1) return false;
    const int written = handle;
    // FinishWrite closes the handle whatever happens. Clearing the member first keeps the
    // destructor from closing it again and makes a second Commit return false.
    handle = -1;
    // The order matters: flush and close first, and the final name only when both succeeded.
    if (FinishWrite(written) && Rename(part, path)) return true;
    KeepingErrno([this] { RemoveFile(part); });
    return false;
}

bool CopyRange(int from, std::uint64_t offset, std::uint64_t count, int to)
{
    // A failure injected by a test build comes halfway, as from a disk that fills up.
    if (!ProceedOn(Call::Write, to)) {
        // errno already holds the injected error, which the half copy must not replace.
        KeepingErrno([&] { SystemCopyRange(from, offset, count / 2, to); });
        return false;
    }
    return SystemCopyRange(from, offset, count, to);
}

bool CommitPart(const std::string& part, const std::string& path)
{
    // The part was written and closed elsewhere, so it is opened again only to be flushed. If that
    // open fails, the part is removed like after any other failure.
    const int handle = OpenToFlush(part);
    if (handle != -1 && FinishWrite(handle) && Rename(part, path)) return true;
    KeepingErrno([&part] { RemoveFile(part); });
    return false;
}

#ifdef OMBRIX_FAULT_INJECTION

namespace {

// The order must follow the Call enumeration: a Call value indexes this table, and
// SettleFromEnvironment casts an index back to a Call.
constexpr const char* kCallNames[] = {"open", "read", "write", "close", "rename", "remove", "mkdir"};
constexpr std::size_t kCalls = sizeof kCallNames / sizeof kCallNames[0];

struct FaultPlan {
    bool settled = false;  // armed or disarmed, from a test or from the environment
    bool armed = false;
    bool trace = false;
    Call kind = Call::Open;
    unsigned nth = 0;
    int error = 0;
    std::string suffix;                  // only calls on a file whose path ends so count
    unsigned counts[kCalls] = {};        // every call, for the trace
    unsigned matching[kCalls] = {};      // the calls that count towards nth
    std::map<int, std::string> handles;  // open handles and their paths
};

FaultPlan& Plan()
{
    // Built on first use, so a call made during static initialisation already finds it ready.
    static FaultPlan plan;
    return plan;
}

// In place of an error: the process is killed at that call, as by a job limit or a power cut.
constexpr int kKill = -9;

int ErrorNamed(const std::string& name)
{
    if (name == "KILL") return kKill;
    if (name == "ENOSPC") return ENOSPC;
    if (name == "EIO") return EIO;
    if (name == "EACCES") return EACCES;
    // Other text is read as a number; a word atoi cannot read becomes 0, which the caller refuses.
    return std::atoi(name.c_str());
}

// "kind:n:ERROR" or "kind:n:ERROR:SUFFIX"; anything else leaves the plan disarmed.
void SettleFromEnvironment(FaultPlan& plan)
{
    // Set before any return, so that the environment is read only once even when it holds no
    // usable plan.
    plan.settled = true;
    const char* trace = std::getenv("OMBRIX_FAULT_TRACE");
    plan.trace = trace && std::string(trace) == "1";
    const char* text = std::getenv("OMBRIX_FAULT");
    if (!text) return;
    const std::string spec(text);
    const auto first = spec.find(':');
    const auto second = first == std::string::npos ? first : spec.find(':', first + 1);
    if (second == std::string::npos) return;
    // "write:3:ENOSPC:.dat" makes the third write to a path ending in ".dat" fail with ENOSPC.
    const std::string kind = spec.substr(0, first);
    for (std::size_t i = 0; i < kCalls; ++i) {
        if (kind != kCallNames[i]) continue;
        const int nth = std::atoi(spec.substr(first + 1, second - first - 1).c_str());
        const auto third = spec.find(':', second + 1);
        const int error = ErrorNamed(spec.substr(second + 1, third == std::string::npos ? third : third - second - 1));
        // nth counts from 1, because Proceed raises its counter before comparing. kKill is the one
        // negative value let through.
        if (nth > 0 && (error > 0 || error == kKill)) {
            plan.armed = true;
            plan.kind = static_cast<Call>(i);
            plan.nth = static_cast<unsigned>(nth);
            plan.error = error;
            if (third != std::string::npos) plan.suffix = spec.substr(third + 1);
        }
    }
}

}  // namespace

void ArmFault(Call kind, unsigned nth, int error, const std::string& suffix)
{
    FaultPlan& plan = Plan();
    // Files opened before the arming stay open, so their paths are carried over; without them
    // ProceedOn could not match the suffix.
    std::map<int, std::string> handles = std::move(plan.handles);
    plan = FaultPlan{};
    plan.handles = std::move(handles);
    // Keeps a later call from loading the environment's plan over the one set here.
    plan.settled = true;
    plan.armed = true;
    plan.kind = kind;
    plan.nth = nth;
    plan.error = error;
    plan.suffix = suffix;
}

void DisarmFaults()
{
    FaultPlan& plan = Plan();
    std::map<int, std::string> handles = std::move(plan.handles);
    // Also sets the counters back to 0, so a later trace numbers its calls from 1 again.
    plan = FaultPlan{};
    plan.handles = std::move(handles);
    plan.settled = true;
}

void NoteHandle(int handle, const std::string& path)
{
    // An empty path means forget. The system reuses handle numbers, and an old entry would lend
    // its path to the wrong file.
    if (path.empty())
        Plan().handles.erase(handle);
    else
        Plan().handles[handle] = path;
}

bool FaultsArmed()
{
    FaultPlan& plan = Plan();
    if (!plan.settled) SettleFromEnvironment(plan);
    return plan.armed;
}

bool ProceedOn(Call kind, int handle)
{
    const auto& handles = Plan().handles;
    const auto found = handles.find(handle);
    // A handle that was not noted passes an empty path, which matches only a plan without a
    // suffix.
    return Proceed(kind, found == handles.end() ? std::string() : found->second);
}

bool Proceed(Call kind, const std::string& what)
{
    FaultPlan& plan = Plan();
    if (!plan.settled) SettleFromEnvironment(plan);
    const auto index = static_cast<std::size_t>(kind);
    // This number appears in the trace and counts each call of the kind. With a suffix set, nth is
    // compared with the smaller count in matching.
    const unsigned count = ++plan.counts[index];
    if (plan.trace) std::fprintf(stderr, "fault trace: %s %u %s\n", kCallNames[index], count, what.c_str());
    // An empty suffix matches any path, so then both counts run alike.
    if (!what.ends_with(plan.suffix)) return true;
    const unsigned matching = ++plan.matching[index];
    // Equality makes a single call fail; the cleanup that follows, such as removing the part, runs
    // normally.
    if (plan.armed && plan.kind == kind && plan.nth == matching) {
        if (plan.error == kKill) {
#ifdef _WIN32
            // Ends without destructors or flushing, like a kill; 137 is 128 + 9, the status a
            // shell shows for SIGKILL.
            std::_Exit(137);
#else
            ::raise(SIGKILL);
#endif
        }
        // Callers read the cause from errno just as after a real failed call.
        errno = plan.error;
        return false;
    }
    return true;
}

#endif

}  // namespace Platform
