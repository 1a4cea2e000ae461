#include "PreferencesWorkflow/Sources/LoginItem/AutostartEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

constexpr const char* kEntryName = "com.tervex.site.Quorin2.LoginItem.desktop";

std::string readEntryFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeEntryFile(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << contents;
}

struct AutostartRoot {
    xdg::TemporaryFolder root{"autostart"};
    std::shared_ptr<const xdg::Directories> directories =
        std::make_shared<const xdg::Directories>(xdg::Directories::underRoot(root.path()));
    std::filesystem::path launcher = root.path() / "opt" / "Quorin 2" / "QuorinMenuLauncher";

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
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto contents = readEntryFile(entry.userFile());
    EXPECT_NE(contents.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(contents.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(contents.find("Exec=\"" + root.launcher.string() + "\"\n"), std::string::npos) << contents;

    ASSERT_TRUE(entry.setEnabled(true).ok());  // rewriting leaves no temporary file behind
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.userFile().parent_path()), {}), 1);

    ASSERT_TRUE(entry.setEnabled(false).ok());
    EXPECT_FALSE(std::filesystem::exists(entry.userFile()));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_TRUE(entry.setEnabled(false).ok()) << "disabling an absent entry is no error";
}

TEST(AutostartEntryTests, EntriesThatDoNotRunTheLauncherReadAsDisabled) {
    AutostartRoot root;
    const auto entry = root.entry();
    const auto exec = "Exec=\"" + root.launcher.string() + "\"\n";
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
    writeEntryFile(entry.userFile(), "# written by hand\n[Desktop Entry]\n  Hidden = false\n" + exec);
    EXPECT_TRUE(entry.isEnabled());
}

TEST(AutostartEntryTests, ASystemEntryIsHiddenRatherThanLeftToStartTheLauncher) {
    AutostartRoot root;
    const auto entry = root.entry();
    writeEntryFile(root.systemFile(), "[Desktop Entry]\nType=Application\nExec=\"" + root.launcher.string() + "\"\n");
    EXPECT_TRUE(entry.isEnabled()) << "the system entry is in force while the user has none";

    ASSERT_TRUE(entry.setEnabled(false).ok());
    EXPECT_NE(readEntryFile(entry.userFile()).find("\nHidden=true\n"), std::string::npos);
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_TRUE(std::filesystem::exists(root.systemFile())) << "the system entry is not ours to remove";

    ASSERT_TRUE(entry.setEnabled(true).ok());
    EXPECT_TRUE(entry.isEnabled());
}

TEST(AutostartEntryTests, ALauncherPathWithSpacesQuotesAndPercentRoundTrips) {
    AutostartRoot root;
    root.launcher = root.root.path() / "opt" / "Ann's \"Apps\" 100%" / "$dir `x`\\" / "QuorinMenuLauncher";
    const auto entry = root.entry();
    ASSERT_TRUE(entry.setEnabled(true).ok());
    EXPECT_TRUE(entry.isEnabled());
}

TEST(AutostartEntryTests, FailuresAreReported) {
    AutostartRoot root;
    root.launcher = "relative/QuorinMenuLauncher";
    EXPECT_FALSE(root.entry().setEnabled(true).ok());

    AutostartRoot blocked;
    writeEntryFile(blocked.directories->configHome() / "autostart", "a file where the folder belongs");
    const auto entry = blocked.entry();
    const auto result = entry.setEnabled(true);
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(entry.isEnabled());
}
