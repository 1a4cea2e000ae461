#include "EquivalenceAccumulation/Sources/Hashing/DigestBufferPool.h"

#include <algorithm>
#include <utility>

namespace quorin {

DigestBufferPool::Lease::Lease(DigestBufferPool& pool, Buffer buffer, std::size_t size)
    : pool_(&pool), buffer_(std::move(buffer)), bytes_(buffer_->bytes.get(), size) {}

DigestBufferPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), buffer_(std::move(other.buffer_)), bytes_(std::exchange(other.bytes_, {})) {}

DigestBufferPool::Lease::~Lease() {
    if (pool_) pool_->giveBack(std::move(buffer_));
}

DigestBufferPool& DigestBufferPool::shared() {
    // Never destroyed: a digest may still end on a pool thread while the process exits.
    static auto* const pool = new DigestBufferPool;
    return *pool;
}

DigestBufferPool::Lease DigestBufferPool::take(std::size_t size) {
    size = std::max<std::size_t>(size, 1);
    Buffer buffer = idle_.take();
    if (!buffer) buffer = std::make_unique<Lease::Block>();
    // A buffer too small is replaced rather than kept beside the new one, so that the pool never
    // holds more buffers than were leased at once.
    if (buffer->capacity < size) {
        buffer->bytes.reset();  // before the new one: the two are never held at once
        buffer->bytes = std::make_unique_for_overwrite<std::byte[]>(size);
        buffer->capacity = size;
    }
    return Lease(*this, std::move(buffer), size);
}

void DigestBufferPool::releaseIdle() {
    idle_.drain();
}

std::size_t DigestBufferPool::idleCount() const {
    return idle_.count();
}

void DigestBufferPool::giveBack(Buffer buffer) {
    (void)idle_.keep(std::move(buffer));  // freed here when every place is taken
}

}  // namespace quorin
