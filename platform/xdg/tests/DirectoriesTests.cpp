/*
 * Exercises the folder rules of Directories, the parser for user-dirs.dirs and the creation of
 * private folders. Rules that need no disk run on literal homes such as "/home/u", with a map or
 * lambda in place of the environment. The tests that touch the disk work below a TemporaryFolder,
 * which must outlive each use of its path because its destructor removes the tree. User folders
 * are read once when a provider is made, so those tests write the file first and then build a new
 * provider to see it.
 */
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
    // The value splits at colons into "/opt/share", "", "relative" and "/usr/share"; the empty and
    // relative parts drop out and the order of the rest stays.
    EXPECT_EQ(d.dataDirs(), (std::vector<std::filesystem::path>{"/opt/share", "/usr/share"}));
    // One absolute entry is enough to keep the default /etc/xdg out of the list.
    EXPECT_EQ(d.configDirs(), (std::vector<std::filesystem::path>{"/opt/xdg"}));
    const auto unset = Directories::fromLookup("/home/u", [](const char*) { return std::nullopt; });
    EXPECT_EQ(unset.configDirs(), (std::vector<std::filesystem::path>{"/etc/xdg"}));
}

TEST(DirectoriesTests, UnderRootKeepsEverythingInsideTheRoot) {
    const auto d = Directories::underRoot("/tmp/t");
    for (const auto& folder : {d.home(), d.configHome(), d.dataHome(), d.stateHome(), d.cacheHome(), d.dataDirs().front(),
                              d.configDirs().front()}) {
        // rfind with position 0 can match only at the start, so this is a prefix test. The closing
        // slash also rejects a sibling such as "/tmp/tx".
        EXPECT_EQ(folder.string().rfind("/tmp/t/", 0), 0u) << folder;
    }
    // The replacement is process-wide and outlasts this test.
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
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::ofstream(root / "file") << "x";
    // A regular file sits in the middle of the path, so the failure must carry ENOTDIR.
    const auto blocked = quorin::xdg::createPrivateDirectories(root / "file" / "sub");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().code(), ENOTDIR);
}

TEST(DirectoriesTests, UserFoldersAreReadFromUserDirsOfTheConfigHome) {
    using quorin::xdg::UserDirectory;
    quorin::xdg::TemporaryFolder temporary;
    const auto d0 = Directories::underRoot(temporary.path());
    std::filesystem::create_directories(d0.configHome());
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // next provider reads it.
    std::ofstream(d0.configHome() / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                         "  XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"  \n"
                                                         "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
                                                         "XDG_MUSIC_DIR=\"Music\"\n";
    const auto d = Directories::underRoot(temporary.path());
    EXPECT_EQ(d.userDirectory(UserDirectory::desktop), d.home() / "Desktop");
    // The file holds \" inside the quoted value; each backslash goes and the quote after it stays,
    // without ending the value. The blanks around the line don't count.
    EXPECT_EQ(d.userDirectory(UserDirectory::documents), std::filesystem::path("/data/My \"Docs\""));
    EXPECT_EQ(d.userDirectory(UserDirectory::download), std::nullopt) << "the home folder itself switches it off";
    EXPECT_EQ(d.userDirectory(UserDirectory::music), std::nullopt) << "relative";
    EXPECT_EQ(d.userDirectory(UserDirectory::videos), std::nullopt) << "unset";
    EXPECT_EQ(d0.userDirectory(UserDirectory::desktop), std::nullopt) << "no file when the provider was made";
}

TEST(DirectoriesTests, UserDirsEntriesThatNameNoFolderGiveNone) {
    using quorin::xdg::UserDirectory;
    struct Case {
        const char* line;
        std::optional<std::filesystem::path> desktop;
    };
    // The first three name a folder: blanks around "=" are accepted, "a/.." is folded away, and
    // bytes that are not UTF-8 survive. In "$HOMEtown" the variable name runs on, so it doesn't
    // stand for the home folder.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desk top\"", "/home/u/Desk top"},
        {"XDG_DESKTOP_DIR = \"$HOME/a/../Desktop\"", "/home/u/Desktop"},
        {"XDG_DESKTOP_DIR=\"/srv/\xff\xfe\"", std::filesystem::path("/srv/\xff\xfe")},  // bytes kept
        {"XDG_DESKTOP_DIR=\"$HOME\"", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOMEtown/x\"", std::nullopt},
        {"XDG_DESKTOP_DIR=$HOME/Desktop", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\" trailing", std::nullopt},
        {"# XDG_DESKTOP_DIR=\"$HOME/Desktop\"", std::nullopt},
        {"XDG_DESKTOPS_DIR=\"$HOME/Desktop\"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto folders = quorin::xdg::parseUserDirectories(c.line, "/home/u");
        EXPECT_EQ(folders[static_cast<std::size_t>(UserDirectory::desktop)], c.desktop) << c.line;
    }
    const auto later = quorin::xdg::parseUserDirectories("XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\n", "/home/u");
    // When a name occurs twice, the last line wins.
    EXPECT_EQ(later[static_cast<std::size_t>(UserDirectory::desktop)], std::filesystem::path("/b"));
}

TEST(DirectoriesTests, AnOversizedOrSpecialUserDirsFileIsIgnored) {
    using quorin::xdg::UserDirectory;
    quorin::xdg::TemporaryFolder temporary;
    // The copy matters: configHome() returns a reference into a provider that is gone after this
    // line.
    const auto config = Directories::underRoot(temporary.path()).configHome();
    std::filesystem::create_directories(config);
    {
        std::ofstream out(config / "user-dirs.dirs");
        // The valid 32-byte line comes first and the filler is one long comment, so only the size,
        // 65536 + 32 bytes, can make the result empty. Reading just the first 64 KiB would still
        // find Desktop.
        out << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" << std::string(Directories::kMaxUserDirsFileSize, '#');
    }
    EXPECT_EQ(Directories::underRoot(temporary.path()).userDirectory(UserDirectory::desktop), std::nullopt);
    // mkfifo fails when the name already exists.
    std::filesystem::remove(config / "user-dirs.dirs");
    ASSERT_EQ(::mkfifo((config / "user-dirs.dirs").c_str(), 0600), 0);
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here.
    EXPECT_EQ(Directories::underRoot(temporary.path()).userDirectory(UserDirectory::desktop), std::nullopt) << "no hang on a FIFO";
}
