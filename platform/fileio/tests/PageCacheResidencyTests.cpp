/*
 * Checks pagesAreCached against a file whose cached part is known, once for each residency probe.
 * The fixture writes the file, drops it from the page cache and opens a descriptor. The test then
 * caches growing stretches from the start and asks about ranges inside and beyond them. Those
 * steps build on each other, since nothing is evicted in between.
 */
#include "platform/fileio/PageCacheResidency.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/fileio/tests/PageCache.h"
#include "platform/fileio/tests/TempDir.h"

using quorin::fileio::pagesAreCached;
using quorin::fileio::ResidencyProbe;
using quorin::testing::TempDir;

namespace {

// Larger than any folio the cache reads at once, and many times the pages the mapping probe asks
// in one window, so pages missing past the first window must still count.
constexpr std::uint64_t kSize = 16 << 20;
constexpr std::uint64_t kTwoWindows = 2 << 20;

class PageCacheResidencyTests : public ::testing::TestWithParam<ResidencyProbe> {
protected:
    void SetUp() override {
        path_ = dir_.write("a.bin", std::string(kSize, 'q'));
        // Writing the file leaves its pages in the cache, which would make the first expectations
        // fail.
        quorin::testing::evictFromPageCache(path_);
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        // TearDown also runs after SetUp has failed, when fd_ may still be -1.
        if (fd_ >= 0) ::close(fd_);
    }
    // Takes an end, not a length. An empty optional equals neither true nor false, so a probe that
    // gives no answer fails the expectation.
    std::optional<bool> cached(std::uint64_t offset, std::uint64_t end) const {
        return pagesAreCached(fd_, offset, end, GetParam());
    }

    TempDir dir_;
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace

TEST_P(PageCacheResidencyTests, TellsWhichRangesTheCacheHoldsWithoutReadingThem) {
    EXPECT_EQ(cached(0, kSize), false);
    EXPECT_EQ(cached(0, kSize), false) << "asking must not read the bytes in";
    EXPECT_EQ(cached(kSize, kSize), true) << "an empty range holds nothing to read";

    quorin::testing::cacheBytes(path_, 0, 8192);
    EXPECT_EQ(cached(0, 8192), true);
    EXPECT_EQ(cached(100, 1100), true) << "ranges not on page boundaries";
    EXPECT_EQ(cached(0, kSize), false);
    // The last byte alone, offset 16777215, far beyond the 8192 bytes cached.
    EXPECT_EQ(cached(kSize - 1, kSize), false);

    quorin::testing::cacheBytes(path_, 0, kTwoWindows);
    EXPECT_EQ(cached(0, kTwoWindows), true);
    EXPECT_EQ(cached(0, kSize), false) << "the bytes past the first windows are missing";

    quorin::testing::cacheBytes(path_, 0, kSize);
    EXPECT_EQ(cached(0, kSize), true);
    EXPECT_EQ(cached(4096, kSize), true);
}

INSTANTIATE_TEST_SUITE_P(EachProbe, PageCacheResidencyTests,
                         ::testing::Values(ResidencyProbe::cacheStat, ResidencyProbe::mapping),
                         [](const auto& info) {
                             return std::string(info.param == ResidencyProbe::cacheStat ? "CacheStat" : "Mapping");
                         });
