// One settings file shared by stores of several processes (a second launch while one runs): no
// store's write ever drops another's changes, and each store learns the others' changes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/tests/ChildProcess.h"
#include "platform/defaults/tests/SharedFileChild.h"
#include "platform/defaults/tests/TemporaryFolder.h"
#include "platform/toolchain/Sanitizers.h"

using namespace quorin::defaults;

namespace defaultschild {

int changeSettingsWhenTold(const char* file, const char* prefix) {
    auto store = UserDefaults::open(file);
    if (!store.ok()) return 2;
    if (!ChildProcess::sayReadyAndWaitForGo()) return 3;
    for (int n = 0; n < kChildChangeCount; ++n) {
        if (!(*store)->setValue(std::string(prefix) + std::to_string(n), n).ok()) return 5;
        if (n % kChangesPerFlush == kChangesPerFlush - 1 && !(*store)->flush().ok()) return 6;
    }
    return (*store)->flush().ok() ? 0 : 6;
}

}  // namespace defaultschild

namespace {

std::shared_ptr<UserDefaults> openSharedStore(const std::filesystem::path& file, UserDefaults::FileOptions options = {}) {
    auto opened = UserDefaults::open(file, std::move(options));
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : quorin::describe(opened.error()));
    return opened.ok() ? *opened : nullptr;
}

// Two stores of one file, standing in for two processes.
struct TwoStoresOfOneFile {
    TemporaryFolder folder;
    std::filesystem::path file = folder.path() / "defaults.json";
    std::shared_ptr<UserDefaults> first = openSharedStore(file);
    std::shared_ptr<UserDefaults> second = openSharedStore(file);
};

}  // namespace

TEST(SharedSettingsFileTests, TwoProcessesChangingDifferentSettingsAtOnceKeepEveryChange) {
#if defined(QUORIN_THREAD_SANITIZER)
    // ThreadSanitizer stops a child started from a program that already runs threads; the lock and
    // re-read this checks are the same in every build, and the AddressSanitizer run covers them.
    GTEST_SKIP() << "a second process cannot be started under ThreadSanitizer";
#endif
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    auto store = openSharedStore(file);
    ASSERT_TRUE(store);
    ChildProcess other({std::string(defaultschild::kWriterVariable) + "=" + file.string(),
                        std::string(defaultschild::kKeyPrefixVariable) + "=other-"});
    ASSERT_TRUE(other.waitUntilReady());
    other.go();
    for (int n = 0; n < defaultschild::kChildChangeCount; ++n) {
        ASSERT_TRUE(store->setValue("mine-" + std::to_string(n), n).ok());
        if (n % defaultschild::kChangesPerFlush == defaultschild::kChangesPerFlush - 1) ASSERT_TRUE(store->flush().ok());
    }
    ASSERT_TRUE(store->flush().ok());
    ASSERT_EQ(other.wait(), 0);

    auto reread = openSharedStore(file);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->keys().size(), 2u * defaultschild::kChildChangeCount);
    for (int n = 0; n < defaultschild::kChildChangeCount; ++n) {
        ASSERT_EQ(reread->value<int>("mine-" + std::to_string(n)), n) << n;
        ASSERT_EQ(reread->value<int>("other-" + std::to_string(n)), n) << n;
    }
}

