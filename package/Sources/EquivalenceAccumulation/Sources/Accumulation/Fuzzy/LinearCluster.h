#pragma once
// Single-linkage clustering on a line: items sorted by one ordered value, their criterion, and cut
// wherever the gap between neighbours is greater than a threshold (a gap equal to it does not
// cut). Criteria must be totally ordered by `<` (no NaN). Building clusters sorts once:
// O(n log n).

#include <algorithm>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorin {

template <typename N>
concept LinearClusterNode = requires(const N& node) {
    node.criterion;
    { node.criterion < node.criterion } -> std::convertible_to<bool>;
    node.criterion - node.criterion;
};

template <LinearClusterNode Node>
class LinearCluster {
public:
    using Criterion = std::remove_cvref_t<decltype(std::declval<const Node&>().criterion)>;
    using Stride = decltype(std::declval<Criterion>() - std::declval<Criterion>());

    // Sorts the nodes by criterion (stable).
    explicit LinearCluster(std::vector<Node> nodes) : LinearCluster(orderedNodes, sorted(std::move(nodes))) {}

    // The caller guarantees that the nodes are in ascending order of criterion.
    struct OrderedNodesTag {};
    static constexpr OrderedNodesTag orderedNodes{};
    LinearCluster(OrderedNodesTag, std::vector<Node> nodes) : nodes_(std::move(nodes)) { computeStat(); }

    const std::vector<Node>& nodes() const { return nodes_; }
    std::optional<Criterion> maxCriterion() const { return stat_.maxCriterion; }
    std::optional<Criterion> minCriterion() const { return stat_.minCriterion; }
    // For each node after the first, the stride from the node's criterion to the largest one
    // before it; `threshold` is the largest of these, `minThreshold` the smallest. For ascending
    // nodes they are zero or negative. Nothing in the grouping reads them.
    std::optional<Stride> threshold() const { return stat_.threshold; }
    std::optional<Stride> minThreshold() const { return stat_.minThreshold; }

    // The clusters of the nodes, ascending, cut where the gap between neighbours is greater than
    // `threshold`; every node is in exactly one cluster.
    std::vector<LinearCluster> buildClusters(Stride threshold) const {
        auto ordered = sorted(nodes_);
        std::vector<LinearCluster> clusters;
        std::vector<Node> current;
        for (auto& node : ordered) {
            if (!current.empty() && node.criterion - current.back().criterion > threshold) {
                clusters.emplace_back(orderedNodes, std::move(current));
                current.clear();
            }
            current.push_back(std::move(node));
        }
        if (!current.empty()) clusters.emplace_back(orderedNodes, std::move(current));
        return clusters;
    }

private:
    struct Stat {
        std::optional<Criterion> maxCriterion;
        std::optional<Criterion> minCriterion;
        std::optional<Stride> threshold;
        std::optional<Stride> minThreshold;
    };

    static std::vector<Node> sorted(std::vector<Node> nodes) {
        std::stable_sort(nodes.begin(), nodes.end(),
                         [](const Node& a, const Node& b) { return a.criterion < b.criterion; });
        return nodes;
    }

    void computeStat() {
        for (const auto& node : nodes_) {
            const auto& criterion = node.criterion;
            if (stat_.maxCriterion) {
                const Stride stride = *stat_.maxCriterion - criterion;
                stat_.threshold = stat_.threshold ? std::max(*stat_.threshold, stride) : stride;
                stat_.minThreshold = stat_.minThreshold ? std::min(*stat_.minThreshold, stride) : stride;
            }
            stat_.maxCriterion = stat_.maxCriterion ? std::max(*stat_.maxCriterion, criterion) : criterion;
            stat_.minCriterion = stat_.minCriterion ? std::min(*stat_.minCriterion, criterion) : criterion;
        }
    }

    std::vector<Node> nodes_;
    Stat stat_;
};

}  // namespace quorin
