// The platform module's code that every system shares: result files under a
// temporary name and the faults of test builds. Each system's own calls are in
// PlatformPosix.cpp or PlatformWindows.cpp, of which CMake compiles one.
#include "platform/PlatformSystem.h"

#include "platform/TemporaryNames.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace Platform {

namespace {

// Runs action without letting it change errno, so that cleaning up after a failure keeps its cause.
template <class Action>
void KeepingErrno(Action action)
{
    const int error = errno;
    action();
    errno = error;
}

}  // namespace

std::string ErrorName(int error)
{
    static const std::pair<int, const char*> kNames[] = {
        {EACCES, "EACCES"},   {EPERM, "EPERM"},   {EEXIST, "EEXIST"}, {ENOENT, "ENOENT"},
        {ENOTDIR, "ENOTDIR"}, {ENOSPC, "ENOSPC"}, {EROFS, "EROFS"},   {ENAMETOOLONG, "ENAMETOOLONG"},
        {ELOOP, "ELOOP"},     {EIO, "EIO"},       {EINVAL, "EINVAL"}, {EISDIR, "EISDIR"},
    };
    for (const auto& [code, name] : kNames)
        if (code == error) return name;
    return "errno " + std::to_string(error);
}

std::string ErrorText(int error)
{
    if (error == 0) return "no cause given by the system";
    return ErrorName(error) + ", " + std::strerror(error);
}

void RemoveLeftoverParts(const std::string& path)
{
    const std::string folder = TemporaryFolder(path);
    for (const std::string& entry : detail::ListDirectory(folder.empty() ? std::string(".") : folder)) {
        unsigned long process = 0;
        if (!IsTemporaryNameOf(entry, path, process)) continue;
        if (process == CurrentProcessId() || detail::ProcessRuns(process)) continue;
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
    handle = privateLog ? OpenPrivateLog(part) : OpenWrite(part);
}

OutputFile::~OutputFile()
{
    if (handle != -1) Abandon();
}

void OutputFile::Abandon()
{
    KeepingErrno([this] {
        Close(handle);
        handle = -1;
        RemoveFile(part);
    });
}

void OutputFile::Appended(std::uint64_t count)
{
    // A large result would otherwise wait in the cache and be written only at its flush, with the
    // program idle; handed over as it grows, it goes to the disk while the program works on.
    size += count;
    const std::uint64_t end = detail::HandOverEnd(size);
    if (end == handedOver) return;
    StartWriteback(handle, handedOver, end - handedOver);
    handedOver = end;
}

bool OutputFile::Write(const void* bytes, std::uint64_t count)
{
    if (handle == -1) return false;
    if (count == 0 || WriteAll(handle, bytes, count) == count) {
        Appended(count);
        return true;
    }
    Abandon();
    return false;
}

bool OutputFile::CopyFrom(int source, std::uint64_t offset, std::uint64_t count)
{
    if (handle == -1) return false;
    if (CopyRange(source, offset, count, handle)) {
        Appended(count);
        return true;
    }
    Abandon();
    return false;
}

bool OutputFile::Commit()
{
    if (handle == -1) return false;
    const int written = handle;
    handle = -1;
    if (FinishWrite(written) && Rename(part, path)) return true;
    KeepingErrno([this] { RemoveFile(part); });
    return false;
}

void* AllocateZeroed(std::uint64_t count, std::uint64_t size)
{
    // Every system's calloc hands fresh pages over without writing them.
    if (count == 0 || size == 0) count = size = 1;
    if (count > SIZE_MAX / size) return nullptr;
    return std::calloc(static_cast<std::size_t>(count), static_cast<std::size_t>(size));
}

bool CopyRange(int from, std::uint64_t offset, std::uint64_t count, int to)
{
    // A failure injected by a test build comes halfway, as from a disk that fills up.
    if (!ProceedOn(Call::Write, to)) {
        KeepingErrno([&] { detail::SystemCopyRange(from, offset, count / 2, to); });
        return false;
    }
    return detail::SystemCopyRange(from, offset, count, to);
}

bool CommitPart(const std::string& part, const std::string& path)
{
    const int handle = detail::OpenToFlush(part);
    if (handle != -1 && FinishWrite(handle) && Rename(part, path)) return true;
    KeepingErrno([&part] { RemoveFile(part); });
    return false;
}

#ifdef OMBRIX_FAULT_INJECTION

namespace {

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
    return std::atoi(name.c_str());
}

// "kind:n:ERROR" or "kind:n:ERROR:SUFFIX"; anything else leaves the plan disarmed.
void SettleFromEnvironment(FaultPlan& plan)
{
    plan.settled = true;
    const char* trace = std::getenv("OMBRIX_FAULT_TRACE");
    plan.trace = trace && std::string(trace) == "1";
    const char* text = std::getenv("OMBRIX_FAULT");
    if (!text) return;
    const std::string spec(text);
    const auto first = spec.find(':');
    const auto second = first == std::string::npos ? first : spec.find(':', first + 1);
    if (second == std::string::npos) return;
    const std::string kind = spec.substr(0, first);
    for (std::size_t i = 0; i < kCalls; ++i) {
        if (kind != kCallNames[i]) continue;
        const int nth = std::atoi(spec.substr(first + 1, second - first - 1).c_str());
        const auto third = spec.find(':', second + 1);
        const int error = ErrorNamed(spec.substr(second + 1, third == std::string::npos ? third : third - second - 1));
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
    std::map<int, std::string> handles = std::move(plan.handles);
    plan = FaultPlan{};
    plan.handles = std::move(handles);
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
    plan = FaultPlan{};
    plan.handles = std::move(handles);
    plan.settled = true;
}

void NoteHandle(int handle, const std::string& path)
{
    if (path.empty())
        Plan().handles.erase(handle);
    else
        Plan().handles[handle] = path;
}

bool ProceedOn(Call kind, int handle)
{
    const auto& handles = Plan().handles;
    const auto found = handles.find(handle);
    return Proceed(kind, found == handles.end() ? std::string() : found->second);
}

bool Proceed(Call kind, const std::string& what)
{
    FaultPlan& plan = Plan();
    if (!plan.settled) SettleFromEnvironment(plan);
    const auto index = static_cast<std::size_t>(kind);
    const unsigned count = ++plan.counts[index];
    if (plan.trace) std::fprintf(stderr, "fault trace: %s %u %s\n", kCallNames[index], count, what.c_str());
    if (!what.ends_with(plan.suffix)) return true;
    const unsigned matching = ++plan.matching[index];
    if (plan.armed && plan.kind == kind && plan.nth == matching) {
        if (plan.error == kKill) detail::KillProcess();
        errno = plan.error;
        return false;
    }
    return true;
}

#endif

}  // namespace Platform
