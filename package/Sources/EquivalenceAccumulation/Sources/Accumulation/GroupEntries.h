#pragma once
// GroupEntries: dispatch groups entered for one piece of work, left exactly once: by leave(), or
// when the entries are destroyed (work that was dropped without running still leaves). Leaves in
// the order the groups were entered. Move-only.

#include <utility>
#include <vector>

#include "platform/dispatch/DispatchGroup.h"

namespace quorin {

class GroupEntries {
public:
    GroupEntries() = default;
    GroupEntries(GroupEntries&& other) noexcept : groups_(std::exchange(other.groups_, {})) {}
    GroupEntries& operator=(GroupEntries&& other) noexcept {
        if (this != &other) {
            leave();
            groups_ = std::exchange(other.groups_, {});
        }
        return *this;
    }
    GroupEntries(const GroupEntries&) = delete;
    GroupEntries& operator=(const GroupEntries&) = delete;
    ~GroupEntries() { leave(); }

    void enter(const dispatch::DispatchGroup& group) {
        group.enter();
        groups_.push_back(group);
    }
    void leave() {
        for (const auto& group : std::exchange(groups_, {})) group.leave();
    }

private:
    std::vector<dispatch::DispatchGroup> groups_;
};

}  // namespace quorin
