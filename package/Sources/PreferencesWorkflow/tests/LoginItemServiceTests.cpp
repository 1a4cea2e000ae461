/*
 * Tests how the login item service chooses between menu mode and active mode when it is created,
 * and how its switch writes and removes an autostart entry. Most tests take real login items from
 * LoginItemRoot, whose folders lie in a temporary tree, and check the switch both through the
 * service and by looking for the entry file. FakeHandOver takes the launcher's place, so no bus is
 * needed.
 */
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PreferencesWorkflow/Sources/LoginItem/LoginItem.h"
#include "PreferencesWorkflow/Sources/Storage/PreferencesStorage.h"
#include "PreferencesWorkflow/tests/ExecutableFile.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

// Counts the calls without clearing running, so a service that told the launcher to quit twice
// would show up as 2.
struct FakeHandOver final : LauncherHandOver {
    bool running = false;
    int terminateCalls = 0;
    bool isLauncherRunning() override { return running; }
    void terminateLauncher() override { ++terminateCalls; }
};

// A login item whose autostart folders are inside a temporary root.
struct LoginItemRoot {
    // Must stay the first member: directories and launcher are initialised from its path, and
    // members are initialised in the order of their declaration.
    xdg::TemporaryFolder root{"loginitem"};
    std::shared_ptr<const xdg::Directories> directories =
        std::make_shared<const xdg::Directories>(xdg::Directories::underRoot(root.path()));
    // A real executable is needed here, because an item refuses to register a launcher that cannot
    // be started.
    std::filesystem::path launcher = testprogram::makeExecutable(root.path() / "opt" / "QuorinMenuLauncher");

    // Each call makes a new item over the same folders, so two items from one root share one entry
    // file.
    std::shared_ptr<LoginItem> item(const std::string& baseIdentifier = "com.tervex.site.Quorin2") const {
        return std::make_shared<LoginItem>(baseIdentifier, directories, launcher, "Quorin 2");
    }
    std::filesystem::path entryFile() const {
        return directories->configHome() / "autostart" / "com.tervex.site.Quorin2.LoginItem.desktop";
    }
};

}  // namespace

TEST(LoginItemServiceTests, TheModeIsDecidedOnceAtCreation) {
    struct Case {
        const char* name;
        bool launcherRunning;
        std::vector<std::string> arguments;
        bool menuMode;
    };
    // The argument counts at any position but only as a whole word: "--menu-mode-on" after
    // "--flag" works, "--menu-mode-on=1" does not. A running launcher is enough by itself.
    const Case cases[] = {
        {"plain start", false, {"quorin"}, false},
        {"menu-mode argument", false, {"quorin", "--flag", "--menu-mode-on"}, true},
        {"a near miss of the argument", false, {"quorin", "--menu-mode-on=1"}, false},
        {"launcher running", true, {"quorin"}, true},
        {"launcher running and the argument", true, {"quorin", "--menu-mode-on"}, true},
    };
    LoginItemRoot root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHandOver handOver;
        handOver.running = c.launcherRunning;
        LoginItemService service(root.item(), c.arguments, handOver);
        EXPECT_EQ(service.isInMenuMode(), c.menuMode);
        // The two answers are opposites only at creation; the next test ends with both false.
        EXPECT_EQ(service.wasLaunchedInActiveMode(), !c.menuMode);
        EXPECT_EQ(handOver.terminateCalls, c.launcherRunning ? 1 : 0) << "only a running launcher is told to quit, once";
    }
}

TEST(LoginItemServiceTests, SwitchingTheItemOffLeavesMenuModeAndOnKeepsIt) {
    LoginItemRoot root;
    FakeHandOver handOver;
    LoginItemService service(root.item(), {"quorin", "--menu-mode-on"}, handOver);
    service.setIsLoginItemEnabled(true);
    EXPECT_TRUE(service.isLoginItemEnabled());
    EXPECT_TRUE(service.isInMenuMode());
    EXPECT_TRUE(std::filesystem::exists(root.entryFile()));
    // Switching off ends the current menu mode, while wasLaunchedInActiveMode() goes on describing
    // the start.
    service.setIsLoginItemEnabled(false);
    EXPECT_FALSE(service.isLoginItemEnabled());
    EXPECT_FALSE(service.isInMenuMode());
    EXPECT_FALSE(std::filesystem::exists(root.entryFile()));
    EXPECT_FALSE(service.wasLaunchedInActiveMode()) << "nothing changes how the process was launched";
}

TEST(LoginItemServiceTests, ObserversOfTheSwitchHearTheItemAndItsReplacement) {
    LoginItemRoot root;
    FakeHandOver handOver;
    LoginItemService service(root.item(), {}, handOver);
    std::vector<bool> heard;
    // kObserveNew asks for the new value to be delivered with the change; notices sent ahead of a
    // change are left out of the record.
    auto subscription = service.observe("isLoginItemEnabled", kv::kObserveNew, [&](const kv::Change& change) {
        if (!change.isPrior) heard.push_back(change.newValue.as<bool>().value_or(false));
    });
    service.loginItem()->setIsEnabled(true);  // written on the item itself
    auto replacement = root.item();
    // The replacement shares the entry file that the first item has just written, so it is already
    // enabled and the swap reports the second true. The false that follows comes from the
    // replacement, which shows that the observer now follows the new item.
    service.setLoginItem(replacement);
    replacement->setIsEnabled(false);
    EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));
}

