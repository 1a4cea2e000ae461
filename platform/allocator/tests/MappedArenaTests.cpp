/*
 * Checks an arena that maps its memory in chunks, by what it hands out and by what the kernel
 * reports. Blocks are filled with byte patterns and read back once later blocks have been written,
 * then sorted and tested for overlap. The arena's own count, mappedBytes(), shows when a chunk is
 * added or a mapping given back, while mincore() and /proc/self/smaps give the kernel's side. Most
 * tests use small chunks, so that a few thousand blocks cross several of them.
 */
#include "platform/allocator/MappedArena.h"

#include "platform/toolchain/Sanitizers.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(QUORIN_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

using quorin::allocator::MappedArena;

namespace {

// Smaller than the 256 KiB that arenas with larger chunks start with, so even the first chunk has
// this full size and the tests can count in whole chunks.
constexpr std::size_t kChunkBytes = 64 * 1024;

// Whether the page holding `address` is mapped: mincore() fails with ENOMEM for an unmapped one.
bool isMapped(const void* address) {
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // mincore() refuses a start that is not on a page boundary, which would look like an unmapped
    // page. With 4096-byte pages, 0x12345 is rounded down to 0x12000.
    auto* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) / pageSize * pageSize);
    unsigned char resident = 0;
    return mincore(page, pageSize, &resident) == 0;
}

// The advice on huge pages of the mapping holding `address`, from its flags in /proc/self/smaps:
// 'h' asked for, 'n' refused, '-' neither; '?' when no mapping holds it.
char hugePageAdvice(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool holds = false;
    // A mapping's line starts "start-end "; its fields' lines follow it, "Name: value", VmFlags last.
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        // Only a mapping's line gives both numbers. The field AnonHugePages, for one, yields its A
        // as a hex digit and stops at the n, so the count is 1.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &start, &end) == 2) {
            holds = start <= at && at < end;
        } else if (holds && line.rfind("VmFlags:", 0) == 0) {
            if (line.find(" hg") != std::string::npos) return 'h';
            if (line.find(" nh") != std::string::npos) return 'n';
            return '-';
        }
    }
    return '?';
}

struct Block {
    std::byte* start;
    std::size_t bytes;
};

// Fails when two blocks share a byte.
void expectDisjoint(std::vector<Block> blocks) {
    // Sorting works on the function's own copy, so callers keep their order. Once sorted by start,
    // if any two blocks overlap, some two neighbours do, and one pass is enough.
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_LE(blocks[i - 1].start + blocks[i - 1].bytes, blocks[i].start) << "blocks " << i - 1 << " and " << i << " overlap";
    }
}

TEST(MappedArenaTests, blocksHaveTheirAlignmentAndKeepTheirBytes) {
    struct Case {
        std::size_t bytes;
        std::size_t alignment;
    };
    // The last case asks for 0 bytes: it must still get an aligned address, and nothing is written
    // to it.
    const Case cases[] = {{1, 1}, {7, 2}, {8, 8}, {24, 8}, {40, 16}, {100, 32}, {3, 64}, {4000, 4096}, {0, 8}};
    MappedArena arena(kChunkBytes);
    std::vector<Block> blocks;
    for (const auto& testCase : cases) {
        auto* block = static_cast<std::byte*>(arena.allocate(testCase.bytes, testCase.alignment));
        ASSERT_NE(block, nullptr);
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_EQ(address % testCase.alignment, 0u) << testCase.bytes << " bytes aligned to " << testCase.alignment;
        EXPECT_EQ(address % 8, 0u) << "every block is aligned to 8 bytes at least";
        // Block 0 gets the value 1, so fresh zeroed memory cannot pass for a written block.
        std::memset(block, static_cast<int>(blocks.size() + 1), testCase.bytes);
        blocks.push_back({block, testCase.bytes});
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t at = 0; at < blocks[i].bytes; ++at) {
            ASSERT_EQ(blocks[i].start[at], static_cast<std::byte>(i + 1)) << "block " << i << " at " << at;
        }
    }
    expectDisjoint(blocks);
}

