#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContext.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ViewModelSortDescriptors.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"

namespace quorin {

namespace {

// What one copy adds to the sizes: its bytes and the identity its hard links share.
struct CopySizeShare {
    std::optional<archive::Bytes> identity;
    std::int64_t size = 0;
};

}  // namespace

const std::vector<std::string>& FilteringContext::statisticsKeys() {
    static const std::vector<std::string> keys = {"numberOfDuplicates",         "numberOfFilteredDuplicates", "sizeOfDuplicates",
                                                  "sizeOfFilteredDuplicates",   "numberOfSelectedDuplicates", "sizeOfSelectedDuplicates"};
    return keys;
}

std::optional<FilteringContext::Node> FilteringContext::Node::filtered(const DuplicateSearch& search) const {
    if (!search.isActive()) return *this;
    Node found{equivalence, {}};
    for (const auto& duplicate : duplicates) {
        if (search.finds(duplicate)) found.duplicates.push_back(duplicate);
    }
    if (found.duplicates.empty()) return std::nullopt;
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

void FilteringContext::rebuildNodes() { rebuild(); }

void FilteringContext::rebuild() {
    nodes_ = makeNodes();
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
    for (const auto& equivalence : *state_.equivalences) {
        if (!equivalence || !filteringCriterionMatches(criterion, *equivalence)) continue;
        Node node{equivalence, {}};
        for (auto& member : equivalence->duplicates()) {
            if (isRemainingCopy(*member)) node.duplicates.push_back(std::move(member));
        }
        if (node.duplicates.size() < 2) continue;
        if (selectedOnly) {
            std::erase_if(node.duplicates, [](const std::shared_ptr<QNDuplicate>& member) { return !member->selected(); });
            if (node.duplicates.empty()) continue;
        }
        made.push_back(std::move(node));
    }
    return made;
}

FilteringContext::Statistics FilteringContext::collectStatistics() const {
    Statistics collected;
    const auto& search = state_.filteringString;
    for (const auto& node : nodes_) {
        HardLinkTally allTally;
        HardLinkTally filteredTally;
        HardLinkTally selectedTally;
        for (const auto& member : node.duplicates) {
            const CopySizeShare share{hardLinkIdentityOf(*member), sizeOf(*member)};
            collected.numberOfDuplicates += 1;
            if (allTally.countsOnce(share.identity)) collected.sizeOfDuplicates += share.size;
            if (!search.finds(member)) continue;
            collected.numberOfFilteredDuplicates += 1;
            if (filteredTally.countsOnce(share.identity)) collected.sizeOfFilteredDuplicates += share.size;
            if (!member->selected()) continue;
            collected.numberOfSelectedDuplicates += 1;
            if (selectedTally.countsOnce(share.identity)) collected.sizeOfSelectedDuplicates += share.size;
        }
        for (const auto& configuration : node.equivalence->availableSelectionConfigurations()) {
            collected.selectionStrategies.insert(configuration->strategy());
        }
    }
    return collected;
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
            for (const auto& duplicate : found->duplicates) {
                if (auto viewModel = delegate->viewModelForDuplicate(duplicate, *this)) files.push_back(std::move(viewModel));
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
        for (const auto& node : nodes_) {
            auto found = node.filtered(state_.filteringString);
            if (!found) continue;
            auto groupViewModel = delegate->viewModelForEquivalence(found->equivalence, *this);
            if (!groupViewModel) continue;
            std::vector<DuplicateViewModelPtr> files;
            files.reserve(found->duplicates.size());
            for (const auto& duplicate : found->duplicates) {
                if (auto viewModel = delegate->viewModelForDuplicate(duplicate, *this)) files.push_back(std::move(viewModel));
            }
            groupViewModel->setNonReorderableDisplayedDuplicates(inPathOrder(std::move(files)));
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
