#pragma once
// The common base of the accumulators that group by similarity instead of by an equal key.
//
// Adds run on the accumulator's own serial queue ("GeneralFuzzyEquivalenceCandidatesAccumulator"),
// each inside the provider's finishing-ready group, so the provider's queue only reports progress
// and hands the work over. Each add keeps the member and feeds the subclass's grouping, which
// keeps what it needs to find links at finish (no link is stored while adding). Finishing, on
// the provider's queue after the group is empty, takes the members out, asks the grouping for the
// groups of the members whose nodes carry no claim stronger than a similar match, and publishes
// each group with the claim `similarMatch` (laid on the nodes by the provider, not here).
//
// After cancellation, adds that still arrive report one more item to accumulate and do nothing
// else. A second finishing publishes nothing. Update, removal and merge do nothing.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/BaseDuplicateCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MembersBySet.h"
#include "FileServices/Sources/Matching/MatchingNode.h"
#include "Tools/Sources/ToolsAssertions.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

template <typename Info>
class GeneralFuzzyEquivalenceCandidatesAccumulator
    : public EquivalenceCandidatesAccumulator<Info>,
      public std::enable_shared_from_this<GeneralFuzzyEquivalenceCandidatesAccumulator<Info>> {
public:
    using Duplicate = BaseDuplicateCandidate<Info>;
    using DuplicatePtr = std::shared_ptr<Duplicate>;
    using Group = EquivalenceCandidate<Duplicate>;

    GeneralFuzzyEquivalenceCandidatesAccumulator(std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate,
                                                 dispatch::DispatchGroup addingAwaingGroup)
        : EquivalenceCandidatesAccumulator<Info>(std::move(delegate)), addingAwaingGroup_(std::move(addingAwaingGroup)),
          internalQueue_(TZBuildInternalDispatchQueue("GeneralFuzzyEquivalenceCandidatesAccumulator")) {}

    bool requiresHeavyActivities() const override { return true; }

    NodeByPath nodeByPath() const override {
        const std::lock_guard lock(candidatesMutex_);
        NodeByPath nodes;
        for (const auto& member : candidates_) nodes.insert_or_assign(member->node()->location().path(), member->node());
        return nodes;
    }

    using EquivalenceCandidatesAccumulator<Info>::add;
    void add(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo) override {
        this->reportAccumulationProgress(1, 0, std::nullopt);
        addingAwaingGroup_.enter();
        internalQueue_->async([self = this->shared_from_this(), node, equivalenceInfo] {
            self->addOnInternalQueue(node, equivalenceInfo);
            self->addingAwaingGroup_.leave();
        });
    }

    void cancelAccumulation() override { canContinue_.store(false, std::memory_order_relaxed); }

    void finishAccumulation(EquivalenceCandidatesMatchingContext& context) override {
        std::vector<DuplicatePtr> members;
        {
            const std::lock_guard lock(candidatesMutex_);
            members = std::exchange(candidates_, {});
        }
        const auto groups = finishGrouping(members, [&](std::size_t member) {
            return members[member]->node()->claimers().rawValue() > MatchingNodeClaimers::similarMatch;
        });
        for (const auto& indices : groups) {
            if (indices.empty()) assertUnreachable();
            std::vector<DuplicatePtr> groupMembers;
            groupMembers.reserve(indices.size());
            for (const auto index : indices) groupMembers.push_back(members[index]);
            auto group = Group::make(groupMembers.front()->typedEquivalenceInfo(), this->delegate(),
                                     MatchingNodeClaimers(MatchingNodeClaimers::similarMatch));
            group->add(groupMembers);
            context.equivalencesToModel.push_back(std::move(group));
        }
    }

protected:
    using IsClaimed = std::function<bool(std::size_t member)>;

    // Called on the internal queue, once per member in the order of the adds.
    virtual void addToGrouping(const Info& equivalenceInfo) = 0;
    // The groups of the members (indices in the order of the adds); empties the grouping.
    virtual MemberGroups finishGrouping(const std::vector<DuplicatePtr>& members, const IsClaimed& isClaimed) = 0;

private:
    void addOnInternalQueue(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo) {
        if (!canContinue_.load(std::memory_order_relaxed)) return;
        auto member = Duplicate::make(node, equivalenceInfo);
        addToGrouping(*equivalenceInfo);
        {
            const std::lock_guard lock(candidatesMutex_);
            candidates_.push_back(std::move(member));
        }
        this->reportAccumulationProgress(0, 1, node->url());
    }

    const dispatch::DispatchGroup addingAwaingGroup_;
    std::atomic<bool> canContinue_{true};
    const std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    // nodeByPath may read the members from the provider's queue while adds run.
    mutable std::mutex candidatesMutex_;
    std::vector<DuplicatePtr> candidates_;
};

}  // namespace quorin
