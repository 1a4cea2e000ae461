// Processes of the application share one settings file (a second launch while one runs): each
// writes only the settings it changed, member by member inside the mixed preferences and the rule
// sets, and takes what another stored into the objects it already hands out.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/tests/ChildProcess.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/toolchain/Sanitizers.h"
#include "platform/xdg/TemporaryFolder.h"

using quorin::PreferencesController;
using quorin::PreferencesStorage;
using quorin::UserDefaultsPreferencesDataSource;
using quorin::Value;
using quorin::defaults::UserDefaults;

namespace sharedpreferencestest {

// The other process: this test program started again with kFileVariable=<settings file> and
// kMemberVariable=<member of the mixed preferences> builds a controller over that file, says
// "ready", waits for a byte on standard input, then changes the member as changeMember() does and
// ends (0 when every change and write succeeded).
constexpr const char* kFileVariable = "QUORIN_PREFERENCES_FILE";
constexpr const char* kMemberVariable = "QUORIN_PREFERENCES_MEMBER";
// Each process sets its member to 1 to kChangeCount, one turn of the main loop per
// kChangesPerTurn changes: the changes written, then what the other wrote taken, as the
// application's watch of the file would.
constexpr int kChangeCount = 100;
constexpr int kChangesPerTurn = 10;

const PreferencesStorage::KeyTransformer kIdentity = [](const std::string& name) { return name; };

void settle() { quorin::dispatch::MainLoop::shared().runUntilIdle(); }

std::shared_ptr<UserDefaults> openDefaults(const std::filesystem::path& file) {
    auto opened = UserDefaults::open(file);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : quorin::describe(opened.error()));
    return opened.ok() ? *opened : nullptr;
}

std::shared_ptr<PreferencesStorage> restoredStorage(const quorin::PreferencesDataSource& source) {
    auto storage = PreferencesStorage::make();
    storage->restoreAllValues(source, Value::object(), kIdentity);
    return storage;
}

// What a process of the application holds: its settings store over the shared file and a
// controller whose storage is restored from it (its lists in memory).
struct SharedPreferences {
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<PreferencesController> controller;
};

SharedPreferences openSharedPreferences(const std::filesystem::path& file) {
    auto defaults = openDefaults(file);
    if (!defaults) return {};
    PreferencesController::Specification spec;
    spec.dataSource = std::make_shared<UserDefaultsPreferencesDataSource>(defaults);
    spec.storage = restoredStorage(*spec.dataSource);
    // A document of empty lists: the lists take no part here.
    auto document = Value::object();
    for (const char* list : {"ignored extension", "ignored nodes", "smart selection rules", "always selection rules", "never selection rules"}) {
        document.set(list, Value::array());
    }
    spec.defaultValuesInfo = document;
    spec.resolver = std::make_shared<quorin::TZURLResolver>(quorin::FileUrl(file.parent_path(), true),
                                                            quorin::FileUrl(std::filesystem::path("/"), true));
    auto controller = PreferencesController::create(std::move(spec), std::nullopt, PreferencesController::MigrationMode::noMigration());
    settle();
    return {std::move(defaults), std::move(controller)};
}

std::optional<std::int64_t> mixedInteger(const std::shared_ptr<quorin::MixedPreferences>& mixed, const std::string& member) {
    return mixed->valueForKey(member).as<std::int64_t>();
}

// Sets `member` to 1 to kChangeCount; false at the first failure, or when taking the other
// process's changes took back one of this process's own.
bool changeMember(const SharedPreferences& preferences, const std::string& member) {
    const auto mixed = preferences.controller->mixedPreferences();
    for (std::int64_t n = 1; n <= kChangeCount; ++n) {
        if (!mixed->setValueForKey(member, n).ok()) return false;
        if (n % kChangesPerTurn != 0) continue;
        if (!preferences.defaults->flush().ok() || !preferences.defaults->takeChangesFromFile().ok()) return false;
        settle();
        if (mixedInteger(mixed, member) != n) return false;
    }
    return preferences.defaults->flush().ok();
}

