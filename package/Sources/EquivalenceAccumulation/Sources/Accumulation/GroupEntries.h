#pragma once
// GroupEntry and GroupEntries: dispatch groups entered for one piece of work, each left exactly
// once: by leave(), or when the entry is destroyed (work that was dropped without running still
// leaves). Move-only; a moved-from entry leaves nothing.
//
// Cost: a GroupEntry is one group handle, moved as one; GroupEntries keeps its first two entries
// in place and further ones in a list. The matching engine enters one or two groups for every add
// and every request, on its one serial queue, where an allocation per entry showed.

#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchGroup.h"

namespace quorin {

// One group, entered when the entry is made.
class GroupEntry {
public:
    explicit GroupEntry(const dispatch::DispatchGroup& group) : group_(group) { group.enter(); }
    GroupEntry(GroupEntry&& other) noexcept : group_(std::exchange(other.group_, std::nullopt)) {}
    GroupEntry& operator=(GroupEntry&& other) noexcept {
        if (this != &other) {
            leave();
            group_ = std::exchange(other.group_, std::nullopt);
        }
        return *this;
    }
    GroupEntry(const GroupEntry&) = delete;
    GroupEntry& operator=(const GroupEntry&) = delete;
    ~GroupEntry() { leave(); }

    void leave() {
        if (group_) std::exchange(group_, std::nullopt)->leave();
    }

private:
    std::optional<dispatch::DispatchGroup> group_;  // none once left or moved from
};

// Any number of groups; leaves them in the order they were entered.
class GroupEntries {
public:
    GroupEntries() = default;
    GroupEntries(GroupEntries&& other) noexcept
        : first_(std::exchange(other.first_, std::nullopt)),
          second_(std::exchange(other.second_, std::nullopt)),
          more_(std::exchange(other.more_, {})) {}
    GroupEntries& operator=(GroupEntries&& other) noexcept {
        if (this != &other) {
            leave();
            first_ = std::exchange(other.first_, std::nullopt);
            second_ = std::exchange(other.second_, std::nullopt);
            more_ = std::exchange(other.more_, {});
        }
        return *this;
    }
    GroupEntries(const GroupEntries&) = delete;
    GroupEntries& operator=(const GroupEntries&) = delete;
    ~GroupEntries() { leave(); }

    void enter(const dispatch::DispatchGroup& group) {
        if (!first_) {
            first_.emplace(group);
        } else if (!second_) {
            second_.emplace(group);
        } else {
            more_.emplace_back(group);
        }
    }
    void leave() {
        first_.reset();
        second_.reset();
        for (auto& entry : more_) entry.leave();
        more_.clear();
    }

private:
    // Filled in this order; all empty again once left or moved from.
    std::optional<GroupEntry> first_;
    std::optional<GroupEntry> second_;
    std::vector<GroupEntry> more_;
};

}  // namespace quorin
