#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "TestSupport.h"
#include "lumevalib/File.h"
#include "lumevalib/Platform.h"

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

// A file written over an older one: whichever step fails, the older file stays whole and no
// temporary file is left; a leftover of an interrupted run is reused and goes.
TEST(OutputFile, ReplacesTheOlderFileOnlyWhenComplete)
{
    testsupport::TempDir dir;
    const std::string path = dir / "s1.eeg";
    const std::string part = Platform::PartPath(path);
    EXPECT_NE(part, path);
    const std::string bytes(100000, 'n');
#ifdef OMBRIX_FAULT_INJECTION
    struct Case {
        Platform::Call kind;
        int error;
    };
    const Case cases[] = {{Platform::Call::Open, EACCES}, {Platform::Call::Write, ENOSPC},
                          {Platform::Call::Close, EIO},   {Platform::Call::Rename, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        testsupport::WriteFile(path, "older");
        Platform::ArmFault(c.kind, 1, c.error);
        testsupport::CaptureStdout capture;
        EXPECT_FALSE(Lumeva::File::Write(bytes.size(), path, bytes.data()));
        capture.Finish();
        Platform::DisarmFaults();
        EXPECT_EQ(testsupport::ReadFile(path), "older");
        EXPECT_FALSE(testsupport::Exists(part));
    }
#endif
    testsupport::WriteFile(part, "left by a killed run, longer than nothing");
    ASSERT_TRUE(Lumeva::File::Write(bytes.size(), path, bytes.data()));
    EXPECT_EQ(testsupport::ReadFile(path), bytes);
    EXPECT_FALSE(testsupport::Exists(part));
    ASSERT_TRUE(Lumeva::File::Write(0, path, nullptr));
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
    EXPECT_TRUE(Lumeva::File::Write(3, dir / "a.eeg", "abc"));
    EXPECT_FALSE(Lumeva::File::Write(3, dir / "b.eeg", "abc"));
    EXPECT_TRUE(Lumeva::File::Write(3, dir / "b.eeg", "abc"));
    Platform::DisarmFaults();
}
#endif

}  // namespace
