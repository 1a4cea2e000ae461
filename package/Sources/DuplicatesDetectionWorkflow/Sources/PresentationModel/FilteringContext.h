#pragma once
// The slice of the scan results that belongs to one result category
// ("DuplicatesDetectionWorkflow.FilteringContext"): which groups and which of their copies belong
// to it, how many copies and bytes that is (in all, after the search, and selected), which
// selection strategies its groups offer, and the ordered view models the results list shows.
//
// Nodes: the groups of the state, in order, that the criterion admits, with their remaining copies
// (should exist, not ignored). A group with fewer than two remaining copies is in no context. The
// Selected category keeps only the selected copies and needs one; the others keep all and need two.
//
// Statistics: over each node's copies and, with the search, over the copies it finds, counting a
// hard-linked file once per group and pass; the selected copies take from the found ones the size
// each added there, with a seen-set of their own, so two links of one file count their bytes once
// among the selected, whichever of them the group yields first. Strategies come from every node,
// found by the search or not. The totals are counted once per state; a node's selected figures
// again only when its group reads another configuration, so a tick in one group recounts that group.
// A category that holds all remaining copies of its groups takes a group's figures from the shared
// list (ResultGroups.h), which counts them once for every such category.
//
// What does not change with a selection is read from the store once per list of groups and shared
// by every context given that list (ResultGroups.h); selections are read live, or once per pass
// over the contexts when the owner holds the list's selections unchanged for it.
//
// Every update replaces the state, rebuilds the nodes and replaces the statistics inside one
// grouped notice of the six statistic keys. Arranging (buildTreeNodes) asks the delegate for view
// models only of what is shown, and hands each group its copies to be put in path order when the
// group's list is first read. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContextDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContextState.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileModel/Sources/Selection/SelectionStrategy.h"
#include "platform/kv/Object.h"

namespace quorin {

class QNDuplicate;
class QNEquivalence;

class FilteringContext final : public kv::Object {
public:
    static constexpr const char* kRuntimeClassName = "DuplicatesDetectionWorkflow.FilteringContext";
    static constexpr const char* kTreeNodesKey = "treeNodes";
    static constexpr const char* kArrangedEquivalenceViewModelsKey = "arrangedEquivalenceViewModels";
    static constexpr const char* kArrangedDuplicateViewModelsKey = "arrangedDuplicateViewModels";
    static constexpr const char* kAvailableSelectionStrategiesKey = "availableSelectionStrategies";
    static constexpr const char* kCanPutBackKey = "canPutBack";
    static constexpr const char* kCanDeselectAllDuplicatesKey = "canDeselectAllDuplicates";
    static constexpr const char* kCanSwitchViewModeKey = "canSwitchViewMode";
    // The six statistic keys, announced together whenever the statistics are replaced.
    static const std::vector<std::string>& statisticsKeys();

    // Points into what the context holds (the state's groups and the facts they were read with), so
    // making a node counts no reference.
    struct Node {
        QNEquivalence* equivalence = nullptr;
        const ResultGroupFacts* facts = nullptr;
        // The copies that belong to the context, held by `facts`: all its remaining copies, or
        // under the Selected category a list the context keeps until its nodes are made again.
        std::span<const CountedCopy* const> copies;
        // The group's place in the state's groups.
        std::size_t position = 0;

        std::vector<std::shared_ptr<QNDuplicate>> duplicates() const;
    };

    struct Statistics {
        std::int64_t numberOfDuplicates = 0;
        std::int64_t numberOfFilteredDuplicates = 0;
        std::int64_t sizeOfDuplicates = 0;
        std::int64_t sizeOfFilteredDuplicates = 0;
        std::int64_t numberOfSelectedDuplicates = 0;
        std::int64_t sizeOfSelectedDuplicates = 0;
        std::set<SelectionStrategy> selectionStrategies;
        friend bool operator==(const Statistics&, const Statistics&) = default;
    };

    // An outline item: a group view model, or under the Selected category a copy view model.
    using TreeNode = std::shared_ptr<EntityViewModel>;
    using StateTransform = std::function<FilteringContextState(const FilteringContextState&, const FilteringContextInput&)>;

