/*
 * Checks how duplicates are arranged for display: unlinked copies first, then each chain as a
 * block, with every linked copy told its position in its chain. The sorter is tested directly on
 * tables of fake copies, first for the order and then for the positions written from that order.
 * The fixture tests cover the object that keeps a list order and a grid order over the same
 * copies. Because both orders write to the one position field of a shared copy, the order read
 * last decides what that field holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DisplayedDuplicateOrders.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateViewModelSorter.h"
#include "DuplicatesDetectionWorkflow/tests/OrderingTestSupport.h"

namespace quorin {
namespace {

using orderingtest::FakeCopy;
using orderingtest::labelsOf;
using orderingtest::PinnedLocale;
using P = InEquivalencePosition;
using CopyPtr = std::shared_ptr<FakeCopy>;

struct CopySpec {
    const char* label;
    const char* path;
    // Copies with the same number belong to one chain; an empty value means the copy is unlinked.
    std::optional<std::int64_t> chain;
};

std::vector<CopyPtr> makeCopies(const std::vector<CopySpec>& specs) {
    std::vector<CopyPtr> copies;
    for (const auto& spec : specs) copies.push_back(std::make_shared<FakeCopy>(spec.label, spec.path, spec.chain));
    return copies;
}

// Reads the positions in the order of the given vector, so passing the arranged copies lines them
// up with the expected labels.
std::vector<P> positionsOf(const std::vector<CopyPtr>& copies) {
    std::vector<P> positions;
    for (const auto& copy : copies) positions.push_back(copy->position);
    return positions;
}

// Calling no copy smaller than another makes them all equivalent, so whatever order comes out
// shows whether the sort is stable.
bool ordersNothing(const OrderableDuplicate&, const OrderableDuplicate&) { return false; }

struct ArrangementCase {
    const char* what;
    std::vector<CopySpec> input;
    bool byPath;  // else a predicate that orders nothing
    std::vector<std::string> arranged;
    std::vector<P> positions;  // of the arranged copies
};

TEST(DuplicateViewModelSorterTests, ChainsFollowTheUnlinkedCopiesInTheOrderTheyFirstAppear) {
    PinnedLocale pinned(orderingtest::americanEnglish());
    // In the second case "plain" comes first although its path /z is the largest, because being
    // unlinked outranks the predicate. In the fourth, chain 9 precedes chain 2, so chains are not
    // ordered by their number.
    const std::vector<ArrangementCase> cases{
        {"no chain: sorted whole", {{"c", "/c", {}}, {"a", "/a", {}}, {"b", "/b", {}}}, true, {"a", "b", "c"}, {P::none, P::none, P::none}},
        {"two linked, one not",
         {{"linked2", "/b", 5}, {"plain", "/z", {}}, {"linked1", "/a", 5}},
         true,
         {"plain", "linked1", "linked2"},
         {P::none, P::first, P::last}},
        {"a filtered chain leaves one single", {{"plain", "/z", {}}, {"linked", "/a", 5}}, true, {"plain", "linked"}, {P::none, P::single}},
        {"chains by first appearance, middle positions",
         {{"x2", "/x2", 9}, {"y1", "/y1", 2}, {"x3", "/x3", 9}, {"u", "/u", {}}, {"x1", "/x1", 9}, {"y2", "/y2", 2}},
         true,
         {"u", "x1", "x2", "x3", "y1", "y2"},
         {P::none, P::first, P::middle, P::last, P::first, P::last}},
        {"stable when the predicate orders nothing",
         {{"b", "/b", {}}, {"l2", "/l2", 1}, {"a", "/a", {}}, {"l1", "/l1", 1}},
         false,
         {"b", "a", "l2", "l1"},
         {P::none, P::none, P::first, P::last}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto copies = makeCopies(c.input);
        const DuplicateOrderPredicate isBefore = c.byPath ? duplicateViewModelsComparator(std::nullopt, true) : ordersNothing;
        const auto arranged = DuplicateViewModelSorter::sortedDuplicates(copies, isBefore);
        EXPECT_EQ(labelsOf(arranged), c.arranged);
        // Positions follow the order of the vector passed in, so this has to run on the arranged
        // copies and not on the input.
        DuplicateViewModelSorter::setChainPositions(arranged);
        EXPECT_EQ(positionsOf(arranged), c.positions);
    }
}

TEST(DuplicateViewModelSorterTests, CopiesOutsideChainsKeepTheirPosition) {
    const auto copies = makeCopies({{"plain", "/a", {}}, {"linked", "/b", 3}});
    // A value the call would not give an unlinked copy, so finding it afterwards proves the field
    // was left alone.
    copies[0]->position = P::middle;
    DuplicateViewModelSorter::setChainPositions(copies);
    EXPECT_EQ(copies[0]->position, P::middle);
    EXPECT_EQ(copies[1]->position, P::single);
}

class DisplayedDuplicateOrdersTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The newest copy has the largest path, and a chain of two sits between the others.
        copies = makeCopies({{"old", "/a", {}}, {"linkNew", "/c", 4}, {"linkOld", "/b", 4}, {"new", "/d", {}}});
        // Matched to the copies by index: old is day 1, linkNew day 3, linkOld day 2 and new day
        // 4.
        const std::vector<int> days{1, 3, 2, 4};
        for (std::size_t i = 0; i < copies.size(); ++i) {
            copies[i]->with(EquivalenceDifference::dateOfModification,
                            DuplicateFactor::dateOfModification(Date{} + std::chrono::hours(24 * days[i])));
        }
        orders.setNonReorderableDisplayedDuplicates(copies);
    }

    // Declared first, so it is in place before the copies and orders are built and is released
    // after them.
    PinnedLocale pinned{orderingtest::americanEnglish()};
    std::vector<CopyPtr> copies;
    DisplayedDuplicateOrders<CopyPtr> orders;
};

TEST_F(DisplayedDuplicateOrdersTests, TheGridOrderIgnoresTheChosenDifference) {
    const std::vector<std::string> byPath{"old", "new", "linkOld", "linkNew"};
    // Days 4 and 1 for the unlinked pair, then 3 and 2 inside the chain; linkNew does not move
    // ahead of old although it is newer.
    const std::vector<std::string> newestFirst{"new", "old", "linkNew", "linkOld"};
    struct Case {
        std::optional<EquivalenceDifference> difference;
        std::vector<std::string> list;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, byPath},
                                           {EquivalenceDifference::path, byPath},
                                           {EquivalenceDifference::dateOfModification, newestFirst}}) {
        SCOPED_TRACE(c.difference ? c.difference->identifier() : "none");
        // Without this the list order kept from the previous case would be returned for the next
        // difference.
        orders.reset();
        EXPECT_EQ(labelsOf(orders.displayedDuplicates(c.difference)), c.list);
        EXPECT_EQ(labelsOf(orders.gridViewDisplayedDuplicates()), byPath);
    }
}

TEST_F(DisplayedDuplicateOrdersTests, OrdersAreKeptUntilResetAndEveryReadSetsThePositions) {
    const auto dated = EquivalenceDifference::dateOfModification;
    EXPECT_EQ(labelsOf(orders.displayedDuplicates(dated)), (std::vector<std::string>{"new", "old", "linkNew", "linkOld"}));
    EXPECT_EQ(copies[1]->position, P::first);  // linkNew
    EXPECT_EQ(copies[2]->position, P::last);   // linkOld

    // Called for its side effect: by path linkOld (/b) precedes linkNew (/c), so the two swap
    // first and last in the shared copies.
    orders.gridViewDisplayedDuplicates();
    EXPECT_EQ(copies[1]->position, P::last);
    EXPECT_EQ(copies[2]->position, P::first);

    // The kept list order, read again, puts its own positions back.
    copies[0]->factors.clear();
    // Neither the missing difference nor the cleared factors change the result, which shows that
    // the kept order is returned without sorting again.
    EXPECT_EQ(labelsOf(orders.displayedDuplicates(std::nullopt)), (std::vector<std::string>{"new", "old", "linkNew", "linkOld"}));
    EXPECT_EQ(copies[1]->position, P::first);
    EXPECT_EQ(copies[2]->position, P::last);

    orders.reset();
    EXPECT_EQ(labelsOf(orders.displayedDuplicates(dated)), (std::vector<std::string>{"new", "old", "linkNew", "linkOld"}));
    copies[3]->factors.clear();
    // Replacing the copies also discards the kept order. Neither old nor new has a date any more,
    // so they fall back to path order, /a before /d, and linkOld is single because its partner is
    // absent.
    orders.setNonReorderableDisplayedDuplicates({copies[3], copies[0], copies[2]});
    EXPECT_EQ(labelsOf(orders.displayedDuplicates(dated)), (std::vector<std::string>{"old", "new", "linkOld"}));
    EXPECT_EQ(copies[2]->position, P::single);
}

}  // namespace
}  // namespace quorin
