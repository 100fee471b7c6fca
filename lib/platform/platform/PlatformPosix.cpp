// The platform module on POSIX systems (Linux, macOS, the BSDs).
#include "platform/PlatformSystem.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <dirent.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Platform {

// Carries out the platform calls on POSIX paths and file descriptors. Path queries go to stat,
// which follows links, and an empty path counts as missing. The functions that open a file ask
// Proceed first and pass the new handle through detail::Noted, so that test builds can match later
// reads, writes and closes to a path. Transfers loop in detail::TransferAll; a copy starts in the
// kernel and falls back to a buffer. A background thread can start the writing of a growing file
// early, which leaves less for the final flush.
const char kSeparator = '/';
const char* const kTextLineEnd = "\n";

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

bool ModifiedTime(const std::string& path, std::int64_t& time)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    // Widened to 64 bits before the multiplication, so that a 32-bit time_t cannot overflow: 5 s
    // and 20 ns give 5000000020.
    time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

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
    const int flags = ::fcntl(handle, F_GETFL);
    // The type is checked again on the open handle, because the name may have changed hands since
    // the first check. O_NONBLOCK served only the open and is cleared, so that later reads wait as
    // usual.
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1 ||
        ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(handle);
        errno = EINVAL;
        return -1;
    }
    return handle;
}
}  // namespace

int OpenRead(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    return detail::Noted(path, OpenRegular(path));
}

int OpenWrite(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // O_EXCL makes an existing name an error instead of emptying that file; the umask narrows the
    // 0666.
    return detail::Noted(path, ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

int OpenPrivateLog(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    // Only a new file: a file planted by someone else stays untouched.
    int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle == -1) return -1;
    struct stat st;
    // These checks ask the open handle, not the path, so they describe the very file that will be
    // written.
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        ::ftruncate(handle, 0) != 0) {
        ::close(handle);
        return -1;
    }
    return detail::Noted(path, handle);
}

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates the result itself, so it must go back through free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool Close(int handle)
{
    if (handle == -1) return true;
    // Asked before NoteHandle clears the path, which the fault is matched against. An injected
    // failure changes only the result: the handle is closed all the same.
    const bool proceed = ProceedOn(Call::Close, handle);
    NoteHandle(handle, "");
    const bool closed = ::close(handle) == 0;
    return proceed && closed;
}

bool FinishWrite(int handle)
{
    if (handle == -1) return false;
    const bool flushed = ::fsync(handle) == 0;
    // Close stands first so that a failed flush cannot skip it and leak the handle.
    return Close(handle) && flushed;
}