// Two stores of one file stand in for two processes: each write applies only its own store's
// changes to what the file holds, takes what the other wrote, and tells its observers of that.
TEST(SharedSettingsFileTests, AWriteKeepsAndTakesWhatAnotherStoreWrote) {
    TwoStoresOfOneFile stores;
    const auto& [folder, file, first, second] = stores;
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->setValue("shared", 1).ok());
    ASSERT_TRUE(first->setValue("gone", 1).ok());
    ASSERT_TRUE(first->flush().ok());

    std::vector<std::string> heard;
    auto subscription = second->observe("", [&](const std::string& key) { heard.push_back(key); });
    ASSERT_TRUE(second->setValue("second", 2).ok());
    ASSERT_TRUE(second->flush().ok());
    // The second store's write took the first's keys, and only its own key is its change.
    EXPECT_EQ(second->value<int>("shared"), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"second", "gone", "shared"}));

    ASSERT_TRUE(first->remove("gone").ok());
    ASSERT_TRUE(first->setValue("shared", 10).ok());
    ASSERT_TRUE(first->flush().ok());
    EXPECT_EQ(first->value<int>("second"), 2);
    heard.clear();
    ASSERT_TRUE(second->takeChangesFromFile().ok());
    EXPECT_EQ(second->value<int>("shared"), 10);
    EXPECT_FALSE(second->object("gone"));
    EXPECT_EQ(heard, (std::vector<std::string>{"shared", "gone"}));

    auto reread = openSharedStore(file);
    EXPECT_EQ(reread->keys(), (std::vector<std::string>{"second", "shared"}));
    EXPECT_EQ(reread->value<int>("shared"), 10);
}

// A change this store has not written yet wins over what the file says, and a missing or damaged
// file takes nothing away.
TEST(SharedSettingsFileTests, TakingChangesKeepsThisStoresUnwrittenChanges) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    std::vector<std::function<void()>> heldWrites;
    auto mine = openSharedStore(file, {.writeFailed = {}, .writeScheduler = [&](std::function<void()> write) { heldWrites.push_back(std::move(write)); }});
    auto other = openSharedStore(file);
    ASSERT_TRUE(mine && other);
    ASSERT_TRUE(mine->setValue("key", 1).ok());
    EXPECT_TRUE(mine->takeChangesFromFile().ok());  // no file yet
    EXPECT_EQ(mine->value<int>("key"), 1);
    ASSERT_TRUE(other->setValue("key", 2).ok());
    ASSERT_TRUE(other->setValue("else", 3).ok());
    ASSERT_TRUE(other->flush().ok());
    ASSERT_TRUE(mine->takeChangesFromFile().ok());
    EXPECT_EQ(mine->value<int>("key"), 1);
    EXPECT_EQ(mine->value<int>("else"), 3);

    std::ofstream(file, std::ios::trunc) << "{damaged";
    EXPECT_FALSE(mine->takeChangesFromFile().ok());
    EXPECT_EQ(mine->value<int>("else"), 3);
    for (auto& write : heldWrites) write();
    ASSERT_TRUE(mine->flush().ok());
    auto reread = openSharedStore(file);
    EXPECT_EQ(reread->value<int>("key"), 1);
    EXPECT_FALSE(reread->object("else")) << "the damaged file was set aside, not read";
}

// The changes of one turn go in one write, made by the writer once the turn is over: the caller
// never waits for the file.
TEST(SharedSettingsFileTests, OneTurnOfChangesIsOneWriteAfterTheTurn) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    std::vector<std::function<void()>> heldWrites;
    auto store = openSharedStore(file, {.writeFailed = {}, .writeScheduler = [&](std::function<void()> write) { heldWrites.push_back(std::move(write)); }});
    ASSERT_TRUE(store);
    for (int n = 0; n < 100; ++n) ASSERT_TRUE(store->setValue("key-" + std::to_string(n), n).ok());
    EXPECT_EQ(heldWrites.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(store->value<int>("key-99"), 99);
    heldWrites.front()();
    ASSERT_TRUE(store->flush().ok());
    EXPECT_EQ(openSharedStore(file)->keys().size(), 100u);
    ASSERT_TRUE(store->setValue("next", 1).ok());
    EXPECT_EQ(heldWrites.size(), 2u);
}

TEST(SharedSettingsFileTests, PendingChangesAreWrittenWhenTheStoreGoes) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    {
        auto store = openSharedStore(file, {.writeFailed = {}, .writeScheduler = [](std::function<void()>) {}});
        ASSERT_TRUE(store->setValue("kept", 1).ok());
    }
    EXPECT_EQ(openSharedStore(file)->value<int>("kept"), 1);
}

