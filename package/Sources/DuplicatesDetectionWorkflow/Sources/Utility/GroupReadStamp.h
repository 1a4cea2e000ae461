#pragma once
// What a reading of a group and its copies depended on: the group's stored values and
// relationships and, of every member read, its stored values, the node it holds decoded and whether
// its differences were detected. Taken right after the reading, with the members it read; it holds
// while all of these are as they were (equal change counts, the same nodes), so whatever was worked
// out of them then is still right. A selection change moves the group's values, an ignored,
// cleaned or put back copy its own.
//
// Checking costs O(members) and reads no value. Main thread only, like the groups.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorin {

class QNBaseNode;
class QNDuplicate;
class QNEquivalence;

class GroupReadStamp {
public:
    // Taken of `group` just after reading it while `members` were all its members.
    GroupReadStamp(const QNEquivalence& group, std::vector<std::shared_ptr<QNDuplicate>> members);

    bool holds(const QNEquivalence& group) const;
    // The same stamp taken over again after the group's stored values were set back to the very
    // ones it was taken of (the caller knows they are): none unless its relationships and every
    // member still hold.
    std::optional<GroupReadStamp> retakenAfterValuesSetBack(const QNEquivalence& group) const;

private:
    struct MemberStamp {
        explicit MemberStamp(std::shared_ptr<QNDuplicate> read);
        bool holds() const;

        std::shared_ptr<QNDuplicate> member;
        std::uint64_t valuesChangeCount = 0;
        std::optional<const QNBaseNode*> node;
        bool detectedDifferences = false;
    };

    std::vector<MemberStamp> members_;
    std::uint64_t groupValuesChangeCount_ = 0;
    std::uint64_t groupRelationshipsChangeCount_ = 0;
};

}  // namespace quorin
