// The one module that talks to the operating system: path status, whole-file
// transfers, directories, removal and the end-of-run pause. Nothing else in
// the code calls the OS directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// The system's path separator ('\\' on Windows, '/' elsewhere), which path helpers write.
extern const char kSeparator;

// The end of a line in the text files written for the user to read (every ".event.txt"): the
// system's own (CRLF on Windows, LF elsewhere), so that each system's results stay as they were.
extern const char* const kTextLineEnd;

// True when the path exists (file or directory); size receives its byte size when given.
bool Status(const std::string& path, std::uint64_t* size = nullptr);

// True when the path exists and is a directory.
bool IsDirectory(const std::string& path);

// The time of the last change of a file's content, in nanoseconds; false when it has no status.
bool ModifiedTime(const std::string& path, std::int64_t& time);

// True when the path names a regular file, directly or through links.
bool IsRegularFile(const std::string& path);

// Opens a regular file (or a link to one) read-only in binary mode; -1 on failure. Anything else
// (a folder, a FIFO, a device) is refused before it is opened, with errno EINVAL, so that no
// input hangs the run or reads as data.
int OpenRead(const std::string& path);

// Creates a new file write-only in binary mode; -1 on failure, also when the name is taken.
int OpenWrite(const std::string& path);

// Opens a log file for writing, emptied, in a directory others may write to:
// a symbolic link, a file of another user, a hard-linked file or anything
// but a regular file in its place is refused, so a name planted there cannot
// redirect the log. -1 on failure.
int OpenPrivateLog(const std::string& path);

// The absolute path with every link resolved, or the path as given when it cannot be resolved.
std::string RealPath(const std::string& path);

// Closes a handle opened here; -1 is ignored. False when the system reports a failure.
bool Close(int handle);

// Flushes what was written through handle to the device, then closes it; false when either fails.
bool FinishWrite(int handle);

// Moves a file to a new name in one step, replacing a file of that name; true on success.
bool Rename(const std::string& from, const std::string& to);

// Reads up to count bytes, looping over partial reads; returns the bytes read.
std::uint64_t ReadAll(int handle, void* buffer, std::uint64_t count);

// Writes count bytes, looping over partial writes; returns the bytes written.
std::uint64_t WriteAll(int handle, const void* buffer, std::uint64_t count);

// Copies count bytes of the file open as from, starting at its byte offset, to the current position
// of the file open for writing as to; true when all were copied. The kernel moves the bytes where
// it can (no pass through user memory); elsewhere they go through a small buffer.
bool CopyRange(int from, std::uint64_t offset, std::uint64_t count, int to);

// Hands count bytes of a file being written, from offset on, to the device without waiting for
// them, so that the flush before the file's rename finds them written; a hint only, which does
// nothing where the system has no such call.
void StartWriteback(int handle, std::uint64_t offset, std::uint64_t count);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// The symbolic name of a system error ("EACCES", "ENOSPC", ...), or "errno " and its number.
std::string ErrorName(int error);

// The symbolic name and the system's words for an error ("ENOSPC, No space left on device"), for a
// report that tells the user why; 0 says that the system gave no cause.
std::string ErrorText(int error);

enum class MkdirResult { Created, AlreadyExists, Failed };
// Creates one directory level.
MkdirResult MakeDirectory(const std::string& path);

// Removes a file; true on success.
bool RemoveFile(const std::string& path);

// The id of this process.
unsigned long CurrentProcessId();

// Removes the temporary files of path (TemporaryPath in TemporaryNames.h) that runs killed before
// their rename left behind: those of a process that no longer runs. Where that cannot be told,
// nothing is removed.
void RemoveLeftoverParts(const std::string& path);

// One result file being written: created under a fresh TemporaryPath(path) (TemporaryNames.h); an
// older file under path stays untouched until Commit. Without a successful Commit the partial
// file is removed.
class OutputFile {
public:
    // privateLog: the temporary file is opened as OpenPrivateLog opens a log, for a folder that
    // others may write to.
    explicit OutputFile(std::string path, bool privateLog = false);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file could not be opened (errno tells why), or when path names a directory.
    bool IsOpen() const { return handle != -1; }
    // Appends count bytes; false (and the file is abandoned) when not all were written.
    bool Write(const void* bytes, std::uint64_t count);
    // Appends count bytes of the file open as source from offset on (see CopyRange); false (and
    // the file is abandoned) when not all were copied.
    bool CopyFrom(int source, std::uint64_t offset, std::uint64_t count);
    // Flushes, closes and renames the file into place; false (and nothing under path changed)
    // when any step fails.
    bool Commit();

private:
    void Abandon();
    // Counts bytes appended, and hands every few megabytes of them to the device as they come.
    void Appended(std::uint64_t count);

