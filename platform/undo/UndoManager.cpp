/*
 * Collects inverse actions into nested groups and runs them backwards to undo or redo a change.
 * Registrations pass through addStep into the innermost open group, and endUndoGrouping moves a
 * finished group into its parent or, at the top level, onto one of two stacks. Undo and redo share
 * performTopGroup, which opens a group of its own so that whatever the actions register becomes
 * the opposite step.
 */
#include "platform/undo/UndoManager.h"

#include <algorithm>
#include <utility>

namespace quorin::undo {

UndoManager::Subscription::~Subscription() = default;

void UndoManager::Subscription::reset() { listener_.reset(); }

UndoManager::UndoManager() : self_(std::make_shared<UndoManager*>(this)) {}

UndoManager::~UndoManager() = default;

void UndoManager::setEndOfTurnScheduler(EndOfTurnScheduler scheduler) {
    scheduler_ = std::move(scheduler);
    if (eventGroupOpen_) scheduleEventGroupClose();
}

void UndoManager::registerUndo(Action action) {
    Step step;
    step.action = std::move(action);
    addStep(std::move(step));
}

void UndoManager::registerUndo(std::weak_ptr<const void> target, Action action) {
    Step step;
    step.hasTarget = true;
    // The address is taken before target is moved from. It serves only for comparison in
    // removeTarget; whether the action may run is asked of the weak pointer.
    step.targetKey = target.lock().get();
    step.target = std::move(target);
    step.action = std::move(action);
    addStep(std::move(step));
}

void UndoManager::addStep(Step step) {
    if (disabledCount_ > 0) return;
    // Inverses registered during an undo or redo must not wipe the redo stack. The disabled check
    // comes first, so an ignored registration leaves the stack alone too.
    if (!undoing_ && !redoing_) redoStack_.clear();
    if (openGroups_.empty()) {
        if (!groupsByEvent_) {
            // Without event grouping a lone registration is a step of its own.
            Group group;
            group.steps.push_back(std::move(step));
            undoStack_.push_back(std::move(group));
            notify(Event::didCloseUndoGroup);
            return;
        }
        beginUndoGrouping();
        eventGroupOpen_ = true;
        scheduleEventGroupClose();
    }
    openGroups_.back().steps.push_back(std::move(step));
}

// wasSet_ is read before the body raises the flag, so the destructor restores the earlier value
// instead of plain false.
UndoManager::ContinuedStep::ContinuedStep(UndoManager& manager, bool undoing)
    : manager_(manager), flag_(undoing ? manager.undoing_ : manager.redoing_), wasSet_(flag_) {
    flag_ = true;
    manager_.disableUndoRegistration();
}

UndoManager::ContinuedStep::~ContinuedStep() {
    manager_.enableUndoRegistration();
    flag_ = wasSet_;
}

void UndoManager::disableUndoRegistration() { ++disabledCount_; }

void UndoManager::enableUndoRegistration() {
    if (disabledCount_ > 0) --disabledCount_;
}

void UndoManager::beginUndoGrouping() {
    openGroups_.emplace_back();
    notify(Event::didOpenUndoGroup);
}

void UndoManager::endUndoGrouping() {
    if (openGroups_.empty()) return;
    // Listeners settle their pending changes while the group can still take their registrations.
    notify(Event::checkpoint);
    Group group = std::move(openGroups_.back());
    openGroups_.pop_back();
    if (!openGroups_.empty()) {
        Group& parent = openGroups_.back();
        if (!group.steps.empty()) {
            // An unnamed parent takes the name of a child that has steps. This must precede the
            // move below, which empties group.
            if (parent.name.empty()) parent.name = group.name;
            Step step;
            step.nested = std::make_shared<Group>(std::move(group));
            parent.steps.push_back(std::move(step));
        }
    } else {
        eventGroupOpen_ = false;
        if (!group.steps.empty()) (undoing_ ? redoStack_ : undoStack_).push_back(std::move(group));
    }
    notify(Event::didCloseUndoGroup);
}

void UndoManager::scheduleEventGroupClose() {
    if (!scheduler_ || eventCloseScheduled_) return;
    eventCloseScheduled_ = true;
    std::weak_ptr<UndoManager*> weakSelf = self_;
    scheduler_([weakSelf] {
        if (auto self = weakSelf.lock()) (*self)->closeEventGroupAtEndOfTurn();
    });
}

void UndoManager::closeEventGroupAtEndOfTurn() {
    // Cleared first, or scheduleEventGroupClose would refuse the retry below. The group may
    // already be closed, for example by an undo() in the same turn.
    eventCloseScheduled_ = false;
    if (!eventGroupOpen_) return;
    if (openGroups_.size() == 1) {
        endUndoGrouping();
    } else {
        // A caller's group is still open inside the event group: try again next turn.
        scheduleEventGroupClose();
    }
}

void UndoManager::setActionName(const std::string& name) {
    if (!openGroups_.empty()) {
        openGroups_.back().name = name;
    } else if (!undoStack_.empty()) {
        undoStack_.back().name = name;
    } else {
        return;
    }
    notify(Event::didChangeActionName);
}

bool UndoManager::canUndo() const {
    if (!undoStack_.empty()) return true;
    // A pending event group with steps counts, because undo() closes it before looking at the
    // stack.
    return eventGroupOpen_ && openGroups_.size() == 1 && !openGroups_.front().steps.empty();
}

bool UndoManager::canRedo() const { return !redoStack_.empty(); }

std::string UndoManager::undoActionName() const {
    if (eventGroupOpen_ && openGroups_.size() == 1 && !openGroups_.front().steps.empty()) return openGroups_.front().name;
    return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const { return redoStack_.empty() ? std::string() : redoStack_.back().name; }

void UndoManager::undo() {
    if (eventGroupOpen_ && openGroups_.size() == 1) endUndoGrouping();
    // While an undo runs its inverse group is open, so an action that calls undo() again stops
    // here without effect.
    if (!openGroups_.empty() || undoStack_.empty()) return;
    notify(Event::willUndo);
    performTopGroup(undoStack_, true);
    notify(Event::didUndo);
}

void UndoManager::redo() {
    if (eventGroupOpen_ && openGroups_.size() == 1) endUndoGrouping();
    if (!openGroups_.empty() || redoStack_.empty()) return;
    notify(Event::willRedo);
    performTopGroup(redoStack_, false);
    notify(Event::didRedo);
}

void UndoManager::performTopGroup(std::vector<Group>& from, bool undoing) {
    Group group = std::move(from.back());
    from.pop_back();
    // Closes the inverse group and clears the flag even when an action throws.
    struct Guard {
        UndoManager& manager;
        bool& flag;
        ~Guard() {
            // The group must close while the flag is still set: endUndoGrouping reads undoing_ to
            // pick the stack, and with it cleared an undo's inverse would go back on the undo
            // stack.
            manager.endUndoGrouping();
            flag = false;
        }
    };
    bool& flag = undoing ? undoing_ : redoing_;
    flag = true;
    beginUndoGrouping();
    openGroups_.back().name = group.name;
    Guard guard{*this, flag};
    runGroup(group);
}

void UndoManager::runGroup(const Group& group) {
    // Newest first, so each action meets the state its change left behind. After 0 to 1 to 2 the
    // steps restore 0 and 1; run backwards they give 1, then 0.
    for (auto it = group.steps.rbegin(); it != group.steps.rend(); ++it) {
        if (it->nested) {
            runGroup(*it->nested);
        } else if (!it->hasTarget || !it->target.expired()) {
            it->action();
        }
    }
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    for (Group& group : openGroups_) group.steps.clear();
    notify(Event::didRemoveActions);
}

// Returns whether the group is left empty, so that callers can drop it; nested groups are handled
// the same way. hasTarget is checked because a step without a target also has a null key.
bool UndoManager::removeTarget(Group& group, const void* target) {
    auto& steps = group.steps;
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [target](Step& step) {
                                   if (step.nested) return removeTarget(*step.nested, target);
                                   return step.hasTarget && step.targetKey == target;
                               }),
                steps.end());
    return steps.empty();
}

void UndoManager::removeAllActions(const void* target) {
    for (auto* stack : {&undoStack_, &redoStack_}) {
        stack->erase(std::remove_if(stack->begin(), stack->end(),
                                    [target](Group& group) { return removeTarget(group, target); }),
                     stack->end());
    }
    for (Group& group : openGroups_) removeTarget(group, target);
    notify(Event::didRemoveActions);
}

// The manager keeps only a weak pointer. The returned Subscription is the owner, so discarding it
// ends the listening at once.
UndoManager::Subscription UndoManager::subscribe(Listener listener) {
    auto shared = std::make_shared<Listener>(std::move(listener));
    listeners_.push_back(shared);
    return Subscription(shared);
}

void UndoManager::notify(Event event) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](const std::weak_ptr<Listener>& l) { return l.expired(); }),
                     listeners_.end());
    // Walks a copy, since a listener may subscribe or cause another notify() and so change the
    // list. The locked pointer keeps a listener alive through its call even if it drops its own
    // Subscription.
    auto snapshot = listeners_;
    for (const auto& weak : snapshot) {
        if (auto listener = weak.lock()) (*listener)(event);
    }
}

}  // namespace quorin::undo
