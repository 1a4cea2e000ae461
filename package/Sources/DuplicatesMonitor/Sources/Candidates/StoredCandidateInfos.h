#pragma once
// The monitor store's copies and groups as the matching engine's candidate faces, so that stored
// and newly found groups are handled alike, and the monitor's activity tests of stored groups and
// findings.
//
// A group is active when more than one of its copies is neither cleaned nor ignored; a finding is
// active when its copy is neither and the copy's group is active. A group's answer is cached as a
// FetchableValue<bool> in its transient slot "qn_isActive", beside the change counts it was
// worked out from: a change of the members (added, removed, deleted), of a member's values (its
// `ignored`, its cleaning note; also by a merge of another context's save or a refresh) or a turn
// of the group into a fault makes the next read work it out again. So a writer that forgets to
// reset the cache never leaves a stale answer; resetIsActive() is for a writer that knows.
//
// Everything here runs on the queue of the context that owns the objects, like the objects.

#include <memory>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/QNRecentDuplicate.h"

namespace quorin {

inline constexpr const char* kIsActiveCacheKey = "qn_isActive";

// A stored copy as a candidate member.
class StoredDuplicateCandidateInfo final : public DuplicateCandidateInfo {
public:
    explicit StoredDuplicateCandidateInfo(std::shared_ptr<QNDuplicate> duplicate) : duplicate_(std::move(duplicate)) {}

    const std::shared_ptr<QNDuplicate>& duplicate() const { return duplicate_; }
    // The copy's node; null when it does not decode.
    std::shared_ptr<const NodeInfoProxy> nodeInfo() const;
    // Of the node under the copy's kind; none without a node.
    std::optional<MatchCriterion> matchCriterion() const override;
    // A copy of the node that shares no object with it (scan location included): the node archived
    // in full and decoded again. Null, logged, when the copy has no node or the round trip fails.
    QNBaseNodePtr buildStorableNode() const override;
    NodeLocationPtr nodeLocation() const override;
    NodeAttributesPtr nodeAttributes() const override;

private:
    std::shared_ptr<QNDuplicate> duplicate_;
};

// A stored group as a candidate group.
class StoredEquivalenceCandidateInfo final : public EquivalenceCandidateInfo {
public:
    explicit StoredEquivalenceCandidateInfo(std::shared_ptr<QNEquivalence> equivalence) : equivalence_(std::move(equivalence)) {}

    // The members in the group's order (by identifier).
    std::vector<std::shared_ptr<const DuplicateCandidateInfo>> duplicateInfos() const override;
    std::size_t duplicatesCount() const override;
    EquivalenceKind equivalenceKind() const override;
    // The first member's; none for a group without members.
    std::optional<MatchCriterion> matchCriterion() const override;

private:
    std::shared_ptr<QNEquivalence> equivalence_;
};

bool isActive(QNEquivalence& equivalence);
// Makes the next isActive(equivalence) work its answer out again.
void resetIsActive(QNEquivalence& equivalence);
// False for a finding without a copy, or whose copy has no group.
bool isActive(QNRecentDuplicate& recentDuplicate);

// The findings of the copies that have one, in the copies' order.
std::vector<std::shared_ptr<QNRecentDuplicate>> recentDuplicatesOf(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates);

}  // namespace quorin
