#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "platform/objectstore/SmallBlockPool.h"

using quorin::objectstore::SmallBlockPool;

namespace {

// Counts what reaches it, and checks that every block comes back once with the size it left with.
class CountingResource final : public std::pmr::memory_resource {
public:
    ~CountingResource() override { EXPECT_TRUE(outstanding.empty()) << outstanding.size() << " blocks never came back"; }

    std::map<void*, std::size_t> outstanding;
    std::size_t allocations = 0;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        ++allocations;
        void* block = std::pmr::new_delete_resource()->allocate(bytes, alignment);
        outstanding.emplace(block, bytes);
        return block;
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        auto it = outstanding.find(block);
        ASSERT_NE(it, outstanding.end()) << "a block upstream never gave";
        EXPECT_EQ(it->second, bytes);
        outstanding.erase(it);
        std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

bool overlaps(const std::pair<std::uintptr_t, std::size_t>& a, const std::pair<std::uintptr_t, std::size_t>& b) {
    return a.first < b.first + b.second && b.first < a.first + a.second;
}

struct BlockCase {
    std::size_t bytes;
    std::size_t alignment;
    bool fromUpstream;
};

class SmallBlockPoolTest : public ::testing::TestWithParam<BlockCase> {};

// Many blocks of one size, written whole, never overlap, are aligned as asked, and are given
// back; only large or strictly aligned blocks, and the pool's chunks, are upstream's.
TEST_P(SmallBlockPoolTest, HandsOutDisjointAlignedBlocks) {
    const auto [bytes, alignment, fromUpstream] = GetParam();
    CountingResource upstream;
    {
        SmallBlockPool pool(&upstream);
        constexpr std::size_t kBlocks = 3000;  // past several chunks
        std::vector<std::pair<std::uintptr_t, std::size_t>> blocks;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            void* block = pool.allocate(bytes, alignment);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << bytes;
            std::memset(block, static_cast<int>(i), bytes);
            blocks.emplace_back(reinterpret_cast<std::uintptr_t>(block), bytes);
        }
        if (fromUpstream) {
            EXPECT_EQ(upstream.allocations, kBlocks);
        } else {
            EXPECT_LT(upstream.allocations, kBlocks / 50);
        }
        std::sort(blocks.begin(), blocks.end());
        for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_FALSE(overlaps(blocks[i - 1], blocks[i])) << i;
        for (const auto& [address, size] : blocks) pool.deallocate(reinterpret_cast<void*>(address), size, alignment);
    }
    // The pool gave back its chunks as it ended; the counting resource checks that none is left.
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallBlockPoolTest,
                         ::testing::Values(BlockCase{1, 1, false}, BlockCase{8, 8, false}, BlockCase{16, 16, false},
                                           BlockCase{24, 8, false}, BlockCase{48, 8, false},
                                           BlockCase{SmallBlockPool::kLargestBlock, 16, false},
                                           BlockCase{SmallBlockPool::kLargestBlock + 1, 8, true}, BlockCase{32, 64, true}));

// A block given back is the next one handed out of its size, and of no other size.
TEST(SmallBlockPoolReuse, ReusesBlocksGivenBackForTheirSizeOnly) {
    SmallBlockPool pool;
    void* first = pool.allocate(48, 8);
    pool.deallocate(first, 48, 8);
    EXPECT_NE(pool.allocate(16, 8), first);
    EXPECT_EQ(pool.allocate(40, 8), first);  // 40 and 48 bytes take blocks of one size
    EXPECT_NE(pool.allocate(48, 8), first);
}

// A hash map on the pool holds, changes and loses its entries as on the default resource.
TEST(SmallBlockPoolReuse, ServesAHashMapThatGrowsAndShrinks) {
    SmallBlockPool pool;
    std::pmr::unordered_map<std::int64_t, std::int64_t> map(&pool);
    std::unordered_map<std::int64_t, std::int64_t> expected;
    for (std::int64_t round = 0; round < 3; ++round) {
        for (std::int64_t key = 0; key < 5000; ++key) {
            map[key] = key * round;
            expected[key] = key * round;
        }
        for (std::int64_t key = 0; key < 5000; key += 3) {
            map.erase(key);
            expected.erase(key);
        }
        ASSERT_EQ(map.size(), expected.size());
        for (const auto& [key, value] : expected) EXPECT_EQ(map.at(key), value) << key;
    }
}

}  // namespace