ino_t inodeOf(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace sharedpreferencestest

using namespace sharedpreferencestest;

std::optional<int> runAsSharedPreferencesChild() {
    const char* file = std::getenv(kFileVariable);
    const char* member = std::getenv(kMemberVariable);
    if (!file || !member) return std::nullopt;
    auto preferences = openSharedPreferences(file);
    if (!preferences.controller) return 2;
    if (!ChildProcess::sayReadyAndWaitForGo()) return 3;
    return changeMember(preferences, member) ? 0 : 4;
}

// Two stores of one file stand in for two processes, each with a storage of its own: a change of
// a member of an object writes that member only, so that neither undoes what the other changed in
// its other members, which it never read.
TEST(SharedPreferencesTests, AChangedObjectIsWrittenMemberByMember) {
    quorin::xdg::TemporaryFolder folder("shared-preferences");
    const auto file = folder.path() / "UserDefaults.json";
    UserDefaultsPreferencesDataSource first{openDefaults(file)};
    UserDefaultsPreferencesDataSource second{openDefaults(file)};
    auto firstStorage = restoredStorage(first);
    auto secondStorage = restoredStorage(second);
    const auto store = [](PreferencesStorage& storage, UserDefaultsPreferencesDataSource& source, const char* key) {
        ASSERT_TRUE(storage.storeValue(storage.valueForKey(key), *storage.propertyMetaInfo(key), source).ok());
        ASSERT_TRUE(source.userDefaults()->flush().ok());
    };
    firstStorage->mixedPreferences()->set_soundsEnabled(false);
    store(*firstStorage, first, "mixedPreferences");
    firstStorage->scanRules()->setExactMatchEnabled(!quorin::ScanRules::defaultRules()->exactMatchEnabled());
    store(*firstStorage, first, "scanRules");
    secondStorage->mixedPreferences()->set_introShown(true);
    store(*secondStorage, second, "mixedPreferences");
    secondStorage->scanRules()->setRawImageMatchThreshold(quorin::ScanRules::defaultRules()->rawImageMatchThreshold() + 1);
    store(*secondStorage, second, "scanRules");

    auto reread = restoredStorage(UserDefaultsPreferencesDataSource(openDefaults(file)));
    EXPECT_FALSE(reread->mixedPreferences()->soundsEnabled());
    EXPECT_TRUE(reread->mixedPreferences()->introShown());
    EXPECT_NE(reread->scanRules()->exactMatchEnabled(), quorin::ScanRules::defaultRules()->exactMatchEnabled());
    EXPECT_EQ(reread->scanRules()->rawImageMatchThreshold(), quorin::ScanRules::defaultRules()->rawImageMatchThreshold() + 1);
}

// What another process stored reaches a running controller once its settings store read the file
// again (as the application's watch of the file asks it to): into the objects it already handed
// out, with the extended preferences rebuilt, and without writing anything back.
TEST(SharedPreferencesTests, WhatAnotherProcessStoredReachesTheRunningControllerInPlace) {
    quorin::xdg::TemporaryFolder folder("shared-preferences");
    const auto file = folder.path() / "UserDefaults.json";
    auto mine = openSharedPreferences(file);
    auto other = openSharedPreferences(file);
    ASSERT_TRUE(mine.controller && other.controller);
    const auto mixed = mine.controller->mixedPreferences();
    const auto extendedBefore = mine.controller->extendedPreferences();
    const bool exactMatch = !quorin::ScanRules::defaultRules()->exactMatchEnabled();
    other.controller->mixedPreferences()->set_soundsEnabled(false);
    other.controller->scanRules()->setExactMatchEnabled(exactMatch);
    ASSERT_TRUE(other.defaults->flush().ok());
    ASSERT_TRUE(mine.defaults->flush().ok());
    const auto written = inodeOf(file);

    ASSERT_TRUE(mine.defaults->takeChangesFromFile().ok());
    settle();
    EXPECT_EQ(mine.controller->mixedPreferences(), mixed) << "the same object, holding the other's values";
    EXPECT_FALSE(mixed->soundsEnabled());
    EXPECT_EQ(mine.controller->scanRules()->exactMatchEnabled(), exactMatch);
    EXPECT_NE(mine.controller->extendedPreferences(), extendedBefore);
    EXPECT_EQ(mine.controller->extendedPreferences()->scanRules()->exactMatchEnabled(), exactMatch);
    ASSERT_TRUE(mine.defaults->flush().ok());
    EXPECT_EQ(inodeOf(file), written) << "taking the other's values wrote nothing";

    // A change of this process afterwards keeps the other's, in the file and in the other process.
    mixed->set_introShown(true);
    ASSERT_TRUE(mine.defaults->flush().ok());
    ASSERT_TRUE(other.defaults->takeChangesFromFile().ok());
    settle();
    EXPECT_TRUE(other.controller->mixedPreferences()->introShown());
    auto reread = restoredStorage(UserDefaultsPreferencesDataSource(openDefaults(file)));
    EXPECT_FALSE(reread->mixedPreferences()->soundsEnabled());
    EXPECT_TRUE(reread->mixedPreferences()->introShown());
    EXPECT_EQ(reread->scanRules()->exactMatchEnabled(), exactMatch);
}

// Two processes changing different members of the mixed preferences at once, each taking the
// other's changes as it goes: at the end the file holds the last change of each, and each process
// sees the other's.
TEST(SharedPreferencesTests, TwoProcessesChangingDifferentMixedPreferencesKeepEachOthersChanges) {
#if defined(QUORIN_THREAD_SANITIZER)
    // ThreadSanitizer stops a child started from a program that already runs threads; the member
    // writes and the taking this checks are the same in every build, and the AddressSanitizer run
    // covers them.
    GTEST_SKIP() << "a second process cannot be started under ThreadSanitizer";
#endif
    const std::string myMember = "iRateDaysSinceFirstLaunchThreshold";
    const std::string otherMember = "iRateNumberOfCleanupsThreshold";
    quorin::xdg::TemporaryFolder folder("shared-preferences");
    const auto file = folder.path() / "UserDefaults.json";
    auto mine = openSharedPreferences(file);
    ASSERT_TRUE(mine.controller);
    ChildProcess other({std::string(kFileVariable) + "=" + file.string(), std::string(kMemberVariable) + "=" + otherMember});
    ASSERT_TRUE(other.waitUntilReady());
    other.go();
    EXPECT_TRUE(changeMember(mine, myMember));
    ASSERT_EQ(other.wait(), 0);

    ASSERT_TRUE(mine.defaults->takeChangesFromFile().ok());
    settle();
    EXPECT_EQ(mixedInteger(mine.controller->mixedPreferences(), myMember), kChangeCount);
    EXPECT_EQ(mixedInteger(mine.controller->mixedPreferences(), otherMember), kChangeCount);
    auto reread = restoredStorage(UserDefaultsPreferencesDataSource(openDefaults(file)));
    EXPECT_EQ(mixedInteger(reread->mixedPreferences(), myMember), kChangeCount);
    EXPECT_EQ(mixedInteger(reread->mixedPreferences(), otherMember), kChangeCount);
}
