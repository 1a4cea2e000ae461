/*
 * Checks the undo manager through a counter whose changes register their own inverses, and a fake
 * main loop whose turns the tests end by hand. A change made outside any group opens an event
 * group, which stays pending until endTurn() runs the scheduled close or undo() closes it early.
 * Undoing a set() runs another set(), so the tests can follow the recorded old values in both
 * directions.
 */
#include "platform/undo/UndoManager.h"
#include "platform/undo/UndoGrouping.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using quorin::undo::DisableUndo;
using quorin::undo::UndoAction;
using quorin::undo::UndoManager;

namespace {

// A value whose every change registers its inverse, as a model object does.
struct Counter : std::enable_shared_from_this<Counter> {
    explicit Counter(UndoManager& manager) : manager(manager) {}
    // The old value is read before the assignment. Undoing calls set() again, which registers the
    // inverse of the inverse, and that is how redo gets its step. The Counter must be owned by a
    // shared_ptr, or shared_from_this() throws.
    void set(int newValue) {
        int old = value;
        manager.registerUndo<Counter>(shared_from_this(), [old](Counter& c) { c.set(old); });
        value = newValue;
    }
    UndoManager& manager;
    int value = 0;
};

// Stands in for the main loop: callbacks scheduled for the end of the turn run on endTurn().
struct Turns {
    std::vector<std::function<void()>> pending;
    UndoManager::EndOfTurnScheduler scheduler() {
        return [this](std::function<void()> f) { pending.push_back(std::move(f)); };
    }
    void endTurn() {
        // The list is moved out first, so a close that schedules itself again while running lands
        // in the next turn and does not change the vector being walked.
        auto now = std::move(pending);
        pending.clear();
        for (auto& f : now) f();
    }
};

class UndoManagerTest : public ::testing::Test {
protected:
    void SetUp() override { manager.setEndOfTurnScheduler(turns.scheduler()); }
    Turns turns;
    UndoManager manager;
    std::shared_ptr<Counter> counter = std::make_shared<Counter>(manager);
};

}  // namespace

TEST_F(UndoManagerTest, NamedGroupUndoesAsOneStepAndRedoKeepsTheName) {
    quorin::undo::performActionNamed(manager, "Change Twice", [&](UndoManager&) {
        counter->set(1);
        counter->set(2);
    });
    EXPECT_TRUE(manager.canUndo());
    EXPECT_EQ(manager.undoActionName(), "Change Twice");

    // The steps hold 0 and 1 and run as 1, then 0. Their own registrations hold 2 and 1, so redo
    // runs 1, then 2.
    manager.undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_FALSE(manager.canUndo());
    ASSERT_TRUE(manager.canRedo());
    EXPECT_EQ(manager.redoActionName(), "Change Twice");

    manager.redo();
    EXPECT_EQ(counter->value, 2);
    EXPECT_EQ(manager.undoActionName(), "Change Twice");
    EXPECT_FALSE(manager.canRedo());

    manager.undo();
    EXPECT_EQ(counter->value, 0);
}

TEST_F(UndoManagerTest, ChangeWithRegistrationOffLeavesNothingToUndo) {
    quorin::undo::performBlock(manager, DisableUndo{}, [&](UndoManager&) { counter->set(5); });
    EXPECT_FALSE(manager.canUndo());
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());
    turns.endTurn();
    EXPECT_FALSE(manager.canUndo());

    // Disabling nests: one enable of two disables keeps registration off.
    manager.disableUndoRegistration();
    manager.disableUndoRegistration();
    manager.enableUndoRegistration();
    // Two disables and one enable leave the count at 1, so this change is still ignored.
    counter->set(6);
    manager.enableUndoRegistration();
    EXPECT_FALSE(manager.canUndo());
}

