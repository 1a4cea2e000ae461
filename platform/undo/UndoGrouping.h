#pragma once
// Named undoable edits and registration switches around a block. Every helper restores the
// manager's state on the way out, also when the block throws: a named group is closed (keeping
// the changes the block made before it failed) and registration is enabled again.

#include <string>
#include <utility>
#include <variant>

#include "platform/undo/UndoManager.h"

namespace quorin::undo {

// How a block's changes are recorded: as one step with an action name, or not at all.
struct UndoAction {
    std::string name;
};
struct DisableUndo {};
using BlockPerformingOptions = std::variant<UndoAction, DisableUndo>;

// Opens a group named `name`; the caller closes it.
inline void beginUndoGroupingActionNamed(UndoManager& manager, const std::string& name) {
    manager.beginUndoGrouping();
    manager.setActionName(name);
}

// Closes the group it opened when it goes out of scope.
class ScopedUndoGroup {
public:
    ScopedUndoGroup(UndoManager& manager, const std::string& name) : manager_(manager) {
        beginUndoGroupingActionNamed(manager_, name);
    }
    ~ScopedUndoGroup() { manager_.endUndoGrouping(); }
    ScopedUndoGroup(const ScopedUndoGroup&) = delete;
    ScopedUndoGroup& operator=(const ScopedUndoGroup&) = delete;

private:
    UndoManager& manager_;
};

// Disables registration while it lives.
class ScopedUndoRegistrationDisabled {
public:
    explicit ScopedUndoRegistrationDisabled(UndoManager& manager) : manager_(manager) {
        manager_.disableUndoRegistration();
    }
    ~ScopedUndoRegistrationDisabled() { manager_.enableUndoRegistration(); }
    ScopedUndoRegistrationDisabled(const ScopedUndoRegistrationDisabled&) = delete;
    ScopedUndoRegistrationDisabled& operator=(const ScopedUndoRegistrationDisabled&) = delete;

private:
    UndoManager& manager_;
};

template <typename Block>
decltype(auto) performActionNamed(UndoManager& manager, const std::string& name, Block&& block) {
    ScopedUndoGroup group(manager, name);
    return std::forward<Block>(block)(manager);
}

template <typename Block>
decltype(auto) performBlockWithDisabledUndoRegistration(UndoManager& manager, Block&& block) {
    ScopedUndoRegistrationDisabled disabled(manager);
    return std::forward<Block>(block)(manager);
}

template <typename Block>
decltype(auto) performBlock(UndoManager& manager, const BlockPerformingOptions& options, Block&& block) {
    if (const auto* action = std::get_if<UndoAction>(&options)) {
        return performActionNamed(manager, action->name, std::forward<Block>(block));
    }
    return performBlockWithDisabledUndoRegistration(manager, std::forward<Block>(block));
}

}  // namespace quorin::undo
