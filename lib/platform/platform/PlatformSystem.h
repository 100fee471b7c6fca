// What the platform module's shared file (Platform.cpp) and its one file per
// system (PlatformPosix.cpp, PlatformWindows.cpp) give each other. Included by
// those files only: the rest of the code knows Platform.h alone.
#pragma once

#include "platform/Platform.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::detail {

// One transfer call moves at most this much: Linux caps read()/write() near
// 2 GiB and Windows takes an unsigned int count.
inline constexpr std::uint64_t kChunk = 1u << 30;

// A result being written is handed to the device in steps of this many bytes (StartWriteback).
inline constexpr std::uint64_t kHandOverStep = std::uint64_t{8} << 20;

// Where the part of a file of size bytes that may be handed to the device ends: whole steps
// only, so that the step still being written is left to the writer.
inline std::uint64_t HandOverEnd(std::uint64_t size)
{
    return size / kHandOverStep * kHandOverStep;
}

// Moves count bytes in calls of at most kChunk, going on after partial and
// interrupted transfers; step(offset, part) returns what one OS call moved.
// A failure injected by a test build comes halfway, as from a disk that fills
// up in the middle of a file.
template <class Step>
std::uint64_t TransferAll(Call kind, int handle, std::uint64_t count, Step step)
{
    const bool fails = !ProceedOn(kind, handle);
    const int error = errno;
    if (fails) count /= 2;
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t part = count - done < kChunk ? count - done : kChunk;
        const auto moved = step(done, part);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) break;
        done += static_cast<std::uint64_t>(moved);
    }
    if (fails) errno = error;
    return done;
}

// An opened handle, remembered with its path for the faults of test builds.
inline int Noted(const std::string& path, int handle)
{
    if (handle != -1) NoteHandle(handle, path);
    return handle;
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

#ifdef OMBRIX_FAULT_INJECTION
// Test builds only: ends this process at once, without any clean-up, as a job limit or a power
// cut would (the KILL fault).
void KillProcess();
#endif

// True unless the system says that no process of that id runs.
bool ProcessRuns(unsigned long id);

// The names of the entries of a folder ("." and ".." included); empty when it cannot be listed.
std::vector<std::string> ListDirectory(const std::string& folder);

// Opens a file read-write (Windows) or read-only (POSIX) only to flush it to the device; -1 on failure.
int OpenToFlush(const std::string& path);

// Copies count bytes of from at offset to the current position of to, the system's fastest way;
// true when all were copied. CopyRange adds the faults of test builds around it.
bool SystemCopyRange(int from, std::uint64_t offset, std::uint64_t count, int to);

}  // namespace Platform::detail
