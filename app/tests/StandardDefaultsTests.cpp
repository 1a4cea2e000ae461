/*
 * Checks that settings written through the standard store are found again by a later start, in
 * this process and in a new one, and that a damaged file or an unusable folder still leaves a
 * working store. Apart from the test meant for the second process, each test builds a
 * PrivateFolders first and then calls installStandardDefaults. That order matters, because the
 * settings file lies below the folders in force at the time of the call. The folders, the store
 * and the defaults reader are shared by the whole process, so they have to be put back before the
 * next test.
 */
#include "app/Sources/Application/StandardDefaults.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZDefaultsReader.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

constexpr const char* kBaseIdentifier = "com.tervex.site.Quorin2";
// Set in the environment of the second run of this program (see TheSettingsOfTheFirstRun).
constexpr const char* kSecondRunVariable = "QUORIN_TEST_SETTINGS_SECOND_RUN";
// A lone E9 byte is an accented letter in Latin-1 but is not valid UTF-8, so this value shows that
// a path's bytes survive the trip through the settings file unchanged.
const std::string kLatin1Path = "/home/u/caf\xE9";

// Points the XDG folders below a private root for one test and puts everything back afterwards.
class PrivateFolders {
public:
    // The initializers take the current folders, store and reader before the body redirects
    // anything, so the destructor holds the true earlier state. The store and reader are not
    // replaced here; that happens when a test installs the defaults.
    PrivateFolders()
        : previousFolders_(xdg::Directories::current()),
          previousStore_(defaults::UserDefaults::standard()),
          previousReader_(TZCurrentDefaultsReader()) {
        xdg::Directories::setCurrent(xdg::Directories::underRoot(root_.path()));
        Globals::setBaseIdentifier(kBaseIdentifier);
    }
    // The body runs before the members are destroyed, so the process no longer points at the
    // private root when root_ goes away.
    ~PrivateFolders() {
        xdg::Directories::setCurrent(*previousFolders_);
        defaults::UserDefaults::setStandard(previousStore_);
        TZSetDefaultsReader(previousReader_);
    }

private:
    xdg::TemporaryFolder root_;
    std::shared_ptr<const xdg::Directories> previousFolders_;
    std::shared_ptr<defaults::UserDefaults> previousStore_;
    std::shared_ptr<const TZDefaultsReader> previousReader_;
};

// Runs this test program again, as a new process that only runs TheSettingsOfTheFirstRun, with
// its XDG config home at `configHome`. Answers the exit status (0 when every check held).
int runSecondProcess(const std::filesystem::path& configHome) {
    // The child gets these two entries first, and the loop then leaves out inherited ones of the
    // same names, so each has one value. An inherited XDG_CONFIG_HOME=/home/u/.config, for
    // example, is dropped and the private one stays.
    std::vector<std::string> environment = {std::string(kSecondRunVariable) + "=1", "XDG_CONFIG_HOME=" + configHome.string()};
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (!entry.starts_with("XDG_CONFIG_HOME=") && !entry.starts_with(kSecondRunVariable)) environment.push_back(entry);
    }
    std::vector<char*> envp;
    // These pointers lead into the strings of `environment`, so they are taken once it has its
    // final size; adding an entry later could move the strings and leave the pointers dangling.
    // The closing null marks the end of the array.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // On Linux this link leads to the running executable, so the child is the same test binary
    // wherever it was built.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=StandardDefaultsTests.TheSettingsOfTheFirstRun";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    // A child ended by a signal has no exit status, so it gives -1, like a failed spawn or wait.
    // The caller expects 0, so each of these fails the test.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The second process of SettingsOutliveTheProcess: a fresh start of the application's settings.
TEST(StandardDefaultsTests, TheSettingsOfTheFirstRun) {
    // A skipped test also makes the program exit with 0, so the variable has to reach the child
    // for its exit status to prove anything.
    if (!std::getenv(kSecondRunVariable)) GTEST_SKIP() << "runs only as the second process of SettingsOutliveTheProcess";
    Globals::setBaseIdentifier(kBaseIdentifier);
    app::installStandardDefaults();
    auto store = defaults::UserDefaults::standard();
    EXPECT_EQ(store->file(), app::standardDefaultsFile());
    EXPECT_EQ(store->value<std::int64_t>("answer"), 42);
    EXPECT_EQ(store->value<std::string>("lastFolder"), kLatin1Path);
    // The reader is a second route to the same settings, so the values are checked through it as
    // well as through the store.
    auto reader = TZCurrentDefaultsReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->objectForKey("answer"), TZDefaultsValue(std::int64_t{42}));
    EXPECT_EQ(reader->objectForKey("lastFolder"), TZDefaultsValue(kLatin1Path));
}

