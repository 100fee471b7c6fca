#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

}  // namespace