TEST(MappedArenaTests, growsChunkByChunkAndGivesLargeBlocksMappingsOfTheirOwn) {
    MappedArena arena(kChunkBytes);
    EXPECT_EQ(arena.mappedBytes(), 0u) << "an arena never used maps nothing";

    std::vector<Block> blocks;
    // Four chunks' worth of small blocks.
    for (std::size_t i = 0; i < 4 * kChunkBytes / 64; ++i) {
        auto* block = static_cast<std::byte*>(arena.allocate(48, 8));
        std::memset(block, static_cast<int>(i % 251), 48);
        blocks.push_back({block, 48});
    }
    const std::size_t mappedBySmallBlocks = arena.mappedBytes();
    // The 4096 blocks ask for 4096 * 48 = 196608 bytes, which is three chunks exactly, so a fourth
    // is reached only through what the arena uses beyond the bytes asked for.
    EXPECT_GE(mappedBySmallBlocks, 4 * kChunkBytes);
    EXPECT_LE(mappedBySmallBlocks, 6 * kChunkBytes) << "chunks are filled before the next is mapped";
    EXPECT_EQ(mappedBySmallBlocks % kChunkBytes, 0u);

    // A block larger than a quarter of a chunk is mapped alone; the small ones go on in the chunk
    // they were filling.
    const std::size_t largeBytes = kChunkBytes;
    auto* large = static_cast<std::byte*>(arena.allocate(largeBytes, 16));
    std::memset(large, 0x5a, largeBytes);
    blocks.push_back({large, largeBytes});
    EXPECT_GE(arena.mappedBytes(), mappedBySmallBlocks + largeBytes);
    const std::size_t mappedWithLarge = arena.mappedBytes();
    blocks.push_back({static_cast<std::byte*>(arena.allocate(48, 8)), 48});
    EXPECT_EQ(arena.mappedBytes(), mappedWithLarge);

    for (std::size_t i = 0; i < 4 * kChunkBytes / 64; ++i) {
        ASSERT_EQ(blocks[i].start[47], static_cast<std::byte>(i % 251)) << "block " << i;
    }
    EXPECT_EQ(large[largeBytes - 1], std::byte{0x5a});
    expectDisjoint(blocks);
}

// An arena holding a few entries maps little; a large one soon maps chunks of the full size.
TEST(MappedArenaTests, chunksDoubleFromTheFirstToTheChunkSize) {
    constexpr std::size_t KiB = 1024;
    struct Case {
        std::size_t chunkBytes;
        std::vector<std::size_t> chunkLengths;  // of the chunks mapped one after the other
        std::string hugePageAdvice;             // of each of those chunks (see hugePageAdvice())
    };
    // Lengths double from 256 KiB and stop at the chunk size: with 300 KiB the second would be 512
    // KiB and is cut to 300, and with 64 KiB even the first is cut. Each letter belongs to the
    // length at its position: chunks below the full size refuse huge pages, those of the full size
    // ask for them.
    const Case cases[] = {
        {MappedArena::kDefaultChunkBytes, {256 * KiB, 512 * KiB, 1024 * KiB, 2048 * KiB, 4096 * KiB, 8192 * KiB, 8192 * KiB}, "nnnnnhh"},
        {1024 * KiB, {256 * KiB, 512 * KiB, 1024 * KiB, 1024 * KiB}, "nnhh"},
        {300 * KiB, {256 * KiB, 300 * KiB, 300 * KiB}, "nhh"},
        {kChunkBytes, {kChunkBytes, kChunkBytes, kChunkBytes}, "hhh"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.chunkBytes);
        MappedArena arena(testCase.chunkBytes);
        std::vector<std::size_t> lengths;
        std::string advice;
        std::size_t mapped = 0;
        while (lengths.size() < testCase.chunkLengths.size()) {
            auto* block = static_cast<std::byte*>(arena.allocate(48, 8));
            block[47] = std::byte{1};
            // A rise in the count means that this block opened a new chunk, so the rise is that
            // chunk's length and the block's address finds its mapping in smaps.
            if (arena.mappedBytes() != mapped) {
                lengths.push_back(arena.mappedBytes() - mapped);
                advice += hugePageAdvice(block);
                mapped = arena.mappedBytes();
            }
        }
        EXPECT_EQ(lengths, testCase.chunkLengths);
        EXPECT_EQ(advice, testCase.hugePageAdvice);
        // A block mapped alone is filled whole by its owner.
        EXPECT_EQ(hugePageAdvice(arena.allocate(4 * testCase.chunkBytes, 8)), 'h');
    }
}

TEST(MappedArenaTests, endingTheArenaUnmapsEveryChunk) {
    std::optional<MappedArena> arena(std::in_place, kChunkBytes);
    std::vector<const void*> blocks;
    // 2048 blocks of 48 bytes are 98304 bytes, more than one 64 KiB chunk holds.
    for (std::size_t i = 0; i < 2 * kChunkBytes / 64; ++i) blocks.push_back(arena->allocate(48, 8));
    blocks.push_back(arena->allocate(kChunkBytes, 16));  // a mapping of its own
    // Without this check, addresses that were never mapped would pass the count below.
    for (const void* block : blocks) ASSERT_TRUE(isMapped(block));

    arena.reset();
    std::size_t stillMapped = 0;
    for (const void* block : blocks) stillMapped += isMapped(block) ? 1 : 0;
    EXPECT_EQ(stillMapped, 0u);
}

