/*
 * Runs AutostartEntry against real files below a temporary folder, checking what it writes, hides,
 * removes and refuses, and what isEnabled() then reads back. AutostartRoot gives each test its own
 * directories and an executable launcher; entry() captures the launcher as it is at that moment,
 * so a test that swaps the launcher does so before calling it. GLib's key file and shell parsers
 * serve as an independent reader of the written Exec line.
 */
#include "PreferencesWorkflow/Sources/LoginItem/AutostartEntry.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "PreferencesWorkflow/Sources/LoginItem/DesktopEntryExec.h"
#include "PreferencesWorkflow/tests/ExecutableFile.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

constexpr const char* kEntryName = "com.tervex.site.Quorin2.LoginItem.desktop";

// A file that cannot be opened reads as empty text, so the expectation on the contents is what
// fails.
std::string readEntryFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeEntryFile(const std::filesystem::path& file, const std::string& contents) {
    // An ofstream creates no folders, and a failed open would pass unnoticed here.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << contents;
}

// The command a GLib-based desktop runs for an entry, read as GLib reads it: the key file's Exec
// string, split by GLib's shell parser (the check its desktop-entry loader makes before it starts
// anything); none where GLib refuses the entry.
std::optional<std::vector<std::string>> glibCommand(const std::string& contents) {
    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    std::optional<std::vector<std::string>> command;
    // Each step runs only when the one before succeeded, so `error` is set at most once and one
    // clear at the end is enough.
    if (g_key_file_load_from_data(keys, contents.data(), contents.size(), G_KEY_FILE_NONE, &error)) {
        // This call already undoes the key file's own escapes; the shell parser below then undoes
        // the quoting, so a path has to survive both layers.
        if (gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", &error)) {
            gint count = 0;
            gchar** arguments = nullptr;
            if (g_shell_parse_argv(exec, &count, &arguments, &error)) {
                // Copies the arguments into strings of its own before the C array is freed.
                command.emplace(arguments, arguments + count);
                g_strfreev(arguments);
            }
            g_free(exec);
        }
    }
    g_clear_error(&error);
    g_key_file_free(keys);
    return command;
}

struct AutostartRoot {
    // Declared first because the directories and the launcher below are built from its path, and
    // members are initialized in order of declaration.
    xdg::TemporaryFolder root{"autostart"};
    std::shared_ptr<const xdg::Directories> directories =
        std::make_shared<const xdg::Directories>(xdg::Directories::underRoot(root.path()));
    // The space in "Quorin 2" makes even the ordinary case depend on correct quoting in Exec.
    std::filesystem::path launcher = testprogram::makeExecutable(root.path() / "opt" / "Quorin 2" / "QuorinMenuLauncher");

    AutostartEntry entry() const { return AutostartEntry(directories, kEntryName, launcher, "Quorin 2"); }
    std::filesystem::path systemFile() const { return directories->configDirs().front() / "autostart" / kEntryName; }
};

}  // namespace

