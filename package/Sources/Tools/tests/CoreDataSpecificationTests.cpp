/*
 * Exercises the specifications that build contexts and persistent stores, then the fetch, undo and
 * block helpers that work on a finished context. Stores are built both in memory and in a
 * temporary directory, and contexts run on a hand-turned queue, so asynchronous work happens only
 * when a test ends the queue's turn. In the helper test the steps build on one another: objects
 * inserted by one block are still there for later fetches and are counted in their expected sizes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "CoreDataTestSupport.h"
#include "Tools/Sources/CoreData/CoreData.h"
#include "Tools/Sources/CoreData/TZManagedObjectContextSpecification.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/objectstore/StoreError.h"

using namespace coredatatest;
using quorin::Result;
using quorin::TZManagedObjectContextSpecification;
using quorin::TZPersistentStoreSpecification;
using quorin::undo::DisableUndo;
using quorin::undo::UndoAction;

TEST(CoreDataSpecificationTest, ContextSpecifications) {
    auto coordinator = PersistentStoreCoordinator::create(makeModel());
    auto given = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
    auto toUse = TZManagedObjectContextSpecification::specificationWithManagedObjectContextToUse(given);
    // A specification that was handed a context returns that very context for either concurrency
    // type, so the requested type has no effect here.
    EXPECT_EQ(toUse->buildManagedObjectContext(quorin::ManagedObjectContextConcurrencyType::mainQueue), given);
    EXPECT_EQ(toUse->buildManagedObjectContext(quorin::ManagedObjectContextConcurrencyType::privateQueue), given);
    EXPECT_EQ(given->undoManager(), nullptr);  // left as it was
    // Copying returns the same pointer, so a copy shares identity with its source.
    EXPECT_EQ(toUse->copy(), toUse);

    auto onCoordinator = TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(coordinator);
    auto first = onCoordinator->buildManagedObjectContext(quorin::ManagedObjectContextConcurrencyType::mainQueue);
    auto second = onCoordinator->buildManagedObjectContext(quorin::ManagedObjectContextConcurrencyType::privateQueue);
    // With only a coordinator to go on, each build makes a new context, and unlike the supplied
    // context above, each comes with an undo manager of its own.
    EXPECT_NE(first, second);
    EXPECT_NE(first->undoManager(), nullptr);
    EXPECT_NE(second->undoManager(), nullptr);
    EXPECT_EQ(first->persistentStoreCoordinator(), coordinator.get());
    EXPECT_TRUE(first->queue().isMainQueue());
    EXPECT_FALSE(second->queue().isMainQueue());
    // A specification with neither context nor coordinator still builds a usable context with an
    // undo manager; it merely has no coordinator attached.
    auto bare = TZManagedObjectContextSpecification::make()->buildManagedObjectContext(quorin::ManagedObjectContextConcurrencyType::mainQueue);
    EXPECT_EQ(bare->persistentStoreCoordinator(), nullptr);
    EXPECT_NE(bare->undoManager(), nullptr);
}

TEST(CoreDataSpecificationTest, StoreSpecifications) {
    auto dir = makeTempDir();
    auto coordinator = PersistentStoreCoordinator::create(makeModel());
    auto ram = TZPersistentStoreSpecification::ramPeristentStore(coordinator, std::nullopt, TZPersistentStoreSpecification::defaultOptions());
    EXPECT_EQ(ram->storeType(), StoreType::inMemory);
    EXPECT_FALSE(ram->url().has_value());
    EXPECT_EQ(ram->copy(), ram);
    // Removal is tried before any build, so there is no store to remove and the result must be an
    // error.
    EXPECT_FALSE(ram->removePersistentStore().ok());
    ASSERT_TRUE(ram->buildPersistentStore().ok());

    auto url = dir / "permanent.db";
    auto diskCoordinator = PersistentStoreCoordinator::create(makeModel());
    auto disk = TZPersistentStoreSpecification::diskPeristentStore(diskCoordinator, std::nullopt, url, TZPersistentStoreSpecification::defaultOptions());
    EXPECT_EQ(disk->storeType(), StoreType::sqlite);
    EXPECT_EQ(disk->url(), url);
    EXPECT_TRUE(disk->options().migratePersistentStoresAutomatically);
    EXPECT_TRUE(disk->options().inferMappingModelAutomatically);
    ASSERT_TRUE(disk->buildPersistentStore().ok());
    EXPECT_TRUE(std::filesystem::exists(url));
    // Removing has two effects, both checked below: the file disappears from disk and the
    // coordinator no longer holds a store.
    ASSERT_TRUE(disk->removePersistentStore().ok());
    EXPECT_FALSE(std::filesystem::exists(url));
    EXPECT_FALSE(diskCoordinator->hasPersistentStore());

    // The owner's recovery: a damaged store fails to build, is removed, and builds afresh.
    std::ofstream(url) << std::string(4096, 'z');
    // The temporary stream above is destroyed at the end of its statement, so the 4096 bytes are
    // flushed before the build opens the file. A new coordinator keeps the earlier store out of
    // the picture.
    auto again = TZPersistentStoreSpecification::diskPeristentStore(PersistentStoreCoordinator::create(makeModel()), std::nullopt, url,
                                                                     TZPersistentStoreSpecification::defaultOptions());
    auto built = again->buildPersistentStore();
    ASSERT_FALSE(built.ok());
    // The error must be recognisable as damage, since that is what tells an owner that removing
    // and rebuilding is the right response.
    EXPECT_TRUE(quorin::objectstore::isDamagedStoreError(built.error()));
    // Removal has to work even though the build failed, otherwise the damaged file would block
    // every later build at this URL.
    ASSERT_TRUE(again->removePersistentStore().ok());
    EXPECT_TRUE(again->buildPersistentStore().ok());
    std::filesystem::remove_all(dir);
}

TEST(CoreDataHelpersTest, FetchStylesAndUndoOptions) {
    auto coordinator = PersistentStoreCoordinator::create(makeModel());
    ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
    auto queue = std::make_shared<ManualQueue>(false);
    auto context = ManagedObjectContext::create(coordinator, queue);
    auto undo = std::make_shared<quorin::undo::UndoManager>();
    context->setUndoManager(undo);

    auto recent = quorin::insertNewObject<QNRecentDuplicate>(*context, [](QNRecentDuplicate& r) { r.setValue("status", std::int64_t(4)); });
    // The entity name is the class name "QNRecentDuplicate" without its first two letters.
    EXPECT_EQ(recent->entity().name(), "RecentDuplicate");
    ASSERT_TRUE(context->save().ok());
    // Empties the undo stack so that the checks below see only what the next block registers.
    undo->removeAllActions();

    auto named = quorin::performBlockSync(*context, UndoAction{"Add Items"}, [&]() -> Result<void> {
        // The three inserts share one named undo group, so a single undo takes all of them back.
        for (int i = 0; i < 3; ++i) context->insertNewObject("RawData")->setValue("index", std::int64_t(i));
        return {};
    });
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(undo->undoActionName(), "Add Items");
    // Nothing has been saved since the inserts, so this also shows that a fetch sees pending
    // objects.
    auto all = quorin::fetchEntities<QNRawData>(*context, std::nullopt, {{"index", true}}, {}, 0);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 3u);  // limit 0: all
    EXPECT_EQ(quorin::fetchEntities<QNRawData>(*context, std::nullopt, {}, {}, 2, false, true)->size(), 2u);
    undo->undo();
    // One undo brings the count from 3 to 0, which proves the inserts were grouped.
    EXPECT_TRUE(quorin::fetchEntities<QNRawData>(*context, std::nullopt)->empty());

    // The block's error is passed back to the caller, but the insert made before it is not rolled
    // back. That object is one of the two counted further down.
    auto failing = quorin::performBlockSync(*context, UndoAction{"Fails"}, [&]() -> Result<void> {
        context->insertNewObject("RawData");
        return quorin::Error("Test", 1);
    });
    EXPECT_FALSE(failing.ok());
    EXPECT_EQ(undo->groupingLevel(), 0u);  // closed all the same

    // Drops what the failing block registered; otherwise canUndo could be true for a reason
    // unrelated to the silent block.
    undo->removeAllActions();
    auto silent = quorin::performBlockSync(*context, DisableUndo{}, [&]() -> Result<void> {
        context->insertNewObject("RawData");
        return {};
    });
    ASSERT_TRUE(silent.ok());
    EXPECT_FALSE(undo->canUndo());
    // Registration is switched off only for the length of the block and must be on again
    // afterwards.
    EXPECT_TRUE(undo->isUndoRegistrationEnabled());

    std::vector<std::shared_ptr<QNRawData>> delivered;
    bool completed = false;
    // This overload reports through a completion callback, which runs on a turn of the context's
    // queue and not inside the call.
    quorin::fetchEntities<QNRawData>(context, std::nullopt, {}, {}, 0, false, [&](std::vector<std::shared_ptr<QNRawData>> objects) {
        delivered = std::move(objects);
        completed = true;
    });
    auto future = quorin::fetchEntitiesFuture<QNRawData>(context, quorin::objectstore::Key("nosuch") == std::int64_t(1));
    EXPECT_FALSE(completed);
    queue->endTurn();
    EXPECT_TRUE(completed);
    // One object comes from the failing block and one from the silent block; the first three were
    // undone.
    EXPECT_EQ(delivered.size(), 2u);
    ASSERT_TRUE(future.isCompleted());
    EXPECT_FALSE(future.result()->ok());  // a bad key path reaches the future as an error

    int ran = 0;
    // Immediate execution runs the block before the call returns, so the count is 1 at once. The
    // async block waits for the queue's turn, so the count stays at 1 until endTurn makes it 2.
    quorin::performBlock(*context, quorin::Execution::immediate, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    quorin::performBlock(*context, quorin::Execution::async, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    queue->endTurn();
    EXPECT_EQ(ran, 2);
}
