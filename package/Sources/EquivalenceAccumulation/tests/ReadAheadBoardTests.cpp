#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/ReadAheadBoard.h"

namespace quorin {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kDisk = 7;
constexpr std::uint64_t kOtherDisk = 8;

// The boards' hints are only recorded: the descriptors in these tests are never touched.
using Hint = std::tuple<int, std::uint64_t, std::uint64_t>;

class ReadAheadBoardTests : public ::testing::Test {
protected:
    std::vector<Hint> hints_;
    ReadAheadBoard board_{[this](int descriptor, std::uint64_t offset, std::uint64_t length) {
        hints_.emplace_back(descriptor, offset, length);
    }};
};

TEST_F(ReadAheadBoardTests, AWaitingFilesRangesAreStartedUpToTheirReadAheadLength) {
    const std::vector<FileByteRange> ranges = {{0, 100}, {5 * kMiB, 3 * kMiB}, {9 * kMiB, 0}, {12 * kMiB, kReadAheadPerRange}};
    const auto posting = board_.post(41, kDisk, ranges);
    board_.startReadsOfWaiting(kDisk);
    // An empty range starts nothing; a long one only its first bytes.
    EXPECT_EQ(hints_, (std::vector<Hint>{{41, 0, 100}, {41, 5 * kMiB, kReadAheadPerRange}, {41, 12 * kMiB, kReadAheadPerRange}}));
}

TEST_F(ReadAheadBoardTests, AFileIsStartedOnceAndOnlyByAReaderOfItsDevice) {
    const FileByteRange range{0, 4096};
    const auto first = board_.post(41, kDisk, {&range, 1});
    const auto elsewhere = board_.post(42, kOtherDisk, {&range, 1});
    board_.startReadsOfWaiting(kDisk);
    EXPECT_EQ(hints_, (std::vector<Hint>{{41, 0, 4096}}));

    // A later reader starts only what was posted since.
    const auto second = board_.post(43, kDisk, {&range, 1});
    board_.startReadsOfWaiting(kDisk);
    EXPECT_EQ(hints_, (std::vector<Hint>{{41, 0, 4096}, {43, 0, 4096}}));

    board_.startReadsOfWaiting(kOtherDisk);
    EXPECT_EQ(hints_.back(), (Hint{42, 0, 4096}));
    EXPECT_EQ(hints_.size(), 3u);
}

// A posting taken down (its digest was admitted, or gave up) may have its descriptor closed and
// reused at once: no later reader may hint it.
TEST_F(ReadAheadBoardTests, ATakenDownPostingIsNeverStarted) {
    const FileByteRange range{0, 4096};
    std::optional<ReadAheadBoard::Posting> kept;
    {
        auto moved = board_.post(41, kDisk, {&range, 1});
        const auto gone = board_.post(42, kDisk, {&range, 1});
        kept.emplace(std::move(moved));
    }
    board_.startReadsOfWaiting(kDisk);
    EXPECT_EQ(hints_, (std::vector<Hint>{{41, 0, 4096}}));

    kept.reset();
    const auto next = board_.post(43, kDisk, {&range, 1});
    board_.startReadsOfWaiting(kDisk);
    EXPECT_EQ(hints_, (std::vector<Hint>{{41, 0, 4096}, {43, 0, 4096}}));
}

}  // namespace
}  // namespace quorin
