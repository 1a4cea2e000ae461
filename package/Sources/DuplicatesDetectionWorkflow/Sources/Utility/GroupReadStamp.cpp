#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupReadStamp.h"

#include <utility>

#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

namespace {

// The node a copy holds decoded, without decoding it: none while it holds none, null when its
// bytes held no node. A node set in place of one decoded from the same bytes is another node.
std::optional<const QNBaseNode*> decodedNodeOf(QNDuplicate& member) {
    using State = FetchableValue<std::shared_ptr<QNBaseNode>>::State;
    const auto& slot = member.privateNode();
    if (slot.state() == State::fetchFailed) return nullptr;
    if (slot.state() != State::fetchSucceeded || !slot.value()) return std::nullopt;
    return slot.value()->get();
}

}  // namespace

GroupReadStamp::MemberStamp::MemberStamp(std::shared_ptr<QNDuplicate> read)
    : member(std::move(read)),
      valuesChangeCount(member->valuesChangeCount()),
      node(decodedNodeOf(*member)),
      detectedDifferences(hasDetectedDifferences(*member)) {}

bool GroupReadStamp::MemberStamp::holds() const {
    return member->valuesChangeCount() == valuesChangeCount && decodedNodeOf(*member) == node &&
           hasDetectedDifferences(*member) == detectedDifferences;
}

GroupReadStamp::GroupReadStamp(const QNEquivalence& group, std::vector<std::shared_ptr<QNDuplicate>> members)
    : groupValuesChangeCount_(group.valuesChangeCount()), groupRelationshipsChangeCount_(group.relationshipsChangeCount()) {
    members_.reserve(members.size());
    for (auto& member : members) members_.emplace_back(std::move(member));
}

std::optional<GroupReadStamp> GroupReadStamp::retakenAfterValuesSetBack(const QNEquivalence& group) const {
    if (group.relationshipsChangeCount() != groupRelationshipsChangeCount_) return std::nullopt;
    for (const auto& member : members_) {
        if (!member.holds()) return std::nullopt;
    }
    auto retaken = *this;
    retaken.groupValuesChangeCount_ = group.valuesChangeCount();
    return retaken;
}

bool GroupReadStamp::holds(const QNEquivalence& group) const {
    // The membership first: while it holds, the members listed are all of them, and alive.
    if (group.relationshipsChangeCount() != groupRelationshipsChangeCount_ || group.valuesChangeCount() != groupValuesChangeCount_) {
        return false;
    }
    for (const auto& member : members_) {
        if (!member.holds()) return false;
    }
    return true;
}

}  // namespace quorin
