#pragma once
// MappedArena: memory for a large, short-lived table whose entries all go at once, taken from the
// system in large mappings of its own and given back to it whole when the arena ends.
//
// Blocks freed to the C library stay in the heap of the thread that allocated them: a table filled
// by several worker threads and freed at its end left hundreds of megabytes resident in those
// threads' heaps, which the work that followed, on other threads, could not reuse. An arena's
// mappings are unmapped when it is destroyed, so the next work finds those pages back at the system.
//
// Guarantees:
// - allocate() is safe from several threads at once: a block is carved from the current chunk with
//   one atomic addition; a thread that finds the chunk full maps the next one under a lock.
// - Every block is aligned to its alignment (at least 8 bytes: blocks are packed, sizes rounded to
//   8 bytes only).
// - deallocate() does not give the bytes back: they stay taken until the arena is destroyed. A
//   table whose entries are dropped one by one while it lives wastes their bytes until then.
// - A block larger than 64 KiB (or a quarter of a chunk, or a lower threshold the arena is given)
//   gets a mapping of its own, unmapped as soon as the block is deallocated: the storage a growing
//   hash table or vector leaves behind goes back at once (a block aligned to more than a page stays
//   until the arena ends).
// - The first chunk is small (kFirstChunkBytes, or the chunk size when that is smaller) and each
//   next one twice the one before, up to the chunk size: a table of a few entries maps a few
//   pages, and the chunk being filled, the one part of a mapping left unused, is never larger than
//   all the chunks before it. Only chunks of the full size and blocks mapped alone ask for huge
//   pages: a 2 MiB page is resident whole from its first touched byte.
// - Destroying the arena unmaps every chunk: every block must have been destroyed before.
// - Under AddressSanitizer, memory not handed out, a gap after each block and a deallocated block
//   are poisoned, so overruns and uses after deallocation are still reported.
// Cost: allocation is an atomic addition (plus a mapping per chunk: five more than with chunks of
// the full size from the start); chunks are mapped lazily, so an arena never used costs no mapping.

#include <atomic>
#include <cstddef>
#include <memory_resource>
#include <mutex>

namespace quorin::allocator {

class MappedArena final : public std::pmr::memory_resource {
public:
    // Chunks of 8 MiB: a few hundred mappings for a table of a million entries, and at most one
    // chunk's tail unused per growth.
    static constexpr std::size_t kDefaultChunkBytes = std::size_t{8} << 20;
    // A scan keeps several tables in arenas of their own, some holding a few entries: scanning
    // 100,000 files, three such arenas held 6.4 MiB of blocks in 12 MiB of resident memory with
    // 8 MiB chunks of huge pages from the start, in 6.5 MiB with growing ones. Four times the
    // largest block a chunk serves, so that a fresh chunk fits any.
    static constexpr std::size_t kFirstChunkBytes = 256 * 1024;
    static constexpr std::size_t kOwnMappingBytes = 64 * 1024;

    // A block larger than `ownMappingBytes` (at most a quarter of a chunk) is mapped alone: an arena
    // that holds growing arrays beside small blocks gives a lower threshold, so that the arrays left
    // behind as they grow go back at once instead of staying in its chunks.
    explicit MappedArena(std::size_t chunkBytes = kDefaultChunkBytes, std::size_t ownMappingBytes = kOwnMappingBytes);
    ~MappedArena() override;
    MappedArena(const MappedArena&) = delete;
    MappedArena& operator=(const MappedArena&) = delete;

    // The bytes mapped for the arena so far.
    std::size_t mappedBytes() const { return mappedBytes_.load(std::memory_order_relaxed); }

private:
    struct Chunk;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    // Carves `bytes` (a multiple of the block alignment) from `chunk`; null when it has no room.
    static void* carve(Chunk* chunk, std::size_t bytes);
    // Maps a chunk of at least `bytes` usable bytes, asking for huge pages or for none, and links it
    // into the arena's list; under the lock.
    Chunk* mapChunkLocked(std::size_t bytes, bool hugePages);
    // Maps the next chunk of small blocks, twice the size of the one before up to the chunk size;
    // under the lock.
    Chunk* mapNextChunkLocked();
    // Unlinks the chunk and unmaps it; under the lock.
    void unmapLocked(Chunk* chunk);
    // Whether a block taking `span` bytes gets a mapping of its own.
    bool mappedAlone(std::size_t span) const;

    const std::size_t chunkBytes_;
    const std::size_t ownMappingBytes_;
    std::size_t nextChunkBytes_;  // under the lock
    std::atomic<Chunk*> current_{nullptr};
    std::mutex growing_;
    Chunk* chunks_ = nullptr;  // every chunk, the newest first; under the lock
    std::atomic<std::size_t> mappedBytes_{0};
};

}  // namespace quorin::allocator
