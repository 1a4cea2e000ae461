/*
 * Checks how the hashes and sizes of a folder's children are gathered. Hashes are kept in the
 * order of insertion and sorted on request, so equality and hash values are independent of the
 * reporting order only after normalising. Sizes are summed apart from that and do not affect
 * equality.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/Matching/ChildHashesAccumulator.h"
#include "FileServices/tests/MatchingTestSupport.h"

using namespace quorin;

namespace {

// Each hash brings the same amount to both totals, so {7, 8} with 1000 each gives 2000 for size
// and exact size.
ChildHashesAccumulator accumulated(std::initializer_list<std::int64_t> hashes, std::int64_t sizeEach = 1) {
    ChildHashesAccumulator accumulator;
    for (auto hash : hashes) accumulator.insert(hash, sizeEach, sizeEach);
    return accumulator;
}

}  // namespace

TEST(ChildHashesAccumulatorTests, HashesReportedInAnyOrderNormaliseEqual) {
    struct Case {
        std::initializer_list<std::int64_t> first;
        std::initializer_list<std::int64_t> second;
    } cases[] = {
        {{5, 3}, {3, 5}},
        {{9, -2, 4, 4}, {4, -2, 9, 4}},
        {{1, 2, 3}, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        auto a = accumulated(c.first);
        auto b = accumulated(c.second);
        a.normalizeIfNeeded();
        b.normalizeIfNeeded();
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.hashValue(), b.hashValue());
        EXPECT_TRUE(std::is_sorted(a.childHashes().begin(), a.childHashes().end()));
        EXPECT_EQ(std::hash<ChildHashesAccumulator>()(a), std::hash<ChildHashesAccumulator>()(b));
    }
}

TEST(ChildHashesAccumulatorTests, OnlyAnOutOfOrderHashAsksForNormalisation) {
    auto fiveThree = accumulated({5, 3});
    EXPECT_TRUE(fiveThree.needsToNormalize());
    EXPECT_NE(fiveThree, accumulated({3, 5}));  // before normalising the order counts
    fiveThree.normalizeIfNeeded();
    EXPECT_FALSE(fiveThree.needsToNormalize());
    EXPECT_EQ(fiveThree.childHashes(), (std::vector<std::int64_t>{3, 5}));

    // Equal neighbours count as being in order, so 3, 3, 5 needs no sorting and its hash value
    // must not change.
    auto inOrder = accumulated({3, 3, 5});
    EXPECT_FALSE(inOrder.needsToNormalize());
    const auto before = inOrder.hashValue();
    inOrder.normalizeIfNeeded();
    EXPECT_EQ(inOrder.hashValue(), before);
}

TEST(ChildHashesAccumulatorTests, SizesAddUpAndTakeNoPartInEquality) {
    ChildHashesAccumulator accumulator;
    // A child without a hash still adds its sizes, but leaves the hash list empty and the hash
    // value at 0.
    accumulator.insert(std::nullopt, 4096, 10);
    EXPECT_EQ(accumulator.size(), 4096);
    EXPECT_EQ(accumulator.exactSize(), 10);
    EXPECT_TRUE(accumulator.childHashes().empty());
    EXPECT_EQ(accumulator.hashValue(), 0);

    EXPECT_EQ(accumulated({7, 8}, 1), accumulated({7, 8}, 1000));
    EXPECT_NE(accumulated({7, 8}), accumulated({7}));
    // The hash value depends on the order too, so it may be used for comparing only after both
    // sides are normalised.
    EXPECT_NE(accumulated({7, 8}).hashValue(), accumulated({8, 7}).hashValue());
}

TEST(ChildHashesAccumulatorTests, FolderNodeKeepsItsChildrenHashes) {
    auto factory = std::make_shared<matchingtest::FakeFactory>();
    auto folder = factory->folder("a");
    folder->insert(5, 100, 90);
    folder->insert(std::nullopt, 10, 9);
    folder->insert(3, 1, 1);
    // The folder sorts only when told to; without this call the hashes would still read 5, 3.
    folder->normalizeChildHashesAccumulatorIfNeeded();
    const auto accumulator = folder->childHashesAccumulator();
    EXPECT_EQ(accumulator.childHashes(), (std::vector<std::int64_t>{3, 5}));
    // The child without a hash counts here: 100 + 10 + 1 = 111, and 90 + 9 + 1 = 100 for the exact
    // size.
    EXPECT_EQ(accumulator.size(), 111);
    EXPECT_EQ(accumulator.exactSize(), 100);
}
