#pragma once
// FinishedGroups<Info>: the groups of an exact accumulation that has finished, in a flat form.
//
// A finished scan's accumulators outlive the scan: the monitor merges them into its own and must
// know every size seen, so that a new file of an earlier size still asks for both digests. What it
// reads of them is each group's info and each member's node and info. Kept as live objects, every
// file cost a member object and an entry in the index by path, and a file alone in its size a group
// object, its member vector and an index entry by criterion besides: some hundreds of bytes. Here a
// group is its info and the end of its members, and a member its node, and its own info only for a
// kind whose info is more than its criterion (where it is, the group's info stands for each member).
//
// Groups and members keep their order; empty groups are kept too (a merge still makes them).

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "FileServices/Sources/Matching/MatchingNode.h"

namespace quorin {

// Whether an info says no more than its criterion, so that equal criteria make interchangeable infos.
template <typename Info>
inline constexpr bool kInfoIsItsCriterion = requires { requires Info::kIsItsCriterion; };

template <typename Info>
class FinishedGroups {
public:
    static constexpr bool kMembersShareGroupInfo = kInfoIsItsCriterion<Info>;

    FinishedGroups(std::size_t groupCount, std::size_t memberCount) {
        groups_.reserve(groupCount);
        nodes_.reserve(memberCount);
        if constexpr (!kMembersShareGroupInfo) memberInfos_.reserve(memberCount);
    }

    // Opens the next group; the members appended after it are its own.
    void appendGroup(std::shared_ptr<const Info> info) { groups_.push_back({std::move(info), nodes_.size()}); }
    void appendMember(MatchingNodePtr node, const std::shared_ptr<const Info>& info) {
        nodes_.push_back(std::move(node));
        groups_.back().end = nodes_.size();
        if constexpr (!kMembersShareGroupInfo) memberInfos_.push_back(info);
    }

    // Calls body(groupInfo, members) for each group in order, where members(visit) calls
    // visit(node, info) for each of the group's members in order.
    template <typename Body>
    void forEachGroup(Body&& body) const {
        std::size_t begin = 0;
        for (const auto& group : groups_) {
            body(group.info, [&](auto&& visit) {
                for (std::size_t index = begin; index < group.end; ++index) visit(nodes_[index], memberInfo(group, index));
            });
            begin = group.end;
        }
    }

    const std::vector<MatchingNodePtr>& nodes() const { return nodes_; }

private:
    struct Group {
        std::shared_ptr<const Info> info;
        // One past the group's last member; its first follows the previous group's last.
        std::size_t end;
    };

    const std::shared_ptr<const Info>& memberInfo(const Group& group, std::size_t index) const {
        if constexpr (kMembersShareGroupInfo) {
            return group.info;
        } else {
            return memberInfos_[index];
        }
    }

    std::vector<Group> groups_;
    std::vector<MatchingNodePtr> nodes_;
    // Each member's own info, beside its node; empty where members share their group's info.
    std::vector<std::shared_ptr<const Info>> memberInfos_;
};

}  // namespace quorin
