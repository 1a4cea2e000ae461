#pragma once
// Chooses the folders whose nodes the monitor's matcher keeps, within a budget of nodes. Folders
// are ranked three times (newest change first, most files directly inside first, largest share of
// known duplicates among those files first), each ranking dense (equal keys share a rank, ranks run
// 0, 1, 2, … without gaps); the ranks are added, and folders are taken by the smallest sum (ties:
// the older folder first, then the folder list's order, which is by path) while the budget lasts.
// A folder costs its files + 1; the folder whose cost crosses the budget is still taken, so the
// choice may exceed it by one folder.
//
// The budget bounds the matcher's memory, not the watcher: the watcher keeps to a budget of its own.
//
// Cost: one pass over the nodes with hash lookups, three sorts of the folder list (not of all
// nodes) and a walk that stops at the budget: O(N + F log F) for N nodes and F folders.
// Stateless; runs on the caller's thread.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QDateTime>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulator.h"
#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"

namespace quorin {

class AdaptiveMonitorURLSelector {
public:
    virtual ~AdaptiveMonitorURLSelector() = default;
    // The paths of the chosen folders. `junkPaths`: the paths of the duplicates the store holds.
    virtual std::unordered_set<std::string> selectPaths(const NodeByPath& nodesByPath,
                                                        const std::unordered_set<std::string>& junkPaths) const = 0;
};

class AdaptiveMonitorURLSelectorImpl final : public AdaptiveMonitorURLSelector {
public:
    static constexpr std::int64_t kNodesBudget = 300000;

    // One folder's facts and ranks for one run; the ranking passes share the objects.
    class ScoreContainer {
    public:
        ScoreContainer(MatchingNodePtr node, std::int64_t leafChildrenCount, std::int64_t junkLeafNodesCount);

        const MatchingNodePtr& node() const { return node_; }
        const QDateTime& dateOfModification() const { return dateOfModification_; }
        std::int64_t leafChildrenCount() const { return leafChildrenCount_; }
        double junkLeafNodesRatio() const { return junkLeafNodesRatio_; }
        // Each criterion counts alike.
        double totalScore() const { return (dateOfModificationScore + leafChildrenCountScore) + junkLeafNodesRatioScore; }

        double dateOfModificationScore = 0;
        double leafChildrenCountScore = 0;
        double junkLeafNodesRatioScore = 0;

    private:
        MatchingNodePtr node_;
        QDateTime dateOfModification_;
        std::int64_t leafChildrenCount_;
        double junkLeafNodesRatio_;
    };
    using ScoreContainerPtr = std::shared_ptr<ScoreContainer>;

    struct LeafEntry {
        MatchingNodePtr node;
        bool isDuplicate = false;
    };
    using LeafEntriesByParentPath = std::unordered_map<std::string, std::vector<LeafEntry>>;

    // The shared selector keeps to kNodesBudget; another budget is for tests and benchmarks.
    static const AdaptiveMonitorURLSelectorImpl& shared();
    explicit AdaptiveMonitorURLSelectorImpl(std::int64_t nodesBudget = kNodesBudget) : nodesBudget_(nodesBudget) {}
    std::int64_t nodesBudget() const { return nodesBudget_; }

    std::unordered_set<std::string> selectPaths(const NodeByPath& nodesByPath,
                                                const std::unordered_set<std::string>& junkPaths) const override;

    // Every folder's container with its ranks, in the order of choosing.
    static std::vector<ScoreContainerPtr> rankedContainers(const NodeByPath& nodesByPath,
                                                           const std::unordered_set<std::string>& junkPaths);
    // The folder's container: only the leaves listed under its own path count.
    static ScoreContainerPtr scoreContainer(const MatchingDirectoryNodePtr& folder, const LeafEntriesByParentPath& leaves);
    // Writes dense ranks into the containers, in the order `before` sorts them (stable).
    template <typename Key, typename Before>
    static void rank(std::vector<ScoreContainerPtr> containers, Key key, Before before, double ScoreContainer::*score);
    // The containers by total score, then oldest first, then list order.
    static void orderForSelection(std::vector<ScoreContainerPtr>& containers);

    friend bool operator==(const AdaptiveMonitorURLSelectorImpl& a, const AdaptiveMonitorURLSelectorImpl& b) {
        return a.nodesBudget_ == b.nodesBudget_;
    }

private:
    std::int64_t nodesBudget_;
};

}  // namespace quorin
