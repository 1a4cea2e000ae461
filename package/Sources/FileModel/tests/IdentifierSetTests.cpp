/*
 * Checks IdentifierSet, an ordered set of 64-bit identifiers, against written-out lists and
 * against std::set. The tests drive a set through inserts, erases, copies, moves and comparisons,
 * then read it back in iteration order, so one vector comparison covers order, uniqueness and
 * content together. Tables hold the named edge cases, and a seeded random run covers long mixes of
 * changes with shrinking in between.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "FileModel/Sources/Selection/IdentifierSet.h"

using namespace quorin;

namespace {

// Copies in the set's own iteration order without sorting, so comparing the result with a literal
// also proves that the set is ascending.
std::vector<std::int64_t> contents(const IdentifierSet& set) {
    return {set.begin(), set.end()};
}

}  // namespace

TEST(IdentifierSetTests, InsertingKeepsEachIdentifierOnceInAscendingOrder) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> inserted;
        // Runs parallel to inserted and holds what insert must report at that step: inserting 4
        // twice gives true, then false.
        std::vector<bool> added;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}, {}},
        {"a repeat", {4, 4}, {true, false}, {4}},
        {"descending", {9, 5, 3, 1}, {true, true, true, true}, {1, 3, 5, 9}},
        {"into the middle", {1, 9, 5, 3, 7}, {true, true, true, true, true}, {1, 3, 5, 7, 9}},
        {"repeats once on the heap", {3, 1, 2, 3, 1, 2}, {true, true, true, false, false, false}, {1, 2, 3}},
        {"the extremes", {INT64_MAX, 0, INT64_MIN, -1}, {true, true, true, true}, {INT64_MIN, -1, 0, INT64_MAX}},
    };
    for (const auto& [name, inserted, added, expected] : cases) {
        SCOPED_TRACE(name);
        IdentifierSet set;
        std::vector<bool> reported;
        for (auto identifier : inserted) {
            const auto [position, wasAdded] = set.insert(identifier);
            reported.push_back(wasAdded);
            // An assertion, because the next line dereferences the position. It must point at the
            // held identifier even when insert added nothing.
            ASSERT_NE(position, set.end());
            EXPECT_EQ(*position, identifier);
        }
        EXPECT_EQ(reported, added);
        EXPECT_EQ(contents(set), expected);
        EXPECT_EQ(set.size(), expected.size());
        EXPECT_EQ(set.empty(), expected.empty());
        // A range, a list and one identifier at a time all make the same set.
        EXPECT_EQ(IdentifierSet(inserted.begin(), inserted.end()), set);
    }
}

TEST(IdentifierSetTests, ErasingRemovesOnlyWhatIsThere) {
    struct Case {
        const char* name;
        IdentifierSet set;
        std::int64_t erased;
        std::size_t removed;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"from an empty set", {}, 1, 0, {}},
        {"a missing one between two", {1, 3}, 2, 0, {1, 3}},
        {"a missing one past the largest", {1, 3, 5}, 6, 0, {1, 3, 5}},
        {"the smallest", {1, 3}, 1, 1, {3}},
        {"the middle", {1, 3, 5}, 3, 1, {1, 5}},
        {"the largest", {1, 3, 5}, 5, 1, {1, 3}},
    };
    // The row is copied, not bound by reference, because erase changes the set and the table is
    // const.
    for (auto [name, set, erased, removed, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(set.erase(erased), removed);
        EXPECT_EQ(contents(set), expected);
        // Holds for rows that removed nothing too: an identifier that was absent must stay absent,
        // and find must answer end().
        EXPECT_FALSE(set.contains(erased));
        EXPECT_EQ(set.count(erased), 0u);
        EXPECT_EQ(set.find(erased), set.end());
    }
}

TEST(IdentifierSetTests, ARangeJoinsWhatIsHeld) {
    IdentifierSet set{8, 2};
    const std::vector<std::int64_t> more = {5, 8, 1, 5, 9};
    // The range is unsorted, repeats 5 and brings an 8 that is already held, so {2, 8} grows by
    // three identifiers only: 1, 5 and 9.
    set.insert(more.begin(), more.end());
    EXPECT_EQ(contents(set), (std::vector<std::int64_t>{1, 2, 5, 8, 9}));
    const std::set<std::int64_t> none;
    set.insert(none.begin(), none.end());
    EXPECT_EQ(contents(set), (std::vector<std::int64_t>{1, 2, 5, 8, 9}));
    // Its own identifiers, read from the block that growing would move (eight held: the block is full).
    set.insert(3);
    set.insert(4);
    set.insert(6);
    // Five identifiers plus 3, 4 and 6 make eight. The two self-inserts below depend on this
    // count, so the test stops here if it differs.
    ASSERT_EQ(set.size(), 8u);
    set.insert(set.begin(), set.end());
    // Starts part way in, at the third identifier, so the source range does not begin where the
    // storage does. Nothing new is offered, so the contents stay as they were.
    set.insert(set.begin() + 2, set.end());
    EXPECT_EQ(contents(set), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 8, 9}));
}

TEST(IdentifierSetTests, CopiesAndMovesHoldTheSameIdentifiersInlineOrOnTheHeap) {
    for (const auto& original : {IdentifierSet{}, IdentifierSet{7}, IdentifierSet{7, 3}, IdentifierSet{7, 3, 11, 5}}) {
        SCOPED_TRACE(original.size());
        IdentifierSet copy(original);
        EXPECT_EQ(copy, original);

        IdentifierSet moved(std::move(copy));
        EXPECT_EQ(moved, original);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from set is empty and usable
        copy.insert(42);
        EXPECT_EQ(contents(copy), std::vector<std::int64_t>{42});

        // Assigning over sets of every storage, smaller and larger.
        for (const auto& before : {IdentifierSet{}, IdentifierSet{1}, IdentifierSet{1, 2, 4}, IdentifierSet{1, 2, 4, 6, 8, 10}}) {
            IdentifierSet assigned = before;
            assigned = original;
            EXPECT_EQ(assigned, original);
            IdentifierSet moveAssigned = before;
            // Moves from a temporary copy, which leaves original intact for the next round of the
            // loop.
            moveAssigned = IdentifierSet(original);
            EXPECT_EQ(moveAssigned, original);
        }
        IdentifierSet self = original;
        const IdentifierSet& alias = self;
        // Assigns the set to itself through a reference. An assignment that released its storage
        // before copying would lose the identifiers here.
        self = alias;
        EXPECT_EQ(self, original);

        IdentifierSet shrunk = original;
        shrunk.insert(100);
        shrunk.insert(101);
        shrunk.erase(100);
        shrunk.erase(101);
        // After two inserts and two erases the identifiers are the original ones, but the storage
        // may have grown. Shrinking may change only the storage.
        shrunk.shrinkToFit();
        EXPECT_EQ(shrunk, original);
        // Smaller than every identifier in the originals, so it must land at the front, which
        // shows that the set still accepts inserts after shrinking.
        shrunk.insert(-1);
        EXPECT_EQ(*shrunk.begin(), -1);
    }
}

TEST(IdentifierSetTests, OrdersAndComparesAsATreeSet) {
    // Chosen for lexicographic order: {1, 2} comes before {1, 2, 3}, which comes before {1, 3},
    // and {-5, 9} comes before {1} although it is longer. The loops pair the lists both ways round
    // and with themselves.
    const std::vector<std::vector<std::int64_t>> sets = {{}, {1}, {1, 2}, {1, 2, 3}, {1, 3}, {2}, {-5, 9}};
    for (const auto& a : sets) {
        for (const auto& b : sets) {
            const std::set<std::int64_t> treeA(a.begin(), a.end()), treeB(b.begin(), b.end());
            const IdentifierSet setA(a.begin(), a.end()), setB(b.begin(), b.end());
            EXPECT_EQ(setA == setB, treeA == treeB);
            EXPECT_EQ(setA < setB, treeA < treeB);
        }
    }
}

TEST(IdentifierSetTests, MixedChangesAgreeWithATreeSet) {
    std::mt19937 random(20261217);
    // Only 41 different identifiers for 2000 steps, so repeated inserts and erases of held
    // identifiers happen often.
    std::uniform_int_distribution<std::int64_t> identifiers(0, 40);
    std::bernoulli_distribution inserting(0.6);
    IdentifierSet set;
    std::set<std::int64_t> tree;
    for (int step = 0; step < 2000; ++step) {
        const auto identifier = identifiers(random);
        if (inserting(random)) {
            ASSERT_EQ(set.insert(identifier).second, tree.insert(identifier).second) << "step " << step;
        } else {
            ASSERT_EQ(set.erase(identifier), tree.erase(identifier)) << "step " << step;
        }
        // The form of std::equal with four iterators also compares lengths, so a missing or extra
        // identifier at the end fails too.
        ASSERT_TRUE(std::equal(set.begin(), set.end(), tree.begin(), tree.end())) << "step " << step;
        ASSERT_EQ(set.contains(identifier), tree.contains(identifier)) << "step " << step;
        // Shrinks at steps 0, 97, 194 and so on, so later inserts have to grow again from tight
        // storage.
        if (step % 97 == 0) set.shrinkToFit();
    }
}