TEST(StandardDefaultsTests, SettingsOutliveTheProcess) {
    PrivateFolders folders;
    app::installStandardDefaults();
    auto store = defaults::UserDefaults::standard();
    ASSERT_EQ(store->file(), app::standardDefaultsFile());
    ASSERT_TRUE(store->setValue<std::int64_t>("answer", 42).ok());
    ASSERT_TRUE(store->setValue("lastFolder", kLatin1Path).ok());
    ASSERT_TRUE(store->flush().ok());  // written off this thread, after the turn: waited for here
    // The child is waited for while `folders` is still alive, so the private root and its settings
    // file exist as long as the child reads them.
    EXPECT_EQ(runSecondProcess(xdg::Directories::current()->configHome()), 0);
}

TEST(StandardDefaultsTests, ADamagedFileIsSetAsideAndTheDefaultsApply) {
    PrivateFolders folders;
    const auto file = app::standardDefaultsFile();
    std::filesystem::create_directories(file.parent_path());
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before the defaults are installed from it.
    std::ofstream(file) << "{\"format\": 1, \"values\": {\"answer\": 4";  // cut off mid-write

    app::installStandardDefaults();
    auto store = defaults::UserDefaults::standard();
    ASSERT_EQ(store->file(), file);
    ASSERT_TRUE(store->damagedFileSetAside());
    EXPECT_TRUE(std::filesystem::exists(*store->damagedFileSetAside()));
    EXPECT_EQ(store->keys(), std::vector<std::string>{});
    EXPECT_EQ(TZCurrentDefaultsReader()->objectForKey("answer"), std::nullopt);
    // After the damage the store keeps its usual path, starts empty and accepts writes, and the
    // reader sees a new value at once, without a flush.
    ASSERT_TRUE(store->setValue<std::int64_t>("answer", 7).ok());
    EXPECT_EQ(TZCurrentDefaultsReader()->objectForKey("answer"), TZDefaultsValue(std::int64_t{7}));
}

TEST(StandardDefaultsTests, SettingsOutliveTheRunInTheConfigFolder) {
    PrivateFolders folders;
    const auto file = app::standardDefaultsFile();
    EXPECT_EQ(file.filename(), "UserDefaults.json");
    EXPECT_EQ(file.parent_path().filename(), "com.tervex.site.Quorin2");

    app::installStandardDefaults();
    ASSERT_TRUE(defaults::UserDefaults::standard()->setValue<std::int64_t>("answer", 42).ok());

    // The in-memory store has no "answer", so the 42 read below cannot come from it. No flush or
    // main loop turn is made in between, so the value has to reach the second store without
    // either.
    defaults::UserDefaults::setStandard(defaults::UserDefaults::inMemory());  // a new run
    app::installStandardDefaults();
    EXPECT_EQ(defaults::UserDefaults::standard()->value<std::int64_t>("answer"), 42);
    EXPECT_EQ(defaults::UserDefaults::standard()->file(), file);
}

// The standard store's writes wait for the end of the main loop's turn, and another process's
// change to the file reaches its observers without a write of its own.
TEST(StandardDefaultsTests, WritesWaitForTheTurnAndOtherProcessesChangesArrive) {
    PrivateFolders folders;
    app::installStandardDefaults();
    auto store = defaults::UserDefaults::standard();
    ASSERT_TRUE(store->setValue<std::int64_t>("answer", 42).ok());
    EXPECT_FALSE(std::filesystem::exists(app::standardDefaultsFile())) << "not before the turn ends";
    // Ending the turn lets the pending write start, and the flush after it waits until the file is
    // written.
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_TRUE(store->flush().ok());
    EXPECT_TRUE(std::filesystem::exists(app::standardDefaultsFile()));

    // The wait below sleeps without running the main loop, so the observer has to be called
    // without its help, possibly on another thread; hence the atomic flag.
    std::atomic<bool> heard{false};
    auto subscription = store->observe("soundsEnabled", [&](const std::string&) { heard = true; });
    // A second store opened on the same file plays the other process. Its write must also keep
    // "answer", which the last check confirms.
    auto other = defaults::UserDefaults::open(app::standardDefaultsFile());
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE((*other)->setValue("soundsEnabled", false).ok());
    ASSERT_TRUE((*other)->flush().ok());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!heard && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(heard);
    EXPECT_EQ(store->value<bool>("soundsEnabled"), false);
    EXPECT_EQ(store->value<std::int64_t>("answer"), 42);
}

TEST(StandardDefaultsTests, AnUnusableFolderKeepsSettingsInMemory) {
    PrivateFolders folders;
    const auto file = app::standardDefaultsFile();
    // Just the folder above the config folder is created. A regular file then takes the config
    // folder's own name, so no settings file can be made below it.
    std::filesystem::create_directories(file.parent_path().parent_path());
    std::ofstream(file.parent_path()) << "a file where the folder should be";

    defaults::UserDefaults::setStandard(defaults::UserDefaults::inMemory());
    app::installStandardDefaults();
    // A store without a file lives in memory alone, and setting a value still succeeds.
    EXPECT_FALSE(defaults::UserDefaults::standard()->file().has_value());
    EXPECT_TRUE(defaults::UserDefaults::standard()->setValue<std::int64_t>("answer", 1).ok());
}
