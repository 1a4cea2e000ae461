#include "platform/allocator/FreedPages.h"

#include "platform/toolchain/Sanitizers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

using quorin::allocator::returnFreedPages;

namespace {

#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)

// The sanitizer's allocator makes the blocks: the C library's arenas hold nothing to give back.
TEST(FreedPagesTests, underASanitizerNothingIsGivenBack) { EXPECT_FALSE(returnFreedPages()); }

#else

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Freed blocks between live ones: the arena's top cannot shrink past the last live block, so only
// the pages inside the free runs can go back.
TEST(FreedPagesTests, thePagesOfFreedBlocksBetweenLiveOnesGoBack) {
    constexpr std::size_t kBlockSize = 1024;
    constexpr std::size_t kBlocks = 48 * 1024;  // 48 MiB
    constexpr std::size_t kKeptEvery = 64;
    std::vector<char*> blocks(kBlocks);
    for (auto& block : blocks) {
        block = static_cast<char*>(std::malloc(kBlockSize));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, kBlockSize);
    }
    for (std::size_t i = 0; i < kBlocks; ++i) {
        if (i % kKeptEvery != kKeptEvery - 1) std::free(std::exchange(blocks[i], nullptr));
    }
    const std::size_t before = residentBytes();

    EXPECT_TRUE(returnFreedPages());

    const std::size_t after = residentBytes();
    EXPECT_LT(after + 32 * 1024 * 1024, before) << "resident before " << before << ", after " << after;
    for (std::size_t i = kKeptEvery - 1; i < kBlocks; i += kKeptEvery) {
        EXPECT_EQ(blocks[i][0], 0x5A);
        EXPECT_EQ(blocks[i][kBlockSize - 1], 0x5A);
        std::free(blocks[i]);
    }
}

#endif

}  // namespace
