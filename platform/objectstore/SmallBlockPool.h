#pragma once
// A memory resource for the many small blocks of one owner, such as the nodes of a node-based
// container: a block of at most kLargestBlock bytes comes from a free list of its size, or else
// from the end of the current chunk; larger blocks (a hash table's buckets) and blocks aligned
// more strictly than kGranule come from upstream. Taking or giving back a small block is O(1) and
// a few instructions, where the standard pool first looked up the pool of the size: that lookup
// was a sixth of making each object of a large store. Blocks given back stay, for the next blocks
// of their size, until the resource ends; chunks double in size up to kLargestChunk. Used by one
// thread at a time.

#include <array>
#include <cstddef>
#include <memory_resource>

namespace quorin::objectstore {

class SmallBlockPool final : public std::pmr::memory_resource {
public:
    static constexpr std::size_t kGranule = alignof(std::max_align_t);
    static constexpr std::size_t kLargestBlock = 4 * kGranule;
    static constexpr std::size_t kFirstChunk = 1024;
    static constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

    explicit SmallBlockPool(std::pmr::memory_resource* upstream = std::pmr::get_default_resource()) : upstream_(upstream) {}
    ~SmallBlockPool() override;
    SmallBlockPool(const SmallBlockPool&) = delete;
    SmallBlockPool& operator=(const SmallBlockPool&) = delete;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // At the start of each chunk, in a granule of its own.
    struct Chunk {
        Chunk* previous;
        std::size_t size;
    };
    static_assert(sizeof(Chunk) <= kGranule);

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    static bool isSmall(std::size_t bytes, std::size_t alignment) { return bytes <= kLargestBlock && alignment <= kGranule; }
    // Blocks of 1 to kGranule bytes are of class 0, the next kGranule of class 1, and so on; none
    // is smaller than a granule.
    static std::size_t sizeClass(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGranule; }
    void addChunk();

    std::pmr::memory_resource* upstream_;
    std::array<FreeBlock*, kLargestBlock / kGranule> freeBlocks_{};
    std::byte* unused_ = nullptr;  // the rest of the newest chunk
    std::byte* end_ = nullptr;
    Chunk* newestChunk_ = nullptr;
    std::size_t nextChunkSize_ = kFirstChunk;
};

}  // namespace quorin::objectstore
