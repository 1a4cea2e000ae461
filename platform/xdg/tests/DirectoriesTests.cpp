#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

using quorin::xdg::Directories;


TEST(DirectoriesTests, VariablesOverrideOnlyWhenAbsolute) {
    const std::map<std::string, std::string> variables{
        {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "relative/data"}, {"XDG_STATE_HOME", ""},
        {"XDG_DATA_DIRS", "/opt/share::relative:/usr/share"}, {"XDG_CONFIG_DIRS", "/opt/xdg:etc"}};
    const auto d = Directories::fromLookup("/home/u", [&](const char* name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(d.home(), "/home/u");
    EXPECT_EQ(d.configHome(), "/cfg");
    EXPECT_EQ(d.dataHome(), "/home/u/.local/share");
    EXPECT_EQ(d.stateHome(), "/home/u/.local/state");
    EXPECT_EQ(d.cacheHome(), "/home/u/.cache");
    EXPECT_EQ(d.dataDirs(), (std::vector<std::filesystem::path>{"/opt/share", "/usr/share"}));
    EXPECT_EQ(d.configDirs(), (std::vector<std::filesystem::path>{"/opt/xdg"}));
    const auto unset = Directories::fromLookup("/home/u", [](const char*) { return std::nullopt; });
    EXPECT_EQ(unset.configDirs(), (std::vector<std::filesystem::path>{"/etc/xdg"}));
}

TEST(DirectoriesTests, UnderRootKeepsEverythingInsideTheRoot) {
    const auto d = Directories::underRoot("/tmp/t");
    for (const auto& folder : {d.home(), d.configHome(), d.dataHome(), d.stateHome(), d.cacheHome(), d.dataDirs().front(),
                              d.configDirs().front()}) {
        EXPECT_EQ(folder.string().rfind("/tmp/t/", 0), 0u) << folder;
    }
    Directories::setCurrent(d);
    EXPECT_EQ(Directories::current()->stateHome(), "/tmp/t/home/.local/state");
}

TEST(DirectoriesTests, PrivateFoldersAreCreatedWithMode0700) {
    quorin::xdg::TemporaryFolder temporary;
    const auto& root = temporary.path();
    const auto folder = root / "a" / "b";
    ASSERT_TRUE(quorin::xdg::createPrivateDirectories(folder).ok());
    ASSERT_TRUE(quorin::xdg::createPrivateDirectories(folder).ok());  // existing is fine
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::ofstream(root / "file") << "x";
    const auto blocked = quorin::xdg::createPrivateDirectories(root / "file" / "sub");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().code(), ENOTDIR);
}
