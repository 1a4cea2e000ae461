/*
 * Exercises managed object contexts that share one coordinator: how one takes in another's save,
 * what a save does with a stale row, how undo and redo behave across saves, and what listeners and
 * object hooks are told. Most tests change a group in the main context, the background one or
 * both, then end the main queue's turn or run the private queue by hand, so that merges and
 * notices fall at known points. Where the stored result matters, a fresh context reads it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "TestModel.h"
#include "TwoContextsTest.h"
#include "platform/objectstore/StoreError.h"
#include "platform/undo/UndoGrouping.h"

using namespace testmodel;
using quorin::describe;
using quorin::undo::UndoManager;

namespace {

class ContextTest : public TwoContextsTest {
protected:
    void SetUp() override {
        TwoContextsTest::SetUp();
        // Tests that need main to hold a stale row turn this off again before the other context
        // saves.
        main->setAutomaticallyMergesChangesFromStore(true);
    }
    // Inserts a group and saves it at once, so the caller starts from a committed object. Later
    // tests count on the name given here: it is what an undone rename goes back to.
    std::shared_ptr<ManagedObject> savedGroup(const std::shared_ptr<ManagedObjectContext>& context, std::int64_t id) {
        auto g = context->insertNewObject("Equivalence");
        g->setValue("uniqueIdentifier", id);
        g->setValue("lastResortName", std::string("name"));
        EXPECT_TRUE(context->save().ok());
        return g;
    }
    // Looks the group up by its own identifier, not by row id. A failed fetch, no match and
    // several matches all give null, so a null result alone does not tell which of them happened.
    std::shared_ptr<ManagedObject> fetchOne(const std::shared_ptr<ManagedObjectContext>& context, std::int64_t id) {
        FetchRequest request;
        request.entityName = "Equivalence";
        request.predicate = Key("uniqueIdentifier") == id;
        auto found = context->execute(request);
        return found.ok() && found->size() == 1 ? found->front() : nullptr;
    }
};

}  // namespace

// Follows one object that main already holds through a rename and then a deletion, both saved by
// the background context. The shared pointer keeps the object alive throughout, as a view showing
// it would.
TEST_F(ContextTest, PrivateSaveIsMergedIntoMainAndDeletedObjectStopsBeingUsable) {
    savedGroup(main, 1);
    auto shown = fetchOne(main, 1);
    ASSERT_TRUE(shown);
    std::vector<ObjectsDidChange> notices;
    auto subscription = main->onObjectsDidChange([&](const ObjectsDidChange& n) { notices.push_back(n); });

    background->performAndWait([&] {
        auto g = fetchOne(background, 1);
        g->setValue("lastResortName", std::string("renamed"));
        // A failed ASSERT inside a lambda leaves the lambda, not the test, so the lines after the
        // block still run.
        ASSERT_TRUE(background->save().ok());
    });
    // Main takes in the other context's save by the end of this turn; the object it already holds
    // then shows the new name without another fetch.
    mainQueue->endTurn();
    EXPECT_EQ(shown->get<std::string>("lastResortName"), "renamed");
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().updated.size(), 1u);

    background->performAndWait([&] {
        ASSERT_TRUE(background->deleteObject(fetchOne(background, 1)).ok());
        ASSERT_TRUE(background->save().ok());
    });
    mainQueue->endTurn();
    // The merged deletion leaves the object in memory as a fault without a row. Reading it gives a
    // missing value instead of failing, so code that still holds the pointer can ask canBeUsed()
    // first.
    EXPECT_TRUE(shown->isFault());
    EXPECT_FALSE(shown->canBeUsed());
    EXPECT_EQ(shown->value("lastResortName"), Value());
    EXPECT_EQ(notices.back().deleted.size(), 1u);
    EXPECT_EQ(fetchOne(main, 1), nullptr);
}

// Both contexts read the row before either changes it. The other save writes the name "theirs" and
// the flag true; main then writes its changed name alone, so the row ends as "mine" and true.
TEST_F(ContextTest, StaleRowUnderPropertyObjectTrumpKeepsTheLaterColumnValues) {
    savedGroup(main, 1);
    auto mine = fetchOne(main, 1);
    auto theirs = fetchOne(background, 1);
    // With merging off main does not hear of the save below, so its own save meets a row that is
    // newer than the one it read.
    main->setAutomaticallyMergesChangesFromStore(false);
    theirs->setValue("lastResortName", std::string("theirs"));
    theirs->setValue("expanded", true);
    ASSERT_TRUE(background->save().ok());

    main->setMergePolicy(MergePolicy::propertyObjectTrump);
    mine->setValue("lastResortName", std::string("mine"));
    auto saved = main->save();
    ASSERT_TRUE(saved.ok()) << describe(saved.error());
    EXPECT_EQ(mine->get<bool>("expanded"), true);  // untouched here: the store's value

    // A new context holds no objects yet, so what it fetches comes from the store and not from
    // values main has in memory.
    auto check = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(false));
    auto row = fetchOne(check, 1);
    EXPECT_EQ(row->get<std::string>("lastResortName"), "mine");
    EXPECT_EQ(row->get<bool>("expanded"), true);
}

// A property both saves changed keeps the other save's value; what only this context changed is
// written.
TEST_F(ContextTest, StaleRowUnderStoreTrumpKeepsTheStoresValueOfWhatBothChanged) {
    savedGroup(main, 1);
    auto mine = fetchOne(main, 1);
    auto theirs = fetchOne(background, 1);
    main->setAutomaticallyMergesChangesFromStore(false);
    theirs->setValue("lastResortName", std::string("theirs"));
    ASSERT_TRUE(background->save().ok());

    main->setMergePolicy(MergePolicy::storeTrump);
    mine->setValue("lastResortName", std::string("mine"));
    mine->setValue("expanded", true);
    auto saved = main->save();
    ASSERT_TRUE(saved.ok()) << describe(saved.error());
    // The rejected change is replaced in main's own object too, not just left out of the row. With
    // nothing pending afterwards, a later save cannot write "mine" after all.
    EXPECT_EQ(mine->get<std::string>("lastResortName"), "theirs");
    EXPECT_FALSE(main->hasChanges());

    auto check = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(false));
    auto row = fetchOne(check, 1);
    EXPECT_EQ(row->get<std::string>("lastResortName"), "theirs");
    EXPECT_EQ(row->get<bool>("expanded"), true);
}

// A conflict on one object has to fail the whole save: no row is written, no change is lost, and
// the same context can save again once the stale object is refreshed.
TEST_F(ContextTest, StaleRowUnderErrorPolicyFailsAndLeavesTheContextUnchanged) {
    savedGroup(main, 1);
    auto mine = fetchOne(main, 1);
    auto theirs = fetchOne(background, 1);
    main->setAutomaticallyMergesChangesFromStore(false);
    theirs->setValue("lastResortName", std::string("theirs"));
    ASSERT_TRUE(background->save().ok());

    // This object has no conflict of its own. It is in the same save to show that its insertion is
    // undone along with the failed update.
    auto inserted = main->insertNewObject("RawData");
    mine->setValue("lastResortName", std::string("mine"));
    auto saved = main->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(isStoreError(saved.error(), StoreErrorCode::mergeConflict));
    EXPECT_TRUE(main->hasChanges());
    // A permanent id at this point would name a row that was rolled back.
    EXPECT_TRUE(inserted->objectID().isTemporary());
    EXPECT_EQ(mine->get<std::string>("lastResortName"), "mine");
    FetchRequest raw;
    raw.entityName = "RawData";
    // The insertion is still pending in main, so a fetch that took pending changes in would find
    // it and say nothing about the store.
    raw.includesPendingChanges = false;
    EXPECT_TRUE(main->execute(raw)->empty());  // the insert was rolled back

    main->refresh(mine, true);  // take the store's version, keep the change
    EXPECT_TRUE(main->save().ok());
    EXPECT_FALSE(inserted->objectID().isTemporary());
}

// One named action holds a rename and an insertion, and a single undo or redo has to move both.
// The listener records whether each notice arrived while the undo manager was undoing.
TEST_F(ContextTest, ChangesAreUndoableAndPostedWhileUndoing) {
    auto g = savedGroup(main, 1);
    // Ends the turn of the insertion and its save before anyone listens, so that the first notice
    // recorded belongs to the rename.
    mainQueue->endTurn();
    std::vector<std::pair<std::size_t, bool>> seen;  // (updated count, undoing)
    auto subscription = main->onObjectsDidChange([&](const ObjectsDidChange& n) {
        seen.emplace_back(n.updated.size() + n.inserted.size() + n.deleted.size(), undo->isUndoing());
    });

    quorin::undo::performActionNamed(*undo, "Rename", [&](UndoManager&) {
        g->setValue("lastResortName", std::string("new"));
        auto d = main->insertNewObject("Duplicate");
        d->setToOne("equivalence", g);
    });
    mainQueue->endTurn();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen.back().second);
    EXPECT_EQ(g->toMany("duplicates").size(), 1u);

    undo->undo();
    EXPECT_EQ(g->get<std::string>("lastResortName"), "name");
    EXPECT_TRUE(g->toMany("duplicates").empty());
    // No turn has ended since the undo, yet its notice is here: it is posted before undo()
    // returns, while isUndoing() is still true.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.back().second);
    EXPECT_EQ(undo->redoActionName(), "Rename");
    undo->redo();
    EXPECT_EQ(g->get<std::string>("lastResortName"), "new");
    EXPECT_EQ(g->toMany("duplicates").size(), 1u);

    // Registration off: nothing to undo.
    mainQueue->endTurn();
    quorin::undo::performBlockWithDisabledUndoRegistration(*undo, [&](UndoManager&) { g->setValue("expanded", true); });
    // The flag change was never registered, so this undo can reach only something older, and the
    // flag stays true.
    undo->undo();
    EXPECT_EQ(g->get<bool>("expanded"), true);
}

// The keys in a notice are those changed since the notice before it, which is not the same as the
// keys that differ from the store. Saves, undos and merges are mixed here to keep the two apart.
TEST_F(ContextTest, EachNoticeNamesTheKeysItsObjectsChangedSinceTheLastNotice) {
    auto g = savedGroup(main, 1);
    mainQueue->endTurn();
    // Per notice: for the group, whether it names each key asked.
    const std::vector<std::string> asked{"lastResortName", "expanded", "duplicates", "uniqueIdentifier"};
    std::vector<std::vector<bool>> named;
    auto subscription = main->onObjectsDidChange([&](const ObjectsDidChange& n) {
        // The two lists run side by side: a position in updated picks the object and, in
        // updatedKeys, the keys that object changed.
        ASSERT_EQ(n.updatedKeys.size(), n.updated.size());
        for (std::size_t position = 0; position < n.updated.size(); ++position) {
            // Other objects can be in the same notice, such as the new copy, so the group is found
            // by comparing pointers.
            if (n.updated[position] != g) continue;
            std::vector<bool> row;
            for (const auto& key : asked) row.push_back(n.changedValueForKey(position, key));
            named.push_back(row);
        }
    });

    quorin::undo::performActionNamed(*undo, "Rename", [&](UndoManager&) { g->setValue("lastResortName", std::string("new")); });
    mainQueue->endTurn();
    // Still changed since the save, but not since the last notice: this one names only the flag.
    quorin::undo::performBlockWithDisabledUndoRegistration(*undo, [&](UndoManager&) { g->setValue("expanded", true); });
    mainQueue->endTurn();
    quorin::undo::performActionNamed(*undo, "Add", [&](UndoManager&) {
        auto d = main->insertNewObject("Duplicate");
        d->setToOne("equivalence", g);
    });
    mainQueue->endTurn();
    // After this save the store holds the new name and the copy, so each undo below is a fresh
    // change against the committed values.
    ASSERT_TRUE(main->save().ok());
    mainQueue->endTurn();
    named.clear();
    undo->undo();  // the new copy
    mainQueue->endTurn();
    undo->undo();  // the rename, undone after the save that wrote it
    mainQueue->endTurn();
    ASSERT_EQ(named.size(), 2u);
    // The answers follow the order of the asked keys. Undoing the insertion takes the copy out of
    // the group's list, so "duplicates" alone is true.
    EXPECT_EQ(named[0], (std::vector<bool>{false, false, true, false}));
    // The second undo passes over the flag, which was set with registration off, and reaches the
    // rename. The list changed in the notice before, so it is not named again.
    EXPECT_EQ(named[1], (std::vector<bool>{true, false, false, false}));

    named.clear();
    background->performAndWait([&] {
        auto other = fetchOne(background, 1);
        other->setValue("uniqueIdentifier", std::int64_t(7));
        ASSERT_TRUE(background->save().ok());
    });
    mainQueue->endTurn();
    ASSERT_EQ(named.size(), 1u);
    // Main still holds the two undone changes unsaved, but they were told of already; the merge
    // adds the identifier, 1 to 7, and that is the one key named.
    EXPECT_EQ(named[0], (std::vector<bool>{false, false, false, true}));
}

// Two setters in one turn give one notice that names both keys.
TEST_F(ContextTest, ChangesOfOneTurnAddUpAndAKeyTheEntityLacksIsNeverNamed) {
    auto g = savedGroup(main, 1);
    mainQueue->endTurn();
    std::vector<ObjectsDidChange> notices;
    auto subscription = main->onObjectsDidChange([&](const ObjectsDidChange& n) { notices.push_back(n); });
    g->setValue("lastResortName", std::string("new"));
    g->setValue("expanded", true);
    mainQueue->endTurn();
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].updated.size(), 1u);
    EXPECT_TRUE(notices[0].changedValueForKey(0, "lastResortName"));
    EXPECT_TRUE(notices[0].changedValueForKey(0, "expanded"));
    EXPECT_FALSE(notices[0].changedValueForKey(0, "uniqueIdentifier"));
    EXPECT_FALSE(notices[0].changedValueForKey(0, "noSuchKey"));
    // One object was updated, so position 1 is past the end of the list; the question is answered
    // with false instead of reading beyond it.
    EXPECT_FALSE(notices[0].changedValueForKey(1, "expanded"));
}

// The main context gathers changes until its turn ends, the private one until its block has run,
// so two insertions in one turn make one notice, not two.
TEST_F(ContextTest, ObjectsDidChangeWaitsForTheEndOfTheTurnOnMainAndTheBlockOnPrivate) {
    int mainNotices = 0;
    int privateNotices = 0;
    auto a = main->onObjectsDidChange([&](const ObjectsDidChange&) { ++mainNotices; });
    auto b = background->onObjectsDidChange([&](const ObjectsDidChange&) { ++privateNotices; });
    main->insertNewObject("RawData");
    main->insertNewObject("RawData");
    EXPECT_EQ(mainNotices, 0);
    mainQueue->endTurn();
    EXPECT_EQ(mainNotices, 1);

    background->perform([&] { background->insertNewObject("RawData"); });
    // The block was queued but has not run yet, so nothing has been inserted and there is nothing
    // to tell.
    EXPECT_EQ(privateNotices, 0);
    privateQueue->runAll();
    EXPECT_EQ(privateNotices, 1);

    // The subscription object keeps the listener registered; giving it up ends the calls, so a
    // caller has to hold it as long as it wants notices.
    a.reset();
    main->insertNewObject("RawData");
    mainQueue->endTurn();
    EXPECT_EQ(mainNotices, 1);  // a dropped listener hears nothing
}

namespace {
// A group as the store holds it: identifier, name, its members' identifiers, whether it has a state.
struct StoredGroup {
    std::int64_t id;
    std::string name;
    std::vector<std::int64_t> members;
    bool underState;
    friend bool operator==(const StoredGroup&, const StoredGroup&) = default;
    // GoogleTest finds this function through the argument's type and uses it to print a failed
    // comparison in readable form.
    friend void PrintTo(const StoredGroup& g, std::ostream* out) {
        *out << "{" << g.id << " \"" << g.name << "\" members " << ::testing::PrintToString(g.members) << (g.underState ? " under state}" : "}");
    }
};
}  // namespace

// The deletion is saved before it is undone, so undo has to bring back rows the store no longer
// has, together with the links between groups, members and the surviving state.
TEST_F(ContextTest, UndoingASavedDeletionBringsTheObjectsBackWithTheirRelationships) {
    // Three groups, each with one member, all under one monitor state that is not deleted.
    auto state = main->insertNewObject("DuplicateMonitorState");
    for (std::int64_t id = 1; id <= 3; ++id) {
        auto g = main->insertNewObject("Equivalence");
        g->setValue("uniqueIdentifier", id);
        g->setValue("lastResortName", "group " + std::to_string(id));
        g->setToOne("duplicatesMonitorState", state);
        auto d = main->insertNewObject("Duplicate");
        d->setValue("identifier", id * 10);
        d->setToOne("equivalence", g);
    }
    ASSERT_TRUE(main->save().ok());
    mainQueue->endTurn();
    // Drops the insertions above from the undo stack, so that the undo below takes back the
    // deletion and nothing earlier.
    undo->removeAllActions();

    // One action: delete them all (the members go by cascade), insert a replacement set, save.
    quorin::undo::performActionNamed(*undo, "Restore Defaults", [&](UndoManager&) {
        for (std::int64_t id = 1; id <= 3; ++id) ASSERT_TRUE(main->deleteObject(fetchOne(main, id)).ok());
        main->insertNewObject("Equivalence")->setValue("uniqueIdentifier", std::int64_t(4));
        // Saving inside the action means the rows are gone from the store by the time undo runs.
        ASSERT_TRUE(main->save().ok());
    });
    mainQueue->endTurn();

    // What the store holds, read by a context that shares nothing with the main one.
    auto stored = [&] {
        auto reader = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(false));
        FetchRequest request;
        request.entityName = "Equivalence";
        request.sortDescriptors = {{"uniqueIdentifier", true}};
        std::vector<StoredGroup> groups;
        auto fetched = reader->execute(request);
        EXPECT_TRUE(fetched.ok());
        for (const auto& g : fetched.value()) {
            // The identifier is dereferenced without a check because every group in this test is
            // given one; the replacement group has no name, which reads as an empty string.
            StoredGroup entry{*g->get<std::int64_t>("uniqueIdentifier"), g->get<std::string>("lastResortName").value_or(""), {},
                         g->toOne("duplicatesMonitorState") != nullptr};
            for (const auto& d : g->toMany("duplicates")) entry.members.push_back(*d->get<std::int64_t>("identifier"));
            groups.push_back(entry);
        }
        FetchRequest members;
        members.entityName = "Duplicate";
        // Members are counted on their own because one left behind without a group would appear in
        // no group's list. With the three original groups there must be three, with the single
        // replacement none.
        EXPECT_EQ(reader->execute(members)->size(), groups.size() == 3 ? 3u : 0u) << "no member outlives its group";
        return groups;
    };
    const std::vector<StoredGroup> originals{{1, "group 1", {10}, true}, {2, "group 2", {20}, true}, {3, "group 3", {30}, true}};
    const std::vector<StoredGroup> replaced{{4, "", {}, false}};
    ASSERT_EQ(stored(), replaced);

    undo->undo();
    // Undo changes the context alone; the store gets its groups back with this save, and likewise
    // loses them again with the save after the redo.
    ASSERT_TRUE(main->save().ok());
    EXPECT_EQ(stored(), originals);
    // The state was never deleted, so its side of the relationship has to be filled again by the
    // groups that return.
    EXPECT_EQ(state->toMany("equivalences").size(), 3u);

    undo->redo();
    ASSERT_TRUE(main->save().ok());
    EXPECT_EQ(stored(), replaced);

    // The objects brought back are ordinary objects: their saved deletion undoes again.
    undo->undo();
    ASSERT_TRUE(main->save().ok());
    EXPECT_EQ(stored(), originals);
}

// Deleting the folder cascades to its files, and a file that has a lock refuses to go. The refusal
// must stop the whole deletion, including what the cascade had already reached.
TEST(ContextDeleteRulesTest, ACascadeThatADenyRuleRefusesDeletesNothing) {
    auto model = std::make_shared<Model>("Folders");
    model->entity("Folder").attribute("name", AttributeType::string).toMany("files", "File", "folder", DeleteRule::cascade);
    model->entity("File")
        .attribute("name", AttributeType::string)
        .toOne("folder", "Folder", "files")
        .toOne("lock", "Lock", "file", DeleteRule::deny);
    model->entity("Lock").toOne("file", "File", "lock");
    ASSERT_TRUE(model->finish().ok());
    auto coordinator = PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
    auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
    auto undo = std::make_shared<UndoManager>();
    context->setUndoManager(undo);

    auto folder = context->insertNewObject("Folder");
    std::vector<std::shared_ptr<ManagedObject>> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(context->insertNewObject("File"));
        files.back()->setToOne("folder", folder);
    }
    // With the lock on the middle file, a cascade that runs through the list from either end
    // passes an unlocked file first, so a deletion left half done would show.
    context->insertNewObject("Lock")->setToOne("file", files[1]);  // the middle file is locked
    // Starts from a saved context and an empty undo stack, so that anything pending or undoable
    // afterwards could come only from the refused deletion.
    ASSERT_TRUE(context->save().ok());
    undo->removeAllActions();

    auto deleted = context->deleteObject(folder);
    ASSERT_FALSE(deleted.ok());
    EXPECT_TRUE(isStoreError(deleted.error(), StoreErrorCode::deleteDenied)) << describe(deleted.error());
    EXPECT_FALSE(folder->isDeleted());
    for (const auto& file : files) EXPECT_FALSE(file->isDeleted());
    // The links are checked as well as the deleted flags, since a file could survive and still
    // have lost its folder.
    EXPECT_EQ(folder->toMany("files").size(), 3u);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(undo->canUndo());
}

// The copy records each key its change hook is called with. Setters, undo, a merged save and a
// refresh must all go through that hook, or state derived from a value would outlive it.
TEST_F(ContextTest, EveryChangeOfAStoredValueReachesTheObjectsHook) {
    using Keys = std::vector<std::string>;
    auto copy = std::dynamic_pointer_cast<QNDuplicate>(main->insertNewObject("Duplicate"));
    copy->setValue("identifier", std::int64_t(7));
    copy->setValue("nodeData", Bytes{1});
    ASSERT_TRUE(main->save().ok());
    mainQueue->endTurn();
    // Forgets the calls made while the object was being set up.
    copy->changedKeys.clear();
    const auto findCopy = [](ManagedObjectContext& context) {
        FetchRequest request;
        request.entityName = "Duplicate";
        request.predicate = Key("identifier") == std::int64_t(7);
        auto found = context.execute(request);
        return found.ok() && found->size() == 1 ? found->front() : nullptr;
    };

    copy->setValue("nodeData", Bytes{2});
    copy->setValue("nodeData", Bytes{2});  // no change: no call
    EXPECT_EQ(copy->changedKeys, Keys{"nodeData"});
    mainQueue->endTurn();
    undo->undo();
    // The undo adds a second call for the same key; the repeated setter before it added none.
    EXPECT_EQ(copy->changedKeys, (Keys{"nodeData", "nodeData"}));
    EXPECT_EQ(copy->get<Bytes>("nodeData"), Bytes{1});

    // Another context's save, merged: the object stays loaded, so no fault hook tells it.
    copy->changedKeys.clear();
    const int faultCalls = copy->faultHookCalls;
    background->performAndWait([&] {
        auto theirs = findCopy(*background);
        ASSERT_TRUE(theirs);
        theirs->setValue("nodeData", Bytes{3});
        theirs->setValue("privateEquivalenceKind", std::string("exact"));
        ASSERT_TRUE(background->save().ok());
    });
    mainQueue->endTurn();
    EXPECT_EQ(copy->get<Bytes>("nodeData"), Bytes{3});
    // The same count before and after shows that the merge did not turn the object into a fault,
    // so the change hook was the one way it could learn of the new values.
    EXPECT_EQ(copy->faultHookCalls, faultCalls);
    // The order of the calls is not part of what is checked, so the keys are sorted before they
    // are compared.
    std::sort(copy->changedKeys.begin(), copy->changedKeys.end());
    EXPECT_EQ(copy->changedKeys, (Keys{"nodeData", "privateEquivalenceKind"}));

    // A refresh that keeps an unsaved change tells of the store's value and of the kept one.
    main->setAutomaticallyMergesChangesFromStore(false);
    background->performAndWait([&] {
        findCopy(*background)->setValue("nodeData", Bytes{4});
        ASSERT_TRUE(background->save().ok());
    });
    copy->setValue("privateEquivalenceKind", std::string("mine"));
    copy->changedKeys.clear();
    main->refresh(copy, true);
    EXPECT_EQ(copy->get<Bytes>("nodeData"), Bytes{4});
    EXPECT_EQ(copy->get<std::string>("privateEquivalenceKind"), "mine");
    std::sort(copy->changedKeys.begin(), copy->changedKeys.end());
    // The bytes change once, from 3 to 4. The kind is told twice, once as the store's "exact"
    // comes in and once as the kept "mine" is put back over it.
    EXPECT_EQ(copy->changedKeys, (Keys{"nodeData", "privateEquivalenceKind", "privateEquivalenceKind"}));
}

// State derived from an object's values is checked again only when its change count moved: every
// way a stored value changes must move it, and reads must not.
TEST_F(ContextTest, EveryChangeOfAStoredValueMovesTheChangeCount) {
    savedGroup(main, 1);
    auto mine = fetchOne(main, 1);
    ASSERT_TRUE(mine);
    mainQueue->endTurn();
    // A context of its own each time, so that it never saves from a stale row.
    const auto saveElsewhere = [&](const std::string& name) {
        auto elsewhere = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(false));
        fetchOne(elsewhere, 1)->setValue("lastResortName", name);
        ASSERT_TRUE(elsewhere->save().ok());
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string expectedName;
    };
    // The steps run in order, each from the state the one before left behind, so they cannot be
    // reordered freely.
    const std::vector<Step> steps = {
        {"a setter", [&] { mine->setValue("lastResortName", std::string("set")); mainQueue->endTurn(); }, "set"},
        {"undo", [&] { undo->undo(); }, "name"},
        {"redo", [&] { undo->redo(); }, "set"},
        {"another context's save, merged",
         [&] {
             // Writes the name "set" first; still unsaved, it would be a change of main's own to
             // the very value the merge brings in.
             ASSERT_TRUE(main->save().ok());
             saveElsewhere("merged");
             mainQueue->endTurn();
         },
         "merged"},
        {"a refresh that keeps an unsaved change",
         [&] {
             main->setAutomaticallyMergesChangesFromStore(false);
             saveElsewhere("refreshed");
             // Sets the flag while main holds unmerged changes: the refresh has to keep it, and it
             // is what the next step has left to save.
             mine->setValue("expanded", true);
             main->refresh(mine, true);
         },
         "refreshed"},
        {"a save that takes the store's values for the columns it did not change",
         [&] {
             // Makes main's row stale again. Its save writes the flag and takes the name it did
             // not touch from the store.
             saveElsewhere("trumped");
             main->setMergePolicy(MergePolicy::propertyObjectTrump);
             ASSERT_TRUE(main->save().ok());  // the unsaved change to "expanded"
         },
         "trumped"},
        {"a turn into a fault and its load",
         [&] {
             saveElsewhere("faulted");
             main->refresh(mine, false);
         },
         "faulted"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = mine->valuesChangeCount();
        step.change();
        EXPECT_EQ(mine->get<std::string>("lastResortName"), step.expectedName);
        // Taken after the read above, because a fault loads its values during that read; the reads
        // that follow must then leave the count alone.
        const auto after = mine->valuesChangeCount();
        EXPECT_NE(after, before);
        (void)mine->value("expanded");
        EXPECT_EQ(mine->get<std::string>("lastResortName"), step.expectedName);
        EXPECT_EQ(mine->valuesChangeCount(), after);
    }
}

// The one-key and any-key questions answer as changedValues() does, in every state it tells apart.
// An object read from the store keeps one copy of its values until one changes: whatever changes
// them afterwards (a setter, undo, redo, a save), its committed values stay those of the last read
// or save, and a value changed back is no change.
TEST_F(ContextTest, CommittedValuesOfAFetchedObjectFollowItsChangesUndoRedoAndSaves) {
    savedGroup(main, 1);
    // Makes main let go of the object it inserted itself, so that the fetch below gives one read
    // from the store.
    main->reset();
    undo->removeAllActions();
    const auto g = fetchOne(main, 1);
    ASSERT_NE(g, nullptr);
    struct Expected {
        const char* step;
        std::function<void()> act;
        std::string value;
        std::string committed;
        bool changed;
    };
    const auto rename = [&](const std::string& name) {
        // The name is copied because the returned step runs after rename() has ended; the group is
        // captured by reference and lives as long as the test.
        return [&, name] {
            quorin::undo::performActionNamed(*undo, "Rename", [&](UndoManager&) { g->setValue("lastResortName", name); });
            mainQueue->endTurn();
        };
    };
    // The save does not empty the undo stack: undoing after it takes back the last rename, so the
    // value is "name" while the committed one is "newer", and the object counts as changed again.
    const std::vector<Expected> steps = {
        {"fetched", [] {}, "name", "name", false},
        {"renamed", rename("new"), "new", "name", true},
        {"undone", [&] { undo->undo(); }, "name", "name", false},
        {"redone", [&] { undo->redo(); }, "new", "name", true},
        {"renamed back", rename("name"), "name", "name", false},
        {"renamed again", rename("newer"), "newer", "name", true},
        {"saved", [&] { ASSERT_TRUE(main->save().ok()); }, "newer", "newer", false},
        {"undone after the save", [&] { undo->undo(); }, "name", "newer", true},
        {"saved again", [&] { ASSERT_TRUE(main->save().ok()); }, "name", "name", false},
    };
    for (const auto& expected : steps) {
        SCOPED_TRACE(expected.step);
        expected.act();
        EXPECT_EQ(g->value("lastResortName"), Value(expected.value));
        EXPECT_EQ(g->committedValue("lastResortName"), Value(expected.committed));
        EXPECT_EQ(g->hasChangedValue("lastResortName"), expected.changed);
        EXPECT_EQ(g->changedValues().count("lastResortName"), expected.changed ? 1u : 0u);
        // Values never set stay committed as read.
        EXPECT_EQ(g->committedValue("uniqueIdentifier"), Value(std::int64_t(1)));
    }
}

// A new object has no committed values, whatever it was given, until its first save.
TEST_F(ContextTest, CommittedValuesOfANewObjectAreNoneUntilItIsSaved) {
    auto g = main->insertNewObject("Equivalence");
    g->setValue("lastResortName", std::string("name"));
    EXPECT_EQ(g->value("lastResortName"), Value(std::string("name")));
    EXPECT_EQ(g->committedValue("lastResortName"), Value());
    EXPECT_EQ(g->committedValue("expanded"), Value());
    ASSERT_TRUE(main->save().ok());
    EXPECT_EQ(g->committedValue("lastResortName"), Value(std::string("name")));
    // The flag was never set in this test, yet it is committed as false and not as missing once
    // the object is saved.
    EXPECT_EQ(g->committedValue("expanded"), Value(false));
}

TEST_F(ContextTest, ChangedValueQuestionsAnswerAsChangedValues) {
    auto g = savedGroup(main, 1);
    auto copy = main->insertNewObject("Duplicate");
    copy->setValue("identifier", std::int64_t(7));
    // One list serves both kinds of object, so each is also asked about keys that belong to the
    // other or to neither.
    const std::vector<std::string> keys = {"identifier", "nodeData", "ignored", "equivalence", "recentDuplicate", "recentDuplicates", "lastResortName", "unknown"};
    // The expected answer is passed in by hand, since comparing the three questions with each
    // other would not notice them all being wrong in the same way.
    const auto expectAgreement = [&](const char* state, const std::shared_ptr<ManagedObject>& object, bool anyChanged) {
        SCOPED_TRACE(state);
        const auto changed = object->changedValues();
        EXPECT_EQ(object->hasChangedValues(), anyChanged);
        EXPECT_EQ(!changed.empty(), anyChanged);
        for (const auto& key : keys) EXPECT_EQ(object->hasChangedValue(key), changed.count(key) > 0) << key;
    };
    expectAgreement("inserted", copy, true);
    ASSERT_TRUE(main->save().ok());
    expectAgreement("saved", copy, false);
    copy->setValue("ignored", true);
    expectAgreement("an attribute changed", copy, true);
    copy->setValue("ignored", false);
    expectAgreement("an attribute changed back", copy, false);
    copy->setToOne("equivalence", g);
    expectAgreement("a to-one changed", copy, true);
    ASSERT_TRUE(main->save().ok());
    auto state = main->insertNewObject("DuplicateMonitorState");
    auto recent = main->insertNewObject("RecentDuplicate");
    // Saved first, so that the to-many link added next is the state's one unsaved change.
    ASSERT_TRUE(main->save().ok());
    state->addToMany("recentDuplicates", recent);  // a to-many without an inverse
    expectAgreement("a to-many changed", state, true);
    // Turns the saved copy into a fault without keeping changes; the questions must then find
    // none.
    main->refresh(copy, false);
    expectAgreement("a fault", copy, false);
}
