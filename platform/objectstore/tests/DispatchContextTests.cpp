/*
 * Checks that a value saved on a context with a private queue reaches a context on the main queue
 * through their common coordinator. The background block fetches, edits and saves, while the test
 * runs the main loop so that the merge and its notice can be delivered there. Nested
 * performAndWait calls are then made on both kinds of queue.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "TestModel.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/objectstore/DispatchContextQueues.h"

using namespace testmodel;
using quorin::dispatch::MainLoop;

TEST(DispatchContextTest, PrivateQueueSaveReachesTheMainContextOnTheMainThread) {
    auto model = makeModel();
    auto coordinator = PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
    auto main = ManagedObjectContext::create(coordinator, mainContextQueue());
    auto background = ManagedObjectContext::create(coordinator, privateContextQueue("test.objectstore.private"));
    main->setAutomaticallyMergesChangesFromStore(true);

    auto g = main->insertNewObject("Equivalence");
    g->setValue("uniqueIdentifier", std::int64_t(1));
    ASSERT_TRUE(main->save().ok());

    std::atomic<int> changeNotices{0};
    bool onMainThread = true;
    auto subscription = main->onObjectsDidChange([&](const ObjectsDidChange& n) {
        onMainThread = onMainThread && MainLoop::isMainThread();
        if (!n.updated.empty()) ++changeNotices;
    });
    std::atomic<bool> saved{false};
    background->perform([&] {
        FetchRequest request;
        request.entityName = "Equivalence";
        auto found = background->execute(request);
        EXPECT_TRUE(background->queue().isCurrent());
        found->front()->setValue("lastResortName", std::string("from the background"));
        EXPECT_TRUE(background->save().ok());
        // Told through the main loop: a flag set here alone would leave the loop asleep once the
        // merge has run, until the wait's time-out.
        MainLoop::shared().post([&saved] { saved = true; });
    });
    // Both parts are needed: the flag tells that the background block has finished saving, the
    // count that the merge was reported as an update.
    ASSERT_TRUE(MainLoop::shared().runUntil([&] { return saved && changeNotices > 0; }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(g->get<std::string>("lastResortName"), "from the background");

    // performAndWait is re-entrant on the context's own queue.
    int depth = 0;
    background->performAndWait([&] {
        ++depth;
        background->performAndWait([&] { ++depth; });
    });
    EXPECT_EQ(depth, 2);
    // The outer block adds nothing here, so the depth goes from 2 to 3 only if the inner block
    // ran.
    main->performAndWait([&] { main->performAndWait([&] { ++depth; }); });
    EXPECT_EQ(depth, 3);
    MainLoop::shared().runUntilIdle();
}
