#include <gtest/gtest.h>
#include "platform/TemporaryNames.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <process.h>
#endif

#include "TestSupport.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/File.h"

#include <string>
#include <string_view>
#include "text/RunContext.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

namespace {

TEST(Platform, LargeBlocksAreWritableAndHugePageAligned)
{
    const std::uint64_t sizes[] = {0, 100, (std::uint64_t{2} << 20) - 1, std::uint64_t{5} << 20};
    for (std::uint64_t size : sizes) {
        void* block = Platform::AllocateLarge(size);
        ASSERT_NE(block, nullptr) << size;
        if (size > 0) std::memset(block, 0x5A, static_cast<std::size_t>(size));
#ifndef _WIN32
        if (size >= (std::uint64_t{2} << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::uintptr_t{2} << 20), 0u) << size;
        }
#endif
        Platform::FreeLarge(block);
    }
    EXPECT_EQ(Platform::AllocateLarge(UINT64_MAX), nullptr);
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file written over an older one: whichever step fails, the older file stays whole and no
// temporary file is left; a leftover of a killed run goes, one of a process that runs stays.
TEST(OutputFile, ReplacesTheOlderFileOnlyWhenComplete)
{
    testsupport::TempDir dir;
    const std::string path = dir / "s1.eeg";
    const std::string bytes(100000, 'n');
#ifdef OMBRIX_FAULT_INJECTION
    struct Case {
        Platform::Call kind;
        int error;
    };
    const Case cases[] = {{Platform::Call::Open, EACCES},
                          {Platform::Call::Write, ENOSPC},
                          {Platform::Call::Close, EIO},
                          {Platform::Call::Rename, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        testsupport::WriteFile(path, "older");
        Platform::ArmFault(c.kind, 1, c.error);
        testsupport::CaptureStdout capture;
        EXPECT_FALSE(Lumeva::File::Write(context, bytes.size(), path, bytes.data()));
        capture.Finish();
        Platform::DisarmFaults();
        EXPECT_EQ(testsupport::ReadFile(path), "older");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"s1.eeg"});
    }
#endif
    // No process runs under the id 0x7ffffffe. A process that runs: on POSIX process 1 always
    // does; Windows has no such process, so this test's own stands in.
#ifdef _WIN32
    char running[16];
    std::snprintf(running, sizeof running, "%lx", static_cast<unsigned long>(_getpid()));
    const std::string live = "." + std::string(running) + "-0123abcd.s1.eeg.part";
#else
    const std::string live = ".1-0123abcd.s1.eeg.part";
#endif
    testsupport::WriteFile(dir / ".7ffffffe-0123abcd.s1.eeg.part", "left by a killed run");
    testsupport::WriteFile(dir / live, "being written by another run");
    ASSERT_TRUE(Lumeva::File::Write(context, bytes.size(), path, bytes.data()));
    EXPECT_EQ(testsupport::ReadFile(path), bytes);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{live, "s1.eeg"}));
    // Each writer has a name of its own, hidden and short beside a long final name.
    const std::string longPath = dir / std::string(250, 'n');
    const std::string first = TemporaryPath(longPath), second = TemporaryPath(longPath);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(dir.path() + Platform::kSeparator + ".", 0), 0u);
    EXPECT_LT(first.size() - dir.path().size(), 96u);
    ASSERT_TRUE(Lumeva::File::Write(context, 0, path, nullptr));
    EXPECT_EQ(testsupport::ReadFile(path), "");
}

#ifdef OMBRIX_FAULT_INJECTION
// Only the chosen call fails, with the chosen error; the ones before and after it go through.
TEST(FaultInjection, FailsTheNthCallOfOneKindOnly)
{
    Platform::ArmFault(Platform::Call::Remove, 2, ENOSPC);
    EXPECT_TRUE(Platform::Proceed(Platform::Call::Remove));
    EXPECT_TRUE(Platform::Proceed(Platform::Call::Open));
    errno = 0;
    EXPECT_FALSE(Platform::Proceed(Platform::Call::Remove));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(Platform::Proceed(Platform::Call::Remove));
    Platform::DisarmFaults();

    // With a suffix, only the calls on such files count, those through a handle as well.
    testsupport::TempDir dir;
    Platform::ArmFault(Platform::Call::Write, 1, EIO, "b.eeg.part");
    EXPECT_TRUE(Lumeva::File::Write(context, 3, dir / "a.eeg", "abc"));
    EXPECT_FALSE(Lumeva::File::Write(context, 3, dir / "b.eeg", "abc"));
    EXPECT_TRUE(Lumeva::File::Write(context, 3, dir / "b.eeg", "abc"));
    Platform::DisarmFaults();
}
#endif

}  // namespace