    // The delegate is held weakly: the phase owns the context and outlives it.
    FilteringContext(FilteringCriterion criterion, const std::shared_ptr<FilteringContextDelegate>& delegate);

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    const FilteringCriterionBoxPtr& filteringCriterion() const { return filteringCriterion_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    const FilteringContextState& state() const { return state_; }
    const Statistics& statistics() const { return statistics_; }
    const std::vector<TreeNode>& treeNodes() const { return treeNodes_; }
    const std::vector<EquivalenceViewModelPtr>& arrangedEquivalenceViewModels() const { return arrangedEquivalenceViewModels_; }
    const std::vector<DuplicateViewModelPtr>& arrangedDuplicateViewModels() const { return arrangedDuplicateViewModels_; }

    std::int64_t numberOfDuplicates() const { return statistics_.numberOfDuplicates; }
    std::int64_t numberOfFilteredDuplicates() const { return statistics_.numberOfFilteredDuplicates; }
    std::int64_t sizeOfDuplicates() const { return statistics_.sizeOfDuplicates; }
    std::int64_t sizeOfFilteredDuplicates() const { return statistics_.sizeOfFilteredDuplicates; }
    std::int64_t numberOfSelectedDuplicates() const { return statistics_.numberOfSelectedDuplicates; }
    std::int64_t sizeOfSelectedDuplicates() const { return statistics_.sizeOfSelectedDuplicates; }
    const std::set<SelectionStrategy>& availableSelectionStrategies() const { return statistics_.selectionStrategies; }

    bool canPutBack() const { return canPutBack_; }
    void setCanPutBack(bool canPutBack);
    bool canDeselectAllDuplicates() const { return canDeselectAllDuplicates_; }
    bool canSwitchViewMode() const { return canSwitchViewMode_; }

    // --- updates: each replaces the state as described, then rebuilds
    void updateEquivalences(const FilteringContextInput& source);
    void updateFilteringString(const FilteringContextInput& source);
    // The source's search, which finds in every group the copies the context's search found
    // (ResultGroups::keepFoundCopiesOf answered so): nodes, statistics and arrangement stay.
    void keepSearchFindingTheSame(const FilteringContextInput& source);
    // Groups, search and the group order of the source; the copy order is kept.
    void reloadState(const FilteringContextInput& source);
    // The source's order replaces the copy order when the source shows the Selected category, the
    // group order otherwise.
    void updateOrdering(const FilteringContextInput& source);
    void updateState(const FilteringContextInput& source, const StateTransform& transform);
    // After the members of groups changed without new input (ignored, put back, cleaned): the
    // groups' facts are read again.
    void rebuildNodes();

    Statistics collectStatistics() const;
    // Replaces the statistics inside one grouped notice of the six statistic keys.
    void replaceStatistics(Statistics statistics);

    // The groups arranging shows (those the search finds a copy of) whose facts offer `strategy`, in
    // the nodes' order: what a command over the category reaches, made without view models or order.
    std::vector<std::shared_ptr<QNEquivalence>> shownGroupsOffering(SelectionStrategy strategy) const;

    // --- arranging (callers pass the context's own criterion)
    void buildTreeNodes(FilteringCriterion criterion);
    // Does the part of arranging the groups that grows with their number (handing each its copies)
    // for up to `groups` more nodes, so that a large outline is arranged over turns; the next
    // arranging uses what the parts did and does the rest. New nodes drop the parts done. Returns
    // whether every node is done. Under the Selected category (its outline lists copies) there is
    // nothing to do ahead.
    bool prepareArrangement(std::size_t groups);
    bool isArrangementPrepared() const;
    void expandFirstGroup(FilteringCriterion criterion);

private:
    // The selected figures of one node, held for the configuration they were counted under (kept
    // here, so no other configuration can take its address).
    struct NodeTally {
        SelectionConfigurationPtr selectedUnder;
        CopyTally selected;
    };

    bool keepsSelectedCopiesOnly() const;
    void makeNodes();
    // The figures that do not change with a selection: counts, sizes, strategies.
    Statistics countTotals() const;
    CopyTally talliedSelection(std::size_t position) const;
    // The copies of `node` the search finds, listed in `scratch` while a search is active.
    std::span<const CountedCopy* const> foundCopies(const Node& node, std::vector<const CountedCopy*>& scratch) const;
    void rebuild();
    void arrangeEquivalences(FilteringCriterion criterion);
    // Hands the groups of the nodes from `prepared_.nextNode` up to `end` their copies and adds
    // their view models to `prepared_`.
    void prepareNodesUpTo(std::size_t end);
    template <typename T>
    void setObserved(const char* key, T& member, T value);

    FilteringCriterionBoxPtr filteringCriterion_;
    std::weak_ptr<FilteringContextDelegate> delegate_;
    std::vector<Node> nodes_;
    // Keeps the facts the nodes point into, also once the list forgot them.
    std::shared_ptr<const void> nodesFacts_;
    // The copies the nodes of the Selected category list.
    std::vector<const CountedCopy*> selectedCopies_;
    // Kept by collectStatistics until the nodes are made again: the totals, and under the Selected
    // category one tally per node (the other categories share theirs through the groups).
    mutable std::vector<NodeTally> nodeTallies_;
    mutable std::optional<Statistics> totals_;
    // The groups of the first `nextNode` nodes, handed their copies; let go of whenever the nodes
    // are made again.
    struct PreparedArrangement {
        std::size_t nextNode = 0;
        std::shared_ptr<const LocalizedTextOrder> texts;
        std::vector<EquivalenceViewModelPtr> groups;
        std::vector<std::optional<std::int64_t>> exactSizes;
    };
    PreparedArrangement prepared_;
    std::vector<EquivalenceViewModelPtr> arrangedEquivalenceViewModels_;
    std::vector<DuplicateViewModelPtr> arrangedDuplicateViewModels_;
    std::vector<TreeNode> treeNodes_;
    FilteringContextState state_;
    Statistics statistics_;
    bool canPutBack_ = false;
    bool canDeselectAllDuplicates_ = false;
    bool canSwitchViewMode_ = false;
};

using FilteringContextPtr = std::shared_ptr<FilteringContext>;

}  // namespace quorin