TEST(LoginItemServiceTests, WithoutABaseIdentifierThereIsNoItem) {
    LoginItemRoot root;
    auto item = root.item("");
    EXPECT_FALSE(item->bundleIdentifier().has_value());
    testing::internal::CaptureStdout();
    item->setIsEnabled(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to get bundle identifier\n");
    EXPECT_FALSE(item->isEnabled());
    // Not even the autostart folder is made, so the item gives up before it touches the disk.
    EXPECT_FALSE(std::filesystem::exists(root.directories->configHome() / "autostart"));
}

TEST(LoginItemServiceTests, AFailedRegistrationIsReportedOnStandardOutput) {
    LoginItemRoot root;
    // The parent folder has to exist, or the stream below would fail silently and leave no file to
    // block the autostart folder.
    std::filesystem::create_directories(root.directories->configHome());
    { std::ofstream(root.directories->configHome() / "autostart") << "a file where the folder belongs"; }
    auto item = root.item();
    testing::internal::CaptureStdout();
    item->setIsEnabled(true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SMLoginItemSetEnabled failed.\n"), std::string::npos);
    EXPECT_FALSE(item->isEnabled());
}

// An entry that names no program, or one that a desktop would refuse to start, is never written:
// the line tells the switch did not take.
TEST(LoginItemServiceTests, ALauncherThatCannotBeStartedIsNotRegistered) {
    LoginItemRoot root;
    // The programs under "100%" and "caf\xE9" exist and can be executed, so it is their paths
    // alone that get them refused.
    const std::filesystem::path launchers[] = {
        root.root.path() / "opt" / "missing" / "QuorinMenuLauncher",
        root.root.path() / "opt",  // a folder
        root.root.path() / "opt" / "not-executable",
        testprogram::makeExecutable(root.root.path() / "100%" / "QuorinMenuLauncher"),
        testprogram::makeExecutable(root.root.path() / "caf\xE9" / "QuorinMenuLauncher"),
        {},  // the executable could not be resolved
    };
    // A plain stream creates the file without execute permission, unlike makeExecutable(). Its
    // folder exists because LoginItemRoot put its own launcher there.
    std::ofstream(root.root.path() / "opt" / "not-executable") << "#!/bin/sh\n";
    for (const auto& launcher : launchers) {
        SCOPED_TRACE(launcher);
        auto item = std::make_shared<LoginItem>("com.tervex.site.Quorin2", root.directories, launcher, "Quorin 2");
        testing::internal::CaptureStdout();
        item->setIsEnabled(true);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("SMLoginItemSetEnabled failed.\n"), std::string::npos);
        EXPECT_FALSE(item->isEnabled());
        EXPECT_FALSE(std::filesystem::exists(root.entryFile()));
    }
}

TEST(LoginItemServiceTests, InsideASingleFilePackageTheEntryRunsThePackageNotItsMount) {
    xdg::TemporaryFolder root{"package"};
    const auto mounted = testprogram::makeExecutable(root.path() / ".mount_Quorin2x7Yq" / "usr" / "bin" / "quorin");
    const auto executable = root.path() / "exe";
    // The link plays the part of the path to the running executable. Without a usable package path
    // the launcher is looked for beside the link's target, not beside the link.
    std::filesystem::create_symlink(mounted, executable);
    const std::string package = (root.path() / "Apps" / "Quorin 2.AppImage").string();

    // The package file is never created here, so an absolute path is taken as given, without a
    // look at the disk.
    EXPECT_EQ(LoginItem::launcherProgram(package.c_str(), executable), std::filesystem::path(package));
    EXPECT_EQ(LoginItem::launcherProgram(nullptr, executable), mounted.parent_path() / "QuorinMenuLauncher");
    EXPECT_EQ(LoginItem::launcherProgram("Apps/Quorin 2.AppImage", executable), mounted.parent_path() / "QuorinMenuLauncher")
        << "a relative package path names nothing";
    // A link that cannot be resolved gives an empty path, which an item then refuses to register,
    // as the test above shows.
    EXPECT_EQ(LoginItem::launcherProgram(nullptr, root.path() / "no-such-link"), std::filesystem::path());
}

TEST(LoginItemServiceTests, TheAutostartEntryFollowsTheMonitorSwitch) {
    LoginItemRoot root;
    FakeHandOver handOver;
    LoginItemService service(root.item(), {}, handOver);
    auto preferences = PreferencesStorage::make();
    // Set before the binding, so the entry checked below can only come from the initial value and
    // not from a change.
    preferences->mixedPreferences()->setIsDuplicatesMonitorEnabled(true);

    ASSERT_TRUE(service.bindLoginItemToMonitorSwitch(*preferences).ok());
    EXPECT_TRUE(std::filesystem::exists(root.entryFile())) << "the first value is written at once";
    EXPECT_TRUE(service.isLoginItemEnabled());

    preferences->mixedPreferences()->setIsDuplicatesMonitorEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(root.entryFile()));
    EXPECT_FALSE(service.isLoginItemEnabled());

    // This writes the permission and not the switch, so the binding must also hear changes of the
    // property from which the switch is derived.
    preferences->mixedPreferences()->setDuplicatesMonitorPermission(static_cast<std::int64_t>(DuplicatesMonitorPermission::allowed));
    EXPECT_TRUE(service.isLoginItemEnabled()) << "the switch follows the permission it is made of";
}

TEST(LoginItemServiceTests, BindingToAnObjectWithoutTheMonitorSwitchIsAnError) {
    LoginItemRoot root;
    FakeHandOver handOver;
    LoginItemService service(root.item(), {}, handOver);
    // A second service can be observed too but has no monitor switch, so the binding has to report
    // the missing property and leave no entry behind.
    LoginItemService notPreferences(root.item(), {}, handOver);
    EXPECT_FALSE(service.bindLoginItemToMonitorSwitch(notPreferences).ok());
    EXPECT_FALSE(std::filesystem::exists(root.entryFile()));
}