TEST_F(UndoManagerTest, NestedGroupsUndoAsOne) {
    manager.beginUndoGrouping();
    manager.setActionName("Outer");
    counter->set(1);
    quorin::undo::performActionNamed(manager, "Inner", [&](UndoManager&) { counter->set(2); });
    counter->set(3);
    manager.endUndoGrouping();
    EXPECT_EQ(manager.undoActionName(), "Outer");

    // Recorded are 0, a nested group holding 1, and 2, so undo runs 2, 1, 0. The inverses 3, 2, 1
    // are registered flat in one group, and redo runs them as 1, 2, 3.
    manager.undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_FALSE(manager.canUndo());
    manager.redo();
    EXPECT_EQ(counter->value, 3);
}

TEST_F(UndoManagerTest, ActionOfDeadTargetIsSkipped) {
    auto other = std::make_shared<Counter>(manager);
    quorin::undo::performActionNamed(manager, "Both", [&](UndoManager&) {
        counter->set(1);
        other->set(7);
    });
    // Drops the only strong reference. The stored action holds its target weakly, so this step is
    // skipped, and the redo step comes from the counter's action alone.
    other.reset();
    manager.undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_TRUE(manager.canRedo());
}

TEST_F(UndoManagerTest, IsUndoingWhileTheInverseRuns) {
    std::vector<std::pair<bool, bool>> seen;
    auto probe = std::make_shared<int>(0);
    // The action registers itself again when it runs, which gives the undo a redo step; without
    // that, redo() would find an empty stack and the second entry would be missing.
    std::function<void()> registerProbe = [&] {
        manager.registerUndo(std::weak_ptr<const void>(probe), [&] {
            seen.emplace_back(manager.isUndoing(), manager.isRedoing());
            registerProbe();
        });
    };
    quorin::undo::performActionNamed(manager, "Probe", [&](UndoManager&) { registerProbe(); });
    manager.undo();
    manager.redo();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, false));
    EXPECT_EQ(seen[1], std::make_pair(false, true));
    EXPECT_FALSE(manager.isUndoing());
    EXPECT_FALSE(manager.isRedoing());
}

TEST_F(UndoManagerTest, AContinuedStepSaysItIsUndoingOrRedoingAndTakesNoRegistration) {
    counter->set(1);
    turns.endTurn();
    ASSERT_TRUE(manager.canUndo());
    for (const bool undoing : {true, false}) {
        SCOPED_TRACE(undoing);
        {
            UndoManager::ContinuedStep later(manager, undoing);
            EXPECT_EQ(manager.isUndoing(), undoing);
            EXPECT_EQ(manager.isRedoing(), !undoing);
            EXPECT_FALSE(manager.isUndoRegistrationEnabled());
            // Changes the value without recording it, so the single step still holds 0, the value
            // before the first change.
            counter->set(2);
        }
        EXPECT_FALSE(manager.isUndoing());
        EXPECT_FALSE(manager.isRedoing());
        EXPECT_TRUE(manager.isUndoRegistrationEnabled());
        turns.endTurn();
    }
    // The only step is the first change's.
    manager.undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_FALSE(manager.canUndo());
    ASSERT_TRUE(manager.canRedo());

    // Inside an undo it leaves the flag set on the way out.
    std::vector<bool> undoingAfter;
    auto probe = std::make_shared<int>(0);
    manager.registerUndo(std::weak_ptr<const void>(probe), [&] {
        { UndoManager::ContinuedStep part(manager, true); }
        // undo() had already set the flag, so the ContinuedStep put back true instead of clearing
        // it.
        undoingAfter.push_back(manager.isUndoing());
    });
    turns.endTurn();
    manager.undo();
    EXPECT_EQ(undoingAfter, std::vector<bool>{true});
    EXPECT_FALSE(manager.isUndoing());
}

