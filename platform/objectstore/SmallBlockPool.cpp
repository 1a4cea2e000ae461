/*
 * Serves small blocks by size class, reusing the block given back last before cutting a new one
 * from the newest chunk. With a 16-byte granule, 40 bytes fall in class 2 and take 48. Chunks go
 * back upstream only in the destructor, so the upstream resource must outlive the pool.
 */
#include "platform/objectstore/SmallBlockPool.h"

#include <algorithm>
#include <new>

namespace quorin::objectstore {

SmallBlockPool::~SmallBlockPool() {
    while (newestChunk_) {
        Chunk* chunk = newestChunk_;
        newestChunk_ = chunk->previous;
        upstream_->deallocate(chunk, chunk->size, kGranule);
    }
}

void* SmallBlockPool::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (!isSmall(bytes, alignment)) return upstream_->allocate(bytes, alignment);
    const std::size_t size = sizeClass(bytes);
    if (FreeBlock* block = freeBlocks_[size]) {
        freeBlocks_[size] = block->next;
        return block;
    }
    const std::size_t blockBytes = (size + 1) * kGranule;
    if (static_cast<std::size_t>(end_ - unused_) < blockBytes) addChunk();
    void* block = unused_;
    unused_ += blockBytes;
    return block;
}

void SmallBlockPool::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
    if (!isSmall(bytes, alignment)) {
        upstream_->deallocate(block, bytes, alignment);
        return;
    }
    const std::size_t size = sizeClass(bytes);
    // The list link is written into the block itself, so bytes must be the size asked for at
    // allocation, or the block joins the wrong list.
    freeBlocks_[size] = ::new (block) FreeBlock{freeBlocks_[size]};
}

void SmallBlockPool::addChunk() {
    // What is left of the chunk before, less than one block, stays unused.
    const std::size_t size = nextChunkSize_;
    auto* start = static_cast<std::byte*>(upstream_->allocate(size, kGranule));
    newestChunk_ = ::new (start) Chunk{newestChunk_, size};
    unused_ = start + kGranule;
    end_ = start + size;
    nextChunkSize_ = std::min(nextChunkSize_ * 2, kLargestChunk);
}

}  // namespace quorin::objectstore
