/*
 * Checks ordering by a key that may be missing, the tie rules of the sort predicate, and the
 * stored form of a sort order. Small structs serve as elements: one has an optional and a plain
 * key, the other has comparison operators that disagree on purpose. The predicate is tried both
 * through a stable sort and by direct calls.
 */
#include "SpecificTools/Sources/SortOrder.h"

#include <gtest/gtest.h>

#include <algorithm>

using quorin::ComparisonResult;
using quorin::QNSortOrder;

namespace {

struct Folder {
    std::string name;
    std::optional<int> modified;
    double score = 0;
};

std::vector<std::string> names(const std::vector<Folder>& folders) {
    std::vector<std::string> out;
    for (const auto& f : folders) out.push_back(f.name);
    return out;
}

// Equal under < and >, yet unequal under ==: the comparison must not consult ==.
struct Loose {
    int key;
    int tag;
    // Ordering looks at key alone and equality at tag alone, so {1, 1} and {1, 2} are unequal
    // although neither is less.
    bool operator<(const Loose& o) const { return key < o.key; }
    bool operator>(const Loose& o) const { return key > o.key; }
    bool operator==(const Loose& o) const { return tag == o.tag; }
};

}  // namespace

TEST(SortOrderTests, MissingValuesComeFirstAscendingAndLastDescending) {
    std::vector<Folder> folders{{"b", 2}, {"none1", std::nullopt}, {"a", 1}, {"none2", std::nullopt}};
    std::stable_sort(folders.begin(), folders.end(), quorin::sorter<Folder>(&Folder::modified, QNSortOrder::ascending));
    EXPECT_EQ(names(folders), (std::vector<std::string>{"none1", "none2", "a", "b"}));
    // This sort starts from the ascending result. none1 and none2 keep their order because the
    // sorter answers false for two missing values and stable_sort leaves such ties alone.
    std::stable_sort(folders.begin(), folders.end(), quorin::sorter<Folder>(&Folder::modified, QNSortOrder::descending));
    EXPECT_EQ(names(folders), (std::vector<std::string>{"b", "a", "none1", "none2"}));
}

TEST(SortOrderTests, TiesAnswerFalseUnlessATieBreakerDecides) {
    const Folder x{"x", 1, 5}, y{"y", 1, 5};
    // False both ways is what the standard sorts need for equal elements; true both ways would
    // break their strict weak ordering.
    EXPECT_FALSE(quorin::sortBefore(x, y, &Folder::score, QNSortOrder::ascending));
    EXPECT_FALSE(quorin::sortBefore(y, x, &Folder::score, QNSortOrder::ascending));
    const quorin::TieBreaker<Folder> byName = [](const Folder& a, const Folder& b) { return a.name < b.name; };
    // The tie breaker's answer is taken as it is: descending does not turn it round, so x still
    // comes before y.
    EXPECT_TRUE(quorin::sortBefore(x, y, &Folder::score, QNSortOrder::descending, byName));
    EXPECT_FALSE(quorin::sortBefore(y, x, &Folder::score, QNSortOrder::descending, byName));
    // A key function works as a key path does.
    EXPECT_TRUE(quorin::sortBefore(x, Folder{"z", 1, 9}, [](const Folder& f) { return f.score; }, QNSortOrder::ascending));
}

TEST(SortOrderTests, CompareUsesOnlyLessAndGreater) {
    EXPECT_EQ(quorin::compare(Loose{1, 1}, Loose{1, 2}), ComparisonResult::same);
    // The tags are equal, so == would call these two the same, but key 1 < 2 decides.
    EXPECT_EQ(quorin::compare(Loose{1, 1}, Loose{2, 1}), ComparisonResult::ascending);
    EXPECT_EQ(quorin::compare(std::optional<int>{}, std::optional<int>{3}), ComparisonResult::ascending);
    EXPECT_EQ(quorin::compare(std::optional<int>{3}, std::optional<int>{}), ComparisonResult::descending);
    EXPECT_EQ(quorin::compare(std::optional<int>{}, std::optional<int>{}), ComparisonResult::same);
}

TEST(SortOrderTests, RawValuesAndCoding) {
    EXPECT_EQ(quorin::sortOrderFromRawValue(-1), QNSortOrder::ascending);
    EXPECT_EQ(quorin::sortOrderFromRawValue(1), QNSortOrder::descending);
    EXPECT_FALSE(quorin::sortOrderFromRawValue(0).has_value());
    EXPECT_EQ(quorin::encodeSortOrder(QNSortOrder::ascending), nlohmann::json(-1));
    auto decoded = quorin::decodeSortOrder(nlohmann::json(1));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, QNSortOrder::descending);
    EXPECT_FALSE(quorin::decodeSortOrder(nlohmann::json(0)).ok());
    // A string is not converted, though it holds a valid number.
    EXPECT_FALSE(quorin::decodeSortOrder(nlohmann::json("1")).ok());
}
