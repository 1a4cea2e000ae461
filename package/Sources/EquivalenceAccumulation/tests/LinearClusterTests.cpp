/*
 * Checks how items ordered by a number are split into clusters wherever the step between
 * neighbours is too wide, and which statistics a cluster reports about its own nodes. The
 * splitting test compares only names, taken out in cluster and node order, so it pins the ordering
 * as well as the cuts. The statistics test contrasts the constructor that sorts with the one that
 * keeps the given order.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/LinearCluster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin {
namespace {

struct Item {
    std::string name;
    double criterion;
};

using Cluster = LinearCluster<Item>;

std::vector<std::vector<std::string>> namesOf(const std::vector<Cluster>& clusters) {
    std::vector<std::vector<std::string>> result;
    for (const auto& cluster : clusters) {
        auto& names = result.emplace_back();
        for (const auto& item : cluster.nodes()) names.push_back(item.name);
    }
    return result;
}

TEST(LinearClusterTests, gapsGreaterThanTheThresholdCutAndEqualOnesDoNot) {
    struct Case {
        std::vector<Item> items;
        double threshold;
        std::vector<std::vector<std::string>> expected;
    };
    // With threshold 0.25 the step from a to b, 1.25 − 1.0, equals the threshold and does not cut,
    // while the step of 0.75 to c does. In the last case 1000 / 4444 is about 0.22502, so the step
    // from 0.125 is just over 0.1 and cuts.
    const std::vector<Case> cases{
        {{}, 0.25, {}},
        {{{"x", 1.0}}, 0.25, {{"x"}}},
        {{{"a", 1.0}, {"b", 1.25}, {"c", 2.0}}, 0.25, {{"a", "b"}, {"c"}}},
        {{{"a", 1.0}, {"b", 1.25}, {"c", 2.0}}, 0.75, {{"a", "b", "c"}}},
        // Descending input comes out ascending.
        {{{"c", 2.0}, {"b", 1.25}, {"a", 1.0}}, 0.25, {{"a", "b"}, {"c"}}},
        // Equal criteria share a cluster in their given order.
        {{{"p", 0.5}, {"q", 0.5}, {"r", 0.5}}, 0.0, {{"p", "q", "r"}}},
        // Steps of at most the threshold chain however far the ends are apart.
        {{{"a", 0.50}, {"b", 0.58}, {"c", 0.66}, {"d", 0.74}}, 0.1, {{"a", "b", "c", "d"}}},
        {{{"a", 0.50}, {"b", 0.65}}, 0.1, {{"a"}, {"b"}}},
        // 0.225 − 0.125 is exactly 0.1 in doubles.
        {{{"a", 80.0 / 640.0}, {"b", 180.0 / 800.0}}, 0.1, {{"a", "b"}}},
        {{{"a", 80.0 / 640.0}, {"b", 1000.0 / 4444.0}}, 0.1, {{"a"}, {"b"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(Cluster(c.items).buildClusters(c.threshold)), c.expected) << "threshold " << c.threshold;
    }
}

TEST(LinearClusterTests, statisticsFollowTheNodes) {
    const Cluster sorted({{"b", 2.0}, {"a", 1.0}, {"c", 3.5}});
    EXPECT_EQ(sorted.nodes().front().name, "a");
    EXPECT_EQ(sorted.minCriterion(), 1.0);
    EXPECT_EQ(sorted.maxCriterion(), 3.5);
    // Ascending nodes: each stride to the largest earlier criterion is negative.
    EXPECT_EQ(sorted.threshold(), -1.0);
    // The strides are 1.0 − 2.0 = -1.0 and 2.0 − 3.5 = -1.5; threshold() is the largest of them
    // and minThreshold() the smallest.
    EXPECT_EQ(sorted.minThreshold(), -1.5);

    // The tag keeps b before a, so the one stride is 2.0 − 1.0 = 1.0, positive because the
    // criteria descend.
    const Cluster asGiven(Cluster::orderedNodes, {{"b", 2.0}, {"a", 1.0}});
    EXPECT_EQ(asGiven.nodes().front().name, "b");
    EXPECT_EQ(asGiven.maxCriterion(), 2.0);
    EXPECT_EQ(asGiven.minCriterion(), 1.0);
    EXPECT_EQ(asGiven.threshold(), 1.0);

    const Cluster empty(std::vector<Item>{});
    EXPECT_FALSE(empty.maxCriterion());
    EXPECT_FALSE(empty.minCriterion());
    EXPECT_FALSE(empty.threshold());
    EXPECT_FALSE(empty.minThreshold());
    const Cluster single({{"x", 4.0}});
    EXPECT_EQ(single.maxCriterion(), 4.0);
    // A lone node has no earlier one to measure a stride from, so there is a criterion but no
    // threshold.
    EXPECT_FALSE(single.threshold());
}

}  // namespace
}  // namespace quorin
