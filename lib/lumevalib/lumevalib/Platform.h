// The one module that talks to the operating system: path status, whole-file
// transfers, directories, removal and the end-of-run pause. Nothing else in
// the code calls the OS directly.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// True when the path exists (file or directory); size receives its byte size when given.
bool Status(const std::string& path, std::uint64_t* size = nullptr);

// True when the path exists and is a directory.
bool IsDirectory(const std::string& path);

// Opens a file read-only in binary mode; -1 on failure.
int OpenRead(const std::string& path);

// Opens (creates or truncates) a file write-only in binary mode; -1 on failure.
int OpenWrite(const std::string& path);

// Opens a log file for writing, emptied, in a directory others may write to:
// a symbolic link, a file of another user, a hard-linked file or anything
// but a regular file in its place is refused, so a name planted there cannot
// redirect the log. -1 on failure.
int OpenPrivateLog(const std::string& path);

// The absolute path with every link resolved, or the path as given when it cannot be resolved.
std::string RealPath(const std::string& path);

// Closes a handle opened here; -1 is ignored.
void Close(int handle);

// Reads up to count bytes, looping over partial reads; returns the bytes read.
std::uint64_t ReadAll(int handle, void* buffer, std::uint64_t count);

// Writes count bytes, looping over partial writes; returns the bytes written.
std::uint64_t WriteAll(int handle, const void* buffer, std::uint64_t count);

// Copies count bytes of the file open as from, starting at its byte offset, to the current position
// of the file open for writing as to; true when all were copied. The kernel moves the bytes where
// it can (no pass through user memory); elsewhere they go through a small buffer.
bool CopyRange(int from, std::uint64_t offset, std::uint64_t count, int to);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

enum class MkdirResult { Created, AlreadyExists, Failed };
// Creates one directory level.
MkdirResult MakeDirectory(const std::string& path);

// Removes a file; true on success.
bool RemoveFile(const std::string& path);

// Memory for a large block of samples: where the system offers them, big
// blocks ask for huge pages, so that filling hundreds of megabytes from a data
// file does not pay one page fault per 4 KiB. Null when refused.
void* AllocateLarge(std::uint64_t bytes);
// Frees a block of AllocateLarge.
void FreeLarge(void* block);

// The bytes of a whole file mapped read-only, so that a large text file is
// read where the system cache holds it: no copy and no fresh memory to clear.
// Null, and the caller reads the file instead, when the file is empty, is not
// a regular file, cannot be mapped, or changed size while it was mapped.
// The mapping stays valid only while the file keeps its size: a file cut
// short by another process during the read can still stop the program when
// the lost part is touched. Memory-mapped reading is offered only where the
// system supports it.
const char* MapFile(const std::string& path, std::uint64_t& size);
// Releases a mapping of MapFile; null is ignored.
void UnmapFile(const char* bytes, std::uint64_t size);

// The end-of-run pause: the shell's "pause" on Windows; elsewhere waits for
// Enter only when standard input is a terminal, so scripts never hang.
void Pause();

// Directory for temporary files (no trailing separator).
std::string TempDirectory();

// The process's working directory (no trailing separator), or "" when it cannot be told.
std::string CurrentDirectory();

}  // namespace Platform
