#pragma once
// UndoManager: the undo/redo stacks of one document or store, used on one thread (the main thread
// for everything the user sees).
//
// Guarantees:
// - Actions are recorded in groups. Groups nest; a closed nested group is one step of its parent,
//   and only a closed top-level group becomes one undo (or redo) step. Empty groups are dropped.
// - A registration made while registration is disabled (a counter, so disabling nests) is ignored.
// - Grouping by event: a registration outside any group opens an event group, closed when the
//   current main-loop turn ends (through the injected end-of-turn scheduler), never while a group
//   the caller opened is still open inside it.
// - undo() runs the newest step's actions newest first with isUndoing() set; what they register
//   becomes the redo step, named as the undone step. redo() does the same the other way round.
//   A fresh registration outside undo/redo clears the redo stack.
// - Each action may name a target held weakly: an action whose target is gone is skipped, and
//   removeAllActions(target) forgets the target's actions.
// - Listeners are told of every change that may alter canUndo/canRedo or the action names; a
//   listener whose Subscription is gone is never called.
// Not thread-safe: every call comes from the thread that owns the manager.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorin::undo {

class UndoManager {
public:
    using Action = std::function<void()>;
    // Runs the given callback once the current main-loop turn ends.
    using EndOfTurnScheduler = std::function<void(std::function<void()>)>;

    enum class Event {
        checkpoint,  // a group is about to close: settle pending changes now
        didOpenUndoGroup,
        didCloseUndoGroup,
        willUndo,
        didUndo,
        willRedo,
        didRedo,
        didChangeActionName,
        didRemoveActions,
    };
    using Listener = std::function<void(Event)>;

    // Keeps a listener registered while it lives.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept = default;
        ~Subscription();
        void reset();

    private:
        friend class UndoManager;
        explicit Subscription(std::shared_ptr<Listener> listener) : listener_(std::move(listener)) {}
        std::shared_ptr<Listener> listener_;
    };

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void setEndOfTurnScheduler(EndOfTurnScheduler scheduler);
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool groupsByEvent) { groupsByEvent_ = groupsByEvent; }

    // Registration. The target-less form is always run; the targeted forms are skipped once the
    // target is gone.
    void registerUndo(Action action);
    void registerUndo(std::weak_ptr<const void> target, Action action);
    template <typename T>
    void registerUndo(const std::shared_ptr<T>& target, std::function<void(T&)> action) {
        std::weak_ptr<T> weak = target;
        registerUndo(std::weak_ptr<const void>(target), [weak, action = std::move(action)] {
            if (auto strong = weak.lock()) action(*strong);
        });
    }

    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabledCount_ == 0; }

    void beginUndoGrouping();
    void endUndoGrouping();
    std::size_t groupingLevel() const { return openGroups_.size(); }

    // Names the innermost open group's action (outside any group: the newest undo step).
    void setActionName(const std::string& name);
    std::string undoActionName() const;
    std::string redoActionName() const;

    bool canUndo() const;
    bool canRedo() const;
    // Closes a pending event group first. Does nothing when a caller's group is still open.
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // The later part of an undo or a redo too large for one turn of the main loop, which its action
    // began and goes on with in later turns: while it lives the manager says it is undoing (or
    // redoing) again, so that listeners take the changes for what they are, and takes no
    // registration (the inverse step was made when the action ran). Held for one part within one
    // turn; within an undo or redo itself it changes nothing but the registration.
    class ContinuedStep {
    public:
        ContinuedStep(UndoManager& manager, bool undoing);
        ~ContinuedStep();
        ContinuedStep(const ContinuedStep&) = delete;
        ContinuedStep& operator=(const ContinuedStep&) = delete;

    private:
        UndoManager& manager_;
        bool& flag_;
        const bool wasSet_;
    };

    void removeAllActions();
    void removeAllActions(const void* target);

    Subscription subscribe(Listener listener);

private:
    struct Step;
    struct Group {
        std::string name;
        std::vector<Step> steps;
    };
    struct Step {
        const void* targetKey = nullptr;
        bool hasTarget = false;
        std::weak_ptr<const void> target;
        Action action;
        std::shared_ptr<Group> nested;  // set for a closed nested group
    };

    void addStep(Step step);
    void closeEventGroupAtEndOfTurn();
    void scheduleEventGroupClose();
    void performTopGroup(std::vector<Group>& from, bool undoing);
    static void runGroup(const Group& group);
    static bool removeTarget(Group& group, const void* target);
    void notify(Event event);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    std::vector<Group> openGroups_;
    bool eventGroupOpen_ = false;      // openGroups_[0] was opened by a registration
    bool eventCloseScheduled_ = false;
    bool groupsByEvent_ = true;
    int disabledCount_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
    EndOfTurnScheduler scheduler_;
    std::vector<std::weak_ptr<Listener>> listeners_;
    std::shared_ptr<UndoManager*> self_;  // lets a scheduled close notice a destroyed manager
};

}  // namespace quorin::undo
