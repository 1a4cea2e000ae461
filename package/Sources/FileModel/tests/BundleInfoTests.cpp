/*
 * Builds small bundle folders on disk, reads them with BundleInfo::read and compares the facts
 * that come back. The helpers form a chain: entry() makes one key and value, infoPlist() wraps a
 * run of them, and makeBundle() writes the result and returns the path to read. Two tests swap
 * folders between reads, so their order of renaming, linking and reading is the point of the test.
 * The last test works in memory instead, with values from BundleInfo::make that go through an
 * archive and back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileModel/Sources/ItemInfo/BundleInfo.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "base/tests/WrittenFiles.h"
#include "platform/fileio/tests/OpenWatch.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;
using filemodeltest::TempDir;

namespace {

using Text = std::optional<std::string>;
const std::vector<std::string> kEnglish{"en"};

// The entries go in as raw XML, so they must be whole key and value pairs. An empty string is fine
// and gives a plist with an empty dictionary.
std::string infoPlist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

// Neither argument is escaped, so a value with & or < in it would make the plist malformed.
std::string entry(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key><string>" + value + "</string>";
}

// The name may carry parent folders, as in "root/App.app", because create_directories makes what
// is missing and accepts what is already there.
std::filesystem::path makeBundle(const TempDir& dir, const std::string& name, const std::string& entries) {
    std::filesystem::create_directories(dir.path() / name / "Contents");
    dir.write(name + "/Contents/Info.plist", infoPlist(entries));
    return dir.path() / name;
}

}  // namespace

TEST(BundleInfoTests, ShortVersionWinsOverBundleVersion) {
    TempDir dir;
    struct Row {
        const char* name;
        std::string entries;
        Text display;
        // Absent when the version text holds no number: "beta" is still displayed as it stands but
        // gives nothing to arrange by.
        std::optional<Version> arrange;
    };
    // With both keys present, 2.5 serves for display and for arranging, and 1234 plays no part.
    // With the short version absent, 1234 takes both roles.
    const Row rows[] = {
        {"both", entry("CFBundleShortVersionString", "2.5") + entry("CFBundleVersion", "1234"), "2.5", Version({2, 5})},
        {"bundle version only", entry("CFBundleVersion", "1234"), "1234", Version({1234})},
        {"no number", entry("CFBundleShortVersionString", "beta"), "beta", std::nullopt},
        {"none", "", std::nullopt, std::nullopt},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The index gives the rows folders App0.app to App3.app, so no row reads the plist of the
        // one before. The fixed identifier keeps every row a valid application, even the one
        // without a version.
        auto path = makeBundle(dir, "App" + std::to_string(index++) + ".app", entry("CFBundleIdentifier", "com.x") + row.entries);
        auto info = BundleInfo::read(path, kEnglish);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->displayVersion(), row.display);
        EXPECT_EQ(info->arrangeVersion(), row.arrange);
        EXPECT_TRUE(info->isValidAppBundle());
    }
}

// A bundle's Contents folder swapped for a link to a folder outside the scan root (holding FIFOs
// named like the bundle's files): the bundle's files are opened beneath the root, never through it.
TEST(BundleInfoTests, ABundlesFilesAreReadBeneathTheScanRootOnly) {
    TempDir dir;
    const auto root = dir.path() / "root";
    const auto outside = dir.path() / "outside";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(outside);
    const auto path = makeBundle(dir, "root/App.app", entry("CFBundleIdentifier", "com.x"));
    // This read has to succeed first; otherwise the absent identifier further down could come from
    // a bundle that was unreadable under this root all along.
    ASSERT_EQ(BundleInfo::read(path, kEnglish, root)->bundleIdentifier(), Text("com.x")) << "read beneath its root";

    // The real Contents stays inside the bundle under another name, which frees the name for the
    // link.
    std::filesystem::rename(path / "Contents", path / "Moved");
    std::filesystem::create_directory_symlink(outside, path / "Contents");
    // Opening a FIFO for reading can block until a writer appears, so a reader that followed the
    // link might hang here and not merely return wrong facts.
    quorin::testing::makeFifo(outside / "Info.plist");
    quorin::testing::OpenWatch watch(outside);
    auto swapped = BundleInfo::read(path, kEnglish, root);
    // The bundle folder itself is still in place, so an object comes back; only the facts from
    // Contents are absent.
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->bundleIdentifier(), std::nullopt);
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{})
        << "a FIFO outside the scan root was opened";
    // A FIFO is never opened, root or not: the watch is shown to see opens with a file in its place.
    std::filesystem::remove(outside / "Info.plist");
    // The bytes need not form a plist, since only the open is checked and the result of the read
    // is dropped.
    quorin::testing::writeBytes(outside / "Info.plist", 16);
    BundleInfo::read(path, kEnglish);
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{"Info.plist"})
        << "without a root the link is followed, and the watch sees it";
}

// The scan root renamed away and another folder put at its path, holding a bundle of the same
// name: given the identity of the root the walk opened, the impostor is neither found nor read.
TEST(BundleInfoTests, ABundleBelowARootSwappedForAnotherFolderIsNotRead) {
    TempDir dir;
    const auto root = dir.path() / "root";
    std::filesystem::create_directories(root);
    const auto path = makeBundle(dir, "root/App.app", entry("CFBundleIdentifier", "com.walked"));
    struct stat walked {};
    ASSERT_EQ(::stat(root.c_str(), &walked), 0);
    // Device and inode number stay with a folder when it is renamed, while the path stands for
    // whatever is put there next.
    const fs::FileIdentity rootIdentity{walked.st_dev, walked.st_ino};
    ASSERT_EQ(BundleInfo::read(path, kEnglish, root, rootIdentity)->bundleIdentifier(), Text("com.walked"));

    // The walked root is renamed, not deleted, so its inode stays in use and the new folder cannot
    // be given the same number.
    std::filesystem::rename(root, dir.path() / "walked-root");
    std::filesystem::create_directories(root);
    makeBundle(dir, "root/App.app", entry("CFBundleIdentifier", "com.impostor"));
    // A root that fails the identity check gives no object at all, unlike the swapped Contents
    // folder above, which gives an object without facts.
    EXPECT_EQ(BundleInfo::read(path, kEnglish, root, rootIdentity), nullptr);
    EXPECT_EQ(BundleInfo::read(path, kEnglish, root)->bundleIdentifier(), Text("com.impostor"))
        << "without the identity the path is all there is to go by";
}

TEST(BundleInfoTests, NamesAndLocalisedOverrides) {
    TempDir dir;
    // There is no CFBundleName here, so the name falls back to the folder's own, extension
    // included.
    auto unnamed = makeBundle(dir, "Viewer.app", entry("CFBundleIdentifier", ""));
    auto info = BundleInfo::read(unnamed, kEnglish);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->localizedName(), Text("Viewer.app"));
    EXPECT_FALSE(info->isValidAppBundle());  // an empty identifier is no application
    // A path that ends in a slash has an empty filename() in std::filesystem, so the name has to
    // come from the last real component.
    EXPECT_EQ(BundleInfo::read(dir.path() / "Viewer.app/", kEnglish)->localizedName(), Text("Viewer.app"));

    auto named = makeBundle(dir, "Tool.app", entry("CFBundleName", "Tool") + entry("CFBundleIdentifier", "com.tool"));
    std::filesystem::create_directories(named / "Contents/Resources/de.lproj");
    std::filesystem::create_directories(named / "Contents/Resources/en.lproj");
    // The key is bare here and quoted in the English file; both spellings must parse.
    dir.write("Tool.app/Contents/Resources/de.lproj/InfoPlist.strings", "CFBundleName = \"Werkzeug\";");
    dir.write("Tool.app/Contents/Resources/en.lproj/InfoPlist.strings",
              "\"CFBundleName\" = \"Tool Pro\"; CFBundleIdentifier = \"com.other\";");
    // The order of the languages decides: "de" comes first and wins although "en" exists too. In
    // the next read "fr" has no folder, so the search moves on to "en".
    EXPECT_EQ(BundleInfo::read(named, {"de", "en"})->localizedName(), Text("Werkzeug"));
    auto english = BundleInfo::read(named, {"fr", "en"});
    EXPECT_EQ(english->localizedName(), Text("Tool Pro"));
    EXPECT_EQ(english->bundleIdentifier(), Text("com.other"));  // localised entries replace plain ones
    // No listed language has a folder, so the plain CFBundleName "Tool" stands, not the folder
    // name "Tool.app".
    EXPECT_EQ(BundleInfo::read(named, {"fr"})->localizedName(), Text("Tool"));
}

TEST(BundleInfoTests, FoldersWithoutInfoAndThingsThatAreNoBundle) {
    TempDir dir;
    // A library package has no Info.plist and still is a bundle.
    std::filesystem::create_directories(dir.path() / "Photos Library.photoslibrary/database");
    auto library = BundleInfo::read(dir.path() / "Photos Library.photoslibrary", kEnglish);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->localizedName(), Text("Photos Library.photoslibrary"));
    EXPECT_FALSE(library->bundleIdentifier());
    EXPECT_FALSE(library->isValidAppBundle());
    ASSERT_TRUE(library->bundle());
    // A missing Info.plist is not counted as a problem, whereas the damaged one below is counted
    // as one.
    EXPECT_TRUE(library->bundle()->problems().empty());

    // A flat bundle keeps its Info.plist at the top.
    std::filesystem::create_directories(dir.path() / "Flat.bundle");
    dir.write("Flat.bundle/Info.plist", infoPlist(entry("CFBundleIdentifier", "com.flat")));
    EXPECT_EQ(BundleInfo::read(dir.path() / "Flat.bundle", kEnglish)->bundleIdentifier(), Text("com.flat"));

    // A damaged Info.plist leaves the facts absent and its error for the caller.
    std::filesystem::create_directories(dir.path() / "Broken.app/Contents");
    dir.write("Broken.app/Contents/Info.plist", "<plist><dict><key>x</key>");
    auto broken = BundleInfo::read(dir.path() / "Broken.app", kEnglish);
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->bundleIdentifier());
    EXPECT_EQ(broken->bundle()->problems().size(), 1u);

    // The extension alone does not make a bundle: a plain file named .app is refused.
    const auto file = dir.write("plain.app", "x");
    EXPECT_EQ(BundleInfo::read(file, kEnglish), nullptr);
    // The link leads to the flat bundle that was read successfully above, so the refusal is due to
    // the link itself.
    std::filesystem::create_directory_symlink(dir.path() / "Flat.bundle", dir.path() / "Link.bundle");
    EXPECT_EQ(BundleInfo::read(dir.path() / "Link.bundle", kEnglish), nullptr);
    EXPECT_EQ(BundleInfo::read(dir.path() / "missing.app", kEnglish), nullptr);
}

TEST(BundleInfoTests, MakingUpdatingAndArchiving) {
    EXPECT_EQ(BundleInfo::make({}), nullptr);
    auto info = BundleInfo::make({"com.x", "X", Version({1, 0}), "1.0", nullptr});
    ASSERT_TRUE(info);
    // The new version replaces the display text too: "1.0" gives way to the description of 5001,
    // while identifier and name carry over.
    auto updated = info->updateVersion(Version({5001}));
    EXPECT_EQ(updated->bundleIdentifier(), Text("com.x"));
    EXPECT_EQ(updated->localizedName(), Text("X"));
    EXPECT_EQ(updated->arrangeVersion(), std::optional<Version>(Version({5001})));
    EXPECT_EQ(updated->displayVersion(), Text(Version({5001}).description()));

    auto decoded = roundTrip<BundleInfo>(updated);
    ASSERT_TRUE(decoded.ok()) << decoded.error().description();
    EXPECT_EQ((*decoded)->bundleIdentifier(), Text("com.x"));
    EXPECT_EQ((*decoded)->localizedName(), Text("X"));
    EXPECT_EQ((*decoded)->arrangeVersion(), updated->arrangeVersion());
    EXPECT_EQ((*decoded)->displayVersion(), updated->displayVersion());
    EXPECT_FALSE((*decoded)->bundle());

    // The writer adds no keys, so this archive holds no facts. Decoding accepts it, although
    // make() refuses an equally empty set.
    auto empty = roundTrip<BundleInfo>(std::make_shared<HandWritten>(BundleInfo::kArchiveClassName, [](auto&) {}));
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE((*empty)->arrangeVersion());
    EXPECT_FALSE((*empty)->localizedName());

    EXPECT_EQ(BundleInfo::iTunesDBFileNames(), (std::set<std::string>{"Music Library.musiclibrary", "iTunes Library.itl"}));
}