TEST(AutostartEntryTests, EnablingWritesAPrivateEntryThatRunsTheLauncherAndDisablingRemovesIt) {
    AutostartRoot root;
    const auto entry = root.entry();
    EXPECT_FALSE(entry.isEnabled());

    ASSERT_TRUE(entry.setEnabled(true).ok());
    EXPECT_TRUE(entry.isEnabled());
    struct stat info {};
    ASSERT_EQ(::stat(entry.userFile().c_str(), &info), 0);
    // The mask keeps just the permission bits: the owner may read and write, nobody else has
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto contents = readEntryFile(entry.userFile());
    EXPECT_NE(contents.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(contents.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(contents.find("Exec=\"" + root.launcher.string() + "\"\n"), std::string::npos) << contents;
    EXPECT_EQ(glibCommand(contents), std::vector<std::string>{root.launcher.string()});

    ASSERT_TRUE(entry.setEnabled(true).ok());  // rewriting leaves no temporary file behind
    // Counts everything in the folder, so a leftover of any name would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.userFile().parent_path()), {}), 1);

    // With no system entry to override, disabling deletes the user's file instead of writing a
    // hidden one.
    ASSERT_TRUE(entry.setEnabled(false).ok());
    EXPECT_FALSE(std::filesystem::exists(entry.userFile()));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_TRUE(entry.setEnabled(false).ok()) << "disabling an absent entry is no error";
}

TEST(AutostartEntryTests, EntriesThatDoNotRunTheLauncherReadAsDisabled) {
    AutostartRoot root;
    const auto entry = root.entry();
    const auto exec = "Exec=\"" + root.launcher.string() + "\"\n";
    // The launcher's path appears in all but one of these entries, so finding it in the text is
    // not enough: the group, the quoting, the arguments and Hidden all have to be read. In the
    // last case the opening quote is never closed.
    const std::pair<const char*, std::string> cases[] = {
        {"hidden", "[Desktop Entry]\nType=Application\n" + exec + "Hidden=true\n"},
        {"another program", "[Desktop Entry]\nExec=/usr/bin/true\n"},
        {"the launcher with arguments", "[Desktop Entry]\nExec=\"" + root.launcher.string() + "\" --menu-mode-on\n"},
        {"Exec outside the Desktop Entry group", "[Desktop Action x]\n" + exec},
        {"a malformed Exec", "[Desktop Entry]\nExec=\"" + root.launcher.string() + "\n"},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        writeEntryFile(entry.userFile(), contents);
        EXPECT_FALSE(entry.isEnabled());
    }
    // The counterpart that must read as enabled: a leading comment, indentation, spaces around the
    // equals sign, an explicit Hidden of false and a missing Type do not matter.
    writeEntryFile(entry.userFile(), "# written by hand\n[Desktop Entry]\n  Hidden = false\n" + exec);
    EXPECT_TRUE(entry.isEnabled());
}

TEST(AutostartEntryTests, ASystemEntryIsHiddenRatherThanLeftToStartTheLauncher) {
    AutostartRoot root;
    const auto entry = root.entry();
    writeEntryFile(root.systemFile(), "[Desktop Entry]\nType=Application\nExec=\"" + root.launcher.string() + "\"\n");
    EXPECT_TRUE(entry.isEnabled()) << "the system entry is in force while the user has none";

    // Merely having no user file would leave the system entry in force, so disabling has to write
    // a user entry that hides it.
    ASSERT_TRUE(entry.setEnabled(false).ok());
    EXPECT_NE(readEntryFile(entry.userFile()).find("\nHidden=true\n"), std::string::npos);
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_TRUE(std::filesystem::exists(root.systemFile())) << "the system entry is not ours to remove";

    // Enabling again has to replace the hidden user entry, which would otherwise keep overriding
    // the system one.
    ASSERT_TRUE(entry.setEnabled(true).ok());
    EXPECT_TRUE(entry.isEnabled());
}

// Whatever the path, the entry is written only when GLib's reader and ours both run exactly the
// launcher from it; any other is refused and nothing is written.
TEST(AutostartEntryTests, AnEntryIsWrittenOnlyForALauncherPathThatGLibReadsBack) {
    const struct {
        const char* name;
        std::string folder;
        bool written;
    } cases[] = {
        {"spaces and quotes", "Ann's \"Apps\"", true},
        {"shell characters", "$dir `x` ~ #1 & (a|b); <c> * ?", true},
        {"backslashes", "back\\slash\\", true},
        {"a line break and a tab", "two\nlines\tand a tab", true},
        {"letters beyond ASCII", "Programme f\xC3\xBCr Ann", true},
        {"a percent sign", "100%", false},
        {"a field code", "%f", false},
        {"bytes that are not UTF-8", "caf\xE9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AutostartRoot root;
        // Takes the place of the fixture's launcher and must come before entry(), which copies the
        // path.
        root.launcher = testprogram::makeExecutable(root.root.path() / "opt" / c.folder / "QuorinMenuLauncher");
        const auto entry = root.entry();
        // What GLib would run from an entry that names this launcher.
        const auto wouldRun = glibCommand("[Desktop Entry]\nExec=" + desktopEntryExecValue({root.launcher.string()}) + "\n");
        // A refusal by GLib gives no command, which compares unequal to the launcher, so refusing
        // and running something else both count as not starting it.
        const bool glibStartsTheLauncher = wouldRun == std::vector<std::string>{root.launcher.string()};
        EXPECT_EQ(glibStartsTheLauncher, c.written) << "the case's expectation matches GLib's reading";

        const auto result = entry.setEnabled(true);
        EXPECT_EQ(result.ok(), c.written);
        EXPECT_EQ(entry.isEnabled(), c.written);
        // A refused path must leave no file at all, not just an entry that reads as disabled.
        EXPECT_EQ(std::filesystem::exists(entry.userFile()), c.written);
        // Checks the file really on disk, whereas the reading above used a line put together by
        // the test.
        if (c.written) EXPECT_EQ(glibCommand(readEntryFile(entry.userFile())), std::vector<std::string>{root.launcher.string()});
    }
}

TEST(AutostartEntryTests, AnEntryNamesOnlyAnExecutableFileThatExists) {
    AutostartRoot root;
    const std::filesystem::path missing = root.root.path() / "opt" / "gone" / "QuorinMenuLauncher";
    const std::filesystem::path folder = root.root.path() / "opt";
    const std::filesystem::path plain = root.root.path() / "opt" / "plain";
    // A file created this way gets no execute permission, so it exists but cannot be run. The opt
    // folder is already there because the fixture put its own launcher below it.
    std::ofstream(plain) << "#!/bin/sh\n";
    for (const auto& launcher : {missing, folder, plain}) {
        SCOPED_TRACE(launcher.string());
        root.launcher = launcher;
        const auto entry = root.entry();
        const auto result = entry.setEnabled(true);
        ASSERT_FALSE(result.ok());
        // The message has to name the refused path, so that the user can tell which launcher was
        // meant.
        EXPECT_NE(describe(result.error()).find(launcher.string()), std::string::npos) << describe(result.error());
        EXPECT_FALSE(std::filesystem::exists(entry.userFile()));
    }
}

TEST(AutostartEntryTests, FailuresAreReported) {
    AutostartRoot root;
    // Refused for being relative: which file it names would depend on the working directory of
    // whoever reads the entry.
    root.launcher = "relative/QuorinMenuLauncher";
    EXPECT_FALSE(root.entry().setEnabled(true).ok());

    AutostartRoot blocked;
    // A regular file occupies the autostart folder's path, so the entry's folder cannot be made.
    // The launcher here is a valid one, which leaves the blocked folder as the cause of the
    // failure.
    writeEntryFile(blocked.directories->configHome() / "autostart", "a file where the folder belongs");
    const auto entry = blocked.entry();
    const auto result = entry.setEnabled(true);
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(entry.isEnabled());
}
