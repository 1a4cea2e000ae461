/*
 * Checks the SQL condition and the bound parameters that keysCondition builds from a column name
 * and a list of 64-bit keys. Keys that each exceed the one before by one become a BETWEEN over the
 * first and the last; the other lists become an IN with a placeholder per key, in the order given.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/objectstore/SqlCompiler.h"

using quorin::objectstore::keysCondition;

namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();

}  // namespace

TEST(KeysConditionTests, OnlyKeysEachOneMoreThanTheOneBeforeAreReadAsARange) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> keys;
        std::string sql;
        std::vector<std::int64_t> params;
    };
    // A run binds only its two ends: {4, 5, 6, 7} gives 4 and 7. The keys of an IN are neither
    // sorted nor stripped of repeats, so {4, 5, 5, 6} binds four.
    const std::vector<Case> cases = {
        {"one key", {7}, "pk BETWEEN ? AND ?", {7, 7}},
        {"a run", {4, 5, 6, 7}, "pk BETWEEN ? AND ?", {4, 7}},
        {"a run up to the largest key", {kLargest - 2, kLargest - 1, kLargest}, "pk BETWEEN ? AND ?", {kLargest - 2, kLargest}},
        {"a run from the smallest key", {kSmallest, kSmallest + 1}, "pk BETWEEN ? AND ?", {kSmallest, kSmallest + 1}},
        {"a gap", {4, 5, 7}, "pk IN (?, ?, ?)", {4, 5, 7}},
        {"a run given backwards", {7, 6, 5}, "pk IN (?, ?, ?)", {7, 6, 5}},
        {"a repeated key", {4, 5, 5, 6}, "pk IN (?, ?, ?, ?)", {4, 5, 5, 6}},
        {"the same key twice", {4, 4}, "pk IN (?, ?)", {4, 4}},
        // Their difference overflows: read as one more, the two would pass for a run.
        {"the smallest and the largest key", {kSmallest, kLargest}, "pk IN (?, ?)", {kSmallest, kLargest}},
        {"the largest key and then the smallest", {kLargest, kSmallest}, "pk IN (?, ?)", {kLargest, kSmallest}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto condition = keysCondition("pk", c.keys);
        EXPECT_EQ(condition.sql, c.sql);
        EXPECT_EQ(condition.params, c.params);
    }
    // The column text goes into the SQL as passed, quotes included.
    EXPECT_EQ(keysCondition("\"equivalence\"", std::vector<std::int64_t>{1, 2}).sql, "\"equivalence\" BETWEEN ? AND ?");
}
