/*
 * Drives a FetchedListController over an in-memory store whose queue is turned by hand, so the
 * tests decide when pending work runs. Enabling the controller with a context leads to a first
 * fetch whose outcome reaches the completion at endTurn(), and a later insert shows up in the list
 * after the next turn. Disabling empties the list and stops it following the context. The second
 * test removes the store before enabling, so the same path ends in an error.
 */
#include "platform/objectstore/FetchedListController.h"

#include <gtest/gtest.h>

#include "TestModel.h"

using namespace testmodel;

TEST(FetchedListControllerTest, KeepsTheListSortedAndCallsTheCompletionOnce) {
    auto coordinator = PersistentStoreCoordinator::create(makeModel());
    ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
    auto queue = std::make_shared<ManualQueue>(true);
    auto context = ManagedObjectContext::create(coordinator, queue);
    // Inserted out of order, so that 1, 2, 3 further down shows the sort descriptor at work and
    // not the order of insertion.
    for (std::int64_t order : {3, 1, 2}) context->insertNewObject("RawData")->setValue("index", order);
    ASSERT_TRUE(context->save().ok());

    FetchRequest request;
    request.entityName = "RawData";
    request.sortDescriptors = {{"index", true}};
    auto controller = FetchedListController::create(request);
    EXPECT_EQ(controller->defaultFetchRequest().fetchLimit, 0u);
    controller->setFetchLimit(2);
    EXPECT_EQ(controller->defaultFetchRequest().fetchLimit, 0u);  // no context yet: the request as given
    // Zero lifts the limit again; with 2 left in place the list could not hold the three rows
    // expected below.
    controller->setFetchLimit(0);
    int completions = 0;
    controller->enableWithManagedObjectContext(context, [&](const quorin::Result<void>& first) {
        EXPECT_TRUE(first.ok());
        ++completions;
    });
    EXPECT_EQ(completions, 0);
    queue->endTurn();
    EXPECT_EQ(completions, 1);
    auto orders = [&] {
        std::vector<std::int64_t> out;
        // The dereference needs an index on each listed row; the one row inserted without it comes
        // after disable().
        for (const auto& o : controller->arrangedObjects()) out.push_back(*o->get<std::int64_t>("index"));
        return out;
    };
    EXPECT_EQ(orders(), (std::vector<std::int64_t>{1, 2, 3}));

    context->insertNewObject("RawData")->setValue("index", std::int64_t(0));
    queue->endTurn();  // objects-did-change: fetched again
    EXPECT_EQ(orders(), (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(completions, 1);

    controller->disable();
    EXPECT_TRUE(controller->arrangedObjects().empty());
    context->insertNewObject("RawData");
    queue->endTurn();
    EXPECT_TRUE(controller->arrangedObjects().empty());
}

// A first fetch that fails still ends the enabling, with its error, once: an owner waiting for the
// list is never left waiting.
TEST(FetchedListControllerTest, AFirstFetchThatFailsCompletesWithItsError) {
    auto coordinator = PersistentStoreCoordinator::create(makeModel());
    ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
    auto queue = std::make_shared<ManualQueue>(true);
    auto context = ManagedObjectContext::create(coordinator, queue);
    coordinator->removePersistentStore();

    FetchRequest request;
    request.entityName = "RawData";
    auto controller = FetchedListController::create(request);
    std::vector<quorin::Result<void>> completions;
    controller->enableWithManagedObjectContext(context, [&](const quorin::Result<void>& first) { completions.push_back(first); });
    queue->endTurn();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions.front().ok());
    EXPECT_TRUE(controller->arrangedObjects().empty());
    // A fetch made by hand reports through its return value and leaves the completion count at
    // one.
    EXPECT_FALSE(controller->fetch().ok());
    EXPECT_EQ(completions.size(), 1u);
}
