#include "platform/allocator/MappedArena.h"

#include "platform/toolchain/Sanitizers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(QUORIN_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define QUORIN_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define QUORIN_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define QUORIN_POISON(address, bytes) ((void)(address), (void)(bytes))
#define QUORIN_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace quorin::allocator {

struct MappedArena::Chunk {
    Chunk* older;
    Chunk* newer;
    std::size_t length;  // of the mapping, this header included
    // The bytes carved from the mapping's start, this header included; passes `length` once a
    // thread found the chunk full.
    std::atomic<std::size_t> used;
};

namespace {

// The alignment of every block: the tables' entries need no more, and rounding their sizes to 16
// bytes, as the C library does, cost a tenth of the samples' table.
constexpr std::size_t kBlockAlignment = 8;
#if defined(QUORIN_ADDRESS_SANITIZER)
// Poisoned bytes after every block, where an overrun lands.
constexpr std::size_t kRedZone = 16;
#else
constexpr std::size_t kRedZone = 0;
#endif

constexpr std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// A chunk's header, before its first block.
constexpr std::size_t kHeaderBytes = 32;

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// The bytes a block takes from a chunk: room to move it up to a larger alignment than the chunk's
// blocks have, and the red zone.
std::size_t spanOf(std::size_t bytes, std::size_t alignment) {
    return roundUp(std::max<std::size_t>(bytes, 1), kBlockAlignment) + kRedZone + (alignment - kBlockAlignment);
}

}  // namespace

MappedArena::MappedArena(std::size_t chunkBytes, std::size_t ownMappingBytes)
    : chunkBytes_(std::max(chunkBytes, std::size_t{4096})),
      ownMappingBytes_(std::min(chunkBytes_ / 4, ownMappingBytes)),
      nextChunkBytes_(std::min(chunkBytes_, kFirstChunkBytes)) {}

MappedArena::~MappedArena() {
    while (chunks_) unmapLocked(chunks_);
}

void* MappedArena::carve(Chunk* chunk, std::size_t bytes) {
    const std::size_t start = chunk->used.fetch_add(bytes, std::memory_order_relaxed);
    if (start + bytes > chunk->length) return nullptr;
    return reinterpret_cast<std::byte*>(chunk) + start;
}

MappedArena::Chunk* MappedArena::mapChunkLocked(std::size_t bytes, bool hugePages) {
    static_assert(sizeof(Chunk) <= kHeaderBytes && kHeaderBytes % kBlockAlignment == 0);
    const std::size_t length = roundUp(kHeaderBytes + bytes, pageSize());
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    madvise(mapping, length, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    auto* chunk = new (mapping) Chunk{chunks_, nullptr, length, {kHeaderBytes}};
    if (chunks_) chunks_->newer = chunk;
    chunks_ = chunk;
    QUORIN_POISON(reinterpret_cast<std::byte*>(chunk) + kHeaderBytes, length - kHeaderBytes);
    mappedBytes_.fetch_add(length, std::memory_order_relaxed);
    return chunk;
}

MappedArena::Chunk* MappedArena::mapNextChunkLocked() {
    // The blocks fill a chunk from its start, densely: huge pages cost little unused resident
    // memory and spare the table's walks most of their address-translation misses. The system
    // places a mapping of 2 MiB or more on a huge page's bounds, so a chunk still growing would
    // hold the whole 2 MiB page its last block touched: 4 KiB pages until the chunks have their
    // full size, and a table that small walks them with few misses anyway.
    Chunk* chunk = mapChunkLocked(nextChunkBytes_ - kHeaderBytes, nextChunkBytes_ == chunkBytes_);
    nextChunkBytes_ = std::min(chunkBytes_, 2 * nextChunkBytes_);
    return chunk;
}

void MappedArena::unmapLocked(Chunk* chunk) {
    (chunk->newer ? chunk->newer->older : chunks_) = chunk->older;
    if (chunk->older) chunk->older->newer = chunk->newer;
    const std::size_t length = chunk->length;
    // The shadow of the range stays as it was left otherwise, and a later mapping at the same
    // addresses would read as poisoned.
    QUORIN_UNPOISON(chunk, length);
    munmap(chunk, length);
    mappedBytes_.fetch_sub(length, std::memory_order_relaxed);
}

bool MappedArena::mappedAlone(std::size_t span) const { return span > ownMappingBytes_; }

void* MappedArena::do_allocate(std::size_t bytes, std::size_t alignment) {
    alignment = std::max(alignment, kBlockAlignment);
    const std::size_t span = spanOf(bytes, alignment);
    void* block = nullptr;
    if (mappedAlone(span)) {
        std::lock_guard lock(growing_);
        // Filled whole by its one block.
        block = carve(mapChunkLocked(span, true), span);
    } else {
        for (Chunk* chunk = current_.load(std::memory_order_acquire);; chunk = current_.load(std::memory_order_acquire)) {
            if (chunk && (block = carve(chunk, span))) break;
            std::lock_guard lock(growing_);
            // Another thread may have mapped the next chunk meanwhile.
            if (current_.load(std::memory_order_relaxed) == chunk) {
                current_.store(mapNextChunkLocked(), std::memory_order_release);
            }
        }
    }
    const auto address = roundUp(reinterpret_cast<std::uintptr_t>(block), alignment);
    void* aligned = reinterpret_cast<void*>(address);
    QUORIN_UNPOISON(aligned, bytes);
    return aligned;
}

void MappedArena::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
    alignment = std::max(alignment, kBlockAlignment);
    // A block mapped alone lies in the first page of its mapping, after the header, unless its
    // alignment moved it further.
    if (mappedAlone(spanOf(bytes, alignment)) && alignment <= pageSize()) {
        const auto mapping = (reinterpret_cast<std::uintptr_t>(block) - kHeaderBytes) / pageSize() * pageSize();
        std::lock_guard lock(growing_);
        unmapLocked(reinterpret_cast<Chunk*>(mapping));
        return;
    }
    // The bytes stay taken until the arena ends; only a sanitizer is told that they are gone.
    QUORIN_POISON(block, bytes);
}

}  // namespace quorin::allocator
