#pragma once
// The last step of every similarity grouping: members bucketed by the set their links joined them
// into. O(members + sets).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorin {

using MemberGroups = std::vector<std::vector<std::size_t>>;

// Buckets the members 0..memberCount-1 by the set that `setOfMember` names (a value below
// `setCount`; nothing leaves the member out) and returns the buckets of two or more members, each
// ascending, in ascending order of their first member.
MemberGroups groupMembersBySet(std::size_t memberCount, std::size_t setCount,
                               const std::function<std::optional<std::uint32_t>(std::size_t)>& setOfMember);

}  // namespace quorin
