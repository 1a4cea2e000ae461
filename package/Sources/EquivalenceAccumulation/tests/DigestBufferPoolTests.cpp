#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/DigestBufferPool.h"

namespace quorin {
namespace {

TEST(DigestBufferPoolTests, LeaseHasTheSizeAskedForAndAtLeastOneByte) {
    struct Case {
        std::size_t asked;
        std::size_t expected;
    };
    const std::vector<Case> cases = {{0, 1}, {1, 1}, {4096, 4096}, {(1u << 20) + 3, (1u << 20) + 3}};
    DigestBufferPool pool;
    for (const auto& [asked, expected] : cases) {
        SCOPED_TRACE(asked);
        const auto lease = pool.take(asked);
        ASSERT_EQ(lease.bytes().size(), expected);
        // Every byte is writable: a buffer shorter than its span fails under the address sanitizer.
        std::fill(lease.bytes().begin(), lease.bytes().end(), std::byte{0x5a});
        EXPECT_EQ(lease.bytes().back(), std::byte{0x5a});
    }
}

TEST(DigestBufferPoolTests, GivenBackBufferIsReusedAndGrownWhenTooSmall) {
    DigestBufferPool pool;
    const std::byte* first = nullptr;
    {
        const auto lease = pool.take(1000);
        first = lease.bytes().data();
    }
    EXPECT_EQ(pool.idleCount(), 1u);
    {
        const auto smaller = pool.take(10);
        EXPECT_EQ(smaller.bytes().data(), first);
        EXPECT_EQ(smaller.bytes().size(), 10u);
        EXPECT_EQ(pool.idleCount(), 0u);
    }
    {
        const auto larger = pool.take(5000);
        EXPECT_EQ(larger.bytes().size(), 5000u);
        std::fill(larger.bytes().begin(), larger.bytes().end(), std::byte{1});
    }
    // The small buffer was replaced, not kept beside the larger one.
    EXPECT_EQ(pool.idleCount(), 1u);
}

TEST(DigestBufferPoolTests, LeasesHeldAtOnceNeverShareBytes) {
    DigestBufferPool pool;
    {
        std::vector<DigestBufferPool::Lease> warm;
        for (int i = 0; i < 3; ++i) warm.push_back(pool.take(64));
    }
    ASSERT_EQ(pool.idleCount(), 3u);
    std::vector<DigestBufferPool::Lease> held;
    for (int i = 0; i < 4; ++i) held.push_back(pool.take(64));
    for (std::size_t i = 0; i < held.size(); ++i) {
        for (std::size_t j = i + 1; j < held.size(); ++j) EXPECT_NE(held[i].bytes().data(), held[j].bytes().data());
    }
    EXPECT_EQ(pool.idleCount(), 0u);
    held.clear();
    EXPECT_EQ(pool.idleCount(), 4u);
}

// Threads digesting at once each fill their lease with their own byte and find it unchanged
// before giving it back: no buffer is leased twice at once.
TEST(DigestBufferPoolTests, ThreadsTakingAtOnceEachWriteOnlyTheirOwnBuffer) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    DigestBufferPool pool;
    std::vector<int> corrupted(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &corrupted, t] {
            const auto own = static_cast<std::byte>(t + 1);
            for (int round = 0; round < kRounds; ++round) {
                const auto lease = pool.take(512 + static_cast<std::size_t>(round % 3) * 512);
                std::fill(lease.bytes().begin(), lease.bytes().end(), own);
                std::this_thread::yield();
                if (std::any_of(lease.bytes().begin(), lease.bytes().end(), [own](std::byte b) { return b != own; })) ++corrupted[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(corrupted, std::vector<int>(kThreads, 0));
    EXPECT_LE(pool.idleCount(), static_cast<std::size_t>(kThreads));
    EXPECT_GE(pool.idleCount(), 1u);
}

TEST(DigestBufferPoolTests, ReleaseFreesIdleBuffersOnlyAndLeasedOnesComeBackAfter) {
    DigestBufferPool pool;
    std::optional<DigestBufferPool::Lease> held(pool.take(128));
    { const auto idle = pool.take(128); }
    ASSERT_EQ(pool.idleCount(), 1u);

    pool.releaseIdle();
    EXPECT_EQ(pool.idleCount(), 0u);
    // The leased buffer survived the release: writing it is still its holder's to do.
    std::fill(held->bytes().begin(), held->bytes().end(), std::byte{2});
    const auto* heldBytes = held->bytes().data();
    held.reset();
    ASSERT_EQ(pool.idleCount(), 1u);
    EXPECT_EQ(pool.take(128).bytes().data(), heldBytes);
}

TEST(DigestBufferPoolTests, MovedLeaseGivesItsBufferBackOnce) {
    DigestBufferPool pool;
    {
        auto lease = pool.take(32);
        const auto* bytes = lease.bytes().data();
        DigestBufferPool::Lease moved(std::move(lease));
        EXPECT_EQ(moved.bytes().data(), bytes);
    }
    EXPECT_EQ(pool.idleCount(), 1u);
}

// More leases given back at once than the pool keeps idle: the pool keeps its most, frees the
// rest, and a later take still reuses a kept buffer.
TEST(DigestBufferPoolTests, KeepsAtMostItsIdleBuffersAndFreesTheRest) {
    DigestBufferPool pool;
    std::vector<const std::byte*> heldBytes;
    {
        std::vector<DigestBufferPool::Lease> held;
        for (std::size_t i = 0; i < DigestBufferPool::kIdleBuffers + 3; ++i) held.push_back(pool.take(16));
        for (const auto& lease : held) heldBytes.push_back(lease.bytes().data());
    }
    EXPECT_EQ(pool.idleCount(), DigestBufferPool::kIdleBuffers);
    const auto again = pool.take(16);
    EXPECT_NE(std::find(heldBytes.begin(), heldBytes.end(), again.bytes().data()), heldBytes.end());
    EXPECT_EQ(pool.idleCount(), DigestBufferPool::kIdleBuffers - 1);
}

}  // namespace
}  // namespace quorin