// A growing table leaves its earlier bucket arrays behind: a block mapped alone goes back to the
// system as it is deallocated, where a small one waits for the arena's end.
TEST(MappedArenaTests, aBlockMappedAloneIsUnmappedWhenDeallocated) {
    struct Case {
        const char* name;
        std::size_t bytes;
        std::size_t alignment;
        bool unmappedAtOnce;
        std::size_t ownMappingBytes = MappedArena::kOwnMappingBytes;
    };
    // The lower of two limits decides: a quarter of the chunk, here 16384 bytes, and the arena's
    // own threshold. So 16392 bytes are mapped alone even with a threshold of 65536, and 4104
    // bytes are too when the threshold is 4096. With 8192-byte alignment, 32768 bytes stay mapped
    // after deallocation in spite of their size.
    const Case cases[] = {
        {"small, in a chunk", 1000, 8, false},
        {"over a quarter of a chunk", kChunkBytes / 4 + 8, 8, true},
        {"larger than a chunk", 3 * kChunkBytes, 16, true},
        {"aligned to more than a page", kChunkBytes / 2, 8192, false},
        {"over a lower threshold of its own", 4096 + 8, 8, true, 4096},
        {"under a lower threshold of its own", 4000, 8, false, 4096},
        {"under a threshold above a quarter of a chunk", kChunkBytes / 4 + 8, 8, true, kChunkBytes},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        MappedArena arena(kChunkBytes, testCase.ownMappingBytes);
        // This block has the first chunk mapped before the count is taken, so that chunk is not
        // mistaken for a mapping of the tested block.
        void* before = arena.allocate(16, 8);
        const std::size_t mappedBefore = arena.mappedBytes();
        auto* block = static_cast<std::byte*>(arena.allocate(testCase.bytes, testCase.alignment));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % testCase.alignment, 0u);
        block[0] = std::byte{1};
        block[testCase.bytes - 1] = std::byte{2};
        const std::size_t mappedWithBlock = arena.mappedBytes();
        arena.deallocate(block, testCase.bytes, testCase.alignment);
        EXPECT_EQ(isMapped(block), !testCase.unmappedAtOnce);
        EXPECT_EQ(arena.mappedBytes(), testCase.unmappedAtOnce ? mappedBefore : mappedWithBlock);
        EXPECT_TRUE(isMapped(before)) << "the chunk of the small blocks stays";
    }
}

TEST(MappedArenaTests, threadsAllocatingAtOnceGetDisjointBlocks) {
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kBlocksPerThread = 20000;
    MappedArena arena(kChunkBytes);
    // Sized before the threads start: each one appends to a vector of its own, so the arena alone
    // has to cope with concurrent calls.
    std::vector<std::vector<Block>> blocksByThread(kThreads);
    {
        // The threads are joined as this vector ends, which must come before the blocks are read
        // below.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (std::size_t i = 0; i < kBlocksPerThread; ++i) {
                    const std::size_t bytes = 16 + (i % 5) * 8;
                    auto* block = static_cast<std::byte*>(arena.allocate(bytes, 8));
                    std::memset(block, static_cast<int>(t + 1), bytes);
                    blocksByThread[t].push_back({block, bytes});
                }
            });
        }
    }
    std::vector<Block> all;
    for (std::size_t t = 0; t < kThreads; ++t) {
        for (const auto& block : blocksByThread[t]) {
            // A block handed to two threads could hold the other's number here; overlaps within
            // one thread are left to expectDisjoint().
            ASSERT_EQ(block.start[0], static_cast<std::byte>(t + 1));
            ASSERT_EQ(block.start[block.bytes - 1], static_cast<std::byte>(t + 1));
            all.push_back(block);
        }
    }
    expectDisjoint(std::move(all));
}

TEST(MappedArenaTests, servesContainersAndSharedObjects) {
    MappedArena arena(kChunkBytes);
    {
        // The map hands its allocator down to the vectors, so their elements come from the arena
        // too. Each of the 100 keys gets 5000 / 100 = 50 values; for key 42 the last is 49 * 100 +
        // 42 = 4942.
        std::pmr::unordered_map<int, std::pmr::vector<int>> table(&arena);
        for (int i = 0; i < 5000; ++i) table[i % 100].push_back(i);
        ASSERT_EQ(table.size(), 100u);
        EXPECT_EQ(table.at(42).size(), 50u);
        EXPECT_EQ(table.at(42).back(), 4942);
        auto shared = std::allocate_shared<std::pair<int, int>>(std::pmr::polymorphic_allocator<std::pair<int, int>>(&arena), 3, 4);
        EXPECT_EQ(shared->second, 4);
    }
    EXPECT_GT(arena.mappedBytes(), 0u);
}

#if defined(QUORIN_ADDRESS_SANITIZER)

// The sanitizer still sees the blocks' bounds: bytes past a block, bytes not handed out and a
// deallocated block read as poisoned.
TEST(MappedArenaTests, theSanitizerSeesOverrunsAndDeallocatedBlocks) {
    MappedArena arena(kChunkBytes);
    auto* block = static_cast<char*>(arena.allocate(40, 8));
    auto* next = static_cast<char*>(arena.allocate(40, 8));
    EXPECT_FALSE(__asan_address_is_poisoned(block));
    EXPECT_FALSE(__asan_address_is_poisoned(block + 39));
    // The second block must not start right here: this byte after the first one has to stay
    // poisoned, or an overrun by a single byte would go unseen.
    EXPECT_TRUE(__asan_address_is_poisoned(block + 40)) << "an overrun of the block";
    EXPECT_TRUE(__asan_address_is_poisoned(next + 64)) << "bytes not handed out yet";
    arena.deallocate(block, 40, 8);
    EXPECT_TRUE(__asan_address_is_poisoned(block)) << "a deallocated block";
    EXPECT_FALSE(__asan_address_is_poisoned(next));
}

#endif

}  // namespace
