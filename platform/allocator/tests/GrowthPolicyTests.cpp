#include "platform/allocator/GrowthPolicy.h"

#include "platform/toolchain/Sanitizers.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using quorin::allocator::adoptHeapGrowthPolicy;
using quorin::allocator::kAllocatorErrorDomain;
using quorin::allocator::kHeapTopPad;

namespace {

#if defined(QUORIN_ADDRESS_SANITIZER)

// The sanitizer's allocator replaces the C library's and refuses its settings: the program is told.
TEST(HeapGrowthPolicyTests, aRefusedSettingIsReported) {
    const auto adopted = adoptHeapGrowthPolicy();
    ASSERT_FALSE(adopted.ok());
    EXPECT_TRUE(adopted.error().is(kAllocatorErrorDomain, M_TOP_PAD)) << quorin::describe(adopted.error());
}

#else

// Blocks below the mmap threshold, so they come from the arena's heap.
constexpr std::size_t kBlockSize = 64 * 1024;

// The length of the writable mapping that holds `address`, from /proc/self/maps; 0 when none does.
std::uintptr_t writableMappingLength(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::string permissions;
        fields >> std::hex >> start >> dash >> end >> permissions;
        if (start <= at && at < end) return permissions.rfind("rw", 0) == 0 ? end - start : 0;
    }
    return 0;
}

TEST(HeapGrowthPolicyTests, adoptingTwiceSucceedsBothTimes) {
    EXPECT_TRUE(adoptHeapGrowthPolicy().ok());
    EXPECT_TRUE(adoptHeapGrowthPolicy().ok());
}

// A worker thread's heap is writable to the pad from the start, not grown a page at a time.
TEST(HeapGrowthPolicyTests, aThreadsHeapIsWritableToThePadWhenMade) {
    ASSERT_TRUE(adoptHeapGrowthPolicy().ok());
    std::uintptr_t writable = 0;
    std::thread([&] {
        void* block = std::malloc(kBlockSize);
        writable = writableMappingLength(block);
        std::free(block);
    }).join();
    EXPECT_GE(writable, kHeapTopPad);
}

// Freeing what grew the main heap keeps the pad's worth of free top instead of giving it back.
TEST(HeapGrowthPolicyTests, freeingKeepsThePadAtTheTopOfTheHeap) {
    ASSERT_TRUE(adoptHeapGrowthPolicy().ok());
    std::vector<void*> blocks;
    blocks.reserve(4096);
    const auto before = mallinfo2();
    // Until the heap has had to grow: its free top was too small, and the growth added the pad.
    while (mallinfo2().arena == before.arena && blocks.size() < blocks.capacity()) {
        blocks.push_back(std::malloc(kBlockSize));
    }
    ASSERT_GT(mallinfo2().arena, before.arena);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    EXPECT_GE(mallinfo2().keepcost, kHeapTopPad);
}

#endif

}  // namespace
