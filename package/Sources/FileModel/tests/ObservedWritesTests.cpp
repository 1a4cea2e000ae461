#include <gtest/gtest.h>

#include <functional>

#include "FileModel/tests/EntityTestSupport.h"

using namespace quorin;
using filemodeltest::configuration;
using filemodeltest::NoticeCounter;

namespace {

class ObservedWritesTests : public filemodeltest::EntityStore {
protected:
    // The objects of one case: a saved group of copies 1 and 2 and a second group to move a copy
    // into, made while nobody observed any of them.
    struct Objects {
        std::shared_ptr<QNEquivalence> group;
        std::shared_ptr<QNDuplicate> first;
        std::shared_ptr<QNEquivalence> other;
    };

    Objects makeObjects(std::int64_t firstIdentifier) {
        Objects objects;
        objects.group = group(firstIdentifier, {firstIdentifier, firstIdentifier + 1},
                              configuration(SelectionStrategy::older, firstIdentifier, {firstIdentifier + 1}));
        objects.first = member(objects.group, firstIdentifier);
        objects.other = group(firstIdentifier + 10, {firstIdentifier + 10}, configuration(SelectionStrategy::older, firstIdentifier + 10, {}));
        return objects;
    }

    struct Case {
        const char* name;
        bool observesTheCopy;  // else the group
        const char* key;
        std::function<void(const Objects&)> write;
    };

    // Each write through an observed setter, of the object itself and of the group a derived key of
    // the copy follows.
    static std::vector<Case> cases() {
        return {
            {"group's flag", false, QNEquivalence::kExpandedKey, [](const Objects& o) { o.group->setExpanded(true); }},
            {"group's name", false, QNEquivalence::kLastResortNameKey, [](const Objects& o) { o.group->setLastResortName("renamed"); }},
            {"group's identifier", false, QNEquivalence::kUniqueIdentifierKey, [](const Objects& o) { o.group->setUniqueIdentifier(99); }},
            {"copy's flag", true, QNDuplicate::kIgnoredKey, [](const Objects& o) { o.first->setIgnored(true); }},
            {"copy's clean run", true, QNDuplicate::kCleanIDKey, [](const Objects& o) { o.first->setCleanID(7); }},
            {"copy's group", true, QNDuplicate::kEquivalenceKey, [](const Objects& o) { o.first->setEquivalence(o.other); }},
            {"copy's selection through its group", true, QNDuplicate::kSelectedKey,
             [](const Objects& o) {
                 o.group->setCurrentSelectionConfiguration(
                     configuration(SelectionStrategy::newer, o.first->identifier() + 1, {o.first->identifier()}));
             }},
        };
    }

    // Runs `check` for every case on objects of its own, made (and saved) before it runs.
    void forEachCase(const std::function<void(const Case&, const Objects&, kv::Object& observed)>& check) {
        std::int64_t firstIdentifier = 1;
        for (const auto& each : cases()) {
            SCOPED_TRACE(each.name);
            const auto objects = makeObjects(firstIdentifier);
            firstIdentifier += 100;
            check(each, objects, each.observesTheCopy ? static_cast<kv::Object&>(*objects.first) : *objects.group);
        }
    }
};

}  // namespace

// Objects are made with nobody observing them (as a scan's writer makes them). An observer that
// comes later hears each later write with the old and the new value, and undo takes the write back
// in one step, with a notice again.
TEST_F(ObservedWritesTests, AnObserverThatComesAfterTheObjectsHearsTheirWritesAndTheirUndo) {
    forEachCase([&](const Case& each, const Objects& objects, kv::Object& observed) {
        const auto before = observed.valueForKey(each.key);
        ASSERT_FALSE(undo->canUndo());
        NoticeCounter notices(observed, each.key);

        each.write(objects);
        const auto after = observed.valueForKey(each.key);
        ASSERT_NE(after, before);
        EXPECT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.last().oldValue, before);
        EXPECT_EQ(notices.last().newValue, after);

        endTurn();
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        EXPECT_FALSE(undo->canUndo());
        EXPECT_EQ(observed.valueForKey(each.key), before);
        EXPECT_EQ(notices.count(), 2);
        EXPECT_EQ(notices.last().newValue, before);
        undo->removeAllActions();
    });
}

// An undo reaches an object that has become a fault since its write (saved and refreshed, as a
// list that lets go of its rows does): it is loaded and takes the undo, which is saved too.
TEST_F(ObservedWritesTests, AnUndoOfAnObjectRefreshedIntoAFaultTakesItsWriteBack) {
    forEachCase([&](const Case& each, const Objects& objects, kv::Object& observed) {
        const auto before = observed.valueForKey(each.key);
        each.write(objects);
        endTurn();
        ASSERT_TRUE(context->save().ok());
        for (const auto& object : {std::static_pointer_cast<objectstore::ManagedObject>(objects.group),
                                   std::static_pointer_cast<objectstore::ManagedObject>(objects.first),
                                   std::static_pointer_cast<objectstore::ManagedObject>(objects.other)}) {
            context->refresh(object, false);
        }
        ASSERT_TRUE(objects.group->isFault());
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        EXPECT_EQ(observed.valueForKey(each.key), before);
        EXPECT_TRUE(context->save().ok());
        undo->removeAllActions();
    });
}

// A context without an undo manager (as a scan's writer has none) still tells observers of its
// observed writes.
TEST_F(ObservedWritesTests, WritesInAContextWithoutAnUndoManagerStillReachTheirObservers) {
    context->setUndoManager(nullptr);
    forEachCase([&](const Case& each, const Objects& objects, kv::Object& observed) {
        NoticeCounter notices(observed, each.key);
        each.write(objects);
        EXPECT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.last().newValue, observed.valueForKey(each.key));
    });
}
