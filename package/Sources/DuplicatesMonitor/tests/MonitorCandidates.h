#pragma once
// Candidate groups as a monitor scan hands them to the store, made of stored-form nodes: each
// member's node is its own stored form, grouped under its exact-hash criterion (digest and size).

#include <memory>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceKindMatchCriterion.h"

namespace quorin::monitorstoretest {

class TestMember final : public DuplicateCandidateInfo {
public:
    explicit TestMember(QNBaseNodePtr node) : node_(std::move(node)) {}
    std::optional<MatchCriterion> matchCriterion() const override { return quorin::matchCriterion(EquivalenceKind::exactHash, *node_); }
    QNBaseNodePtr buildStorableNode() const override { return node_; }
    NodeLocationPtr nodeLocation() const override { return node_->sharedLocation(); }
    NodeAttributesPtr nodeAttributes() const override { return node_->sharedAttributes(); }

private:
    QNBaseNodePtr node_;
};

class TestCandidate final : public EquivalenceCandidateInfo {
public:
    explicit TestCandidate(std::vector<QNBaseNodePtr> nodes) {
        for (auto& node : nodes) members_.push_back(std::make_shared<TestMember>(std::move(node)));
    }
    std::vector<std::shared_ptr<const DuplicateCandidateInfo>> duplicateInfos() const override { return members_; }
    std::size_t duplicatesCount() const override { return members_.size(); }
    EquivalenceKind equivalenceKind() const override { return EquivalenceKind::exactHash; }
    std::optional<MatchCriterion> matchCriterion() const override {
        return members_.empty() ? std::nullopt : members_.front()->matchCriterion();
    }

private:
    std::vector<std::shared_ptr<const DuplicateCandidateInfo>> members_;
};

}  // namespace quorin::monitorstoretest
