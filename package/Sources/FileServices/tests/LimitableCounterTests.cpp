/*
 * Checks two counters that report when a limit is reached. One compares a plain value with its
 * limit; the other keeps a net count per instance and compares the number of instances whose count
 * is above zero, so repeated updates of one instance do not use up the limit.
 */
#include "FileServices/Sources/Suggestions/LimitableCounter.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(LimitableCounterTests, TheLimitIsReachedAtEqualValue) {
    // Reaching means equal or above: 4 of 5 is not reached, 5 of 5 is.
    SimpleLimitableCounter<std::int64_t> counter{4, 5};
    EXPECT_FALSE(counter.isLimitReached());
    counter.value = 5;
    EXPECT_TRUE(counter.isLimitReached());
    counter.value = 3;
    EXPECT_EQ(counter.description(), "3/5");
}

TEST(LimitableCounterTests, UniqueInstancesCountOnlyInstancesWithAPositiveNetCount) {
    UniqueInstancesLimitableCounter<std::string> counter(2);
    counter.updateCounterForInstance("A", 1);
    counter.updateCounterForInstance("A", 1);
    EXPECT_EQ(counter.value(), 1);
    EXPECT_FALSE(counter.isLimitReached());
    counter.updateCounterForInstance("B", 1);
    EXPECT_EQ(counter.value(), 2);
    EXPECT_TRUE(counter.isLimitReached());
    counter.updateCounterForInstance("B", -1);
    EXPECT_EQ(counter.value(), 1);
    counter.updateCounterForInstance("C", -1);
    EXPECT_EQ(counter.value(), 1) << "a negative net count is no instance";
}

TEST(LimitableCounterTests, DescriptionsListTheInstancesSortedAsText) {
    UniqueInstancesLimitableCounter<NodeType> counter(3);
    EXPECT_EQ(UniqueInstancesLimitableCounter<NodeType>(4).description(), "0/4");
    // A count of 2 still adds one instance, hence 2/3. Image is added first but listed after
    // audio.
    counter.updateCounterForInstance(NodeType::image, 2);
    counter.updateCounterForInstance(NodeType::audio, 1);
    EXPECT_EQ(counter.description(), "2/3 : audio (1), image (2).");
    counter.updateCounterForInstance(NodeType::iTunesLibrary, 1);
    EXPECT_EQ(counter.description(), "3/3 : audio (1), iTunesLibrary (1), image (2).");
}
