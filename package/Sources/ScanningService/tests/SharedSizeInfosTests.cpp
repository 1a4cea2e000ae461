/*
 * Checks that SharedSizeInfos hands out one shared info object per size, comparing pointers as
 * well as sizes. The cases cover repeated requests, the state after forgetAll(), and several
 * threads filling the same container at once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "ScanningService/Sources/Task/SharedSizeInfos.h"

using namespace quorin;

namespace {

TEST(SharedSizeInfosTests, EachSizeHasOneInfoOfThatSize) {
    SharedSizeInfos infos;
    // Multiples of a block beside sizes that differ in their low bits only.
    const std::vector<std::int64_t> sizes = {0, 1, 2, 4096, 8192, 12288, 1 << 20, (std::int64_t{1} << 40) + 1};
    std::vector<std::shared_ptr<const SizeEquivalenceInfo>> first;
    for (const auto size : sizes) first.push_back(infos.infoOf(size));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(first[i]->size(), sizes[i]);
        EXPECT_EQ(infos.infoOf(sizes[i]), first[i]) << sizes[i];
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << sizes[i] << " and " << sizes[j];
    }
}

TEST(SharedSizeInfosTests, ForgettingKeepsTheInfosHandedOutAndMakesNewOnes) {
    SharedSizeInfos infos;
    const auto before = infos.infoOf(100);
    // The returned pointer is a temporary, so after this statement the test holds no owning
    // reference to the info for 200. That lets the expiry check below show that forgetAll() drops
    // the container's own reference.
    const std::weak_ptr<const SizeEquivalenceInfo> forgottenOnly = infos.infoOf(200);
    infos.forgetAll();
    EXPECT_EQ(before->size(), 100);
    EXPECT_TRUE(forgottenOnly.expired());
    const auto after = infos.infoOf(100);
    // The old info is still held by `before`, so its address cannot be reused and differing
    // pointers do mean a new object.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->size(), 100);
    EXPECT_EQ(infos.infoOf(100), after);
}

TEST(SharedSizeInfosTests, ThreadsAskingAtOnceShareOneInfoPerSize) {
    SharedSizeInfos infos;
    constexpr int kThreads = 4;
    constexpr std::int64_t kSizes = 2000;
    std::vector<std::vector<std::shared_ptr<const SizeEquivalenceInfo>>> seen(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread walks the sizes from another start, so that they meet on new sizes.
                seen[t].resize(kSizes);
                for (std::int64_t i = 0; i < kSizes; ++i) {
                    // With four threads the starts are 0, 500, 1000 and 1500; thread 3 at i = 600
                    // gets (600 + 1500) % 2000 = 100. Each thread still visits every size once.
                    const std::int64_t size = (i + t * kSizes / kThreads) % kSizes;
                    seen[t][size] = infos.infoOf(size * 512);
                }
            });
        }
    }
    // The jthreads joined when the block above closed, so `seen` is read here without a lock.
    for (std::int64_t size = 0; size < kSizes; ++size) {
        ASSERT_EQ(seen[0][size]->size(), size * 512);
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][size], seen[0][size]) << "size " << size * 512 << ", thread " << t;
    }
}

}  // namespace
