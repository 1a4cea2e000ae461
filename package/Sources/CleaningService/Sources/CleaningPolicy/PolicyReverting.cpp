// Putting one item back: the actions of its note undone last first.

#include <algorithm>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/Sources/Model/CleaningNote.h"

namespace quorin {

namespace {

constexpr const char* kRevertingJob = "Reverting";

// The first outcome stays: an item that already has a state keeps both it and its actions.
// `inEffect` lists the actions that still hold, so the record matches what is left on disk.
void failRevertingItem(RevertingItem& item, CleaningError error, CleaningActions inEffect) {
    if (item.state()) return;
    item.setState(error);
    item.setActionsInEffect(std::move(inEffect));
}

}  // namespace

void CleaningPolicy::revertItem(RevertingItem& item, CleaningContext& context) const {
    const auto& session = *context.session();
    if (session.isFakeRemove()) {
        context.wait(session.fakeRemoveTimeout());
        return;
    }
    const CleaningActions& actions = item.cleaningNote()->actions();
    // An action that cannot be undone (a permanent removal) would leave the item half put back:
    // nothing is undone then.
    const bool revertible = std::all_of(actions.begin(), actions.end(), [&](const auto& action) {
        // An action that cannot be reverted does not block the rest if its effect is already gone.
        return action->canRevert() || context.isUndoneAlready(*action, item);
    });
    if (!revertible) {
        const CleaningError impossible(CleaningError::revertIsImpossible);
        session.logError(impossible.toError(), std::optional<std::string>(kRevertingJob), item.sourceURL().path());
        failRevertingItem(item, impossible, actions);
        return;
    }
    // revertLast lowers `remaining` as it undoes, so the loop has no step of its own. With three
    // actions, undoing the third leaves 2; if the second then fails, the first two are recorded as
    // still in effect.
    for (std::size_t remaining = actions.size(); remaining > 0;) {
        auto reverted = context.revertLast(actions, remaining, item);
        if (reverted.ok()) continue;
        // An error with no cleaning counterpart is logged as it came, while the item gets
        // `undefined`.
        const auto mapped = mappedCleaningError(reverted.error());
        session.logError(mapped ? mapped->toError() : reverted.error(), std::optional<std::string>(kRevertingJob),
                         item.sourceURL().path());
        failRevertingItem(item, mapped.value_or(CleaningError(CleaningError::undefined)),
                          CleaningActions(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(remaining)));
        return;
    }
}

}  // namespace quorin