bool Rename(const std::string& from, const std::string& to)
{
    // A fault is matched against the final name, not the temporary one.
    if (!Proceed(Call::Rename, to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

int detail::OpenToFlush(const std::string& path)
{
    if (!Proceed(Call::Open, path)) return -1;
    return detail::Noted(path, ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::uint64_t ReadAll(int handle, void* buffer, std::uint64_t count)
{
    char* out = static_cast<char*>(buffer);
    // The step's result stays signed, so TransferAll can tell an error (negative) from the end of
    // the file (0). Either one ends the loop, except EINTR, which is retried; a short count is
    // therefore the caller's only sign.
    return detail::TransferAll(Call::Read, handle, count, [&](std::uint64_t offset, std::uint64_t part) {
        return ::read(handle, out + offset, static_cast<size_t>(part));
    });
}

std::uint64_t WriteAll(int handle, const void* buffer, std::uint64_t count)
{
    const char* in = static_cast<const char*>(buffer);
    return detail::TransferAll(Call::Write, handle, count, [&](std::uint64_t offset, std::uint64_t part) {
        return ::write(handle, in + offset, static_cast<size_t>(part));
    });
}

bool detail::SystemCopyRange(int from, std::uint64_t offset, std::uint64_t count, int to)
{
#ifdef __linux__
    // In the kernel: no page of the copy is ever made in this process.
    off_t at = static_cast<off_t>(offset);
    while (count > 0) {
        const std::uint64_t part = count < detail::kChunk ? count : detail::kChunk;
        // The kernel advances at by the bytes moved and leaves the position of from alone; the
        // null offset makes it use and advance the position of to.
        const ssize_t moved = ::copy_file_range(from, &at, to, nullptr, static_cast<size_t>(part), 0);
        if (moved < 0 && errno == EINTR) continue;
        // The kernel cannot copy between these two files, so the buffer takes over. Whatever was
        // moved before stays valid, since at and count already account for it.
        if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
        // A result of 0 means that the source ended before count bytes were copied.
        if (moved <= 0) return false;
        count -= static_cast<std::uint64_t>(moved);
    }
    if (count == 0) return true;
    // The fallback goes on where the kernel stopped: with 1 GiB of 3 moved, it copies the last 2
    // GiB from offset + 1 GiB.
    offset = static_cast<std::uint64_t>(at);
#endif
    return detail::CopyThroughBuffer(
        offset, count,
        [&](char* buffer, std::uint64_t at, std::uint64_t part) -> std::uint64_t {
            // Reads at a given offset without moving the position of from. An error and the end of
            // the file both become 0, which CopyThroughBuffer reports as failure.
            const ssize_t got = ::pread(from, buffer, static_cast<size_t>(part), static_cast<off_t>(at));
            return got > 0 ? static_cast<std::uint64_t>(got) : 0;
        },
        [&](const char* buffer, std::uint64_t part) { return WriteAll(to, buffer, part); });
}

void StartWriteback(int handle, std::uint64_t offset, std::uint64_t count)
{
#ifdef __linux__
    // Only starts the writing: the flush before the rename still waits for it and for the
    // file's metadata.
    ::sync_file_range(handle, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
    (void)offset;
    (void)count;
#endif
}

#ifdef __linux__
// A thread that looks at the file's size every few milliseconds and hands each new step of it
// to the device. Its handle is opened and closed past the faults of test builds, which count
// the library's own calls.
struct WritebackWatch::Watcher {
    explicit Watcher(int handle) : handle(handle), thread([this] { Watch(); }) {}

    ~Watcher()
    {
        {
            // Set under the mutex, so that the change cannot fall between the thread's check of
            // stop and its wait and go unnoticed.
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        stopped.notify_all();
        // The thread uses the handle, so it must have ended before the handle is closed.
        thread.join();
        ::close(handle);
    }

    void Watch()
    {
        std::uint64_t handedOver = 0;
        std::unique_lock<std::mutex> lock(mutex);
        // Wakes after 10 ms with false to look again, or at once with true when the destructor
        // sets stop.
        while (!stopped.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop; })) {
            struct stat st;
            if (::fstat(handle, &st) != 0) return;
            // Whole 8 MiB steps only: at 20 MiB the range 0 to 16 MiB is handed over, at 23 MiB
            // nothing new, at 24 MiB the range from 16 to 24 MiB.
            const std::uint64_t end = detail::HandOverEnd(static_cast<std::uint64_t>(st.st_size));
            if (end == handedOver) continue;
            StartWriteback(handle, handedOver, end - handedOver);
            handedOver = end;
        }
    }

    const int handle;
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    // Declared last, so that the mutex, the condition and stop are constructed before the thread
    // starts to use them.
    std::thread thread;
};

WritebackWatch::WritebackWatch(const std::string& path)
{
    // The file must exist by now; otherwise there is no watcher and the object does nothing.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle == -1) return;
    try {
        // From here the Watcher owns the handle and closes it. When the thread cannot start, its
        // destructor does not run, so the handler closes the handle instead.
        watcher = std::make_unique<Watcher>(handle);
    } catch (const std::system_error&) {
        // Without a thread the flush before the rename writes the whole file.
        ::close(handle);
    }
}
#else
struct WritebackWatch::Watcher {};

WritebackWatch::WritebackWatch(const std::string&) {}
#endif

// Defined here, where Watcher is a complete type, as the unique_ptr needs to delete it.
WritebackWatch::~WritebackWatch() = default;

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    if (a.empty() || b.empty() || ::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    // An inode number is unique only within its device, so both must agree. Hard links to one file
    // count as the same file.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

MkdirResult MakeDirectory(const std::string& path)
{
    if (!Proceed(Call::Mkdir, path)) return MkdirResult::Failed;
    if (::mkdir(path.c_str(), 0777) == 0) return MkdirResult::Created;
    // EEXIST also comes when the name belongs to something other than a directory.
    return errno == EEXIST ? MkdirResult::AlreadyExists : MkdirResult::Failed;
}

bool RemoveFile(const std::string& path)
{
    if (!Proceed(Call::Remove, path)) return false;
    // Removes the name itself: for a symbolic link the link goes and its target stays.
    return ::unlink(path.c_str()) == 0;
}

void ReuseFreedMemory()
{
#ifdef __GLIBC__
    // Both bounds set by hand also stop the allocator from moving them itself.
    constexpr int kBound = 32 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kBound);
    ::mallopt(M_TRIM_THRESHOLD, kBound);
#endif
}

void* AllocateLarge(std::uint64_t bytes)
{
    constexpr std::uint64_t kHugePage = std::uint64_t{2} << 20;
    // A request for 0 bytes still gets a real block, so that null means only refusal.
    if (bytes == 0) bytes = 1;
    // Keeps the rounding below from overflowing.
    if (bytes > SIZE_MAX - kHugePage) return nullptr;
    if (bytes < kHugePage) return std::malloc(static_cast<std::size_t>(bytes));
    // Whole huge pages, so that size and alignment both suit them: 5 MiB becomes 6 MiB.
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
    // Fits both paths of AllocateLarge, as free takes blocks of malloc and of aligned_alloc.
    std::free(block);
}

void Pause()
{
    std::fflush(stdout);
    if (!::isatty(STDIN_FILENO)) return;
    std::fputs("Press Enter to continue . . .", stdout);
    std::fflush(stdout);
    int c;
    // Takes the rest of the line too, and stops at the end of input.
    while ((c = std::getchar()) != EOF && c != '\n') {}
}

std::string TempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR gives /tmp. Trailing slashes are then cut, but a lone "/" stays.
    std::string result = (dir && *dir) ? dir : "/tmp";
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string CurrentDirectory()
{
    std::string dir(4096, '\0');
    // A directory whose path does not fit in 4096 bytes with its terminator also gives "".
    if (::getcwd(dir.data(), dir.size()) == nullptr) return {};
    dir.resize(std::char_traits<char>::length(dir.c_str()));
    return dir;
}

unsigned long CurrentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

namespace detail {

#ifdef OMBRIX_FAULT_INJECTION
void KillProcess()
{
    ::raise(SIGKILL);
}
#endif

bool ProcessRuns(unsigned long id)
{
    // Signal 0 sends nothing and only tests the id. A larger id could turn negative in pid_t,
    // which addresses groups of processes, so it counts as running. So does any error but ESRCH,
    // such as EPERM for another user's process.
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

}  // namespace detail

}  // namespace Platform
