/*
 * Pins down how the sequence helpers treat ties, duplicate keys, empty input and missing values.
 * The tests feed in small literal lists and read the result through names, sizes or a call
 * counter, because equal factors alone would not show which element was picked. The last test
 * covers walking two sequences of unequal length together.
 */
#include "Tools/Sources/SequenceHelpers.h"

#include <string>

#include <gtest/gtest.h>

#include "Tools/Sources/CollectionHelpers.h"
#include "Tools/Sources/ZipWithPadding.h"

using namespace quorin;

namespace {

struct Item {
    std::string name;
    int factor;
};

}  // namespace

TEST(SequenceHelpersTests, ContainsDifferentStopsEarly) {
    int asked = 0;
    auto key = [&](int v) {
        ++asked;
        return v;
    };
    EXPECT_TRUE(containsDifferent(std::vector<int>{1, 1, 2, 3}, key));
    // The keys are 1, 1 and 2. The third one differs, so the final element is not asked, and no
    // element is asked twice.
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(containsDifferent(std::vector<int>{}, key));
    EXPECT_FALSE(containsDifferentElements(std::vector<int>{4, 4}));
    // A missing key counts as a value of its own: 0 for the first element and none for the second
    // are different.
    EXPECT_TRUE(containsDifferent(std::vector<int>{1, 2}, [](int v) { return v > 1 ? std::optional<int>() : std::optional<int>(0); }));
}

TEST(SequenceHelpersTests, ExtremesKeepTheFirstAndTheOrder) {
    const std::vector<Item> items = {{"a", 3}, {"b", 5}, {"c", 5}};
    // "b" and "c" tie at 5, and the earlier one wins. The minimum below follows the same rule.
    EXPECT_EQ(maxElement(items, [](const Item& i) { return i.factor; })->name, "b");
    const std::vector<Item> low = {{"a", 2}, {"b", 1}, {"c", 1}};
    EXPECT_EQ(minElement(low, [](const Item& i) { return i.factor; })->name, "b");
    EXPECT_FALSE(maxElement(std::vector<Item>{}, [](const Item& i) { return i.factor; }));

    const std::vector<Item> mins = {{"a", 2}, {"b", 1}, {"c", 3}, {"d", 1}};
    // Unlike minElement, this returns all the tied elements, here "b" and "d" at 1, in input
    // order.
    auto all = allMinElementsForFactor(mins, [](const Item& i) { return i.factor; });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "b");
    EXPECT_EQ(all[1].name, "d");
    EXPECT_EQ(allMaxElementsForFactor(mins, [](const Item& i) { return i.factor; }).front().name, "c");
    EXPECT_EQ(lastWhere(mins, [](const Item& i) { return i.factor == 1; })->name, "d");
}

TEST(SequenceHelpersTests, DictionariesGroupsAndSets) {
    const std::vector<std::pair<std::string, int>> pairs = {{"a", 1}, {"a", 2}};
    // Both pairs have the key "a", and the later one overwrites the earlier.
    EXPECT_EQ(mapToDictionary(pairs, [](const auto& p) { return p; }).at("a"), 2);
    auto some = flatMapToDictionary(std::vector<int>{1, 2, 3},
                                    [](int v) { return v == 2 ? std::nullopt : std::optional(std::pair(v, v * 10)); });
    EXPECT_EQ(some.size(), 2u);
    // Each element yields two pairs: 1 gives (1,1) and (0,1), 2 gives (2,2) and (0,2). Key 0 comes
    // twice and keeps the later value, 2.
    auto many = flatMapToDictionary(std::vector<int>{1, 2}, [](int v) { return std::vector{std::pair(v, v), std::pair(0, v)}; });
    EXPECT_EQ(many.at(0), 2);

    auto groups = groupBy(std::vector<int>{1, 2, 3, 4}, [](int v) { return v % 2; });
    EXPECT_EQ(groups.at(1), (std::vector<int>{1, 3}));
    // Elements without a key are left out; they do not form a group of their own.
    EXPECT_TRUE(groupBy(std::vector<int>{1, 2}, [](int) { return std::optional<int>(); }).empty());

    EXPECT_EQ(mapToSet(std::vector<int>{1, 2, 3}, [](int v) { return v % 2; }).size(), 2u);
    EXPECT_EQ(flatMapToSet(std::vector<int>{1, 2}, [](int v) { return v == 1 ? std::optional(v) : std::nullopt; }).size(), 1u);
    // The lists {1,2} and {2,3} are merged and the shared 2 counts once, which leaves 3 elements.
    EXPECT_EQ(flatMapToSet(std::vector<int>{1, 2}, [](int v) { return std::vector{v, v + 1}; }).size(), 3u);
    EXPECT_EQ(toSet(std::vector<int>{1, 1}).size(), 1u);
    EXPECT_EQ(filterToSet(std::vector<int>{1, 2, 3}, [](int v) { return v > 1; }).size(), 2u);
    EXPECT_EQ(indexSet(std::vector<int>{3, 1, 3}), (std::set<int>{1, 3}));
}

TEST(SequenceHelpersTests, SortingIsStable) {
    const std::vector<Item> items = {{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}};
    auto sorted = sortBy(items, [](const Item& i) { return i.factor; });
    std::string order;
    for (const auto& item : sorted) order += item.name;
    // Factor 1 comes first with "b" and "d", then factor 2 with "a" and "c"; within a factor the
    // input order stays.
    EXPECT_EQ(order, "bdac");

    // Swapping the arguments turns the ascending order into a descending one.
    SortDescriptor<Item> byFactorDescending = [](const Item& a, const Item& b) { return quorin::getOrder(b.factor, a.factor); };
    SortDescriptor<Item> byName = [](const Item& a, const Item& b) { return quorin::getOrder(a.name, b.name); };
    // The second descriptor decides only where the first finds a tie: "a" and "c" share factor 2,
    // "b" and "d" share factor 1.
    auto ordered = sort(items, {byFactorDescending, byName});
    order.clear();
    for (const auto& item : ordered) order += item.name;
    EXPECT_EQ(order, "acbd");
    // With no descriptors, no element comes before another, so they all count as equal.
    EXPECT_FALSE(orderingBlock<Item>({})(items[0], items[1]));
}

TEST(ZipWithPaddingTests, PadsTheShorterSequence) {
    const std::vector<std::string> left = {"a", "b", "c"};
    const std::vector<int> right = {1};
    std::vector<std::pair<std::optional<std::string>, std::optional<int>>> pairs;
    for (const auto& pair : zipWithPadding(left, right)) pairs.push_back(pair);
    // The longer side sets the number of pairs. The right side runs out after one element and is
    // filled with empty optionals.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], std::pair(std::optional<std::string>("a"), std::optional<int>(1)));
    EXPECT_EQ(pairs[2], std::pair(std::optional<std::string>("c"), std::optional<int>()));
    EXPECT_EQ(zipWithPadding(left, right).underestimatedCount(), 3u);
    int steps = 0;
    for ([[maybe_unused]] const auto& pair : zipWithPadding(std::vector<int>{}, std::vector<int>{})) ++steps;
    EXPECT_EQ(steps, 0);
}
