/*
 * Checks how the schema version of a Photos library is read from disk and how the library info
 * classes come through an archive. The first test builds library folders in a TempDir, writes a
 * version property list into them and compares the answer for a URL that carries access to the
 * parent folder. The archive test calls registerClasses before its round trips, then compares the
 * decoded objects' version, flags and library type with what went in.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/tests/FileModelTestSupport.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;
using filemodeltest::TempDir;

namespace {

// The value is pasted in as an XML element, not as text, so each caller picks the type as well as
// the number: an integer, a real or a string.
std::string versionPlist(const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>LibrarySchemaVersion</key>" + value + "</dict></plist>";
}

// A library location inside a scan location the user granted access to.
FileUrl grantedURL(const std::filesystem::path& path) {
    FileUrl url(path, true);
    // The access URL is the parent folder, so access to the library comes from lying inside a
    // granted folder. A URL built without this step gives no version in the test below.
    url.setSecureAccessURL(FileUrl(path.parent_path(), true));
    return url;
}

}  // namespace

TEST(MediaLibraryInfoTests, PhotosLibraryVersionFromEitherDatabaseFolder) {
    TempDir dir;
    struct Row {
        const char* name;
        const char* folder;  // nullptr: no version file at all
        std::string contents;
        std::optional<Version> expected;
    };
    const Row rows[] = {
        {"lower-case folder", "database", versionPlist("<integer>4025</integer>"), Version({4025})},
        {"capitalised folder", "Database", versionPlist("<integer>5001</integer>"), Version({5001})},
        {"real number", "database", versionPlist("<real>6000.7</real>"), Version({6000})},
        {"number as text", "database", versionPlist("<string>5001</string>"), std::nullopt},
        {"not a dictionary", "database", "<plist><array><integer>1</integer></array></plist>", std::nullopt},
        {"damaged", "database", "not a plist", std::nullopt},
        {"no file", nullptr, "", std::nullopt},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh name for each row keeps the version file of one row from answering for the next.
        const auto library = "Library" + std::to_string(index++) + ".photoslibrary";
        // The lower-case folder is made even for the row that uses the capitalised one, so where
        // the two names differ on disk an empty first folder must not end the search.
        std::filesystem::create_directories(dir.path() / library / "database");
        if (row.folder) {
            std::filesystem::create_directories(dir.path() / library / row.folder);
            dir.write(library + "/" + row.folder + "/DataModelVersion.plist", row.contents);
        }
        // 6000.7 is cut to 6000, while 5001 given as text is no version at all.
        EXPECT_EQ(fetchPhotosLibraryVersion(grantedURL(dir.path() / library)), row.expected);
    }
    // Without access to the library nothing is read.
    EXPECT_EQ(fetchPhotosLibraryVersion(FileUrl(dir.path() / "Library0.photoslibrary", true)), std::nullopt);

    // The lower-case folder is asked first; a damaged file there moves on to the other.
    std::filesystem::create_directories(dir.path() / "Both.photoslibrary/database");
    std::filesystem::create_directories(dir.path() / "Both.photoslibrary/Database");
    // On a file system that ignores case both names are one folder: the second write would replace
    // the first, and the order could not be seen.
    if (!std::filesystem::equivalent(dir.path() / "Both.photoslibrary/database", dir.path() / "Both.photoslibrary/Database")) {
        dir.write("Both.photoslibrary/database/DataModelVersion.plist", versionPlist("<string>x</string>"));
        dir.write("Both.photoslibrary/Database/DataModelVersion.plist", versionPlist("<integer>7</integer>"));
        EXPECT_EQ(fetchPhotosLibraryVersion(grantedURL(dir.path() / "Both.photoslibrary")),
                  std::optional<Version>(Version({7})));
    }
}

TEST(MediaLibraryInfoTests, MusicLibraryVersionIsFixed) {
    EXPECT_EQ(fetchITunesLibraryVersion(FileUrl("/nowhere", true)), Version::parse("13"));
}

TEST(MediaLibraryInfoTests, ClassesTellTheKindAndSurviveArchiving) {
    filemodeltest::registerClasses();
    auto photos = roundTrip<PhotosLibraryInfo>(std::make_shared<PhotosLibraryInfo>(Version({5001}), true));
    ASSERT_TRUE(photos.ok()) << photos.error().description();
    EXPECT_EQ((*photos)->version(), std::optional<Version>(Version({5001})));
    EXPECT_TRUE((*photos)->isTestedVersion());
    EXPECT_EQ((*photos)->libraryType(), NodeType::photosLibrary);

    auto music = roundTrip<ITunesLibraryInfo>(std::make_shared<ITunesLibraryInfo>(true, std::nullopt, false));
    ASSERT_TRUE(music.ok());
    EXPECT_TRUE((*music)->isDefault());
    EXPECT_FALSE((*music)->version());
    EXPECT_FALSE((*music)->isTestedVersion());
    EXPECT_EQ((*music)->libraryType(), NodeType::iTunesLibrary);

    EXPECT_EQ(IPhotoLibraryInfo(std::nullopt, false).libraryType(), NodeType::iPhotoLibrary);
    EXPECT_EQ(ApertureLibraryInfo(std::nullopt, false).archiveClassName(), "ApertureLibraryInfo");

    // An archived Photos library is not read where a Music library is asked for.
    auto asMusic = roundTrip<ITunesLibraryInfo>(std::make_shared<PhotosLibraryInfo>(Version({1}), true));
    EXPECT_FALSE(asMusic.ok());

    // Right class name, no keys: decoding succeeds and falls back to not default, no version and
    // not tested.
    auto empty = roundTrip<ITunesLibraryInfo>(std::make_shared<HandWritten>(ITunesLibraryInfo::kArchiveClassName, [](auto&) {}));
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE((*empty)->isDefault());
    EXPECT_FALSE((*empty)->version());
    EXPECT_FALSE((*empty)->isTestedVersion());
}
