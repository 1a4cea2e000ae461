#pragma once
// LinearFuzzyEquivalenceCandidatesAccumulator<Info>: groups candidates by one ordered value of
// their info, `criterion()`: at finish the candidates are sorted by criterion and cut wherever
// neighbours are more than `threshold` apart; each cluster of two or more becomes a group with the
// claim `similarMatch`. Claims already on the nodes are not looked at. Adds run on the caller's
// queue (the provider's) and only keep the member; it is light work, finished also after a
// cancellation that keeps light activities. No kind of the scan uses it.
//
// Cost: adding is amortised O(1); finishing sorts once, O(n log n).

#include <memory>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/BaseDuplicateCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/LinearCluster.h"
#include "FileServices/Sources/Matching/MatchingNode.h"

namespace quorin {

template <typename Info>
class LinearFuzzyEquivalenceCandidatesAccumulator final : public EquivalenceCandidatesAccumulator<Info> {
public:
    using Duplicate = BaseDuplicateCandidate<Info>;
    using DuplicatePtr = std::shared_ptr<Duplicate>;
    using Criterion = std::remove_cvref_t<decltype(std::declval<const Info&>().criterion())>;
    using Stride = decltype(std::declval<Criterion>() - std::declval<Criterion>());

    LinearFuzzyEquivalenceCandidatesAccumulator(std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate, Stride threshold)
        : EquivalenceCandidatesAccumulator<Info>(std::move(delegate)), threshold_(threshold) {}

    bool requiresHeavyActivities() const override { return false; }
    Stride threshold() const { return threshold_; }

    NodeByPath nodeByPath() const override {
        NodeByPath nodes;
        for (const auto& member : candidates_) nodes.insert_or_assign(member->node()->location().path(), member->node());
        return nodes;
    }

    using EquivalenceCandidatesAccumulator<Info>::add;
    void add(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo) override {
        candidates_.push_back(Duplicate::make(node, equivalenceInfo));
    }

    void finishAccumulation(EquivalenceCandidatesMatchingContext& context) override {
        std::vector<Node> nodes;
        nodes.reserve(candidates_.size());
        for (auto& member : std::exchange(candidates_, {})) {
            const auto criterion = member->typedEquivalenceInfo()->criterion();
            nodes.push_back({std::move(member), criterion});
        }
        for (const auto& cluster : LinearCluster<Node>(std::move(nodes)).buildClusters(threshold_)) {
            if (cluster.nodes().size() < 2) continue;
            std::vector<DuplicatePtr> members;
            members.reserve(cluster.nodes().size());
            for (const auto& node : cluster.nodes()) members.push_back(node.member);
            auto group = EquivalenceCandidate<Duplicate>::make(members.front()->typedEquivalenceInfo(), this->delegate(),
                                                               MatchingNodeClaimers(MatchingNodeClaimers::similarMatch));
            group->add(members);
            context.equivalencesToModel.push_back(std::move(group));
        }
    }

private:
    struct Node {
        DuplicatePtr member;
        Criterion criterion;
    };

    const Stride threshold_;
    std::vector<DuplicatePtr> candidates_;
};

}  // namespace quorin
