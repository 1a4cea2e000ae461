/*
 * Checks an incremental SHA-256 helper against published digests, and checks its life cycle. A
 * helper takes any number of updates and gives one digest, after which it is invalid until it is
 * restarted. The tests cover input in one or many pieces, reuse after a restart, and the stop that
 * follows use of a spent helper.
 */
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
    std::string sha256;
};

const std::vector<StandardVector>& standardVectors() {
    static const std::vector<StandardVector> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    return vectors;
}

TEST(QNExactHashingHelperTests, DigestsMatchTheStandardVectorsInOneOrManyUpdates) {
    for (const auto& c : standardVectors()) {
        QNExactHashingHelper whole;
        // For the empty input this update has length 0, and in the sliced run below the loop body
        // never runs; both must still give the digest of no bytes.
        whole.updateWithBuffer(c.input.data(), c.input.size());
        EXPECT_EQ(hexOf(whole.buildDigest()), c.sha256) << c.input.size() << " bytes in one update";

        // Slices that straddle the 64-byte block boundaries must give the same digest.
        QNExactHashingHelper sliced;
        for (std::size_t at = 0; at < c.input.size(); at += 37) {
            // The last slice is cut to what remains: the 56-byte input goes in as 37 and then 19
            // bytes.
            sliced.updateWithBuffer(c.input.data() + at, std::min<std::size_t>(37, c.input.size() - at));
        }
        EXPECT_EQ(hexOf(sliced.buildDigest()), c.sha256) << c.input.size() << " bytes in slices";
    }
}

TEST(QNExactHashingHelperTests, ARestartedHelperDigestsOnlyWhatCameAfterTheRestart) {
    QNExactHashingHelper helper;
    // One helper serves all the inputs, so anything left over from an earlier one would show in a
    // later digest.
    for (const auto& c : standardVectors()) {
        // After a built digest.
        helper.restart();
        helper.updateWithBuffer(c.input.data(), c.input.size());
        EXPECT_EQ(hexOf(helper.buildDigest()), c.sha256) << c.input.size() << " bytes after a built digest";

        // After a computation abandoned halfway through a block.
        helper.restart();
        // Nine bytes leave a 64-byte block partly filled; the restart has to discard them as well
        // as the running state.
        helper.updateWithBuffer("abandoned", 9);
        helper.restart();
        EXPECT_TRUE(helper.isValid());
        helper.updateWithBuffer(c.input.data(), c.input.size());
        EXPECT_EQ(hexOf(helper.buildDigest()), c.sha256) << c.input.size() << " bytes after an abandoned computation";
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
    // The threadsafe style runs each statement in a freshly started process, which does not
    // inherit the state of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QNExactHashingHelper helper;
            (void)helper.buildDigest();
            helper.updateWithBuffer("x", 1);
        },
        "Attempt to use invalid QNExactHashingHelper");
    // Building a second digest is guarded just like updating, with the same message.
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
