#pragma once
// The buffers files are read through to be digested, shared by every thread that digests.
//
// Freeing a large buffer hands its pages back and taking it again faults them in anew, per file: a
// buffer given back stays idle, for the next digest on any thread. Idle buffers are kept until
// releaseIdle(); a scan calls it once it can ask for no more digests, so that neither its end nor
// what follows keeps one buffer for each thread that ever digested (kDigestBufferSize each at most).
//
// Guarantees: a lease's bytes are its own until the lease ends; there are never more buffers than
// leases held at once at some moment (taking reuses an idle buffer, grown when it is too small).
// At most kIdleBuffers are kept idle; one given back beyond them is freed.
// Taking and giving back take no lock (every digest of a scan does both, from every thread) and
// look at kIdleBuffers places at most.

#include <cstddef>
#include <memory>
#include <span>

#include "platform/dispatch/IdleSlots.h"

namespace quorin {

class DigestBufferPool {
public:
    // A buffer of the pool for as long as it lives; given back when it ends.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        // Exactly the size asked for.
        std::span<std::byte> bytes() const { return bytes_; }

    private:
        friend class DigestBufferPool;
        struct Block {
            std::unique_ptr<std::byte[]> bytes;
            std::size_t capacity = 0;
        };
        using Buffer = std::unique_ptr<Block>;
        Lease(DigestBufferPool& pool, Buffer buffer, std::size_t size);

        DigestBufferPool* pool_;
        Buffer buffer_;
        std::span<std::byte> bytes_;
    };

    static constexpr std::size_t kIdleBuffers = 64;

    // The pool the file digests use.
    static DigestBufferPool& shared();

    // `size` bytes, at least 1.
    Lease take(std::size_t size);
    // Frees the idle buffers; the leased ones are kept until they are given back.
    void releaseIdle();
    std::size_t idleCount() const;

private:
    using Buffer = Lease::Buffer;
    void giveBack(Buffer buffer);

    dispatch::IdleSlots<Lease::Block, kIdleBuffers> idle_;
};

}  // namespace quorin
