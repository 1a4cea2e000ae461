/*
 * Pins down small collection, ordering and assertion helpers by calling them on short literal
 * inputs and comparing the results. Much of it settles which value survives when two entries land
 * on the same key, because callers depend on that choice being stable. The tests share no state
 * and can run in any order.
 */
#include "Tools/Sources/CollectionHelpers.h"

#include <list>
#include <map>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "Tools/Sources/ToolsAssertions.h"

using namespace quorin;

TEST(CollectionHelpersTests, ElementAccess) {
    EXPECT_FALSE(maybeSingle(std::vector<int>{}));
    EXPECT_FALSE(maybeSingle(std::vector<int>{1, 2}));
    EXPECT_EQ(maybeSingle(std::vector<int>{7}), 7);
    // The same input {1, 2} makes maybeSingle return nothing, yet single accepts it and yields the
    // first element.
    EXPECT_EQ(single(std::vector<int>{1, 2}), 1);
    std::list<int> list{1, 2, 3};
    EXPECT_EQ(popFirst(list), 1);
    std::vector<int> vector{1, 2};
    EXPECT_EQ(popLast(vector), 2);
    vector.clear();
    // Popping from an empty vector has to give an empty optional.
    EXPECT_FALSE(popLast(vector));
    EXPECT_EQ(collectionHash(std::vector<int>{1, 2}), collectionHash(std::vector<int>{1, 2}));
    // The hash depends on element order, so {1, 2} and {2, 1} must differ.
    EXPECT_NE(collectionHash(std::vector<int>{1, 2}), collectionHash(std::vector<int>{2, 1}));
}

TEST(CollectionHelpersTests, DictionaryCollisionRules) {
    using Map = std::map<std::string, int>;
    const std::vector<std::pair<std::string, int>> pairs = {{"a", 1}, {"a", 2}};
    // A repeated key is not an error here: the later pair overwrites the earlier one, leaving 2.
    EXPECT_EQ(dictionaryWithPairs<Map>(pairs).at("a"), 2);

    const Map left{{"k", 1}, {"l", 1}};
    const Map right{{"k", 2}};
    EXPECT_EQ((left + right).at("k"), 2);
    EXPECT_EQ(unionWith(left, right).at("l"), 1);
    Map kept = left;
    mergeKeepingExistingValue(kept, right);
    EXPECT_EQ(kept.at("k"), 1);
    Map taken = left;
    mergeTakingNewValue(taken, right);
    EXPECT_EQ(taken.at("k"), 2);

    const std::vector<std::string> words = {"apple", "avocado", "apricot"};
    // All three words start with 'a', so each replaces the one before and only "apricot" remains.
    auto byInitial = dictionaryGroupingByUniqueKey<std::map<char, std::string>>(words, [](const auto& w) { return w[0]; });
    EXPECT_EQ(byInitial.size(), 1u);
    EXPECT_EQ(byInitial.at('a'), "apricot");

    auto inverted = inversedDictionary<std::map<int, std::string>>(Map{{"x", 1}, {"y", 1}});
    EXPECT_EQ(inverted.size(), 1u);
    EXPECT_EQ(inverted.at(1), "y");  // met last

    auto odd = filterToDictionary(Map{{"a", 1}, {"b", 2}}, [](const auto&, int v) { return v % 2 == 1; });
    EXPECT_EQ(odd, (Map{{"a", 1}}));

    std::unordered_map<int, int> all{{1, 1}, {2, 2}};
    auto everything = takeAll(all, true);
    // With true passed, both entries move to the result and the source map is left empty.
    EXPECT_EQ(everything.size(), 2u);
    EXPECT_TRUE(all.empty());
}

TEST(CollectionHelpersTests, Ordering) {
    EXPECT_EQ(getOrder(2, 2), ComparisonResult::same);
    EXPECT_EQ(getOrder(1, 2), ComparisonResult::ascending);
    EXPECT_EQ(inversed(getOrder(1, 2)), ComparisonResult::descending);
    int asked = 0;
    auto before = [&](int a, int b) {
        ++asked;
        return a < b;
    };
    EXPECT_EQ(getOrder(3, 3, before), ComparisonResult::same);
    // Equality is found by asking the predicate in both directions: 3 < 3 is false each time,
    // which costs two calls.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(getOrder(5, 3, before), ComparisonResult::descending);
}

TEST(CollectionHelpersTests, StopsForImpossibleStates) {
    // EXPECT_DEATH runs the statement in a child process, so the abort does not end this run. The
    // pattern also requires the message to name the file of the caller.
    EXPECT_DEATH(assertUnreachable(), "Fatal error: Unreachable Condition: file .*CollectionHelpersTests.cpp");
    EXPECT_DEATH(assertAbstract(), "Fatal error: Abstract Method Call");
}
