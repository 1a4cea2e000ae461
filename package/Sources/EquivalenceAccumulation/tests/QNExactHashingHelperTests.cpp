#include <gtest/gtest.h>

#include <string>

#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"
#include "EquivalenceAccumulation/Sources/QNExactHashingHelper.h"
#include "HashingTestSupport.h"

namespace quorin {
namespace {

using hashing_testing::hexOf;

struct StandardVector {
    std::string input;
    std::string sha1;
};

const std::vector<StandardVector>& standardVectors() {
    static const std::vector<StandardVector> vectors = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    return vectors;
}

TEST(QNExactHashingHelperTests, DigestsMatchTheStandardVectorsInOneOrManyUpdates) {
    for (const auto& c : standardVectors()) {
        QNExactHashingHelper whole;
        whole.updateWithBuffer(c.input.data(), c.input.size());
        EXPECT_EQ(hexOf(whole.buildDigest()), c.sha1) << c.input.size() << " bytes in one update";

        // Slices that straddle the 64-byte block boundaries must give the same digest.
        QNExactHashingHelper sliced;
        for (std::size_t at = 0; at < c.input.size(); at += 37) {
            sliced.updateWithBuffer(c.input.data() + at, std::min<std::size_t>(37, c.input.size() - at));
        }
        EXPECT_EQ(hexOf(sliced.buildDigest()), c.sha1) << c.input.size() << " bytes in slices";
    }
}

TEST(QNExactHashingHelperTests, ARestartedHelperDigestsOnlyWhatCameAfterTheRestart) {
    QNExactHashingHelper helper;
    for (const auto& c : standardVectors()) {
        // After a built digest.
        helper.restart();
        helper.updateWithBuffer(c.input.data(), c.input.size());
        EXPECT_EQ(hexOf(helper.buildDigest()), c.sha1) << c.input.size() << " bytes after a built digest";

        // After a computation abandoned halfway through a block.
        helper.restart();
        helper.updateWithBuffer("abandoned", 9);
        helper.restart();
        EXPECT_TRUE(helper.isValid());
        helper.updateWithBuffer(c.input.data(), c.input.size());
        EXPECT_EQ(hexOf(helper.buildDigest()), c.sha1) << c.input.size() << " bytes after an abandoned computation";
    }
}

TEST(QNExactHashingHelperTests, IsValidUntilItsOneDigestIsBuilt) {
    QNExactHashingHelper helper;
    EXPECT_TRUE(helper.isValid());
    const auto digest = helper.buildDigest();
    EXPECT_EQ(digest.size(), QNExactHashingHelper::kDigestLength);
    EXPECT_FALSE(helper.isValid());
}

TEST(QNExactHashingHelperDeathTest, UsingAnInvalidHelperStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QNExactHashingHelper helper;
            (void)helper.buildDigest();
            helper.updateWithBuffer("x", 1);
        },
        "Attempt to use invalid QNExactHashingHelper");
    EXPECT_DEATH(
        {
            QNExactHashingHelper helper;
            (void)helper.buildDigest();
            (void)helper.buildDigest();
        },
        "Attempt to use invalid QNExactHashingHelper");
}

}  // namespace
}  // namespace quorin
