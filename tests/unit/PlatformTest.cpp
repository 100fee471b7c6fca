#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "TestSupport.h"
#include "lumevalib/Platform.h"

#include <string>
#include <string_view>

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

// A mapped file shows its bytes; whatever cannot be mapped gives null, for the caller to read it instead.
TEST(Platform, MappedFilesShowTheirBytes)
{
    testsupport::TempDir dir;
    const std::string text = "1000\t1.0\t2.0\n" + std::string(10000, 'x') + "\nend";
    testsupport::WriteFile(dir / "a.asc", text);
    testsupport::WriteFile(dir / "empty.asc", "");
    std::uint64_t size = 7;
    const char* bytes = Platform::MapFile(dir / "a.asc", size);
#ifdef _WIN32
    EXPECT_EQ(bytes, nullptr);
#else
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string_view(bytes, static_cast<std::size_t>(size)), text);
#endif
    Platform::UnmapFile(bytes, size);
    for (const std::string path : {dir / "empty.asc", dir.path(), dir / "missing.asc"}) {
        EXPECT_EQ(Platform::MapFile(path, size), nullptr) << path;
        EXPECT_EQ(size, 0u) << path;
    }
}

}  // namespace
