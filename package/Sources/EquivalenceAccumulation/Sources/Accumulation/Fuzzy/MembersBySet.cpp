/*
 * Works in two passes: the first asks once for each member's set and counts the set sizes, the
 * second opens a group at a set's first member, which fixes the order of the groups.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MembersBySet.h"

#include <limits>

namespace quorin {

MemberGroups groupMembersBySet(std::size_t memberCount, std::size_t setCount,
                               const std::function<std::optional<std::uint32_t>(std::size_t)>& setOfMember) {
    constexpr auto kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> setOf(memberCount, kNone);
    std::vector<std::uint32_t> sizeOfSet(setCount, 0);
    for (std::size_t member = 0; member < memberCount; ++member) {
        if (const auto set = setOfMember(member)) {
            setOf[member] = *set;
            ++sizeOfSet[*set];
        }
    }
    std::vector<std::uint32_t> groupOfSet(setCount, kNone);
    MemberGroups groups;
    for (std::size_t member = 0; member < memberCount; ++member) {
        const auto set = setOf[member];
        // The sizes are final by now, so a set of one never opens a group: members in sets 1, 0, 1
        // give the single group {0, 2}.
        if (set == kNone || sizeOfSet[set] < 2) continue;
        if (groupOfSet[set] == kNone) {
            groupOfSet[set] = static_cast<std::uint32_t>(groups.size());
            groups.emplace_back().reserve(sizeOfSet[set]);
        }
        groups[groupOfSet[set]].push_back(member);
    }
    return groups;
}

}  // namespace quorin
