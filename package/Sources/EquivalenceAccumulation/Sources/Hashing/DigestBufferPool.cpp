#include "EquivalenceAccumulation/Sources/Hashing/DigestBufferPool.h"

#include <algorithm>
#include <utility>

namespace quorin {

DigestBufferPool::Lease::Lease(DigestBufferPool& pool, Buffer buffer, std::size_t size)
    : pool_(&pool), buffer_(std::move(buffer)), bytes_(buffer_.bytes.get(), size) {}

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
    Buffer buffer;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            buffer = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    // A buffer too small is replaced rather than kept beside the new one, so that the pool never
    // holds more buffers than were leased at once.
    if (buffer.capacity < size) buffer = Buffer{std::make_unique_for_overwrite<std::byte[]>(size), size};
    return Lease(*this, std::move(buffer), size);
}

void DigestBufferPool::releaseIdle() {
    std::vector<Buffer> released;
    {
        std::lock_guard lock(mutex_);
        released.swap(idle_);
    }
}

std::size_t DigestBufferPool::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

void DigestBufferPool::giveBack(Buffer buffer) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(buffer));
}

}  // namespace quorin
