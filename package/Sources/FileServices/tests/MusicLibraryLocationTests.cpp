/*
 * Tests how the current music library and media folder are found from application preferences,
 * with fallbacks on disk, and how a folder is recognised as holding the media library. Each test
 * builds a temporary tree with its own home folder and an in-memory preference store, writes
 * bookmarks or files into it, then asks a location object built from them. Since a location keeps
 * the media folder it has read, tests that change the preferences ask a new location for the new
 * answer. The last tests cover recognition by file identity, or by name when no media folder is
 * known.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "FileServices/Sources/Walk/MediaFolderTest.h"
#include "FileServices/Sources/Walk/MusicLibraryLocation.h"
#include "platform/bookmarks/Bookmarks.h"
#include "platform/fs/tests/WalkTestSupport.h"

using namespace quorin;
using quorin::fs::testing::TempTree;

namespace {

// A home folder inside the tree, and Music application preferences kept in memory.
struct MusicFixture {
    explicit MusicFixture(const TempTree& tree)
        : home(tree.folder("home")),
          store(defaults::UserDefaults::inMemory()),
          preferences(std::make_shared<StoredApplicationPreferences>()) {}

    MusicLibraryLocation location(bool isAppleMusic = true, bool withPreferences = true) const {
        // Both application identifiers are given the same store, so only the preference key
        // separates Music from iTunes in these tests.
        preferences->setStore(isAppleMusic ? "com.apple.Music" : "com.apple.iTunes", store);
        MusicLibraryLocation::Environment environment;
        // Otherwise the member keeps its default, which stands for preferences that can't be had
        // at all.
        if (withPreferences) environment.preferences = preferences;
        environment.isAppleMusic = isAppleMusic;
        environment.realHome = home;
        // With the fixture's home as the resolver's home, paths below it come back abbreviated,
        // such as "~/Lib/".
        environment.resolver = std::make_shared<const TZURLResolver>(FileUrl(home, true), FileUrl("/", true));
        return MusicLibraryLocation(std::move(environment));
    }
    void setBookmark(const std::string& key, const std::filesystem::path& target) const {
        // The bookmark is made from the target on disk, so callers create the file or folder
        // first.
        auto record = bookmarks::createBookmark(target);
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_TRUE(record);
        ASSERT_TRUE(store->set(key, defaults::PropertyValue::from(defaults::Data(record->encode()))));
    }

    std::filesystem::path home;
    std::shared_ptr<defaults::UserDefaults> store;
    std::shared_ptr<StoredApplicationPreferences> preferences;
};

fs::FileIdentity identityOf(const std::filesystem::path& path) {
    // lstat describes the entry itself, so a symbolic link would give its own device and inode and
    // not those of its target.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

TEST(MusicLibraryLocationTests, TheApplicationDecidesTheDomainAndKeys) {
    TempTree tree;
    MusicFixture fixture(tree);
    const auto music = fixture.location(true);
    EXPECT_EQ(music.bundleIdentifierOfApplication(), "com.apple.Music");
    EXPECT_EQ(music.databaseLocationKey(), "library-bookmark");
    const auto iTunes = fixture.location(false);
    EXPECT_EQ(iTunes.bundleIdentifierOfApplication(), "com.apple.iTunes");
    EXPECT_EQ(iTunes.databaseLocationKey(), "Database Location");
    fixture.setBookmark("media-folder-bookmark", tree.folder("home/Music/Media"));
    // The shared store does hold a media folder bookmark, but under the key Music uses, so iTunes
    // finds nothing.
    EXPECT_FALSE(iTunes.urlOfMediaFolderLocation());
    EXPECT_TRUE(fixture.location(true).urlOfMediaFolderLocation());
}

TEST(MusicLibraryLocationTests, WithoutPreferencesEveryLookupIsAbsent) {
    TempTree tree;
    MusicFixture fixture(tree);
    tree.folder("home/Music/Music");
    // The bookmark is good and the fallback folder exists, so the missing preferences alone
    // explain the absent answers.
    fixture.setBookmark("library-bookmark", tree.file("home/Lib/Music Library.musiclibrary"));
    const auto location = fixture.location(true, false);
    EXPECT_FALSE(location.pathOfCurrentITunesLibrary());
    EXPECT_FALSE(location.urlOfMediaFolderLocation());
}

TEST(MusicLibraryLocationTests, TheLibraryIsTheFolderOfTheBookmarkedFileElseTheMusicFallback) {
    TempTree tree;
    MusicFixture fixture(tree);
    fixture.setBookmark("library-bookmark", tree.file("home/Lib/Music Library.musiclibrary"));
    // The bookmarked file is home/Lib/Music Library.musiclibrary; its last component is dropped
    // and the home shortened, giving "~/Lib/" with a trailing slash.
    EXPECT_EQ(fixture.location().pathOfCurrentITunesLibrary(), "~/Lib/");

    // A bookmark that does not resolve: the Music application's own folder when it is there.
    ASSERT_TRUE(fixture.store->set("library-bookmark", defaults::PropertyValue::from(defaults::Data{1, 2, 3})));
    // Asked before home/Music/Music is created: a broken bookmark without the fallback folder
    // gives no answer.
    EXPECT_FALSE(fixture.location().modernPathOfCurrentITunesLibrary());
    tree.folder("home/Music/Music");
    EXPECT_EQ(fixture.location().modernPathOfCurrentITunesLibrary(), "~/Music/Music/");
    // iTunes has no such fallback.
    ASSERT_TRUE(fixture.store->set("Database Location", defaults::PropertyValue::from(defaults::Data{1, 2, 3})));
    // home/Music/Music still exists here, so the empty answer shows that the folder counts for
    // Music alone.
    EXPECT_FALSE(fixture.location(false).modernPathOfCurrentITunesLibrary());
}

TEST(MusicLibraryLocationTests, TheLegacyPathComesFromTheIAppsFileAsStored) {
    struct Case {
        const char* name;
        std::string recentPaths;  // the plist value of the key
        std::optional<std::string> expected;
    } cases[] = {
        {"a path", "<array><string>~/Music/iTunes/iTunes Library.xml</string></array>", "~/Music/iTunes"},
        {"not an array", "<string>~/Music/iTunes/iTunes Library.xml</string>", std::nullopt},
        {"empty", "<array/>", std::nullopt},
        {"not a string", "<array><integer>3</integer></array>", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new tree for each case keeps one case's plist and preferences from reaching the next.
        TempTree tree;
        MusicFixture fixture(tree);
        tree.file("home/Library/Preferences/com.apple.iApps.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>iTunesRecentDatabasePaths</key>" +
                      c.recentPaths + "</dict></plist>\n");
        // For the first case "iTunes Library.xml" is cut from the stored string, leaving
        // "~/Music/iTunes" with no trailing slash, unlike the modern path.
        EXPECT_EQ(fixture.location(false).legacyPathOfCurrentITunesLibrary(), c.expected) << c.name;
        // Without a modern answer, the legacy one stands.
        EXPECT_EQ(fixture.location(false).pathOfCurrentITunesLibrary(), c.expected) << c.name;
    }
}

TEST(MusicLibraryLocationTests, TheMediaFolderIsReadOncePerLocation) {
    TempTree tree;
    MusicFixture fixture(tree);
    const auto first = tree.folder("home/Music/Media");
    fixture.setBookmark("media-folder-bookmark", first);
    // One location is kept for the whole test; the second bookmark is set only after it has
    // answered once.
    const auto location = fixture.location();
    ASSERT_TRUE(location.urlOfMediaFolderLocation());
    EXPECT_EQ(location.urlOfMediaFolderLocation()->path(), first);
    fixture.setBookmark("media-folder-bookmark", tree.folder("home/Elsewhere"));
    EXPECT_EQ(location.urlOfMediaFolderLocation()->path(), first);
}

TEST(MediaFolderTestTests, AKnownMediaFolderIsFoundByIdentityInItselfAndEveryFolderAboveIt) {
    TempTree tree;
    // The folder is called Songs, which is no media folder name, so a match can come only from
    // identity.
    const auto media = tree.folder("home/Music/Songs");
    tree.folder("home/Music/Media");
    const MediaFolderTest test(media);
    ASSERT_TRUE(test.knowsMediaFolder());
    struct Case {
        std::string relative;
        std::string name;
        bool expected;
    } cases[] = {
        {"home/Music/Songs", "Songs", true},
        {"home/Music", "Music", true},
        {"home", "home", true},
        // Another folder, even one named like a media folder, is not it.
        {"home/Music/Media", "Media", false},
    };
    for (const auto& c : cases) EXPECT_EQ(test.containsMediaLibrary(identityOf(tree / c.relative), c.name), c.expected) << c.relative;
    // The tree's root lies above home, so it contains the media folder too, and the name passed
    // has no say.
    EXPECT_TRUE(test.containsMediaLibrary(identityOf(tree.root()), "anything"));
}

TEST(MediaFolderTestTests, WithoutAMediaFolderTheNameDecides) {
    TempTree tree;
    const auto other = identityOf(tree.folder("x"));
    // No folder given and a folder that was never created must behave alike: both leave the media
    // folder unknown.
    for (const auto& test : {MediaFolderTest(std::nullopt), MediaFolderTest(tree / "gone")}) {
        EXPECT_FALSE(test.knowsMediaFolder());
        for (const char* name : {"Media", "Media.localized", "iTunes Media"}) EXPECT_TRUE(test.containsMediaLibrary(other, name)) << name;
        // The name must match exactly: "media" differs in case, and "iTunes Media 2" only begins
        // with an accepted name.
        for (const char* name : {"media", "Music", "iTunes Media 2"}) EXPECT_FALSE(test.containsMediaLibrary(other, name)) << name;
    }
}