    std::string path;
    std::string part;
    int handle = -1;
    std::uint64_t size = 0;        // bytes appended so far
    std::uint64_t handedOver = 0;  // ... of which the device was given those before this offset
};

// While it lives, hands what a library appends to the file at path to the device every few
// megabytes, as OutputFile does with what it writes (see StartWriteback): for the results
// written by a library that takes only a path. Does nothing where the system cannot start the
// writing of a range.
class WritebackWatch {
public:
    explicit WritebackWatch(const std::string& path);
    ~WritebackWatch();
    WritebackWatch(const WritebackWatch&) = delete;
    WritebackWatch& operator=(const WritebackWatch&) = delete;

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher;
};

// Moves a file that a library wrote under part (from TemporaryPath(path)) into place, flushed
// first; removes it when that fails. For writers that only take a path (the MAT files).
bool CommitPart(const std::string& part, const std::string& path);

// The kinds of calls that can fail on request in test builds.
enum class Call { Open, Read, Write, Close, Rename, Remove, Mkdir };

#ifdef OMBRIX_FAULT_INJECTION
// Test builds only: the nth call (from 1) of kind, counted from now among the calls on a file whose
// path ends with suffix, fails with errno error. Without a call to ArmFault, the environment
// variable OMBRIX_FAULT ("kind:n:ERROR" or "kind:n:ERROR:SUFFIX", kind one of open, read, write,
// close, rename, remove, mkdir, ERROR one of ENOSPC, EIO, EACCES, a number, or KILL to kill the
// process with SIGKILL at that call) arms it once, at the first call, so that tests can drive the
// real programs. OMBRIX_FAULT_TRACE set to 1 lists every call on standard error.
void ArmFault(Call kind, unsigned nth, int error, const std::string& suffix = "");
void DisarmFaults();
// False, with errno set, when this call of kind on the file what is the one that must fail.
bool Proceed(Call kind, const std::string& what = "");
// The same for a call on an open handle; NoteHandle gives each handle its path ("" once closed).
bool ProceedOn(Call kind, int handle);
void NoteHandle(int handle, const std::string& path);
#else
inline bool Proceed(Call, const std::string& = "")
{
    return true;
}
inline bool ProceedOn(Call, int)
{
    return true;
}
inline void NoteHandle(int, const std::string&) {}
#endif

// Memory for a large block of samples: where the system offers them, big
// blocks ask for huge pages, so that filling hundreds of megabytes from a data
// file does not pay one page fault per 4 KiB. Null when refused.
void* AllocateLarge(std::uint64_t bytes);
// Memory for a large block of count elements of size bytes each, all zero. Fresh pages from the
// system are zero already and are not written here, so a per-sample list that stays mostly zero
// costs no time for the pages never used. Null when refused. Freed with FreeLarge.
void* AllocateZeroed(std::uint64_t count, std::uint64_t size);
// Frees a block of AllocateLarge or AllocateZeroed.
void FreeLarge(void* block);

// Keeps the memory a run frees for its next allocations instead of handing it back to the system
// at once, up to a bound of some tens of megabytes: a run that reads one middle-sized list after
// another (the marker lists of a study of many short trials) then does not pay a page fault per
// 4 KiB of each fresh list. Larger blocks still come from the system and go back to it. Called
// once by a program's main, before its run; does nothing where the system has no such setting.
void ReuseFreedMemory();

// The end-of-run pause: the shell's "pause" on Windows; elsewhere waits for
// Enter only when standard input is a terminal, so scripts never hang.
void Pause();

// Directory for temporary files (no trailing separator).
std::string TempDirectory();

// The process's working directory (no trailing separator), or "" when it cannot be told.
std::string CurrentDirectory();

}  // namespace Platform
