#pragma once
// BaseDuplicateCandidate<Info>: one member of a candidate group: a node and the info under which it
// was accepted. Members are objects: two made from the same node and info are two members
// (equality and hashing are by identity). The member points back to its group weakly; the group
// owns its members.

#include <memory>
#include <utility>

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"

namespace quorin {

template <typename Info>
class BaseDuplicateCandidate : public DuplicateCandidateBridge {
public:
    using InfoType = Info;

    BaseDuplicateCandidate(MatchingNodePtr node, std::shared_ptr<const Info> equivalenceInfo)
        : node_(std::move(node)), equivalenceInfo_(std::move(equivalenceInfo)) {}
    static std::shared_ptr<BaseDuplicateCandidate> make(MatchingNodePtr node, std::shared_ptr<const Info> equivalenceInfo) {
        return std::make_shared<BaseDuplicateCandidate>(std::move(node), std::move(equivalenceInfo));
    }

    const MatchingNodePtr& node() const override { return node_; }
    EquivalenceInfoPtr equivalenceInfo() const override { return equivalenceInfo_; }
    const std::shared_ptr<const Info>& typedEquivalenceInfo() const { return equivalenceInfo_; }

    EquivalenceCandidateBridgePtr equivalenceCandidate() const override { return equivalenceCandidate_.lock(); }
    void setEquivalenceCandidate(const EquivalenceCandidateBridgePtr& group) override { equivalenceCandidate_ = group; }

private:
    const MatchingNodePtr node_;
    const std::shared_ptr<const Info> equivalenceInfo_;
    std::weak_ptr<EquivalenceCandidateBridge> equivalenceCandidate_;
};

}  // namespace quorin
