/*
 * Picks folders by adding up three rank numbers per folder and taking the smallest sums until a
 * node budget runs out. selectPaths drives it: rankedContainers splits the nodes into folders and
 * leaves, scoreContainer condenses each folder's leaves into a count and a share, and rank writes
 * one score per criterion into the shared containers. orderForSelection needs all three scores, so
 * it runs after the ranking passes.
 */
#include "DuplicatesMonitor/Sources/Workflow/AdaptiveMonitorURLSelector.h"

#include <algorithm>

#include "SpecificTools/Sources/SortOrder.h"

namespace quorin {

// The date is read through node_, as the parameter has been moved from by then; node_ must stay
// declared before dateOfModification_. A folder without leaves gets the ratio 0, which avoids
// dividing by zero.
AdaptiveMonitorURLSelectorImpl::ScoreContainer::ScoreContainer(MatchingNodePtr node, std::int64_t leafChildrenCount,
                                                               std::int64_t junkLeafNodesCount)
    : node_(std::move(node)),
      dateOfModification_(node_->attributes().dateOfModification()),
      leafChildrenCount_(leafChildrenCount),
      junkLeafNodesRatio_(leafChildrenCount > 0 ? double(junkLeafNodesCount) / double(leafChildrenCount) : 0.0) {}

const AdaptiveMonitorURLSelectorImpl& AdaptiveMonitorURLSelectorImpl::shared() {
    static const AdaptiveMonitorURLSelectorImpl selector;
    return selector;
}

AdaptiveMonitorURLSelectorImpl::ScoreContainerPtr AdaptiveMonitorURLSelectorImpl::scoreContainer(
    const MatchingDirectoryNodePtr& folder, const LeafEntriesByParentPath& leaves) {
    std::int64_t count = 0;
    std::int64_t junk = 0;
    if (const auto found = leaves.find(folder->location().path()); found != leaves.end()) {
        count = std::int64_t(found->second.size());
        junk = std::count_if(found->second.begin(), found->second.end(), [](const LeafEntry& e) { return e.isDuplicate; });
    }
    return std::make_shared<ScoreContainer>(folder, count, junk);
}

// The vector is taken by value, so each pass sorts its own copy while the scores land in the
// containers shared with the caller. Leaf counts 10, 10 and 4 with "greater first" get the ranks
// 0, 0 and 1.
template <typename Key, typename Before>
void AdaptiveMonitorURLSelectorImpl::rank(std::vector<ScoreContainerPtr> containers, Key key, Before before,
                                          double ScoreContainer::*score) {
    std::stable_sort(containers.begin(), containers.end(),
                     [&](const ScoreContainerPtr& a, const ScoreContainerPtr& b) { return before(key(*a), key(*b)); });
    double rankValue = 0;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        // Neither before the other: the same key (a NaN ratio ties with everything, as it sorts).
        if (i > 0 && (before(key(*containers[i - 1]), key(*containers[i])) ||
                      before(key(*containers[i]), key(*containers[i - 1])))) {
            rankValue += 1;
        }
        (*containers[i]).*score = rankValue;
    }
}

// The smallest total comes first, as rank 0 is the best place in each criterion. The date decides
// between equal totals, and the stable sort keeps the incoming order for what is still equal.
void AdaptiveMonitorURLSelectorImpl::orderForSelection(std::vector<ScoreContainerPtr>& containers) {
    const auto byDate = sorter<ScoreContainerPtr>([](const ScoreContainerPtr& c) { return c->dateOfModification(); },
                                                  QNSortOrder::ascending);
    const auto order =
        sorter<ScoreContainerPtr>([](const ScoreContainerPtr& c) { return c->totalScore(); }, QNSortOrder::ascending, byDate);
    std::stable_sort(containers.begin(), containers.end(), order);
}

std::vector<AdaptiveMonitorURLSelectorImpl::ScoreContainerPtr> AdaptiveMonitorURLSelectorImpl::rankedContainers(
    const NodeByPath& nodesByPath, const std::unordered_set<std::string>& junkPaths) {
    std::vector<MatchingDirectoryNodePtr> folders;
    LeafEntriesByParentPath leaves;
    for (const auto& [key, node] : nodesByPath) {
        if (!node) continue;
        if (auto folder = std::dynamic_pointer_cast<MatchingDirectoryNode>(node)) {
            folders.push_back(std::move(folder));
        } else if (const auto& parent = node->parentNode()) {
            // A leaf is filed under its direct parent, so files in sub-folders don't count for the
            // folders above. A leaf without a parent counts nowhere.
            leaves[parent->location().path()].push_back({node, junkPaths.contains(node->location().path())});
        }
    }
    // A fixed order for folders that rank alike, whatever the hash table's order.
    std::sort(folders.begin(), folders.end(), [](const MatchingDirectoryNodePtr& a, const MatchingDirectoryNodePtr& b) {
        return a->location().path() < b->location().path();
    });

    std::vector<ScoreContainerPtr> containers;
    containers.reserve(folders.size());
    for (const auto& folder : folders) containers.push_back(scoreContainer(folder, leaves));

    rank(containers, [](const ScoreContainer& c) -> const QDateTime& { return c.dateOfModification(); },
         [](const QDateTime& a, const QDateTime& b) { return a > b; }, &ScoreContainer::dateOfModificationScore);
    rank(containers, [](const ScoreContainer& c) { return c.leafChildrenCount(); },
         [](std::int64_t a, std::int64_t b) { return a > b; }, &ScoreContainer::leafChildrenCountScore);
    rank(containers, [](const ScoreContainer& c) { return c.junkLeafNodesRatio(); },
         [](double a, double b) { return a > b; }, &ScoreContainer::junkLeafNodesRatioScore);
    orderForSelection(containers);
    return containers;
}

std::unordered_set<std::string> AdaptiveMonitorURLSelectorImpl::selectPaths(
    const NodeByPath& nodesByPath, const std::unordered_set<std::string>& junkPaths) const {
    std::unordered_set<std::string> chosen;
    std::int64_t budget = nodesBudget_;
    for (const auto& container : rankedContainers(nodesByPath, junkPaths)) {
        chosen.insert(container->node()->location().path());
        // The extra 1 pays for the folder itself. With a budget of 10 and folders of 4 files each,
        // the budget goes 10, 5, 0, -5: zero still lets the walk go on, so the third folder is
        // taken and ends it.
        budget -= container->leafChildrenCount() + 1;
        if (budget < 0) break;
    }
    return chosen;
}

}  // namespace quorin
