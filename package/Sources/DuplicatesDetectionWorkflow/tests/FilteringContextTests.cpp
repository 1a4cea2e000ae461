/*
 * Checks how filtering contexts count, search and arrange groups of duplicate copies for a results
 * outline. A test makes groups in a store, wraps them in an input whose list several contexts may
 * share, and loads a context with reloadState, after which its nodes and statistics can be read.
 * The outline is a separate step: buildTreeNodes asks the delegate for view models and hands them
 * the copies to list. Changing a group is not enough by itself: nodes have to be rebuilt,
 * statistics collected again or the outline arranged again, and much of the code below pins down
 * which figures move at which step. Contexts made by the fixture also share one cache of view
 * models, so the last context to arrange a group decides what its row lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContext.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsFilter.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/DuplicateSearch.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/OrderingTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/ResultCategoriesTestSupport.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "platform/undo/UndoManager.h"

namespace resultcategoriestest {
namespace {

using C = FilteringCriterion;

// The scan results phase as the contexts see it: one cached view model per group and per copy.
class ContextViewModels final : public FilteringContextDelegate, public QNEquivalenceViewModelDelegate, public QNDuplicateViewModelDelegate {
public:
    // The view model gets its delegate from self.lock(), so self has to be set before the first
    // request; otherwise the view model is made with a null delegate.
    EquivalenceViewModelPtr viewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence, FilteringContext&) override {
        // Counts requests, not view models made: a group answered from the cache adds one too.
        // Tests compare the value before and after a call to see how many groups that call
        // arranged.
        ++groupRequests;
        // operator[] puts a null entry in the map for a group not met before, and the reference
        // lets the next line fill that entry in place.
        auto& found = groups[equivalence.get()];
        if (!found) found = std::make_shared<EquivalenceViewModel>(equivalence, router, locator, self.lock());
        return found;
    }
    DuplicateViewModelPtr viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, FilteringContext&) override {
        return copyViewModel(duplicate);
    }
    DuplicateViewModelPtr viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, EquivalenceViewModelInterface*) override {
        return copyViewModel(duplicate);
    }
    void willRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface&) override {}
    void didRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface&) override {}
    // Only looks up: a group no context has asked for yields null, no entry is made, and
    // groupRequests stays as it was, so a copy asking for its group cannot disturb the counts the
    // tests compare.
    std::shared_ptr<EquivalenceViewModelInterface> eqivalenceViewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence,
                                                                                     DuplicateViewModel&) override {
        auto found = groups.find(equivalence.get());
        return found == groups.end() ? nullptr : found->second;
    }
    void populateSmartRuleSuggestionResolver(const SmartRuleSuggestionResolver&, DuplicateViewModel&) override {}
    void putBackWithDuplicateViewModel(DuplicateViewModel&) override {}

    // Both viewModelForDuplicate overloads end here, so a copy has one view model whether a
    // context or its group's view model asks for it. These requests are not counted.
    DuplicateViewModelPtr copyViewModel(const std::shared_ptr<QNDuplicate>& duplicate) {
        auto& found = copies[duplicate.get()];
        if (!found) found = std::make_shared<DuplicateViewModel>(duplicate, router, locator, self.lock(), nullptr, nullptr);
        return found;
    }

    // Weak because a shared pointer to itself would keep the object alive for good. It is filled
    // from outside, once a shared pointer to the object exists.
    std::weak_ptr<ContextViewModels> self;
    DuplicatesDetectionRouter router;
    std::shared_ptr<entityviewmodeltest::LocatorWithMixedPreferences> locator = std::make_shared<entityviewmodeltest::LocatorWithMixedPreferences>();
    // Keyed by the address of the model, so a lookup needs the very object the store made. Reading
    // a group that was not requested through operator[] gives a null view model, which is why
    // tests arrange a group before they read its list.
    std::map<const QNEquivalence*, EquivalenceViewModelPtr> groups;
    std::map<const QNDuplicate*, DuplicateViewModelPtr> copies;
    int groupRequests = 0;
};

// Turns copies into their identifiers in the same order, so that a failed comparison prints
// numbers and an expectation checks order as well as membership.
std::vector<std::int64_t> identifiersOf(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates) {
    std::vector<std::int64_t> identifiers;
    for (const auto& duplicate : duplicates) identifiers.push_back(duplicate->identifier());
    return identifiers;
}

std::vector<std::int64_t> identifiersOf(const std::vector<DuplicateViewModelPtr>& viewModels) {
    std::vector<std::int64_t> identifiers;
    for (const auto& viewModel : viewModels) identifiers.push_back(viewModel->model()->identifier());
    return identifiers;
}

// Two copies made here are two names of one file: the resource is the same and the link count is
// 2. Counts see two copies, while sizes see 1000 bytes once, not 2000.
CopySpec hardLink(std::int64_t identifier, const char* name, bool selected) {
    CopySpec copy{identifier, name, 1000, selected};
    copy.hardlinks = 2;
    copy.resourceID = 200;
    return copy;
}

// GoogleTest builds a new fixture for each test, so the store and the cached view models start
// afresh and identifiers need to differ only within one test.
class FilteringContextTest : public ::testing::Test {
protected:
    // The weak pointer can be set only after make_shared has returned, hence here and not in the
    // constructor of the view models. A test that makes a second set of view models has to do the
    // same by hand.
    void SetUp() override { viewModels->self = viewModels; }

    // Contexts made here share the fixture's view models. Arranging the same group in two of them
    // writes to one row, so the first result has to be read before the second context arranges.
    FilteringContextPtr context(C criterion) { return std::make_shared<FilteringContext>(criterion, viewModels); }

    // Each call makes a new list of groups. Contexts loaded from one input share that list and
    // what it has read; a context that should count independently is given an input from a call of
    // its own.
    FilteringContextInput input(std::vector<std::shared_ptr<QNEquivalence>> groups, std::string search = {}) {
        FilteringContextInput made;
        made.equivalences = std::make_shared<ResultGroups>(std::move(groups));
        made.filteringString = DuplicateSearch(std::move(search));
        return made;
    }

    // The positions in `groups` of the groups an All Duplicates context arranges in that order.
    std::vector<std::size_t> arrangedOrder(const std::vector<std::shared_ptr<QNEquivalence>>& groups, OrderingCriterion criterion, bool ascending) {
        auto source = input(groups);
        source.orderingCriterion = criterion;
        source.ascending = ascending;
        auto arranged = context(C::allDuplicates);
        arranged->reloadState(source);
        arranged->buildTreeNodes(C::allDuplicates);
        std::vector<std::size_t> order;
        for (const auto& group : arranged->arrangedEquivalenceViewModels()) {
            // Groups are matched by pointer. One that is not in the list would give groups.size(),
            // a position no expectation holds, so the comparison fails instead of reading out of
            // range.
            order.push_back(static_cast<std::size_t>(std::find(groups.begin(), groups.end(), group->model()) - groups.begin()));
        }
        return order;
    }

    CategoryStore store;
    std::shared_ptr<ContextViewModels> viewModels = std::make_shared<ContextViewModels>();
};

// A group needs two copies left to become a node. In the first group a flag on copy 2 and another
// on copy 3 take them out, so copy 1 stands alone and the group appears nowhere, although copy 1
// is selected.
TEST_F(FilteringContextTest, NodesKeepGroupsWithTwoSurvivorsAndSelectedKeepsItsSelectedCopies) {
    auto oneSurvivor = store.group({EquivalenceKind::exactHash,
                                    {{1, "a.jpg", 10, true}, {2, "b.jpg", 10, false, false, true}, {3, "c.jpg", 10, false, false, false, true}},
                                    1});
    auto twoSurvivors = store.group({EquivalenceKind::exactHash, {{4, "d.jpg", 10, true}, {5, "e.jpg", 10}}, 5});
    const auto source = input({oneSurvivor, twoSurvivors});
    // Runs through the whole list of criteria, so a criterion missing from the admitting set below
    // is checked too: it has to give no node at all.
    for (auto criterion : allFilteringCriteria()) {
        auto made = context(criterion);
        // Nodes are there as soon as the state is loaded; buildTreeNodes is needed only for the
        // outline.
        made->reloadState(source);
        std::vector<std::vector<std::int64_t>> members;
        for (const auto& node : made->nodes()) members.push_back(identifiersOf(node.duplicates()));
        SCOPED_TRACE(filteringCriterionIdentifier(criterion));
        // An exact group of images.
        const std::set<C> admitting = {C::emptySimilar, C::emptyExact, C::selected, C::allDuplicates, C::images};
        const bool admitted = admitting.contains(criterion);
        // The rule of two copies is applied before the selected ones are picked: the Selected node
        // of the second group holds copy 4 alone, where the other admitting categories hold 4 and
        // 5.
        const std::vector<std::vector<std::int64_t>> expected =
            !admitted ? std::vector<std::vector<std::int64_t>>{}
                      : (criterion == C::selected ? std::vector<std::vector<std::int64_t>>{{4}} : std::vector<std::vector<std::int64_t>>{{4, 5}});
        EXPECT_EQ(members, expected);
    }
}

TEST_F(FilteringContextTest, RebuildingNodesReadsIgnoredCopiesAgain) {
    auto group = store.group({EquivalenceKind::exactHash, {{1, "a.jpg", 10}, {2, "b.jpg", 10}, {3, "c.jpg", 10}}, 1});
    const auto source = input({group});
    // Both contexts are loaded from the same input and so share one list; rebuilding the first
    // makes that list read the group again under the second.
    auto first = context(C::allDuplicates);
    auto second = context(C::images);
    first->reloadState(source);
    second->reloadState(source);
    ASSERT_EQ(first->numberOfDuplicates(), 3);

    // Ignoring the copy changes the model only. The contexts go on with what they read until
    // rebuildNodes is called on them.
    store.member(group, 2)->setIgnored(true);
    first->rebuildNodes();
    // The other context still arranges the facts read before, which must stay readable until it
    // is rebuilt too.
    ASSERT_EQ(second->nodes().size(), 1u);
    EXPECT_EQ(second->nodes().front().copies.size(), 3u);
    // Follows the pointer to the last copy's facts and reads through it. If the list freed its old
    // facts when the first context was rebuilt, this would read freed memory.
    EXPECT_EQ(second->nodes().front().copies.back()->identifier, 3);
    second->rebuildNodes();
    EXPECT_EQ(first->numberOfDuplicates(), 2);
    EXPECT_EQ(second->numberOfDuplicates(), 2);
    // With copies 2 and 3 ignored only copy 1 is left, one short of a node, so the group
    // disappears and its bytes go with it.
    store.member(group, 3)->setIgnored(true);
    first->rebuildNodes();
    EXPECT_TRUE(first->nodes().empty());
    EXPECT_EQ(first->sizeOfDuplicates(), 0);
}

// Both copies are the same 1000 bytes. The selected size has to be 1000 as soon as either is
// selected, whichever comes first in the group, and must not grow to 2000 when both are, while the
// selected count goes from 1 to 2.
TEST_F(FilteringContextTest, SelectedBytesOfHardLinksDoNotDependOnMemberOrder) {
    struct Case {
        const char* name;
        bool firstSelected, secondSelected;
        std::int64_t selectedCount, selectedSize;
    } cases[] = {
        {"only the first met", true, false, 1, 1000},
        {"only the second met", false, true, 1, 1000},
        {"both", true, true, 2, 1000},
        {"neither", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the array, so the subtraction gives the index of
        // the case: identifiers run 1 and 2, then 11 and 12, and so on. They must not repeat, as
        // the groups go into one store.
        const std::int64_t base = 10 * (&c - cases);
        auto group = store.group({EquivalenceKind::exactHash, {hardLink(base + 1, "a.jpg", c.firstSelected), hardLink(base + 2, "b.jpg", c.secondSelected)}, base + 1});
        auto made = context(C::allDuplicates);
        made->reloadState(input({group}));
        EXPECT_EQ(made->numberOfDuplicates(), 2);
        EXPECT_EQ(made->sizeOfDuplicates(), 1000);
        EXPECT_EQ(made->sizeOfFilteredDuplicates(), 1000);
        EXPECT_EQ(made->numberOfSelectedDuplicates(), c.selectedCount);
        EXPECT_EQ(made->sizeOfSelectedDuplicates(), c.selectedSize);
    }
}

// Statistics collected again after the selection changed, by any path, count the new selection;
// what does not depend on it stays.
TEST_F(FilteringContextTest, StatisticsCollectedAgainFollowEverySelectionChange) {
    // With 10, 20 and 40 bytes each set of copies has its own sum, so a size tells which copies
    // were counted: 30 can only be copies 1 and 2.
    auto group = store.group({EquivalenceKind::exactHash, {{1, "a.jpg", 10, true}, {2, "b.jpg", 20}, {3, "c.jpg", 40}}, 1});
    auto undoManager = std::make_shared<undo::UndoManager>();
    // The undo and redo steps below act through this manager, so it has to be attached to the
    // store's context before the first selection is changed.
    store.context->setUndoManager(undoManager);
    auto made = context(C::allDuplicates);
    // The search is found in each of the three names. It keeps a search active without hiding a
    // copy, so the filtered size stays at 70 through all the steps.
    made->reloadState(input({group}, "jpg"));
    auto select = [&](std::set<std::int64_t> identifiers) {
        group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 1, std::move(identifiers)));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::int64_t selectedCount, selectedSize;
    };
    // The steps build on each other and cannot be reordered: undo takes back the ticking of three
    // copies, from 70 bytes to 10, and redo needs that undo before it.
    const std::vector<Step> steps = {
        {"as made", [] {}, 1, 10},
        {"two more ticked", [&] { select({1, 2, 3}); }, 3, 70},
        {"undone", [&] { undoManager->undo(); }, 1, 10},
        {"redone", [&] { undoManager->redo(); }, 3, 70},
        {"written past the setters", [&] {
             // Writes the stored value under its key without going through the setter, so a count
             // that relied on the setter to learn of changes would still say 70. Copy 2 counts as
             // selected, 20 bytes, although the strategy is none. A failed ASSERT leaves only this
             // lambda, not the test.
             ASSERT_TRUE(setTransformableValue(*group, QNEquivalence::kCurrentSelectionConfigurationKey,
                                               archive::CodablePtr(std::make_shared<const SelectionConfiguration>(SelectionStrategy::none, 1, std::set<std::int64_t>{2})))
                             .ok());
         }, 1, 20},
        {"none at all", [&] { select({}); }, 0, 0},
    };
    for (const auto& step : steps) {
        step.change();
        // The figures are taken from the returned value. Collecting does not replace the figures
        // the context holds; replaceStatistics does that.
        const auto statistics = made->collectStatistics();
        SCOPED_TRACE(step.what);
        EXPECT_EQ(statistics.numberOfSelectedDuplicates, step.selectedCount);
        EXPECT_EQ(statistics.sizeOfSelectedDuplicates, step.selectedSize);
        EXPECT_EQ(statistics.numberOfDuplicates, 3);
        EXPECT_EQ(statistics.sizeOfFilteredDuplicates, 70);
    }
}

// Categories given one list share what they count of a group; each tick and each new search must
// still reach every one of them.
TEST_F(FilteringContextTest, CategoriesSharingTheGroupsFollowEveryTickAndSearch) {
    auto group = store.group({EquivalenceKind::exactHash, {{1, "a.jpg", 10, true}, {2, "b.jpg", 20}, {3, "c.jpg", 40}}, 1});
    auto source = input({group});
    // Each of these categories admits an exact group of images whole, so one row of expected
    // figures serves for the three of them.
    const std::vector<FilteringContextPtr> sharing = {context(C::allDuplicates), context(C::emptyExact), context(C::images)};
    for (const auto& made : sharing) made->reloadState(source);
    auto select = [&](std::set<std::int64_t> identifiers) {
        group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 1, std::move(identifiers)));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::int64_t filteredCount, filteredSize, selectedCount, selectedSize;
    };
    // The search narrows the selected figures as well. With copies 1 and 2 ticked and "c.jpg"
    // searched, the filtered size is 40 but nothing found is selected, so the selected size is 0;
    // once the search is cleared the same ticks count 10 + 20 = 30. The steps run in order on one
    // group and one source.
    const std::vector<Step> steps = {
        {"as made", [] {}, 3, 70, 1, 10},
        {"two ticked", [&] { select({2, 3}); }, 3, 70, 2, 60},
        {"searched", [&] { source.filteringString = DuplicateSearch("b.jpg"); }, 1, 20, 1, 20},
        {"searched for another", [&] { source.filteringString = DuplicateSearch("c.jpg"); }, 1, 40, 1, 40},
        {"ticked while searching", [&] { select({1, 2}); }, 1, 40, 0, 0},
        {"search cleared", [&] { source.filteringString = DuplicateSearch(); }, 3, 70, 2, 30},
    };
    for (const auto& step : steps) {
        step.change();
        SCOPED_TRACE(step.what);
        for (const auto& made : sharing) {
            // Called after ticks too, when the text has not changed: this is the call that brings
            // the new selection into the figures. The contexts take it one after another, and the
            // later ones must not be served figures from before the change.
            made->updateFilteringString(source);
            SCOPED_TRACE(filteringCriterionIdentifier(made->filteringCriterion()->boxed()));
            // The total ignores both the search and the ticks, so it stays 3 while the filtered
            // count falls to 1.
            EXPECT_EQ(made->numberOfDuplicates(), 3);
            EXPECT_EQ(made->numberOfFilteredDuplicates(), step.filteredCount);
            EXPECT_EQ(made->sizeOfFilteredDuplicates(), step.filteredSize);
            EXPECT_EQ(made->numberOfSelectedDuplicates(), step.selectedCount);
            EXPECT_EQ(made->sizeOfSelectedDuplicates(), step.selectedSize);
        }
    }
}

// A pass over the contexts reads each group's selection once for all of them: what every context
// counts in a pass is what a context counting live on a list of its own counts, whatever changed
// before the pass. Inside a pass the selection first read stands; the next pass reads it again.
TEST_F(FilteringContextTest, APassOverTheContextsCountsEachSelectionAsReadAtItsStart) {
    auto group = store.group({EquivalenceKind::exactHash, {{1, "a.jpg", 10, true}, {2, "b.jpg", 20}, {3, "c.jpg", 40}}, 1});
    // The five sizes 10, 20, 40, 80 and 160 double each time, so a wrong selection in either group
    // shows in the sum and cannot be made up for by the other group.
    auto other = store.group({EquivalenceKind::exactHash, {{4, "d.jpg", 80}, {5, "e.jpg", 160, true}}, 4});
    const std::vector<std::shared_ptr<QNEquivalence>> groups = {group, other};
    auto source = input(groups);
    const std::vector<C> criteria = {C::allDuplicates, C::images, C::emptyExact};
    std::vector<FilteringContextPtr> sharing;
    for (const auto criterion : criteria) sharing.push_back(context(criterion));
    auto select = [&](const std::shared_ptr<QNEquivalence>& target, std::set<std::int64_t> identifiers) {
        target->setCurrentSelectionConfiguration(
            std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, target->duplicates().front()->identifier(), std::move(identifiers)));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps run on the same two groups, each starting from what the last one left. A null
    // configuration and one that selects nothing are both included, since neither may leave an
    // earlier selection in the figures.
    const std::vector<Step> steps = {
        {"as made", [] {}},
        {"two ticked in one group", [&] { select(group, {2, 3}); }},
        {"the same configuration again", [] {}},
        {"ticked in both", [&] {
             select(group, {1});
             select(other, {4, 5});
         }},
        {"a configuration selecting none", [&] { select(other, {}); }},
        {"no configuration at all", [&] { group->setCurrentSelectionConfiguration(nullptr); }},
        {"searched", [&] { source.filteringString = DuplicateSearch("b.jpg"); }},
        {"ticked while searching", [&] { select(group, {2}); }},
        {"search cleared", [&] { source.filteringString = DuplicateSearch(); }},
        {"a copy ignored", [&] {
             // The ignored flag does not make the list read the group again, so the list is told
             // to forget its facts; the reload in the next pass then leaves copy 3 out.
             store.member(group, 3)->setIgnored(true);
             source.equivalences->forgetFacts();
         }},
    };
    for (const auto& step : steps) {
        step.change();
        SCOPED_TRACE(step.what);
        {
            // The pass lasts as long as this object. It must end before the next step changes a
            // selection, or the contexts would go on counting the selection read here.
            const ResultGroups::SelectionsUnchanged pass(source.equivalences);
            // Loading and collecting are two loops on purpose: each context counts twice within
            // the pass, the second time after the others have counted, and the result must not
            // depend on that.
            for (const auto& made : sharing) made->reloadState(source);
            for (const auto& made : sharing) made->replaceStatistics(made->collectStatistics());
        }
        for (std::size_t index = 0; index < criteria.size(); ++index) {
            SCOPED_TRACE(filteringCriterionIdentifier(criteria[index]));
            auto live = context(criteria[index]);
            // A list of its own, outside any pass, reads the selection as it is now. It carries
            // over only the search text, so equal figures mean that sharing changed nothing.
            auto own = input(groups);
            own.filteringString = source.filteringString;
            live->reloadState(own);
            EXPECT_EQ(sharing[index]->statistics(), live->statistics());
        }
    }

    // Here copy 2 is the only one selected: the first group was left with copy 2 ticked and the
    // other group with none. The figures before are therefore one copy and 20 bytes.
    const auto& shown = *sharing.front();
    const auto before = shown.statistics();
    {
        const ResultGroups::SelectionsUnchanged pass(source.equivalences);
        EXPECT_EQ(shown.collectStatistics(), before);
        // Ticks copy 4 while the pass is open. Collecting again still gives the old figures,
        // because the selection read first stands until the pass ends.
        select(other, {4});
        EXPECT_EQ(shown.collectStatistics(), before);
    }
    // The pass has ended, so copy 4 is now seen: one copy more and 80 bytes more, two copies and
    // 100 bytes in all.
    const auto after = shown.collectStatistics();
    EXPECT_EQ(after.numberOfSelectedDuplicates, before.numberOfSelectedDuplicates + 1);
    EXPECT_EQ(after.sizeOfSelectedDuplicates, before.sizeOfSelectedDuplicates + 80);
}

// Ordered by one of the numbers, groups take the stable order of that number in either direction:
// groups with the same number stay in the order of the list.
TEST_F(FilteringContextTest, ArrangingByANumberIsTheStableOrderOfThatNumber) {
    // 24 groups whose numbers take a few values each, so every order has runs of ties longer than a
    // sort may order by insertion (which keeps them in the list order by chance).
    std::vector<std::shared_ptr<QNEquivalence>> groups;
    std::map<OrderingCriterion, std::vector<std::int64_t>> numbers;
    // The remainders spread the three numbers independently. For index 10 there are 2 + 1 = 3
    // copies of 60 * 3 = 180 bytes, 540 in all, and two ticked copies, as 10 is both even and a
    // multiple of 5.
    for (std::int64_t index = 0; index < 24; ++index) {
        std::vector<CopySpec> copies;
        std::int64_t bytes = 0, selected = 0;
        for (std::int64_t copy = 0; copy < 2 + index % 3; ++copy) {
            const bool ticked = (copy == 0 && index % 2 == 0) || (copy == 1 && index % 5 == 0);
            // Identifiers go up by ten for each group and a group has at most four copies, so they
            // cannot meet: group 10 gets 101 to 103.
            copies.push_back(CopySpec{index * 10 + copy + 1, std::string(1, static_cast<char>('a' + copy)) + ".jpg", 60 * (1 + index % 4), ticked});
            bytes += copies.back().size;
            selected += ticked ? 1 : 0;
        }
        groups.push_back(store.group({EquivalenceKind::exactHash, copies, copies.front().identifier}));
        // The number is recorded at the position of its group, so that keys[n] belongs to
        // groups[n] in the comparison below.
        numbers[OrderingCriterion::bySize].push_back(bytes);
        numbers[OrderingCriterion::byNumberOfDuplicates].push_back(static_cast<std::int64_t>(copies.size()));
        numbers[OrderingCriterion::byNumberOfSelectedDuplicates].push_back(selected);
    }
    for (const auto& [criterion, keys] : numbers) {
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(orderingCriterionIdentifier(criterion) + (ascending ? " ascending" : " descending"));
            std::vector<std::size_t> expected(groups.size());
            for (std::size_t position = 0; position < expected.size(); ++position) expected[position] = position;
            // Descending order needs its own comparison. Reversing the ascending result would also
            // reverse groups with equal numbers, which have to stay in list order both ways.
            std::stable_sort(expected.begin(), expected.end(),
                             [&](std::size_t a, std::size_t b) { return ascending ? keys[a] < keys[b] : keys[a] > keys[b]; });
            EXPECT_EQ(arrangedOrder(groups, criterion, ascending), expected);
        }
    }
}

// A context keeps counting the copies it lists until it is rebuilt, even after another context
// made the shared list read the groups again.
TEST_F(FilteringContextTest, AContextStillListingForgottenFactsCountsItsOwnCopies) {
    auto group = store.group({EquivalenceKind::exactHash, {{1, "a.jpg", 10}, {2, "b.jpg", 20, true}, {3, "c.jpg", 40}}, 1});
    const auto source = input({group}, "jpg");
    auto first = context(C::allDuplicates);
    auto second = context(C::images);
    first->reloadState(source);
    second->reloadState(source);
    ASSERT_EQ(second->numberOfSelectedDuplicates(), 1);

    // Copy 2 is the selected one of 20 bytes. The first context drops it when rebuilt; the second
    // goes on listing and counting it until its own rebuild.
    store.member(group, 2)->setIgnored(true);
    first->rebuildNodes();
    EXPECT_EQ(first->numberOfDuplicates(), 2);
    EXPECT_EQ(first->numberOfSelectedDuplicates(), 0);
    // Nothing was ticked: collected again, the other context's figures stay those of its copies.
    EXPECT_EQ(second->collectStatistics(), second->statistics());
    // Arranged from what it still lists: all three copies, read from the facts the list forgot.
    second->buildTreeNodes(C::images);
    ASSERT_EQ(second->arrangedEquivalenceViewModels().size(), 1u);
    // Copy 2 is still listed although the model has it ignored by now: arranging works from the
    // nodes the context holds, not from the group as it is.
    EXPECT_EQ(identifiersOf(second->arrangedEquivalenceViewModels().front()->nonReorderableDisplayedDuplicates()),
              (std::vector<std::int64_t>{1, 2, 3}));
    second->rebuildNodes();
    EXPECT_EQ(second->numberOfSelectedDuplicates(), 0);
    // What is left is 10 + 40 = 50 bytes, and nothing of it is selected.
    EXPECT_EQ(second->sizeOfFilteredDuplicates(), 50);
}

TEST_F(FilteringContextTest, AFileInTwoGroupsCountsInEachAndHiddenGroupsStillOfferTheirStrategies) {
    // Copies 1 and 3 share one resource but stand in different groups. Repeats are taken out
    // within a group only, so each group is 1000 + 500 = 1500 bytes and the total is 3000, not
    // 2000.
    auto first = store.group({EquivalenceKind::exactHash, {hardLink(1, "x/a.jpg", false), {2, "x/b.jpg", 500}}, 1, {SelectionStrategy::newer}});
    auto second = store.group({EquivalenceKind::exactHash, {hardLink(3, "y/c.jpg", false), {4, "y/d.jpg", 500}}, 3, {SelectionStrategy::older}});
    auto made = context(C::allDuplicates);
    // The search finds copies 3 and 4 alone, so the filtered size is the 1500 bytes of the second
    // group and the first group has nothing to show.
    made->reloadState(input({first, second}, "y/"));
    EXPECT_EQ(made->numberOfDuplicates(), 4);
    EXPECT_EQ(made->sizeOfDuplicates(), 3000);
    EXPECT_EQ(made->numberOfFilteredDuplicates(), 2);
    EXPECT_EQ(made->sizeOfFilteredDuplicates(), 1500);
    // The sidebar row reads the same figures.
    const ScanResultsFilter row(*made);
    EXPECT_EQ(row.filteringCriterion(), C::allDuplicates);
    EXPECT_EQ(row.sizeOfDuplicates(), 3000);
    EXPECT_EQ(row.numberOfFilteredDuplicates(), 2);
    // The newer strategy comes from the first group, which the search hides entirely, so
    // strategies are gathered from the groups and not from the copies found. The automatic one is
    // offered although neither group names it.
    EXPECT_EQ(made->availableSelectionStrategies(),
              (std::set<SelectionStrategy>{SelectionStrategy::automatic, SelectionStrategy::newer, SelectionStrategy::older}));
}

// The shared list keeps the copies the latest search finds, and works out those of a search that
// narrows it from them alone. Whatever is typed, taken back or cleared, and after the list forgot
// what it read, each context counts and arranges what a context meeting the search on a list of
// its own does; the list says whether the copies found changed.
TEST_F(FilteringContextTest, EachSearchOnTheSharedListFindsWhatAFreshListFinds) {
    // Copies 1 and 3 lie under "cafe" and copy 2 under the accented name, so the searches below
    // part them: "caf" finds all three, "cafe" leaves copy 2 out, and the accented text finds copy
    // 2 only.
    auto group = store.group({EquivalenceKind::exactHash,
                              {{1, "cafe/a.jpg", 10, true}, {2, "caf\xc3\xa9/b.jpg", 20}, {3, "cafe/bc.jpg", 40}, {4, "other/b.jpg", 80, true}},
                              1});
    auto other = store.group({EquivalenceKind::exactHash, {{5, "cafe/d.jpg", 160, true}, {6, "x/e.jpg", 320}}, 6});
    const std::vector<std::shared_ptr<QNEquivalence>> groups = {group, other};
    // One source serves both kept contexts through all the steps, so copies found by an earlier
    // search are there to be reused, rightly or wrongly, by the next one.
    auto source = input(groups);
    const std::vector<FilteringContextPtr> kept = {context(C::allDuplicates), context(C::selected)};
    for (const auto& made : kept) made->reloadState(source);
    struct Step {
        const char* what;
        std::string text;
        bool changesWhatIsFound;
        std::function<void()> before;
    };
    // The flag tells whether the set of copies found differs from the step before, not whether the
    // text does. "data/cafe/b" finds copy 3 alone; once that is ignored it finds none, which is a
    // change, and the same text again is not. The shorter "data/cafe/" then finds copies 1 and 5.
    const std::vector<Step> steps = {
        {"a search starts", "ca", true, {}},
        {"a letter that finds the same copies", "caf", false, {}},
        {"a letter that finds fewer", "cafe", true, {}},
        // The text typed extends "cafe", but the accent composes with its "e": another character.
        {"a combining accent", "cafe\xcc\x81", true, {}},
        {"the accent taken back", "cafe", true, {}},
        {"cleared", "", true, {}},
        {"a search every copy's path holds", "da", false, {}},
        {"a longer one", "data/cafe/b", true, {}},
        {"a copy ignored and the facts forgotten", "data/cafe/b", true, [&] {
             store.member(group, 3)->setIgnored(true);
             source.equivalences->forgetFacts();
         }},
        {"the same text again", "data/cafe/b", false, {}},
        {"a shorter text that finds more", "data/cafe/", true, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Most steps leave this function empty, and calling an empty std::function throws.
        if (step.before) step.before();
        source.filteringString = DuplicateSearch(step.text);
        // Has to come before the contexts are updated: the answer compares the copies found now
        // with those the list kept from the last search, and the contexts then work from the
        // copies kept here.
        EXPECT_EQ(source.equivalences->keepFoundCopiesOf(source.filteringString), step.changesWhatIsFound);
        std::vector<std::vector<std::int64_t>> arranged;
        for (const auto& made : kept) {
            made->updateFilteringString(source);
            made->buildTreeNodes(made->filteringCriterion()->boxed());
        }
        // The rows are read before any fresh context is made. Fresh contexts use the same view
        // models, so their arranging overwrites the lists of these groups, and reading later would
        // compare the fresh result with itself.
        for (const auto& shown : kept.front()->arrangedEquivalenceViewModels()) arranged.push_back(identifiersOf(shown->nonReorderableDisplayedDuplicates()));
        const auto selectedShown = identifiersOf(kept.back()->arrangedDuplicateViewModels());
        for (const auto& made : kept) {
            const auto criterion = made->filteringCriterion()->boxed();
            auto fresh = context(criterion);
            // A new list has no earlier search to narrow from, so it works out the copies found
            // from the whole groups.
            fresh->reloadState(input(groups, step.text));
            fresh->buildTreeNodes(criterion);
            SCOPED_TRACE(filteringCriterionIdentifier(criterion));
            EXPECT_EQ(made->statistics(), fresh->statistics());
            // The Selected category lists copies flat and has no group rows, so it is compared
            // through its arranged copies.
            if (criterion == C::selected) {
                EXPECT_EQ(selectedShown, identifiersOf(fresh->arrangedDuplicateViewModels()));
                continue;
            }
            std::vector<std::vector<std::int64_t>> arrangedFresh;
            for (const auto& shown : fresh->arrangedEquivalenceViewModels()) arrangedFresh.push_back(identifiersOf(shown->nonReorderableDisplayedDuplicates()));
            EXPECT_EQ(arranged, arrangedFresh);
        }
    }
}

// Characters are counted as a reader sees them: an "e" with a combining accent is three bytes and
// two code points but one character, so it does not start a search. A search that has not started
// finds every copy instead of none.
TEST_F(FilteringContextTest, TheSearchStartsAtTwoUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string search;
        bool active;
        std::vector<std::int64_t> found;  // among 1 "Photo.JPG", 2 "cafe\u0301.txt", 3 non-UTF-8 "caf\xe9 menu.txt"
    } cases[] = {
        {"one letter", "p", false, {1, 2, 3}},
        {"two letters in another case", "pH", true, {1}},
        {"a letter with a combining accent is one character", "e\xcc\x81", false, {1, 2, 3}},
        {"composed against decomposed", "f\xc3\xa9", true, {2}},
        {"a name that is not UTF-8 still reads", " menu", true, {3}},
        {"nothing found", "zz", true, {}},
    };
    // Copy 2 stores its accent as a separate combining mark, while one search spells it as a
    // single character; the two have to match. The name of copy 3 holds a byte that is not valid
    // UTF-8, and the rest of that name must still be searchable.
    auto group = store.group({EquivalenceKind::exactHash, {{1, "Photo.JPG"}, {2, "cafe\xcc\x81.txt"}, {3, "caf\xe9 menu.txt"}}, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DuplicateSearch search(c.search);
        EXPECT_EQ(search.isActive(), c.active);
        auto made = context(C::allDuplicates);
        made->reloadState(input({group}, c.search));
        std::vector<std::int64_t> found;
        // The node lists its copies whatever the search is, so the search is put to each of them
        // here, and the context's own count has to agree below.
        for (const auto& duplicate : made->nodes().front().duplicates()) {
            if (search.finds(duplicate)) found.push_back(duplicate->identifier());
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(made->numberOfFilteredDuplicates(), static_cast<std::int64_t>(c.found.size()));
        EXPECT_EQ(made->numberOfDuplicates(), 3);
    }
    // The literal is in two pieces because a hex escape takes every hex digit that follows, and
    // "e" is one: written together, the last byte and the letter would be read as one escape. The
    // text is an accented "e" and a plain one, so two characters.
    EXPECT_EQ(graphemeCount("e\xcc\x81" "e", 5), 2u);
}

TEST_F(FilteringContextTest, ASearchReadsWhereEachCopyIsFromTheStoreWithoutDecodingItsNode) {
    auto group = store.group({EquivalenceKind::exactHash, {{1, "Photo.JPG"}, {2, "other.jpg"}, {3, "PHOTOS/b.jpg"}}, 1});
    // After the save the store holds the copies, and the refresh makes them give up the values in
    // memory, so the searches below start with no decoded node.
    ASSERT_TRUE(store.context->save().ok());
    store.context->refreshAllObjects();
    auto made = context(C::allDuplicates);
    // Letter case does not matter and folders count: "pho" finds "Photo.JPG" and the folder
    // "PHOTOS", while the dot in "photo." leaves only the first. The empty text finds all three.
    for (const auto& [text, found] : std::vector<std::pair<std::string, std::int64_t>>{{"ph", 2}, {"pho", 2}, {"photo.", 1}, {"", 3}}) {
        made->reloadState(input({group}, text));
        EXPECT_EQ(made->numberOfFilteredDuplicates(), found) << text;
    }
    for (std::int64_t identifier : {1, 2, 3}) {
        // A node still waiting to be fetched shows that the search got the path without it. One
        // decoded node would mean that typing costs a decode for each copy.
        EXPECT_TRUE(store.member(group, identifier)->privateNode().shouldFetch()) << "copy " << identifier << " was decoded";
    }
}

TEST_F(FilteringContextTest, ArrangingListsGroupsOrFlatSelectedCopies) {
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    // This group holds 30 bytes and the next one 180. It is given first and must come second, so
    // the list order cannot pass for the descending order by size.
    auto small = store.group({EquivalenceKind::exactHash, {{3, "b/Z.jpg", 10, true}, {1, "b/a.jpg", 10}, {2, "b/A.jpg", 10}}, 1});
    auto large = store.group({EquivalenceKind::exactHash, {{4, "c/q.jpg", 90, true}, {5, "c/r.jpg", 90, true}}, 4});
    auto source = input({small, large});
    source.orderingCriterion = OrderingCriterion::bySize;
    source.ascending = false;

    auto groups = context(C::allDuplicates);
    groups->reloadState(source);
    groups->buildTreeNodes(C::allDuplicates);
    ASSERT_EQ(groups->arrangedEquivalenceViewModels().size(), 2u);
    EXPECT_EQ(groups->arrangedEquivalenceViewModels()[0]->model(), large);
    EXPECT_EQ(groups->treeNodes().size(), 2u);
    // The outline and the arranged groups hold the same objects, not equal copies of them.
    EXPECT_EQ(groups->treeNodes()[0], groups->arrangedEquivalenceViewModels()[0]);
    EXPECT_TRUE(groups->canSwitchViewMode());
    EXPECT_FALSE(groups->canDeselectAllDuplicates());
    // Path order, letter case alike going by plain comparison (upper case first).
    EXPECT_EQ(identifiersOf(viewModels->groups[small.get()]->nonReorderableDisplayedDuplicates()), (std::vector<std::int64_t>{2, 1, 3}));
    // Opens the first group as arranged, which is the large one, not the first in the list. It
    // therefore has to follow buildTreeNodes.
    groups->expandFirstGroup(C::allDuplicates);
    EXPECT_TRUE(large->expanded());
    EXPECT_FALSE(small->expanded());

    source.filteringCriterion = C::selected;
    source.ascending = true;
    auto selected = context(C::selected);
    selected->reloadState(source);
    // The source now names the Selected category, so the order goes to the copies. Ascending by
    // size puts copy 3 with 10 bytes first; copies 4 and 5 have 90 bytes each and follow in list
    // order.
    selected->updateOrdering(source);
    selected->buildTreeNodes(C::selected);
    EXPECT_EQ(identifiersOf(selected->arrangedDuplicateViewModels()), (std::vector<std::int64_t>{3, 4, 5}));
    EXPECT_EQ(selected->treeNodes().size(), 3u);
    EXPECT_TRUE(selected->canDeselectAllDuplicates());
    EXPECT_FALSE(selected->canSwitchViewMode());
    EXPECT_TRUE(selected->arrangedEquivalenceViewModels().empty());
    // The Selected source's order went to the copies; the groups kept what the reload gave them.
    EXPECT_EQ(selected->state().duplicateSortDescriptors, ascendingSortDescriptors(OrderingCriterion::bySize));
    EXPECT_EQ(selected->state().equivalenceSortDescriptors, ascendingSortDescriptors(OrderingCriterion::bySize));
    source.orderingCriterion = OrderingCriterion::byName;
    source.ascending = false;
    // A second change of order shows the split: the copies take the descending order by name, and
    // the groups keep the ascending order by size from the reload.
    selected->updateOrdering(source);
    EXPECT_EQ(selected->state().duplicateSortDescriptors, descendingSortDescriptors(OrderingCriterion::byName));
    EXPECT_EQ(selected->state().equivalenceSortDescriptors, ascendingSortDescriptors(OrderingCriterion::bySize));
    selected->buildTreeNodes(C::selected);
    EXPECT_EQ(identifiersOf(selected->arrangedDuplicateViewModels()), (std::vector<std::int64_t>{5, 4, 3}));

    // A search keeps the statistics current but the outline as it was until arranged again; then
    // the shown group gets only the copies found.
    const int requestsBefore = viewModels->groupRequests;
    auto searched = input({small, large}, "b/a");
    entityviewmodeltest::NoticeLog notices(*groups, FilteringContext::statisticsKeys());
    groups->updateFilteringString(searched);
    // Twelve notices are six pairs of will and did. The pairs are nested, so the first key
    // announced is the last one closed, and an observer told of any of the keys finds them all
    // already changed.
    EXPECT_EQ(notices.entries.size(), 12u);
    EXPECT_EQ(notices.entries.front(), "will numberOfDuplicates");
    EXPECT_EQ(notices.entries.back(), "did numberOfDuplicates");
    EXPECT_EQ(groups->treeNodes().size(), 2u);
    EXPECT_EQ(viewModels->groupRequests, requestsBefore);
    // Only now does the outline follow the search: "b/a" finds copies 1 and 2 whatever their
    // letter case, so the large group goes and the small one lists two of its three copies.
    groups->buildTreeNodes(C::allDuplicates);
    ASSERT_EQ(groups->treeNodes().size(), 1u);
    EXPECT_EQ(identifiersOf(viewModels->groups[small.get()]->nonReorderableDisplayedDuplicates()), (std::vector<std::int64_t>{2, 1}));

    // This context is never given an input. Expanding and arranging it, in either order, must cope
    // with having no groups and leave an empty outline.
    auto empty = context(C::video);
    empty->expandFirstGroup(C::video);
    empty->buildTreeNodes(C::video);
    EXPECT_TRUE(empty->treeNodes().empty());
    EXPECT_EQ(empty->numberOfDuplicates(), 0);
}

// Arranging in parts hands the groups prepared ahead their copies once and sorts every group as
// one arranging would; new nodes drop what was prepared for the old ones, a search that finds the
// same copies keeps it, and the Selected category has nothing to prepare.
TEST_F(FilteringContextTest, AnArrangementPreparedInPartsIsTheArrangementOfTheNodesItEndsWith) {
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    auto small = store.group({EquivalenceKind::exactHash, {{1, "b/b.jpg", 10, true}, {2, "b/a.jpg", 10}}, 1});
    auto large = store.group({EquivalenceKind::exactHash, {{3, "c/q.jpg", 90, true}, {4, "c/r.jpg", 90}}, 3});
    auto middle = store.group({EquivalenceKind::exactHash, {{5, "d/x.jpg", 50}, {6, "d/y.jpg", 50}}, 5});
    // The groups hold 20, 180 and 100 bytes, so the order by size, large, middle, small, differs
    // from the order in which they are prepared.
    auto source = input({small, large, middle});
    source.orderingCriterion = OrderingCriterion::bySize;
    source.ascending = false;
    auto groups = context(C::allDuplicates);
    groups->reloadState(source);
    entityviewmodeltest::NoticeLog arranged(*groups, {FilteringContext::kArrangedEquivalenceViewModelsKey});

    const int first = viewModels->groupRequests;
    // The argument limits how many groups one call prepares. Two of three are done, and false says
    // that more is left; the next call does the third and returns true.
    EXPECT_FALSE(groups->prepareArrangement(2));
    EXPECT_EQ(viewModels->groupRequests, first + 2) << "two groups prepared";
    EXPECT_TRUE(arranged.entries.empty()) << "nothing shown before arranging";
    // The row has its copies already, in path order, although the outline has not been arranged:
    // preparing fills the rows and arranging only puts them together.
    EXPECT_EQ(identifiersOf(viewModels->groups[small.get()]->nonReorderableDisplayedDuplicates()), (std::vector<std::int64_t>{2, 1}));
    EXPECT_TRUE(groups->prepareArrangement(2));
    EXPECT_EQ(viewModels->groupRequests, first + 3);
    groups->buildTreeNodes(C::allDuplicates);
    // Arranging picks up the three prepared rows. A higher count would mean that the work of the
    // parts was thrown away.
    EXPECT_EQ(viewModels->groupRequests, first + 3) << "the parts done are not done again";
    std::vector<std::shared_ptr<QNEquivalence>> order;
    for (const auto& group : groups->arrangedEquivalenceViewModels()) order.push_back(group->model());
    EXPECT_EQ(order, (std::vector<std::shared_ptr<QNEquivalence>>{large, middle, small}));

    // A part for the old nodes, then a search that leaves two groups: only those are arranged.
    EXPECT_FALSE(groups->prepareArrangement(1));
    // The text is found in "b/a.jpg" alone, so the copies to show have changed and the part
    // prepared before no longer fits. What is arranged is the small group with copy 2 only.
    groups->updateFilteringString(input({small, large, middle}, "a.jpg"));
    groups->buildTreeNodes(C::allDuplicates);
    ASSERT_EQ(groups->arrangedEquivalenceViewModels().size(), 1u);
    EXPECT_EQ(groups->arrangedEquivalenceViewModels().front()->model(), small);
    EXPECT_EQ(identifiersOf(viewModels->groups[small.get()]->nonReorderableDisplayedDuplicates()), (std::vector<std::int64_t>{2}));

    // A search finding the same copies keeps the part done (the groups it finds nothing of are
    // nodes still, with nothing to arrange).
    EXPECT_FALSE(groups->isArrangementPrepared());
    EXPECT_TRUE(groups->prepareArrangement(3));
    EXPECT_TRUE(groups->isArrangementPrepared());
    // Taken after preparing, so that the comparison below counts only what the changed search and
    // the arranging ask for.
    const int before = viewModels->groupRequests;
    // Meant for a text that finds the same copies: "a.jp" finds copy 2 just as "a.jpg" did. The
    // prepared rows stay valid, and arranging asks for no group again.
    groups->keepSearchFindingTheSame(input({small, large, middle}, "a.jp"));
    groups->buildTreeNodes(C::allDuplicates);
    EXPECT_EQ(viewModels->groupRequests, before);
    ASSERT_EQ(groups->arrangedEquivalenceViewModels().size(), 1u);

    auto selected = context(C::selected);
    selected->reloadState(source);
    // Returns true at once, since rows are prepared for groups and the Selected category has none.
    EXPECT_TRUE(selected->prepareArrangement(1));
    EXPECT_EQ(viewModels->groupRequests, before) << "the Selected outline lists copies";
}

// Groups by exact bytes, a file reached through several hard links once and ignored or cleaned
// copies left out; groups of the same size keep the order of the list in either direction. The hard-link
// chains are worked out from the copies before the differences are detected and read from the
// detected ones after.
TEST_F(FilteringContextTest, ArrangingOrdersGroupsByTheirExactBytes) {
    struct Case {
        const char* what;
        std::vector<std::vector<CopySpec>> groups;
        std::vector<std::size_t> ascending;  // positions in `groups`
        std::vector<std::size_t> descending;
    };
    // The extra copy is large enough to turn the order round. Counted, it would make the first
    // group 6800 bytes against 2000; left out, the group has 1800 and comes first.
    CopySpec ignored{3, "c.jpg", 5000};
    ignored.ignored = true;
    CopySpec cleaned{3, "c.jpg", 5000};
    cleaned.cleaned = true;
    // The size on disk would put the first group above the 3000 bytes of the second. By exact
    // bytes it has 2000 and stays below.
    CopySpec smallOnDisk{1, "a.jpg", 1000};
    smallOnDisk.diskSize = 4096;
    // Gives copy 2 the resource of copy 1 with no link count set. Taken as one file the group has
    // 1000 bytes and comes before the 1200 of the other; taken as two it would have 2000 and come
    // after.
    CopySpec sameFileOneLink{2, "b.jpg", 1000};
    sameFileOneLink.resourceID = 1;
    // In the first case the groups hold 1000, 600 and 1000 bytes. Ascending gives 1, 0, 2 and
    // descending 0, 2, 1: group 0 stays before group 2 in both. In the other cases the order flips
    // if a copy is counted that should not be.
    const std::vector<Case> cases{
        {"equal sizes keep the list order", {{{1, "a.jpg", 500}, {2, "b.jpg", 500}}, {{1, "a.jpg", 300}, {2, "b.jpg", 300}}, {{1, "a.jpg", 400}, {2, "b.jpg", 600}}},
         {1, 0, 2}, {0, 2, 1}},
        {"a hard-linked file once", {{hardLink(1, "a.jpg", false), hardLink(2, "b.jpg", false)}, {{1, "a.jpg", 600}, {2, "b.jpg", 600}}}, {0, 1}, {1, 0}},
        {"one resource with one link each is one file", {{{1, "a.jpg", 1000}, sameFileOneLink}, {{1, "a.jpg", 600}, {2, "b.jpg", 600}}}, {0, 1}, {1, 0}},
        {"ignored copies left out", {{{1, "a.jpg", 900}, {2, "b.jpg", 900}, ignored}, {{1, "a.jpg", 1000}, {2, "b.jpg", 1000}}}, {0, 1}, {1, 0}},
        {"cleaned copies left out", {{{1, "a.jpg", 900}, {2, "b.jpg", 900}, cleaned}, {{1, "a.jpg", 1000}, {2, "b.jpg", 1000}}}, {0, 1}, {1, 0}},
        {"exact bytes, not bytes on disk", {{smallOnDisk, {2, "b.jpg", 1000}}, {{1, "a.jpg", 1500}, {2, "b.jpg", 1500}}}, {0, 1}, {1, 0}},
    };
    std::int64_t base = 0;
    for (const auto& c : cases) {
        for (const bool detected : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (detected ? ", differences detected" : ""));
            std::vector<std::shared_ptr<QNEquivalence>> groups;
            for (const auto& copies : c.groups) {
                base += 10;
                // Shifted in a copy, because each case is run twice from the same table, once
                // before and once after its differences are detected.
                auto offset = copies;
                for (auto& copy : offset) {
                    copy.identifier += base;
                    // Resources move along with the identifiers, so the two copies of one file
                    // still match after the shift. The value may wrap in its eight bits, as 200 +
                    // 70 = 270 becomes 14, which does no harm since both copies of the pair wrap
                    // alike.
                    if (copy.resourceID) copy.resourceID = static_cast<std::uint8_t>(*copy.resourceID + base);
                }
                groups.push_back(store.group({EquivalenceKind::exactHash, offset, base + 1}));
                // Detects the differences ahead of arranging, so the second run reads the
                // hard-link chains from them where the first works them out from the copies.
                if (detected) resetDifferencesInfo(*groups.back());
            }
            for (const bool ascending : {true, false}) {
                EXPECT_EQ(arrangedOrder(groups, OrderingCriterion::bySize, ascending), ascending ? c.ascending : c.descending)
                    << (ascending ? "ascending" : "descending");
            }
        }
    }
}

// Each group's copies by path: the language's order with letter case ignored, then letter case
// by scalar values, canonically equivalent names keeping the list order, and names that are not
// UTF-8 after the valid one they read like, by their bytes.
TEST_F(FilteringContextTest, ArrangingListsEachGroupsCopiesInPathOrder) {
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::int64_t> expected;  // positions in `names`, from 1
    };
    // Each list of names is given out of order. In the second, plain code points would put "z"
    // before the accented "a", while English puts it last. In the last, "b/x.jpg" comes before
    // "b/x/a.jpg" because whole paths are compared, not file names.
    const std::vector<Case> cases{
        {"letter case ignored, then upper case first", {"b/a.jpg", "b/B.jpg", "b/A.jpg"}, {3, 1, 2}},
        {"the language's order, not code points", {"b/z.jpg", "b/\xC3\xA4.jpg", "b/A.jpg"}, {3, 2, 1}},
        {"canonically equivalent names keep the list order", {"b/e\xCC\x81.jpg", "b/d.jpg", "b/\xC3\xA9.jpg"}, {2, 1, 3}},
        {"the same, listed the other way", {"b/\xC3\xA9.jpg", "b/d.jpg", "b/e\xCC\x81.jpg"}, {2, 1, 3}},
        {"damaged names after the valid one, by bytes", {"b/\xFF.jpg", "b/\xEF\xBF\xBD.jpg", "b/\xFE.jpg"}, {2, 3, 1}},
        {"whole paths: a file before the copies in a folder of its name", {"b/x/a.jpg", "b/X.jpg", "b/w.jpg", "b/x.jpg"}, {3, 2, 4, 1}},
    };
    std::int64_t base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base += 10;
        std::vector<CopySpec> copies;
        // The identifier is the base plus the position counted from 1, so taking the base off
        // again gives the positions the table expects.
        for (std::size_t index = 0; index < c.names.size(); ++index) copies.push_back({base + 1 + static_cast<std::int64_t>(index), c.names[index], 10});
        auto group = store.group({EquivalenceKind::exactHash, copies, base + 1});
        auto arranged = context(C::allDuplicates);
        arranged->reloadState(input({group}));
        arranged->buildTreeNodes(C::allDuplicates);
        auto listed = identifiersOf(viewModels->groups[group.get()]->nonReorderableDisplayedDuplicates());
        for (auto& identifier : listed) identifier -= base;
        EXPECT_EQ(listed, c.expected);
    }
}

// Arranging again reads each copy's path from the node the copy has then: a copy given another
// node (its file moved, or its stored node replaced) takes the place of its new path, and a copy
// whose node is read again from its bytes keeps its place.
TEST_F(FilteringContextTest, ArrangingAgainFollowsTheNodeEachCopyHasThen) {
    auto group = store.group({EquivalenceKind::exactHash, {{1, "b/a.jpg", 10}, {2, "b/b.jpg", 10}, {3, "b/c.jpg", 10}}, 1});
    auto arranged = context(C::allDuplicates);
    // Loads a new list each time, so nothing read for the previous arrangement is carried over by
    // the list itself.
    const auto listed = [&] {
        arranged->reloadState(input({group}));
        arranged->buildTreeNodes(C::allDuplicates);
        return identifiersOf(viewModels->groups[group.get()]->nonReorderableDisplayedDuplicates());
    };
    ASSERT_EQ(listed(), (std::vector<std::int64_t>{1, 2, 3}));

    filemodeltest::NodeFixture moved;
    moved.scanLocation = store.location;
    moved.relative = {"b", "d.jpg"};
    // The copy named "b/a.jpg" now has the node of "b/d.jpg". It has to move from first place to
    // last, behind "b/c.jpg".
    ASSERT_TRUE(store.member(group, 1)->setNode(std::make_shared<QNFileNode>(filemodeltest::nodeParts(moved))).ok());
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{2, 3, 1}));

    // Saved first, so that the new node is in the store when the refresh makes the copy read it
    // again. Without the save, the refresh could bring back the old path.
    ASSERT_TRUE(store.context->save().ok());
    store.context->refresh(store.member(group, 1), false);
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{2, 3, 1}));
}

// Arranging a group again lists its copies as a first arrangement would after each kind of change,
// and announces the list every time, changed or not.
TEST_F(FilteringContextTest, ArrangingAgainListsEachGroupAsAFirstArrangementWould) {
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    struct Case {
        const char* what;
        // Given the group, its context and the identifier of the copy named "z.jpg".
        std::function<void(const std::shared_ptr<QNEquivalence>&, FilteringContext&, std::int64_t)> change;
        std::optional<QLocale> locale;  // pinned for the second arrangement
        std::vector<std::int64_t> expected;
    };
    const auto unchanged = [](const std::shared_ptr<QNEquivalence>&, FilteringContext&, std::int64_t) {};
    const auto moveFirstCopy = [this](const std::shared_ptr<QNEquivalence>& group, FilteringContext&, std::int64_t first) {
        filemodeltest::NodeFixture moved;
        moved.scanLocation = store.location;
        moved.relative = {"b", "0.jpg"};
        ASSERT_TRUE(store.member(group, first)->setNode(std::make_shared<QNFileNode>(filemodeltest::nodeParts(moved))).ok());
    };
    // The ignored copy is the one listed last, so the expected list is the old one without its
    // end, 3 and 2.
    const auto ignoreFirstCopy = [this](const std::shared_ptr<QNEquivalence>& group, FilteringContext& arranged, std::int64_t first) {
        store.member(group, first)->setIgnored(true);
        arranged.rebuildNodes();
    };
    // The names are "z", an accented "a" and "a". English puts the accented letter next to "a" and
    // gives 3, 2, 1; Swedish has it as a letter after "z" and gives 3, 1, 2.
    const std::vector<Case> cases{
        {"nothing changed", unchanged, std::nullopt, {3, 2, 1}},
        {"a copy moved", moveFirstCopy, std::nullopt, {1, 3, 2}},
        {"a copy ignored", ignoreFirstCopy, std::nullopt, {3, 2}},
        {"another language", unchanged, QLocale(QLocale::Swedish, QLocale::Sweden), {3, 1, 2}},
    };
    std::int64_t base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base += 10;
        auto group = store.group(
            {EquivalenceKind::exactHash, {{base + 1, "b/z.jpg", 10}, {base + 2, "b/\xC3\xA4.jpg", 10}, {base + 3, "b/a.jpg", 10}}, base + 1});
        auto arranged = context(C::allDuplicates);
        const auto listed = [&] {
            arranged->reloadState(input({group}));
            arranged->buildTreeNodes(C::allDuplicates);
            auto identifiers = identifiersOf(viewModels->groups[group.get()]->nonReorderableDisplayedDuplicates());
            for (auto& identifier : identifiers) identifier -= base;
            return identifiers;
        };
        ASSERT_EQ(listed(), (std::vector<std::int64_t>{3, 2, 1}));
        c.change(group, *arranged, base + 1);
        // Lives until the end of this round of the loop, so the other language covers the second
        // arrangement and the comparison with a first one, and English is back for the next case.
        std::optional<orderingtest::PinnedLocale> pinned;
        if (c.locale) pinned.emplace(*c.locale);
        // The row exists only because the group has been arranged above. The log starts after that
        // first arrangement, so it holds the notices of the second alone.
        entityviewmodeltest::NoticeLog notices(*viewModels->groups[group.get()], {"nonReorderableDisplayedDuplicates"});
        EXPECT_EQ(listed(), c.expected);
        // Exactly one pair is expected, also when nothing changed: an observer is told of each
        // arrangement, and not twice for one.
        EXPECT_EQ(notices.entries,
                  (std::vector<std::string>{"will nonReorderableDisplayedDuplicates", "did nonReorderableDisplayedDuplicates"}));

        // A second set of view models has no row for this group yet, so its list is a true first
        // arrangement. The fixture sets self only on its own set, so it is set here too.
        auto firstViewModels = std::make_shared<ContextViewModels>();
        firstViewModels->self = firstViewModels;
        auto first = std::make_shared<FilteringContext>(C::allDuplicates, firstViewModels);
        first->reloadState(input({group}));
        first->buildTreeNodes(C::allDuplicates);
        EXPECT_EQ(identifiersOf(firstViewModels->groups[group.get()]->nonReorderableDisplayedDuplicates()),
                  identifiersOf(viewModels->groups[group.get()]->nonReorderableDisplayedDuplicates()));
    }
}

// A group's copies are put in path order when its list is first read, not when it is arranged:
// whatever happens between arranging and reading, the list reads the order the arrangement stands
// for (its language, its copies found by its search), and a group arranged again reads the new one.
TEST_F(FilteringContextTest, AListReadAfterArrangingIsInThePathOrderOfItsArrangement) {
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    // Given the group, the context that arranged it and the identifier of its first copy.
    using Step = std::function<void(const std::shared_ptr<QNEquivalence>&, FilteringContext&, std::int64_t)>;
    struct Case {
        const char* what;
        std::vector<std::string> names;  // the first one selected
        std::string search;
        Step beforeReading;
        std::vector<std::int64_t> expected;  // positions in `names`, from 1
    };
    const Step nothing = [](const std::shared_ptr<QNEquivalence>&, FilteringContext&, std::int64_t) {};
    const Step arrangeAgain = [](const std::shared_ptr<QNEquivalence>&, FilteringContext& arranged, std::int64_t) {
        arranged.buildTreeNodes(C::allDuplicates);
    };
    // Reading first makes the row put its copies in order, so the second arrangement meets a list
    // already sorted. The step before it arranges twice with no read between.
    const Step readThenArrangeAgain = [this](const std::shared_ptr<QNEquivalence>& group, FilteringContext& arranged, std::int64_t) {
        viewModels->groups[group.get()]->nonReorderableDisplayedDuplicates();
        arranged.buildTreeNodes(C::allDuplicates);
    };
    const Step ignoreFirstAndArrangeAgain = [this](const std::shared_ptr<QNEquivalence>& group, FilteringContext& arranged, std::int64_t first) {
        viewModels->groups[group.get()]->nonReorderableDisplayedDuplicates();
        store.member(group, first)->setIgnored(true);
        // Arranging alone would still use the old nodes with the ignored copy in them; the rebuild
        // takes it out.
        arranged.rebuildNodes();
        arranged.buildTreeNodes(C::allDuplicates);
    };
    const Step pinAnotherLanguage = [](const std::shared_ptr<QNEquivalence>&, FilteringContext&, std::int64_t) {
        // Changes the default language without restoring it; the pinned locale in the loop below
        // does that once the list has been read.
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    };
    // The Selected category arranges copy 1 of the same group through the same view models. The
    // group's row must keep its whole list and not shrink to the selected copy.
    const Step arrangeTheSelectedCategory = [this](const std::shared_ptr<QNEquivalence>& group, FilteringContext&, std::int64_t first) {
        auto selected = context(C::selected);
        selected->reloadState(input({group}));
        selected->buildTreeNodes(C::selected);
        ASSERT_EQ(selected->treeNodes().size(), 1u);
        EXPECT_EQ(selected->arrangedDuplicateViewModels().front()->model()->identifier(), first);
    };
    // In the language case the read happens under Swedish, which would give 3, 1, 2; the expected
    // 3, 2, 1 is the English order in force when the group was arranged. In the search case "b.jp"
    // finds "a/cb.jpg" and "a/ab.jpg", so position 2 is absent.
    const std::vector<Case> cases{
        {"a name before the longer names it begins", {"a/xy.jpg", "a/x.jpg", "a/xyz.jpg"}, "", nothing, {2, 1, 3}},
        {"a folder before the folders its name begins", {"a/xy/b.jpg", "a/x/b.jpg"}, "", nothing, {2, 1}},
        {"names that are not UTF-8 after the valid one, by bytes", {"a/\xFF.jpg", "a/\xEF\xBF\xBD.jpg", "a/\xFE.jpg"}, "", nothing, {2, 3, 1}},
        {"no search: every copy", {"a/cb.jpg", "a/zz.jpg", "a/ab.jpg"}, "", nothing, {3, 1, 2}},
        {"a search: the copies it finds", {"a/cb.jpg", "a/zz.jpg", "a/ab.jpg"}, "b.jp", nothing, {3, 1}},
        {"arranged again before the first read, the order kept", {"b/z.jpg", "b/\xC3\xA4.jpg", "b/a.jpg"}, "", arrangeAgain, {3, 2, 1}},
        {"read, then arranged again, the order kept", {"b/z.jpg", "b/\xC3\xA4.jpg", "b/a.jpg"}, "", readThenArrangeAgain, {3, 2, 1}},
        {"read, then a copy ignored and arranged again", {"b/z.jpg", "b/\xC3\xA4.jpg", "b/a.jpg"}, "", ignoreFirstAndArrangeAgain, {3, 2}},
        {"the language of the arrangement, not of the read", {"b/z.jpg", "b/\xC3\xA4.jpg", "b/a.jpg"}, "", pinAnotherLanguage, {3, 2, 1}},
        {"the Selected category arranged before the read", {"b/z.jpg", "b/\xC3\xA4.jpg", "b/a.jpg"}, "", arrangeTheSelectedCategory, {3, 2, 1}},
    };
    std::int64_t base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base += 10;
        std::vector<CopySpec> copies;
        for (std::size_t index = 0; index < c.names.size(); ++index) {
            // Only the first name is selected, which gives the Selected category exactly one copy
            // to arrange.
            copies.push_back({base + 1 + static_cast<std::int64_t>(index), c.names[index], 10, index == 0});
        }
        auto group = store.group({EquivalenceKind::exactHash, copies, base + 1});
        auto arranged = context(C::allDuplicates);
        arranged->reloadState(input({group}, c.search));
        arranged->buildTreeNodes(C::allDuplicates);
        // Restores the language a step may change once the list is read.
        orderingtest::PinnedLocale restored(orderingtest::americanEnglish());
        // Runs between arranging and the first read, so the list has to reflect what the step did
        // to the arrangement and not what else it changed around it.
        c.beforeReading(group, *arranged, base + 1);
        auto listed = identifiersOf(viewModels->groups[group.get()]->nonReorderableDisplayedDuplicates());
        for (auto& identifier : listed) identifier -= base;
        EXPECT_EQ(listed, c.expected);
    }
}

// Arranging reads no copy's node: a group whose row stays closed never decodes its copies' nodes,
// and the group opened decodes only its own, listed in path order.
TEST_F(FilteringContextTest, ArrangingDecodesNoNodeUntilAGroupsCopiesAreRead) {
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    // Names of one component: a stored node's relative path is a list of plain names.
    auto larger = store.group({EquivalenceKind::exactHash, {{1, "xy.jpg", 20}, {2, "x.jpg", 20}}, 1});
    auto smaller = store.group({EquivalenceKind::exactHash, {{3, "2.jpg", 10}, {4, "1.jpg", 10}}, 3});
    // The smaller group is given first, so that being first in the outline comes from the order by
    // size, 40 bytes against 20.
    auto source = input({smaller, larger});
    source.orderingCriterion = OrderingCriterion::bySize;
    source.ascending = false;
    auto arranged = context(C::allDuplicates);
    // Loaded before the copies are refreshed: arranging afterwards has to manage with what the
    // context already holds.
    arranged->reloadState(source);
    ASSERT_TRUE(store.context->save().ok());
    const std::vector<std::pair<std::shared_ptr<QNEquivalence>, std::int64_t>> copies{{larger, 1}, {larger, 2}, {smaller, 3}, {smaller, 4}};
    // Makes each copy drop its node, so one found decoded later was decoded by the calls that
    // follow. The save before it puts the nodes in the store, from where they can be read again.
    for (const auto& [group, identifier] : copies) store.context->refresh(store.member(group, identifier), false);
    const auto decoded = [&](const std::shared_ptr<QNEquivalence>& group, std::int64_t identifier) {
        return store.member(group, identifier)->privateNode().state() == FetchableValue<std::shared_ptr<QNBaseNode>>::State::fetchSucceeded;
    };

    arranged->buildTreeNodes(C::allDuplicates);
    // Opening the group only marks it as expanded; its copies are still unread, as the loop below
    // checks for both groups.
    arranged->expandFirstGroup(C::allDuplicates);
    ASSERT_EQ(arranged->arrangedEquivalenceViewModels().size(), 2u);
    const auto opened = arranged->arrangedEquivalenceViewModels().front();
    ASSERT_EQ(opened->model(), larger);
    for (const auto& [group, identifier] : copies) EXPECT_FALSE(decoded(group, identifier)) << identifier;

    // The first read of the list is what decodes the nodes, since path order needs the paths. It
    // decodes both copies of this group, "x.jpg" going before "xy.jpg", and none of the closed
    // group.
    EXPECT_EQ(identifiersOf(opened->displayedDuplicates()), (std::vector<std::int64_t>{2, 1}));
    EXPECT_TRUE(decoded(larger, 1));
    EXPECT_TRUE(decoded(larger, 2));
    EXPECT_FALSE(decoded(smaller, 3));
    EXPECT_FALSE(decoded(smaller, 4));
}

}  // namespace
}  // namespace resultcategoriestest