namespace {

PropertyValue dictionary(std::map<std::string, PropertyValue> members) { return PropertyValue::from(members); }

std::map<std::string, PropertyValue> membersOf(const std::shared_ptr<UserDefaults>& store, const std::string& key) {
    auto value = store->value<std::map<std::string, PropertyValue>>(key);
    EXPECT_TRUE(value) << key << " holds a dictionary";
    return value.value_or(std::map<std::string, PropertyValue>{});
}

}  // namespace

// One dictionary of several settings, each store changing some of its members: a write changes
// only those in the file, and what another store changed in the others stays, in the file and,
// once read, in each store.
TEST(SharedSettingsFileTests, StoresChangingDifferentMembersOfOneDictionaryKeepEachOthersMembers) {
    TwoStoresOfOneFile stores;
    const auto& [folder, file, first, second] = stores;
    ASSERT_TRUE(first && second);
    const auto one = PropertyValue::from(1);
    const auto two = PropertyValue::from(2);
    // Nothing under the key yet: the dictionary goes in whole.
    ASSERT_TRUE(first->setMembers("compound", dictionary({{"a", one}, {"b", one}, {"c", one}}), {"a"}).ok());
    ASSERT_TRUE(first->flush().ok());
    ASSERT_TRUE(second->takeChangesFromFile().ok());
    EXPECT_EQ(membersOf(second, "compound"), (std::map<std::string, PropertyValue>{{"a", one}, {"b", one}, {"c", one}}));

    // Each store's own copy still has the other's member as it was before.
    ASSERT_TRUE(first->setMembers("compound", dictionary({{"a", two}, {"b", one}, {"c", one}}), {"a"}).ok());
    ASSERT_TRUE(second->setMembers("compound", dictionary({{"a", one}, {"b", two}}), {"b", "c"}).ok());
    ASSERT_TRUE(first->flush().ok());
    ASSERT_TRUE(second->flush().ok());
    // Either store's writer may have gone first: each store holds both changes once it has read
    // the file that both writes left.
    const std::map<std::string, PropertyValue> both{{"a", two}, {"b", two}};
    ASSERT_TRUE(second->takeChangesFromFile().ok());
    EXPECT_EQ(membersOf(second, "compound"), both) << "the second store's write took the first's member";
    ASSERT_TRUE(first->takeChangesFromFile().ok());
    EXPECT_EQ(membersOf(first, "compound"), both);
    EXPECT_EQ(membersOf(openSharedStore(file), "compound"), both);

    // A value that is no dictionary has no members to change.
    EXPECT_FALSE(first->setMembers("compound", one, {"a"}).ok());
    EXPECT_EQ(membersOf(first, "compound"), both);
}

// A read of the file that another process's change started, with a write of this store coming
// between reading and taking what was read: what the read found is older than the write and is
// never taken over it. The read waits for the write to end, at most a moment: a read that takes
// what it read while it still keeps the writer out ends first, and the write after it.
TEST(SharedSettingsFileTests, AReadOfTheFileNeverUndoesAWriteMadeMeanwhile) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    std::mutex mutex;
    std::condition_variable changed;
    bool read = false;
    bool writeEnded = false;
    UserDefaults::FileOptions options;
    options.fileRead = [&] {
        std::unique_lock lock(mutex);
        read = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return writeEnded; });
    };
    auto store = openSharedStore(file, options);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->setValue("setting", 1).ok());
    ASSERT_TRUE(store->flush().ok());

    std::thread reader([&] { EXPECT_TRUE(store->takeChangesFromFile().ok()); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return read; });
    }
    ASSERT_TRUE(store->setValue("setting", 2).ok());
    EXPECT_TRUE(store->flush().ok());
    {
        std::lock_guard lock(mutex);
        writeEnded = true;
        changed.notify_all();
    }
    reader.join();
    EXPECT_EQ(store->value<int>("setting"), 2);
    EXPECT_EQ(openSharedStore(file)->value<int>("setting"), 2);
}