TEST_F(UndoManagerTest, EventGroupClosesAtEndOfTurnButNotInsideAnOpenGroup) {
    counter->set(1);
    counter->set(2);
    EXPECT_EQ(manager.groupingLevel(), 1u);
    turns.endTurn();
    EXPECT_EQ(manager.groupingLevel(), 0u);
    counter->set(3);
    turns.endTurn();

    // The first turn recorded 0 and 1 as one step and the second recorded 2, so the two undos give
    // 2 and then 0.
    manager.undo();
    EXPECT_EQ(counter->value, 2);  // one turn, one step
    manager.undo();
    EXPECT_EQ(counter->value, 0);

    counter->set(4);
    manager.beginUndoGrouping();
    counter->set(5);
    // Two groups are open, so the scheduled close only schedules itself again. The endTurn() after
    // the inner group has closed finds one group left and ends it.
    turns.endTurn();
    EXPECT_EQ(manager.groupingLevel(), 2u);
    manager.endUndoGrouping();
    turns.endTurn();
    EXPECT_EQ(manager.groupingLevel(), 0u);
    // The step holds 0 and a nested group holding 4, so one undo takes the counter from 5 to 4 to
    // 0.
    manager.undo();
    EXPECT_EQ(counter->value, 0);
}

TEST_F(UndoManagerTest, UndoClosesAPendingEventGroupAndNewChangeClearsRedo) {
    counter->set(1);
    EXPECT_TRUE(manager.canUndo());
    manager.undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_TRUE(manager.canRedo());
    counter->set(9);
    EXPECT_FALSE(manager.canRedo());
}

TEST_F(UndoManagerTest, ThrowingBlockStillClosesItsGroupKeepingItsChanges) {
    EXPECT_THROW(quorin::undo::performBlock(manager, UndoAction{"Fails"},
                                            [&](UndoManager&) {
                                                // Registered before the throw, so the closed group
                                                // keeps this step and the later undo returns to 0.
                                                counter->set(1);
                                                throw std::runtime_error("boom");
                                            }),
                 std::runtime_error);
    EXPECT_EQ(manager.groupingLevel(), 0u);
    EXPECT_EQ(manager.undoActionName(), "Fails");
    EXPECT_THROW(quorin::undo::performBlockWithDisabledUndoRegistration(
                     manager, [](UndoManager&) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());
    manager.undo();
    EXPECT_EQ(counter->value, 0);
}

TEST_F(UndoManagerTest, RemoveActionsByTargetAndAll) {
    auto other = std::make_shared<Counter>(manager);
    quorin::undo::performActionNamed(manager, "A", [&](UndoManager&) { other->set(3); });
    quorin::undo::performActionNamed(manager, "B", [&](UndoManager&) {
        counter->set(1);
        other->set(4);
    });
    manager.removeAllActions(other.get());
    EXPECT_EQ(manager.undoActionName(), "B");  // "A" held only the other target and is gone
    manager.undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_EQ(other->value, 4);
    EXPECT_FALSE(manager.canUndo());

    counter->set(2);
    // The change to 2 sits in an open event group. Its steps are cleared while the group itself
    // stays open, and an empty group does not count for canUndo().
    manager.removeAllActions();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
}

TEST_F(UndoManagerTest, ListenersHearChangesUntilTheirSubscriptionEnds) {
    std::vector<UndoManager::Event> events;
    auto subscription = manager.subscribe([&](UndoManager::Event e) { events.push_back(e); });
    quorin::undo::performActionNamed(manager, "A", [&](UndoManager&) { counter->set(1); });
    manager.undo();
    EXPECT_NE(std::find(events.begin(), events.end(), UndoManager::Event::willUndo), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), UndoManager::Event::didUndo), events.end());
    // The Subscription owned the listener and the manager has only a weak pointer to it, so the
    // events of the redo below reach nobody.
    subscription.reset();
    events.clear();
    manager.redo();
    EXPECT_TRUE(events.empty());
}

TEST(UndoManagerLifetime, ScheduledCloseAfterManagerIsGoneDoesNothing) {
    Turns turns;
    {
        // Destroyed at the end of this block while its close is still queued. The queued callback
        // refers to the manager through a weak pointer, finds it expired and returns.
        UndoManager manager;
        manager.setEndOfTurnScheduler(turns.scheduler());
        manager.registerUndo([] {});
    }
    ASSERT_EQ(turns.pending.size(), 1u);
    turns.endTurn();  // must not touch the destroyed manager (AddressSanitizer build)
}
