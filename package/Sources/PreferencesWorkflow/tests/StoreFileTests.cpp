/*
 * Runs a preferences controller against store files in a bad state: garbage on disk, locked by
 * another process, or detached from its coordinator while in use. The tests set up that state
 * around the fixture's storeURL, then check what the controller reports and holds. Where the files
 * themselves matter, they also compare the folder's names or the store's bytes. The helpers below
 * supply those bytes and names in a form that can be compared directly.
 */
#include "PreferencesFixture.h"

#include "platform/toolchain/Sanitizers.h"

#include <QProcess>

#include <iterator>

using namespace preferencestest;
using MigrationMode = PreferencesController::MigrationMode;

namespace {

// Binary mode keeps the bytes unaltered for comparison; a file that cannot be opened reads as
// empty.
std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so sorting is what lets two listings be compared with
    // ==.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(PreferencesFixture, GarbageStoreWithItsSideFilesIsSetAsideAndTheDefaultsReload) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        // The temporary stream closes at the end of the statement, so the bytes are written before
        // the controller opens the store.
        std::ofstream(storeURL.string() + suffix) << "this is not a database, just text long enough to be read as a header";
    }
    auto controller = makeController(json(kSmallDocument), storeURL, MigrationMode::update(*quorin::Version::parse("2.9.0")));
    EXPECT_FALSE(controller->isStoreInMemory());
    EXPECT_EQ(paths(controller->nodeIgnoreItems()).size(), 4u);  // loaded in reset
    ASSERT_TRUE(controller->save().ok());

    int damagedMain = 0, damagedWal = 0, damagedShm = 0;
    for (const auto& name : namesIn(folder.path())) {
        // Looking from position 0 only makes rfind a prefix test; it skips the files of the new
        // store, which share the folder.
        if (name.rfind("permanent.db.damaged-", 0) != 0) continue;
        const bool wal = name.ends_with("-wal"), shm = name.ends_with("-shm");
        damagedWal += wal;
        damagedShm += shm;
        // The flags add as 0 or 1, and a name with neither suffix counts as the main file.
        damagedMain += !wal && !shm;
    }
    EXPECT_EQ(damagedMain, 1);
    EXPECT_EQ(damagedWal, 1);
    EXPECT_EQ(damagedShm, 1);

    // Lets go of the first controller before the same file is opened again.
    controller.reset();
    auto reopened = makeController(json(kSmallDocument), storeURL, MigrationMode::noMigration());
    EXPECT_EQ(paths(reopened->nodeIgnoreItems()).size(), 4u);  // the new store kept them
}

TEST_F(PreferencesFixture, StoreLockedByAnotherProcessIsLeftUntouchedAndTheRunUsesMemory) {
#if defined(QUORIN_THREAD_SANITIZER)
    // ThreadSanitizer stops a child started from a program that already runs threads; the locking
    // this checks involves no threads of ours, and the AddressSanitizer run covers it.
    GTEST_SKIP() << "the holding sqlite3 process cannot be started under ThreadSanitizer";
#endif
    // Leaves a saved store behind; the temporary controller is gone before sqlite3 asks for its
    // exclusive lock.
    ASSERT_TRUE(makeController(json(kSmallDocument), storeURL, MigrationMode::reset())->save().ok());

    QProcess holder;
    // The -cmd commands run in order, so "locked" appears after BEGIN EXCLUSIVE. The shell then
    // waits on its open input and keeps the transaction.
    holder.start(QStringLiteral("sqlite3"), {QString::fromStdString(storeURL.string()), QStringLiteral("-cmd"), QStringLiteral("BEGIN EXCLUSIVE;"),
                                             QStringLiteral("-cmd"), QStringLiteral(".print locked")});
    ASSERT_TRUE(holder.waitForStarted(10000)) << "the sqlite3 program is needed for this test";
    while (!holder.readAllStandardOutput().contains("locked")) ASSERT_TRUE(holder.waitForReadyRead(10000));
    // Taken while the lock is already held, so that nothing sqlite3 does to get it counts as a
    // change.
    const auto before = contentsOf(storeURL);
    const auto filesBefore = namesIn(folder.path());

    auto controller = makeController(json(kSmallDocument), storeURL, MigrationMode::update(*quorin::Version::parse("2.9.0")));
    EXPECT_TRUE(controller->isStoreInMemory());
    EXPECT_EQ(paths(controller->nodeIgnoreItems()).size(), 4u);  // the defaults, in memory
    // A change that must succeed in memory and still leave the file's bytes as they were.
    controller->addNodesToIgnoreList({homeFolder("Music")}, true);
    settle();
    EXPECT_TRUE(controller->save().ok());

    EXPECT_EQ(contentsOf(storeURL), before);
    EXPECT_EQ(namesIn(folder.path()), filesBefore);
    // End of input makes the shell quit, which releases the lock.
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
}

TEST_F(PreferencesFixture, RestoreThatCannotSaveReportsItAndTheProgramGoesOn) {
    auto controller = makeController(json(kSmallDocument), storeURL, MigrationMode::reset());
    controller->addNodesToIgnoreList({homeFolder("Music")}, true);
    settle();
    // Takes the store away under a live controller, so the restores below have nothing to save
    // into.
    controller->managedObjectContext()->persistentStoreCoordinator()->removePersistentStore();
    auto restored = controller->restoreDefaultSelectionRules();
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error().domain(), "ObjectStore.Error");
    EXPECT_FALSE(controller->restoreDefaultIgnoreItems().ok());
    settle();
    EXPECT_EQ(paths(controller->nodeIgnoreItems()).back(), "~/Music/");  // what the context held stays
}
