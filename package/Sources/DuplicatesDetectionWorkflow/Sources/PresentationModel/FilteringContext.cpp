#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContext.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ViewModelSortDescriptors.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"

namespace quorin {

const std::vector<std::string>& FilteringContext::statisticsKeys() {
    static const std::vector<std::string> keys = {"numberOfDuplicates",         "numberOfFilteredDuplicates", "sizeOfDuplicates",
                                                  "sizeOfFilteredDuplicates",   "numberOfSelectedDuplicates", "sizeOfSelectedDuplicates"};
    return keys;
}

std::vector<std::shared_ptr<QNDuplicate>> FilteringContext::Node::duplicates() const {
    std::vector<std::shared_ptr<QNDuplicate>> listed;
    listed.reserve(copies.size());
    for (const auto* copy : copies) listed.push_back(copy->duplicate);
    return listed;
}

std::optional<FilteringContext::Node> FilteringContext::Node::filtered(const DuplicateSearch& search) const {
    if (!search.isActive()) return *this;
    Node found{equivalence, facts, {}};
    for (const auto* copy : copies) {
        if (search.finds(copy->duplicate)) found.copies.push_back(copy);
    }
    if (found.copies.empty()) return std::nullopt;
    return found;
}

FilteringContext::FilteringContext(FilteringCriterion criterion, const std::shared_ptr<FilteringContextDelegate>& delegate)
    : filteringCriterion_(std::make_shared<const FilteringCriterionBox>(criterion)), delegate_(delegate) {}

void FilteringContext::setCanPutBack(bool canPutBack) { setObserved(kCanPutBackKey, canPutBack_, canPutBack); }

template <typename T>
void FilteringContext::setObserved(const char* key, T& member, T value) {
    willChangeValueForKey(key);
    member = std::move(value);
    didChangeValueForKey(key);
}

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

void FilteringContext::updateState(const FilteringContextInput& source, const StateTransform& transform) {
    state_ = transform(state_, source);
    rebuild();
}

void FilteringContext::rebuildNodes() {
    if (state_.equivalences) state_.equivalences->forgetFacts();
    rebuild();
}

void FilteringContext::rebuild() {
    nodes_ = makeNodes();
    nodeTallies_.assign(nodes_.size(), NodeTally{});
    totals_.reset();
    replaceStatistics(collectStatistics());
}

void FilteringContext::replaceStatistics(Statistics statistics) {
    changeValuesForKeys(statisticsKeys(), [&] { statistics_ = std::move(statistics); });
}

std::vector<FilteringContext::Node> FilteringContext::makeNodes() const {
    std::vector<Node> made;
    if (!state_.equivalences) return made;
    const auto criterion = filteringCriterion_->boxed();
    const bool selectedOnly = criterion == FilteringCriterion::selected;
    const auto& groups = state_.equivalences->equivalences();
    for (std::size_t position = 0; position < groups.size(); ++position) {
        if (!groups[position]) continue;
        const auto& shared = state_.equivalences->factsAt(position);
        const auto& facts = *shared;
        if (facts.remaining.size() < 2 || !filteringCriterionMatches(criterion, facts)) continue;
        Node node{groups[position], shared, {}};
        node.copies.reserve(facts.remaining.size());
        const auto configuration = selectedOnly ? groups[position]->currentSelectionConfiguration() : nullptr;
        for (const auto& copy : facts.remaining) {
            if (!selectedOnly || (configuration && configuration->selectedIDs().contains(copy.identifier))) node.copies.push_back(&copy);
        }
        if (node.copies.empty()) continue;
        made.push_back(std::move(node));
    }
    return made;
}

FilteringContext::Statistics FilteringContext::collectStatistics() const {
    if (!totals_) totals_ = countTotals();
    Statistics collected = *totals_;
    for (std::size_t position = 0; position < nodes_.size(); ++position) {
        const auto& tally = talliedSelection(position);
        collected.numberOfSelectedDuplicates += tally.selectedCount;
        collected.sizeOfSelectedDuplicates += tally.selectedSize;
    }
    return collected;
}

FilteringContext::Statistics FilteringContext::countTotals() const {
    Statistics totals;
    const auto& search = state_.filteringString;
    for (const auto& node : nodes_) {
        HardLinkTally allTally;
        HardLinkTally filteredTally;
        for (const auto* copy : node.copies) {
            totals.numberOfDuplicates += 1;
            if (allTally.countsOnce(copy->hardLinkIdentity)) totals.sizeOfDuplicates += copy->size;
            if (!search.finds(copy->duplicate)) continue;
            totals.numberOfFilteredDuplicates += 1;
            if (filteredTally.countsOnce(copy->hardLinkIdentity)) totals.sizeOfFilteredDuplicates += copy->size;
        }
        totals.selectionStrategies.insert(node.facts->strategies.begin(), node.facts->strategies.end());
    }
    return totals;
}

const FilteringContext::NodeTally& FilteringContext::talliedSelection(std::size_t position) const {
    const auto& node = nodes_[position];
    auto& tally = nodeTallies_[position];
    auto configuration = node.equivalence->currentSelectionConfiguration();
    if (tally.selectedUnder && tally.selectedUnder == configuration) return tally;
    tally.selectedCount = 0;
    tally.selectedSize = 0;
    if (configuration && !configuration->selectedIDs().empty()) {
        HardLinkTally selectedTally;
        for (const auto* copy : node.copies) {
            if (!configuration->selectedIDs().contains(copy->identifier) || !state_.filteringString.finds(copy->duplicate)) continue;
            tally.selectedCount += 1;
            if (selectedTally.countsOnce(copy->hardLinkIdentity)) tally.selectedSize += copy->size;
        }
    }
    tally.selectedUnder = std::move(configuration);
    return tally;
}

void FilteringContext::buildTreeNodes(FilteringCriterion criterion) {
    if (criterion != FilteringCriterion::selected) {
        arrangeEquivalences(criterion);
        setObserved(kTreeNodesKey, treeNodes_, std::vector<TreeNode>(arrangedEquivalenceViewModels_.begin(), arrangedEquivalenceViewModels_.end()));
        setObserved(kCanDeselectAllDuplicatesKey, canDeselectAllDuplicates_, false);
        return;
    }
    std::vector<DuplicateViewModelPtr> files;
    if (auto delegate = delegate_.lock()) {
        for (const auto& node : nodes_) {
            auto found = node.filtered(state_.filteringString);
            if (!found) continue;
            for (const auto* copy : found->copies) {
                if (auto viewModel = delegate->viewModelForDuplicate(copy->duplicate, *this)) files.push_back(std::move(viewModel));
            }
        }
    }
    files = sortedByDescriptors(std::move(files), state_.duplicateSortDescriptors);
    setObserved(kTreeNodesKey, treeNodes_, std::vector<TreeNode>(files.begin(), files.end()));
    setObserved(kArrangedDuplicateViewModelsKey, arrangedDuplicateViewModels_, std::move(files));
    setObserved(kCanDeselectAllDuplicatesKey, canDeselectAllDuplicates_, true);
}

void FilteringContext::arrangeEquivalences(FilteringCriterion criterion) {
    std::vector<EquivalenceViewModelPtr> groups;
    if (auto delegate = delegate_.lock()) {
        const auto isPathBefore = duplicateViewModelsComparator(std::nullopt, false);
        for (const auto& node : nodes_) {
            auto found = node.filtered(state_.filteringString);
            if (!found) continue;
            auto groupViewModel = delegate->viewModelForEquivalence(found->equivalence, *this);
            if (!groupViewModel) continue;
            std::vector<DuplicateViewModelPtr> files;
            files.reserve(found->copies.size());
            for (const auto* copy : found->copies) {
                if (auto viewModel = delegate->viewModelForDuplicate(copy->duplicate, *this)) files.push_back(std::move(viewModel));
            }
            groupViewModel->setNonReorderableDisplayedDuplicates(inPathOrder(std::move(files), isPathBefore));
            groups.push_back(std::move(groupViewModel));
        }
    }
    setObserved(kArrangedEquivalenceViewModelsKey, arrangedEquivalenceViewModels_,
                sortedByDescriptors(std::move(groups), state_.equivalenceSortDescriptors));
    setObserved(kCanSwitchViewModeKey, canSwitchViewMode_, criterion != FilteringCriterion::selected);
}

void FilteringContext::expandFirstGroup(FilteringCriterion criterion) {
    if (criterion == FilteringCriterion::selected || treeNodes_.empty()) return;
    if (auto group = std::dynamic_pointer_cast<EquivalenceViewModel>(treeNodes_.front())) group->setExpanded(true);
}

const kv::PropertyTable& FilteringContext::table() {
    using M = FilteringContext;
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
