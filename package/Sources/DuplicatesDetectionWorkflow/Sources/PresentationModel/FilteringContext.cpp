/*
 * Turns a shared list of result groups into one category's view of it: first nodes, then
 * statistics, then the ordered view models of the outline. An update writes the state and rebuilds
 * nodes and statistics at once, while arranging is a separate step that callers start with
 * buildTreeNodes, optionally spread out beforehand with prepareArrangement. Nodes hold plain
 * pointers and spans into facts and lists kept by other members, so those members have to be
 * cleared and refilled together. Totals and selected tallies are cached until the nodes are made
 * again.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContext.h"

#include <algorithm>
#include <array>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ViewModelSortDescriptors.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"

namespace quorin {

namespace {

// Sizes an array indexed by strategy value, which works only while `random` has the highest value
// in the enum. A strategy added after it would index past the end.
constexpr std::size_t kFilteringContextStrategyCount = static_cast<std::size_t>(SelectionStrategy::random) + 1;

}  // namespace

const std::vector<std::string>& FilteringContext::statisticsKeys() {
    static const std::vector<std::string> keys = {"numberOfDuplicates",         "numberOfFilteredDuplicates", "sizeOfDuplicates",
                                                  "sizeOfFilteredDuplicates",   "numberOfSelectedDuplicates", "sizeOfSelectedDuplicates"};
    return keys;
}

// Returns owning pointers in the node's order, so the result stays usable after the nodes are made
// again, unlike the span it is read from.
std::vector<std::shared_ptr<QNDuplicate>> FilteringContext::Node::duplicates() const {
    std::vector<std::shared_ptr<QNDuplicate>> listed;
    listed.reserve(copies.size());
    for (const auto* copy : copies) listed.push_back(copy->duplicate);
    return listed;
}

FilteringContext::FilteringContext(FilteringCriterion criterion, const std::shared_ptr<FilteringContextDelegate>& delegate)
    : filteringCriterion_(std::make_shared<const FilteringCriterionBox>(criterion)), delegate_(delegate) {}

void FilteringContext::setCanPutBack(bool canPutBack) { setObserved(kCanPutBackKey, canPutBack_, canPutBack); }

// Announces the key even when the new value equals the old one. T is deduced from both the member
// and the value, so callers must pass exactly the member's type; that is why buildTreeNodes
// converts its lists to vectors of TreeNode first.
template <typename T>
void FilteringContext::setObserved(const char* key, T& member, T value) {
    willChangeValueForKey(key);
    member = std::move(value);
    didChangeValueForKey(key);
}

// Only the groups are taken from the source; the search and both orders stay as they were.
void FilteringContext::updateEquivalences(const FilteringContextInput& source) {
    updateState(source, [](const FilteringContextState& current, const FilteringContextInput& input) {
        auto next = current;
        next.equivalences = input.equivalences;
        return next;
    });
}

void FilteringContext::updateFilteringString(const FilteringContextInput& source) {
    updateState(source, [](const FilteringContextState& current, const FilteringContextInput& input) {
        auto next = current;
        next.filteringString = input.filteringString;
        return next;
    });
}

// Writes the state directly instead of going through updateState, whose rebuild would throw away
// the prepared groups and the cached tallies. Those remain right only if the new search finds the
// same copies, which the caller has to have established.
void FilteringContext::keepSearchFindingTheSame(const FilteringContextInput& source) { state_.filteringString = source.filteringString; }

void FilteringContext::reloadState(const FilteringContextInput& source) {
    updateState(source, [](const FilteringContextState& current, const FilteringContextInput& input) {
        auto next = current;
        next.equivalences = input.equivalences;
        next.filteringString = input.filteringString;
        next.equivalenceSortDescriptors = input.sortDescriptors();
        return next;
    });
}

void FilteringContext::updateOrdering(const FilteringContextInput& source) {
    updateState(source, [](const FilteringContextState& current, const FilteringContextInput& input) {
        auto next = current;
        if (input.filteringCriterion == FilteringCriterion::selected) {
            next.duplicateSortDescriptors = input.sortDescriptors();
        } else {
            next.equivalenceSortDescriptors = input.sortDescriptors();
        }
        return next;
    });
}

// The transform returns a whole state, so it has to start from the current one to keep the fields
// it does not change. The state is stored before rebuild, which reads it.
void FilteringContext::updateState(const FilteringContextInput& source, const StateTransform& transform) {
    state_ = transform(state_, source);
    rebuild();
}

void FilteringContext::rebuildNodes() {
    // Has to come before rebuild: makeNodes takes its facts from the list and would otherwise be
    // given the ones read before the groups changed. The old nodes stay valid meanwhile through
    // nodesFacts_.
    if (state_.equivalences) state_.equivalences->forgetFacts();
    rebuild();
}

// The order matters. The tallies are sized by the new nodes, and both caches are emptied before
// collectStatistics fills them again. Categories other than Selected get no tallies here, since
// talliedSelection asks the shared list for theirs.
void FilteringContext::rebuild() {
    makeNodes();
    nodeTallies_.assign(keepsSelectedCopiesOnly() ? nodes_.size() : 0, NodeTally{});
    totals_.reset();
    replaceStatistics(collectStatistics());
}

void FilteringContext::replaceStatistics(Statistics statistics) {
    changeValuesForKeys(statisticsKeys(), [&] { statistics_ = std::move(statistics); });
}

bool FilteringContext::keepsSelectedCopiesOnly() const { return filteringCriterion_->boxed() == FilteringCriterion::selected; }

void FilteringContext::makeNodes() {
    // What was prepared for the old nodes holds their groups' view models: let go of it now.
    prepared_ = {};
    // The nodes go before the keeper is released, so no node is left pointing into facts that may
    // be freed with it. Without groups the context ends up with no nodes and zero statistics.
    nodes_.clear();
    selectedCopies_.clear();
    nodesFacts_.reset();
    if (!state_.equivalences) return;
    const auto criterion = filteringCriterion_->boxed();
    const bool selectedOnly = keepsSelectedCopiesOnly();
    const auto& list = *state_.equivalences;
    const auto& groups = list.equivalences();
    nodesFacts_ = list.readFactsKeeper();
    // Under Selected the nodes' lists are spans of selectedCopies_, made once it stops growing.
    std::vector<std::size_t> selectedEnds;
    for (std::size_t position = 0; position < groups.size(); ++position) {
        // `position` counts all groups of the list, including the ones skipped here, so a node's
        // position can be larger than its index in nodes_. Calls to the list need the former,
        // nodeTallies_ the latter.
        if (!groups[position] || !list.holdsGroupAt(position, criterion)) continue;
        const auto& facts = *list.factsAt(position);
        if (!selectedOnly) {
            nodes_.push_back(Node{groups[position].get(), &facts, facts.remainingCopies, position});
            continue;
        }
        const auto configuration = groups[position]->currentSelectionConfiguration();
        if (!configuration) continue;
        const auto start = selectedCopies_.size();
        for (const auto* copy : facts.remainingCopies) {
            if (configuration->selectedIDs().contains(copy->identifier)) selectedCopies_.push_back(copy);
        }
        // A group without a selected copy adds no node, so under Selected a node starts with at
        // least one copy.
        if (selectedCopies_.size() == start) continue;
        nodes_.push_back(Node{groups[position].get(), &facts, {}, position});
        selectedEnds.push_back(selectedCopies_.size());
    }
    // Growing selectedCopies_ may move its storage, which would break spans taken earlier. Each
    // node pushed under Selected recorded one end, so the indexes match: two nodes with 2 and 3
    // selected copies give the ends 2 and 5, hence the ranges 0 to 2 and 2 to 5. In the other
    // categories there are no ends and the loop does nothing.
    std::size_t start = 0;
    for (std::size_t index = 0; index < selectedEnds.size(); ++index) {
        nodes_[index].copies = std::span<const CountedCopy* const>(selectedCopies_.data() + start, selectedEnds[index] - start);
        start = selectedEnds[index];
    }
}

FilteringContext::Statistics FilteringContext::collectStatistics() const {
    // countTotals leaves the selected figures at zero, so the loop below can add to a copy of the
    // cached totals on every call without counting anything twice.
    if (!totals_) totals_ = countTotals();
    Statistics collected = *totals_;
    for (std::size_t position = 0; position < nodes_.size(); ++position) {
        const auto tally = talliedSelection(position);
        collected.numberOfSelectedDuplicates += tally.count;
        collected.sizeOfSelectedDuplicates += tally.size;
    }
    return collected;
}

FilteringContext::Statistics FilteringContext::countTotals() const {
    Statistics totals;
    const auto& search = state_.filteringString;
    const bool selectedOnly = keepsSelectedCopiesOnly();
    std::array<bool, kFilteringContextStrategyCount> offered{};
    // Passed in place of the active search to get the figures of a Selected node before searching.
    const DuplicateSearch everyCopy;
    const bool searching = search.isActive();
    for (const auto& node : nodes_) {
        // Every other category holds all remaining copies of its groups, whose figures the groups share.
        const auto all = selectedOnly ? tallySelectedFoundCopies(node.copies, everyCopy, nullptr)
                                      : CopyTally{static_cast<std::int64_t>(node.facts->remaining.size()), node.facts->remainingSize};
        const auto found = selectedOnly ? tallySelectedFoundCopies(node.copies, search, nullptr)
                           : searching  ? state_.equivalences->foundTallyAt(node.position, *node.facts, search)
                                        : all;
        totals.numberOfDuplicates += all.count;
        totals.sizeOfDuplicates += all.size;
        totals.numberOfFilteredDuplicates += found.count;
        totals.sizeOfFilteredDuplicates += found.size;
        // Flags are gathered across the nodes first, so a strategy offered by many groups is
        // inserted into the set only once, below.
        for (const auto strategy : node.facts->strategies) offered[static_cast<std::size_t>(strategy)] = true;
    }
    for (std::size_t index = 0; index < offered.size(); ++index) {
        if (offered[index]) totals.selectionStrategies.insert(static_cast<SelectionStrategy>(index));
    }
    return totals;
}

CopyTally FilteringContext::talliedSelection(std::size_t position) const {
    const auto& node = nodes_[position];
    if (!keepsSelectedCopiesOnly()) return state_.equivalences->selectedTallyAt(node.position, *node.facts, state_.filteringString);
    auto& tally = nodeTallies_[position];
    auto configuration = node.equivalence->currentSelectionConfiguration();
    // Configurations are compared by pointer, not by content. A null selectedUnder means nothing
    // has been counted yet, so a group without a configuration never matches and gets a zero tally
    // each time.
    if (tally.selectedUnder && tally.selectedUnder == configuration) return tally.selected;
    // Counts over the copies the node was made with, which may since have been deselected. If a
    // node was made with three separate selected files and one is deselected, the selected count
    // falls to 2 while numberOfDuplicates stays 3 until the nodes are made again.
    tally.selected = configuration ? tallySelectedFoundCopies(node.copies, state_.filteringString, configuration.get()) : CopyTally{};
    tally.selectedUnder = std::move(configuration);
    return tally.selected;
}

// The result may point into the node, into the shared list or into `scratch`. Callers must use it
// before they pass the same scratch again, because the next call may overwrite it.
std::span<const CountedCopy* const> FilteringContext::foundCopies(const Node& node, std::vector<const CountedCopy*>& scratch) const {
    if (!state_.filteringString.isActive()) return node.copies;
    if (!keepsSelectedCopiesOnly()) {
        // The list keeps what the search finds among the group's remaining copies, the node's copies.
        if (const auto found = state_.equivalences->foundCopiesAt(node.position, *node.facts, state_.filteringString)) return *found;
    }
    // Reached under Selected, whose copies are only part of the group's, and when the list has no
    // kept result for this search. The copies are then tested one by one.
    scratch.clear();
    for (const auto* copy : node.copies) {
        if (isFoundBy(*copy, state_.filteringString)) scratch.push_back(copy);
    }
    return scratch;
}

std::vector<std::shared_ptr<QNEquivalence>> FilteringContext::shownGroupsOffering(SelectionStrategy strategy) const {
    std::vector<std::shared_ptr<QNEquivalence>> groups;
    if (!state_.equivalences) return groups;
    const auto& equivalences = state_.equivalences->equivalences();
    std::vector<const CountedCopy*> scratch;
    for (const auto& node : nodes_) {
        const auto& strategies = node.facts->strategies;
        // The binary search relies on the facts listing their strategies in ascending order. It
        // runs first, so groups that do not offer the strategy are never searched for copies.
        if (!std::binary_search(strategies.begin(), strategies.end(), strategy) || foundCopies(node, scratch).empty()) continue;
        groups.push_back(equivalences[node.position]);
    }
    return groups;
}

// Publishes the outline for the current nodes and does not rebuild them. Groups are the items in
// every category but Selected, where the found copies of all nodes form one flat list.
void FilteringContext::buildTreeNodes(FilteringCriterion criterion) {
    if (criterion != FilteringCriterion::selected) {
        arrangeEquivalences(criterion);
        setObserved(kTreeNodesKey, treeNodes_, std::vector<TreeNode>(arrangedEquivalenceViewModels_.begin(), arrangedEquivalenceViewModels_.end()));
        setObserved(kCanDeselectAllDuplicatesKey, canDeselectAllDuplicates_, false);
        return;
    }
    std::vector<DuplicateViewModelPtr> files;
    if (auto delegate = delegate_.lock()) {
        std::vector<const CountedCopy*> scratch;
        for (const auto& node : nodes_) {
            for (const auto* copy : foundCopies(node, scratch)) {
                // Copies for which the delegate gives no view model are left out, and if the
                // delegate is gone the outline becomes empty.
                if (auto viewModel = delegate->viewModelForDuplicate(copy->duplicate, *this)) files.push_back(std::move(viewModel));
            }
        }
    }
    files = sortedByDescriptors(std::move(files), state_.duplicateSortDescriptors);
    // The tree nodes are copied from `files` before the next line moves it away, so these two
    // lines cannot be swapped.
    setObserved(kTreeNodesKey, treeNodes_, std::vector<TreeNode>(files.begin(), files.end()));
    setObserved(kArrangedDuplicateViewModelsKey, arrangedDuplicateViewModels_, std::move(files));
    setObserved(kCanDeselectAllDuplicatesKey, canDeselectAllDuplicates_, true);
}

bool FilteringContext::prepareArrangement(std::size_t groups) {
    if (keepsSelectedCopiesOnly()) return true;
    // Limits the step to the nodes that are left, which also keeps the sum from overflowing for a
    // huge `groups`. With 100 nodes, 40 of them done and 500 asked for, the step is 60 and the end
    // is 100.
    prepareNodesUpTo(prepared_.nextNode + std::min(groups, nodes_.size() - prepared_.nextNode));
    return isArrangementPrepared();
}

bool FilteringContext::isArrangementPrepared() const {
    return keepsSelectedCopiesOnly() || prepared_.nextNode == nodes_.size();
}

void FilteringContext::prepareNodesUpTo(std::size_t end) {
    const auto delegate = delegate_.lock();
    if (!delegate) {
        // Without a delegate no view models can be made. The nodes still count as done, so a
        // caller repeating prepareArrangement until it returns true comes to an end.
        prepared_.nextNode = end;
        return;
    }
    // One text order (it holds the collator) serves every group's list, whenever it is read.
    if (!prepared_.texts) prepared_.texts = std::make_shared<const LocalizedTextOrder>();
    std::vector<const CountedCopy*> scratch;
    for (; prepared_.nextNode < end; ++prepared_.nextNode) {
        const auto& node = nodes_[prepared_.nextNode];
        // `found` may be a view of `scratch`, which the next node reuses. The closure below
        // therefore copies the pointers into a vector of its own.
        const auto found = foundCopies(node, scratch);
        if (found.empty()) continue;
        auto groupViewModel = delegate->viewModelForEquivalence(state_.equivalences->equivalences()[node.position], *this);
        if (!groupViewModel) continue;
        // The copies are listed, and their view models made, when the group's list is first read:
        // what is kept meanwhile points into the facts, which the keeper holds.
        groupViewModel->setNonReorderableDisplayedCopiesInPathOrder(
            [keeper = nodesFacts_, found = std::vector<const CountedCopy*>(found.begin(), found.end())] {
                std::vector<std::shared_ptr<QNDuplicate>> copies;
                copies.reserve(found.size());
                for (const auto* copy : found) copies.push_back(copy->duplicate);
                return copies;
            },
            prepared_.texts);
        // Groups and exact sizes are matched by index when sorting, so both are added together,
        // after the checks that skip a node.
        prepared_.groups.push_back(std::move(groupViewModel));
        prepared_.exactSizes.push_back(node.facts->remainingExactSize);
    }
}

void FilteringContext::arrangeEquivalences(FilteringCriterion criterion) {
    // A group prepared in an earlier turn whose object turned into a fault since has a new view
    // model now: that part is done again.
    const auto stale = std::find_if(prepared_.groups.begin(), prepared_.groups.end(),
                                    [](const EquivalenceViewModelPtr& group) { return !group->baseModel(); });
    // Drops everything prepared, not just the stale group, so the call below starts again from the
    // first node.
    if (stale != prepared_.groups.end()) prepared_ = PreparedArrangement{};
    prepareNodesUpTo(nodes_.size());
    // Leaves an empty preparation behind, so a later arranging hands out the copies again from the
    // first node instead of reusing groups that were already moved into the sorted list.
    auto prepared = std::exchange(prepared_, PreparedArrangement{});
    auto sortedGroups = sortedByDescriptors(std::move(prepared.groups), state_.equivalenceSortDescriptors, prepared.exactSizes);
    setObserved(kArrangedEquivalenceViewModelsKey, arrangedEquivalenceViewModels_, std::move(sortedGroups));
    setObserved(kCanSwitchViewModeKey, canSwitchViewMode_, criterion != FilteringCriterion::selected);
}

void FilteringContext::expandFirstGroup(FilteringCriterion criterion) {
    // Needs buildTreeNodes to have run, since it looks at the published outline. The copies listed
    // under Selected have nothing to expand.
    if (criterion == FilteringCriterion::selected || treeNodes_.empty()) return;
    if (auto group = std::dynamic_pointer_cast<EquivalenceViewModel>(treeNodes_.front())) group->setExpanded(true);
}

const kv::PropertyTable& FilteringContext::table() {
    using M = FilteringContext;
    // Built once, on the first call, and shared by all contexts. canPutBack is the only key with a
    // setter; the others can only be read through the table.
    static const auto t =
        kv::PropertyTableBuilder<M>()
            .computed<FilteringCriterionBoxPtr>("filteringCriterion", [](const M& m) { return m.filteringCriterion(); })
            .computed<std::vector<TreeNode>>(kTreeNodesKey, [](const M& m) { return m.treeNodes(); })
            .computed<std::vector<EquivalenceViewModelPtr>>(kArrangedEquivalenceViewModelsKey,
                                                            [](const M& m) { return m.arrangedEquivalenceViewModels(); })
            .computed<std::vector<DuplicateViewModelPtr>>(kArrangedDuplicateViewModelsKey,
                                                          [](const M& m) { return m.arrangedDuplicateViewModels(); })
            .computed<std::int64_t>("numberOfDuplicates", [](const M& m) { return m.numberOfDuplicates(); })
            .computed<std::int64_t>("numberOfFilteredDuplicates", [](const M& m) { return m.numberOfFilteredDuplicates(); })
            .computed<std::int64_t>("sizeOfDuplicates", [](const M& m) { return m.sizeOfDuplicates(); })
            .computed<std::int64_t>("sizeOfFilteredDuplicates", [](const M& m) { return m.sizeOfFilteredDuplicates(); })
            .computed<std::int64_t>("numberOfSelectedDuplicates", [](const M& m) { return m.numberOfSelectedDuplicates(); })
            .computed<std::int64_t>("sizeOfSelectedDuplicates", [](const M& m) { return m.sizeOfSelectedDuplicates(); })
            .computed<std::set<SelectionStrategy>>(kAvailableSelectionStrategiesKey,
                                                   [](const M& m) { return m.availableSelectionStrategies(); })
            .computed<bool>(
                kCanPutBackKey, [](const M& m) { return m.canPutBack(); }, [](M& m, bool canPutBack) { m.setCanPutBack(canPutBack); })
            .computed<bool>(kCanDeselectAllDuplicatesKey, [](const M& m) { return m.canDeselectAllDuplicates(); })
            .computed<bool>(kCanSwitchViewModeKey, [](const M& m) { return m.canSwitchViewMode(); })
            .build();
    return t;
}

}  // namespace quorin
