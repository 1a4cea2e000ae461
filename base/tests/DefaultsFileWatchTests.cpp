/*
 * Checks that a watch on the file behind one store carries another store's write to the first
 * store's observers and values, and that a store without a file goes unwatched.
 */
#include "base/Sources/DefaultsFileWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/xdg/TemporaryFolder.h"

using quorin::DefaultsFileWatch;
using quorin::defaults::UserDefaults;

namespace {

// Returns null after recording a non-fatal failure, so the caller has to test the pointer before
// using it.
std::shared_ptr<UserDefaults> openStore(const std::filesystem::path& file) {
    auto opened = UserDefaults::open(file);
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? *opened : nullptr;
}

}  // namespace

// Another store of the file stands in for another process: what it writes reaches this store's
// observers without this store writing anything.
TEST(DefaultsFileWatchTests, AnotherWritersChangesReachThisStoresObservers) {
    quorin::xdg::TemporaryFolder folder;
    const auto file = folder.path() / "UserDefaults.json";
    auto mine = openStore(file);
    auto other = openStore(file);
    ASSERT_TRUE(mine && other);
    std::mutex mutex;
    std::condition_variable heard;
    std::vector<std::string> keys;
    // keys is guarded because the change may be delivered on another thread than the test's.
    auto subscription = mine->observe("", [&](const std::string& key) {
        std::lock_guard lock(mutex);
        keys.push_back(key);
        heard.notify_all();
    });
    DefaultsFileWatch watch(mine);
    ASSERT_TRUE(watch.isWatching());

    ASSERT_TRUE(other->setValue("soundsEnabled", false).ok());
    ASSERT_TRUE(other->flush().ok());
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a notice that came before the wait began, and ten seconds
        // bound a change that never arrives.
        ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(10), [&] { return !keys.empty(); }));
        EXPECT_EQ(keys, std::vector<std::string>{"soundsEnabled"});
    }
    EXPECT_EQ(mine->value<bool>("soundsEnabled"), false);
}

TEST(DefaultsFileWatchTests, AStoreInMemoryIsNotWatched) {
    DefaultsFileWatch watch(UserDefaults::inMemory());
    EXPECT_FALSE(watch.isWatching());
}
