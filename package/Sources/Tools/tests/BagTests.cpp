/*
 * Exercises Bag as a multiset whose counters may also drop to zero or below. The tests tell an
 * element's optional counter apart from its plain count and from containment, and follow one entry
 * through removal, insertion and explicit setting. Union, equality, hashing and the stop on
 * counter overflow complete the picture.
 */
#include "Tools/Sources/Bag.h"

#include <string>

#include <gtest/gtest.h>

using quorin::Bag;

TEST(BagTests, CountsDistinctElementsAndTheirCounters) {
    Bag<std::string> bag{"a", "a", "b"};
    EXPECT_EQ(bag.count(), 2u);
    EXPECT_EQ(bag.count("a"), 2);
    EXPECT_EQ(bag.count("b"), 1);
    EXPECT_FALSE(bag.contains("c"));
    EXPECT_EQ(bag.count("c"), 0);
}

TEST(BagTests, NegativeEntriesTable) {
    // Each step: the operation, then the expected distinct count, counter of "x" and containment.
    Bag<std::string> bag{"x"};
    struct Step {
        void (*apply)(Bag<std::string>&);
        std::size_t count;
        std::optional<std::int64_t> counter;
        bool contains;
    };
    // The steps share one bag, so their order matters. Starting from "x" at 1, three removals lead
    // through no entry and -1 to -2, and two inserts lead back through -1 to no entry.
    const std::vector<Step> steps = {
        {[](auto& b) { b.remove("x"); }, 0, std::nullopt, false},        // last occurrence removes the entry
        {[](auto& b) { b.remove("x"); }, 1, -1, false},                  // removing an absent element: -1
        {[](auto& b) { b.remove("x"); }, 1, -2, false},
        {[](auto& b) { b.insert("x"); }, 1, -1, false},
        {[](auto& b) { b.insert("x"); }, 0, std::nullopt, false},        // back to zero: removed
        {[](auto& b) { b.setCounter("x", 0); }, 1, 0, false},            // set explicitly: kept at zero
        {[](auto& b) { b.setCounter("x", std::nullopt); }, 0, std::nullopt, false},
        {[](auto& b) { b.updateCounter("x", 0); }, 0, std::nullopt, false},
        {[](auto& b) { b.updateCounter("x", 5); }, 1, 5, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].apply(bag);
        EXPECT_EQ(bag.count(), steps[i].count) << "step " << i;
        EXPECT_EQ(bag.counter("x"), steps[i].counter) << "step " << i;
        EXPECT_EQ(bag.contains("x"), steps[i].contains) << "step " << i;
    }
}

TEST(BagTests, ValuesAndCountsAndUnion) {
    // Pairs of the same element are summed while building, and a total of 2 - 2 = 0 leaves no
    // entry, unlike the union below.
    EXPECT_TRUE((Bag<char>::withValuesAndCounts({{'a', 2}, {'a', -2}})).isEmpty());
    const auto plus = Bag<char>::withValuesAndCounts({{'a', 2}, {'b', 1}});
    const auto minus = Bag<char>::withValuesAndCounts({{'a', -2}});
    const auto joined = plus + minus;
    EXPECT_EQ(joined.counter('a'), 0);  // union keeps a zero sum
    EXPECT_EQ(joined.count(), 2u);
    auto accumulated = plus;
    accumulated += plus;
    EXPECT_EQ(accumulated.count('a'), 4);
}

TEST(BagTests, EqualityAndHashIgnoreInsertionOrder) {
    Bag<std::string> one{"a", "b", "b", "c"};
    Bag<std::string> two{"c", "b", "a", "b"};
    EXPECT_EQ(one, two);
    EXPECT_EQ(one.hash(), two.hash());
    two.remove("c");
    EXPECT_FALSE(one == two);
    ASSERT_TRUE(Bag<int>{7}.first());
    EXPECT_EQ(Bag<int>{7}.first()->second, 1);
    EXPECT_FALSE(Bag<int>().first());
}

TEST(BagTests, CounterOverflowStops) {
    auto bag = Bag<int>::withValuesAndCounts({{1, std::numeric_limits<std::int64_t>::max()}});
    // The counter starts at the largest 64-bit value, so one more insert has no valid result; the
    // process must end with a message containing "overflow" instead of wrapping.
    EXPECT_DEATH(bag.insert(1), "overflow");
}
