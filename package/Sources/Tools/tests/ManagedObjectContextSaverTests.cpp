/*
 * Drives a context saver with a hand-moved clock over a real SQLite store in a temporary folder,
 * and checks when pending changes reach the disk. A change starts a three-second delay, later
 * changes join the save already pending, and quitting or detaching saves without waiting. The
 * fixture logs did-save notices together with the context and the clock time, so a test can check
 * both that a save happened and when. Row counts are read through a separate context, so they show
 * what was stored and not what is still pending.
 */
#include "Tools/Sources/CoreData/ManagedObjectContextSaver.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "CoreDataTestSupport.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"

using namespace coredatatest;
using namespace std::chrono_literals;
using quorin::ApplicationTermination;
using quorin::ManagedObjectContextSaver;

namespace {

class SaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        coordinator = PersistentStoreCoordinator::create(makeModel());
        StoreOptions options = StoreOptions::defaultOptions();
        // The lock test saves on the same thread that holds the lock, so waiting longer could not
        // help and would only stall the test.
        options.busyTimeoutMilliseconds = 10;
        ASSERT_TRUE(coordinator->addPersistentStore(StoreType::sqlite, dir / "permanent.db", options).ok());
        context = newContext();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::shared_ptr<ManagedObjectContext> newContext() {
        auto c = ManagedObjectContext::create(coordinator, queue);
        // The raw pointer is an identity to compare in the log, so the handler does not own the
        // context it listens to.
        subscriptions.push_back(c->onDidSave([this, raw = c.get()](const DidSaveNotice&) { saves.push_back({raw, clock.now()}); }));
        return c;
    }
    // One change, and the end of the turn in which it was made.
    void changeAt(std::chrono::milliseconds time, const std::shared_ptr<ManagedObjectContext>& c) {
        // The clock moves before the insert, so a save due by this time runs first and does not
        // take the new row with it.
        clock.advanceTo(time, *queue);
        c->insertNewObject("RawData")->setValue("index", std::int64_t(time.count()));
        queue->endTurn();
    }
    std::size_t storedRows() {
        // The reader has its own context and queue, so counting rows neither touches the context
        // under test nor runs work on its queue.
        auto reader = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(false));
        FetchRequest request;
        request.entityName = "RawData";
        request.includesPendingChanges = false;
        return reader->execute(request)->size();
    }

    std::filesystem::path dir;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(true);
    ManualClock clock;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> context;
    // Saves in the order they happened, with the context that saved and the clock time of the
    // notice.
    std::vector<std::pair<ManagedObjectContext*, std::chrono::milliseconds>> saves;
    std::vector<ManagedObjectContext::Subscription> subscriptions;
};

}  // namespace

TEST_F(SaverTest, ManyChangesGiveOneSaveThreeSecondsAfterTheFirst) {
    ManagedObjectContextSaver saver(clock.scheduler());
    saver.setManagedObjectContext(context);
    for (int i = 0; i < 10; ++i) changeAt(std::chrono::milliseconds(500 + i * 200), context);  // 0.5 s … 2.3 s
    // One millisecond before the save is due: 500 + 3000 = 3500. If later changes restarted the
    // delay, the last one at 2300 would move the save to 5300.
    clock.advanceTo(3499ms, *queue);
    EXPECT_TRUE(saves.empty());
    // Ten seconds is past 5300 as well, so a second or postponed save would show up in the log.
    clock.advanceTo(10s, *queue);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.front().second, 3500ms);
    EXPECT_EQ(storedRows(), 10u);
}

TEST_F(SaverTest, ChangeJustBeforeTheSaveJoinsItAndALaterOneSchedulesAnother) {
    ManagedObjectContextSaver saver(clock.scheduler());
    saver.setManagedObjectContext(context);
    changeAt(0ms, context);
    changeAt(2900ms, context);
    saver.setManagedObjectContext(context);  // the same context again keeps the pending save
    clock.advanceTo(3000ms, *queue);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(storedRows(), 2u);
    // The first save is over, so this change starts its own delay: 4000 + 3000 = 7000.
    changeAt(4000ms, context);
    clock.advanceTo(20s, *queue);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.back().second, 7000ms);
}

TEST_F(SaverTest, DeniedSavesNeverHappenNeitherDelayedNorAtQuit) {
    ManagedObjectContextSaver saver(clock.scheduler());
    saver.setManagedObjectContext(context);
    changeAt(0ms, context);
    // The second argument denies the save on detaching. The row inserted at 0 ms then stays
    // unsaved through the quit notice and past its due time of 3000.
    saver.setManagedObjectContext(nullptr, true);
    ApplicationTermination::shared().post();
    clock.advanceTo(10s, *queue);
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(storedRows(), 0u);
    changeAt(11s, context);  // the old context schedules nothing any more
    EXPECT_EQ(clock.pending(), 0u);

    // The saver still works after a denial: the new context saves at 12 + 3 = 15 seconds, and the
    // old context's unsaved rows add no entry to the log.
    auto replacement = newContext();
    saver.setManagedObjectContext(replacement);
    changeAt(12s, replacement);
    clock.advanceTo(20s, *queue);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.front(), std::make_pair(replacement.get(), 15000ms));
}

TEST_F(SaverTest, QuitSavesPendingChangesAndDetachingWithoutDenySavesFirst) {
    ManagedObjectContextSaver saver(clock.scheduler());
    saver.setManagedObjectContext(context);
    changeAt(0ms, context);
    clock.advanceTo(1000ms, *queue);
    // Posting saves before it returns, two seconds ahead of the delayed save, so the logged time
    // is still 1000.
    ApplicationTermination::shared().post();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.front().second, 1000ms);
    EXPECT_EQ(storedRows(), 1u);

    changeAt(5000ms, context);
    // The clock does not move here, so the second save can only come from the switch of contexts.
    // By now the due time of the first change, 3000, has passed without another entry.
    saver.setManagedObjectContext(newContext());
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(storedRows(), 2u);
}

TEST_F(SaverTest, FailedDelayedSaveIsNotRetriedUntilQuitOrTheNextChange) {
    ManagedObjectContextSaver saver(clock.scheduler());
    saver.setManagedObjectContext(context);
    changeAt(0ms, context);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "permanent.db").c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, so the saver's
    // own connection cannot write until the rollback.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    clock.advanceTo(3000ms, *queue);  // the delayed save fails: the store is locked
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(saves.empty());
    // A failed save leaves the change in the context, which is what lets the quit notice below
    // store it.
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(clock.pending(), 0u);  // no retry scheduled

    ApplicationTermination::shared().post();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(storedRows(), 1u);
}

TEST_F(SaverTest, ForcedSaveWritesAtOnce) {
    ManagedObjectContextSaver saver(clock.scheduler());
    EXPECT_EQ(saver.managedObjectContext(), nullptr);
    saver.saveContextIfNeeded();  // no context: nothing
    saver.setManagedObjectContext(context);
    EXPECT_EQ(saver.managedObjectContext(), context);
    changeAt(0ms, context);
    saver.saveContextIfNeeded();
    EXPECT_EQ(saves.size(), 1u);
    clock.advanceTo(5s, *queue);  // the delayed save finds nothing to write
    EXPECT_EQ(saves.size(), 1u);
}
