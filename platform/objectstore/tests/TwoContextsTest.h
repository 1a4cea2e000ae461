#pragma once
// A fixture over a store in memory: a main-queue context whose undo manager groups by main-loop
// turn, and a private-queue context, each on a hand-driven queue.

#include <gtest/gtest.h>

#include <functional>

#include "TestModel.h"
#include "platform/undo/UndoManager.h"

namespace testmodel {

class TwoContextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        coordinator = PersistentStoreCoordinator::create(model);
        ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
        main = ManagedObjectContext::create(coordinator, mainQueue);
        background = ManagedObjectContext::create(coordinator, privateQueue);
        undo = std::make_shared<quorin::undo::UndoManager>();
        undo->setEndOfTurnScheduler([this](std::function<void()> f) { mainQueue->atEndOfTurn(std::move(f)); });
        main->setUndoManager(undo);
    }

    std::shared_ptr<const Model> model = makeModel();
    std::shared_ptr<ManualQueue> mainQueue = std::make_shared<ManualQueue>(true);
    std::shared_ptr<ManualQueue> privateQueue = std::make_shared<ManualQueue>(false);
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> main, background;
    std::shared_ptr<quorin::undo::UndoManager> undo;
};

}  // namespace testmodel
