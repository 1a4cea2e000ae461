/*
 * Checks NodeLocation, which places a node by a scan location and two lists of components, one
 * relative to it and one for display. A location can come from make() with a path or URL, from the
 * constructor with components, from makeChild() with a URL to keep, from makeWalkedChild() with a
 * name alone, or from an archive. Many tests build one place in two of these ways and require the
 * same paths, URLs, equality, hash and archived bytes. Others list the input that must give no
 * location. The last ones write archives by hand to show which decode, and to what path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TZURLResolver.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/bookmarks/BookmarkRecord.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;
using filemodeltest::TempDir;

namespace {

using Components = std::vector<std::string>;

// A location with the given components and no bookmark behind it.
ScanLocationPtr scanLocationAt(const std::string& path) {
    // The path serves both as the URL, marked as a directory, and as the abbreviated path. It is
    // not normalised here, so tests can pass scan locations such as "/Users/a/../b".
    return std::make_shared<const ScanLocation>(FileUrl(path, true), archive::Bytes{1}, path);
}

// A fixed home of /Users/a makes "~/x" mean /Users/a/x on any machine. The object is static, so
// the address handed to make() stays valid for the whole run.
const TZURLResolver& testResolver() {
    static const TZURLResolver resolver(FileUrl("/Users/a", true), FileUrl("/", true));
    return resolver;
}

}  // namespace

TEST(NodeLocationTests, ItemBelowTheScanLocation) {
    auto location = NodeLocation::make(scanLocationAt("/Users/a/Music"), std::string_view("/Users/a/Music/x/Song.MP3"),
                                       {"~", "Music", "x", "Song.MP3"}, &testResolver());
    ASSERT_TRUE(location);
    // The scan location's components are taken off the front: /Users/a/Music/x/Song.MP3 without
    // /Users/a/Music leaves x and Song.MP3.
    EXPECT_EQ(location->relativePathComponents(), (Components{"x", "Song.MP3"}));
    EXPECT_EQ(location->relativeName(), "Song.MP3");
    EXPECT_EQ(location->relativePath(), "x/Song.MP3");
    // The extension is lower-cased, while the name and the paths keep the case they were given.
    EXPECT_EQ(location->pathExtension(), std::optional<std::string>("mp3"));
    EXPECT_EQ(location->path(), "/Users/a/Music/x/Song.MP3");
    // The root is a component of its own, "/", ahead of the names.
    EXPECT_EQ(location->pathComponents(), (Components{"/", "Users", "a", "Music", "x", "Song.MP3"}));
    EXPECT_EQ(location->abbreviatedPath(), "~/Music/x/Song.MP3");
    ASSERT_TRUE(location->url());
    EXPECT_EQ(location->url()->path(), "/Users/a/Music/x/Song.MP3");
}

TEST(NodeLocationTests, TheScanLocationItselfAndEmptyLocations) {
    // The trailing slash adds no component, so the path equals the scan location and nothing
    // relative is left. The name, and the extension taken from it, must still be answered.
    auto itself = NodeLocation::make(scanLocationAt("/Users/a/Music.d"), std::string_view("/Users/a/Music.d/"), {"~", "Music.d"},
                                     &testResolver());
    ASSERT_TRUE(itself);
    EXPECT_TRUE(itself->relativePathComponents().empty());
    EXPECT_EQ(itself->relativeName(), "Music.d");
    EXPECT_EQ(itself->relativePath(), "");
    EXPECT_EQ(itself->pathExtension(), std::optional<std::string>("d"));

    // With an empty URL and no components there is nothing to name: relativeName() answers a fixed
    // text, path() an empty string, and the URL and the extension are missing.
    const auto empty = std::make_shared<const ScanLocation>(FileUrl(), archive::Bytes{1}, "");
    NodeLocation nowhere(empty, {}, {});
    EXPECT_EQ(nowhere.relativeName(), "<none>");
    EXPECT_EQ(nowhere.path(), "");
    EXPECT_FALSE(nowhere.url());
    EXPECT_FALSE(nowhere.pathExtension());
}

TEST(NodeLocationTests, PathsOutsideTheScanLocationGiveNoLocation) {
    const auto scan = scanLocationAt("/Users/a");
    // A path belongs to the scan location only if its components begin with the scan location's,
    // compared after normalising. As text "/Users/ab/x" begins with "/Users/a", but its second
    // name is "ab". "/Users/a/../b/x" becomes /Users/b/x and falls outside, while
    // "/Users/a/x/../y" becomes /Users/a/y and stays inside. No relative list means make() must
    // return null.
    struct Case {
        std::string path;
        std::optional<Components> relative;
    } cases[] = {
        {"/Other/tree/x/y", std::nullopt},    // as many components, another tree
        {"/Users/ab/x", std::nullopt},        // a sibling sharing the name's start
        {"/Users", std::nullopt},             // shorter than the scan location
        {"/Users/a/../b/x", std::nullopt},    // leaves it lexically
        {"/Users/a/./x//y/", Components{"x", "y"}},
        {"/Users/a/x/../y", Components{"y"}},
        {"~/x", Components{"x"}},             // "~" expands to the resolver's home
        {"relative/x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto location = NodeLocation::make(scan, std::string_view(c.path), {}, &testResolver());
        EXPECT_EQ(location != nullptr, c.relative.has_value());
        if (location && c.relative) {
            EXPECT_EQ(location->relativePathComponents(), *c.relative);
        }
    }
    // The form that takes a URL keeps the same rule, and an empty URL gives no location either.
    EXPECT_FALSE(NodeLocation::make(scan, FileUrl("/Other/tree/x/y"), {}, &testResolver()));
    EXPECT_FALSE(NodeLocation::make(scan, FileUrl(), {}, &testResolver()));
}

TEST(NodeLocationTests, ExtensionsAreCaseFoldedAndDotFilesHaveNone) {
    const auto scan = scanLocationAt("/d");
    // The extension is what follows the last dot, so "archive.TAR.GZ" gives "gz". A dot that only
    // starts the name, or one with nothing after it, gives none. The literal ending in "E" is
    // written in two parts because a hex escape would otherwise take the E as another digit.
    struct Case {
        std::string name;
        std::optional<std::string> extension;
    } cases[] = {
        {".profile", std::nullopt}, {"README", std::nullopt}, {"archive.TAR.GZ", "gz"},
        {"trailing.", std::nullopt}, {"Photo.JPEG", "jpeg"},  {"\xc3\x89T\xc3\x89.\xc3\x89", "\xc3\xa9"},
        {"photo.E\xcc\x81XT", "\xc3\xa9xt"},  // "É" decomposed: folded and composed
        {"street.STRA\xc3\x9f" "E", "strasse"},   // full folding: "ß" is "ss"
        {"bad\xff.M\xff", "M\xff"},              // not UTF-8: the bytes as they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from components, so the name reaches pathExtension() as it stands, without a path
        // being parsed first.
        NodeLocation location(scan, {c.name}, {});
        EXPECT_EQ(location.pathExtension(), c.extension);
    }
}

// makeChild() extends a folder's location by one name instead of working through the whole path as
// make() does. Each reader must give the same answer for both, or a location would depend on how
// it was reached.
TEST(NodeLocationTests, AChildLocationIsTheLocationMakeGivesForTheFoldersPathAndTheName) {
    struct Case {
        std::string scanPath, folderPath, name;
    } cases[] = {
        {"/Users/a", "/Users/a", "x.TXT"},             // the scan location's own entry
        {"/Users/a", "/Users/a/d/e", "Song.Mp3"},      // deeper
        {"/", "/", "etc"},                             // below the root
        {"/", "/usr/lib", ".hidden"},
        {"/Users/a/../b", "/Users/b/x", "y.z"},        // a scan location that is not normal
        {"/d", "/d/x/../y", "n"},                      // a folder path that is not normal
        {"/d", "/d", "bad\xff.J\xffG"},              // a name that is not UTF-8
        {"/d", "/d", "\xc3\x89T\xc3\x89.\xc3\x89"},
        {"/d", "/d", "trailing."},
        {"/d", "/d", "fifteen-bytes.X"},              // as long as a name held in place may be
        {"/d", "/d/e", "sixteen-bytes.XY"},           // one longer
        {"/d", "/d", std::string(200, '\xfe') + ".L\xffNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderPath + " | " + c.name);
        const auto scan = scanLocationAt(c.scanPath);
        // The folder's abbreviated list is {"f"}, so the child's has to come out as "f" and the
        // name, which is what make() is given below.
        const auto folder = NodeLocation::make(scan, FileUrl(c.folderPath, true), {"f"}, &testResolver());
        ASSERT_TRUE(folder);
        // Joined as a filesystem path, which adds a separator only where one is needed: "/" and
        // "etc" give "/etc", not "//etc".
        const std::string childPath = (std::filesystem::path(c.folderPath) / c.name).native();
        const auto made = NodeLocation::make(scan, FileUrl(childPath), {"f", c.name}, &testResolver());
        ASSERT_TRUE(made);
        FileUrl url(childPath);
        // The URL is handed over by move, so it must not be read here again once the child has
        // been made.
        const auto child = NodeLocation::makeChild(folder, c.name, std::move(url));
        ASSERT_TRUE(child);
        EXPECT_EQ(child->scanLocation(), made->scanLocation());
        EXPECT_EQ(child->relativePathComponents(), made->relativePathComponents());
        EXPECT_EQ(child->abbreviatedPathComponents(), made->abbreviatedPathComponents());
        EXPECT_EQ(child->pathComponents(), made->pathComponents());
        EXPECT_EQ(child->path(), made->path());
        EXPECT_EQ(child->abbreviatedPath(), made->abbreviatedPath());
        EXPECT_EQ(child->relativeName(), made->relativeName());
        EXPECT_EQ(child->relativePath(), made->relativePath());
        EXPECT_EQ(child->pathExtension(), made->pathExtension());
        ASSERT_TRUE(child->url());
        // Compared by value: each location has a URL of its own, made from the same path text.
        EXPECT_EQ(*child->url(), *made->url());
        ASSERT_TRUE(child->url()->secureAccessURL());
        // The access URL is the scan location's as it was given, so "/Users/a/../b" has to come
        // back with its ".." in place.
        EXPECT_EQ(child->url()->secureAccessURL()->path(), c.scanPath);
    }
}

TEST(NodeLocationTests, ALocationSeveralFoldersBelowItsFirstChildIsTheLocationMakeGives) {
    // Each level links to the one above: the names must come back in order from the top, and the
    // folders' locations must live as long as the entries below them.
    const auto scan = scanLocationAt("/Users/a");
    std::shared_ptr<const NodeLocation> location =
        NodeLocation::make(scan, FileUrl("/Users/a/top", true), {"~", "top"}, &testResolver());
    ASSERT_TRUE(location);
    std::string path = "/Users/a/top";
    Components relative{"top"};
    // "c.D" puts a dot in a folder's name. The last name, "e", has none, so the extension must be
    // missing although the whole path contains a dot.
    for (const std::string name : {"b", "c.D", "e"}) {
        path += "/" + name;
        relative.push_back(name);
        // The assignment drops the test's only reference to the folder above. From then on nothing
        // but the new child keeps that folder alive, and a link that did not own it would dangle.
        location = NodeLocation::makeChild(location, name, FileUrl(path, true));
        ASSERT_TRUE(location);
    }
    const auto made = NodeLocation::make(scan, FileUrl(path, true), {"~", "top", "b", "c.D", "e"}, &testResolver());
    ASSERT_TRUE(made);
    EXPECT_EQ(location->relativePathComponents(), relative);
    EXPECT_EQ(location->relativePathComponents(), made->relativePathComponents());
    EXPECT_EQ(location->abbreviatedPathComponents(), made->abbreviatedPathComponents());
    EXPECT_EQ(location->pathComponents(), made->pathComponents());
    EXPECT_EQ(location->path(), "/Users/a/top/b/c.D/e");
    EXPECT_EQ(location->abbreviatedPath(), "~/top/b/c.D/e");
    EXPECT_EQ(location->relativePath(), "top/b/c.D/e");
    EXPECT_EQ(location->relativeName(), "e");
    EXPECT_FALSE(location->pathExtension());
    // Every level answers the scan location the top was made in, the object itself.
    EXPECT_EQ(location->scanLocation(), scan);
    // One side is a chain of links and the other a list of components, yet they must be equal and
    // so must have equal hashes.
    EXPECT_EQ(*location, *made);
    EXPECT_EQ(location->hash(), made->hash());
    // Archived as the components it stands for.
    auto decoded = roundTrip<NodeLocation>(location);
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    EXPECT_EQ((*decoded)->relativePathComponents(), relative);
    EXPECT_EQ((*decoded)->abbreviatedPath(), "~/top/b/c.D/e");
}

TEST(NodeLocationTests, ThePathsHashAndComparisonAgreeWithItsText) {
    // Whatever shape a location has, its path's hash and comparison are those of path(), which is
    // never put together for them.
    const auto scan = scanLocationAt("/Users/a");
    const NodeLocationPtr top = NodeLocation::make(scan, FileUrl("/Users/a/top", true), {"~", "top"}, &testResolver());
    const NodeLocationPtr itself = NodeLocation::make(scan, FileUrl("/Users/a", true), {"~"}, &testResolver());
    // The root needs a scan location of its own, since "/" lies above /Users/a and make() would
    // refuse it there.
    const NodeLocationPtr root = NodeLocation::make(scanLocationAt("/"), FileUrl("/", true), {"/"}, &testResolver());
    ASSERT_TRUE(top && itself && root);
    // With no names the folder itself is put to the test; otherwise each name is added below it
    // with makeChild().
    struct Case {
        const char* what;
        NodeLocationPtr folder;
        Components names;  // walked below the folder
    };
    const Case cases[] = {
        {"made from components", top, {}},
        {"the scan location itself", itself, {}},
        {"the root", root, {}},
        {"walked below the root", root, {"etc", "x"}},
        {"walked a few levels", top, {"b", "c.D"}},
        {"names that are not UTF-8", top, {"caf\xE9", "\xFF\xFE"}},
        {"deeper than a chain keeps in place", top, Components(40, "d")},
        {"longer than a path put together in place", top, Components(3, std::string(200, 'n'))},
    };
    for (const auto& c : cases) {
        NodeLocationPtr location = c.folder;
        std::string expected = c.folder->path();
        for (const auto& name : c.names) {
            // The root's path already ends in a slash, so below it the text grows from "/" to
            // "/etc" and "/etc/x". Elsewhere the slash has to be added.
            if (expected.back() != '/') expected += '/';
            expected += name;
            location = NodeLocation::makeChild(location, name, FileUrl(expected, true));
            ASSERT_TRUE(location) << c.what;
        }
        EXPECT_EQ(location->path(), expected) << c.what;
        // The value must be exactly what std::hash gives for the text, so that a hash taken from a
        // plain string and one taken from a location can be looked up against each other.
        EXPECT_EQ(location->pathHash(), std::hash<std::string_view>()(expected)) << c.what;
        EXPECT_TRUE(location->pathEquals(expected)) << c.what;
        // Near misses: one slash or one letter too many, one byte too few, and nothing at all. For
        // the root the shortened text is already the empty one.
        for (const std::string& other : {expected + "/", expected + "x", expected.substr(0, expected.size() - 1), std::string()}) {
            EXPECT_FALSE(location->pathEquals(other)) << c.what << " against " << other;
        }
    }
}

TEST(NodeLocationTests, AWalkedLocationAndOneMadeFromItsComponentsAreOneLocationToEqualityHashAndArchive) {
    // A location walked below a folder holds only a link and a name, one made from components holds
    // the components: whichever form two locations have, they compare, hash and archive as the
    // components they stand for. A folder that was itself decoded from an archive holds components.
    const auto scan = scanLocationAt("/Users/a");
    const auto top = NodeLocation::make(scan, FileUrl("/Users/a/top", true), {"~", "top"}, &testResolver());
    ASSERT_TRUE(top);
    // The decoded folder also brings a decoded scan location, another object than the one used
    // below. The rows that expect equality therefore need scan locations to be compared by value.
    auto decodedTop = roundTrip<NodeLocation>(top);
    ASSERT_TRUE(decodedTop.ok()) << describe(decodedTop.error());
    struct Case {
        const char* what;
        NodeLocationPtr folder;
        Components names;    // walked below the folder
        Components relative;  // of the same location made from components
        Components abbreviated;
        // Whether both sides stand for the same place. The rows with false make sure that
        // equality, hash and archive still tell places apart, as with top/b/y against top/b.
        bool equal;
    };
    const Case cases[] = {
        {"one level", top, {"x.txt"}, {"top", "x.txt"}, {"~", "top", "x.txt"}, true},
        {"below a decoded folder", *decodedTop, {"b", "y"}, {"top", "b", "y"}, {"~", "top", "b", "y"}, true},
        {"a name that is not UTF-8", top, {"caf\xE9"}, {"top", "caf\xE9"}, {"~", "top", "caf\xE9"}, true},
        {"another name", top, {"x.txt"}, {"top", "y.txt"}, {"~", "top", "y.txt"}, false},
        {"one level less", top, {"b", "y"}, {"top", "b"}, {"~", "top", "b"}, false},
        {"the folder itself", top, {"b"}, {"top"}, {"~", "top"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NodeLocationPtr walked = c.folder;
        std::string path = c.folder->path();
        for (const auto& name : c.names) {
            path += "/" + name;
            walked = NodeLocation::makeChild(walked, name, FileUrl(path, true));
            ASSERT_TRUE(walked);
        }
        const auto made = std::make_shared<const NodeLocation>(scan, c.relative, c.abbreviated);
        // Checked both ways round, because the operands have different forms and the answer must
        // not depend on which one stands on the left.
        EXPECT_EQ(*walked == *made, c.equal);
        EXPECT_EQ(*made == *walked, c.equal);
        // Different locations may in principle share a hash. The rows with false only expect that
        // these particular names do not.
        EXPECT_EQ(walked->hash() == made->hash(), c.equal);
        auto walkedBytes = archive::archive(walked);
        auto madeBytes = archive::archive(made);
        ASSERT_TRUE(walkedBytes.ok() && madeBytes.ok());
        // Equal places must archive to identical bytes, so neither the links nor the kept URL may
        // leave a trace in the archive.
        EXPECT_EQ(*walkedBytes == *madeBytes, c.equal);
        // Decoded, the walked one is a location made from components, still the same one.
        auto decoded = roundTrip<NodeLocation>(walked);
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        EXPECT_EQ(**decoded, *walked);
        EXPECT_EQ((*decoded)->hash(), walked->hash());
        EXPECT_EQ((*decoded)->path(), walked->path());
        EXPECT_EQ((*decoded)->relativePathComponents(), walked->relativePathComponents());
        auto rearchived = archive::archive(*decoded);
        ASSERT_TRUE(rearchived.ok());
        // Decoding and archiving again must change nothing, even though the decoded location holds
        // components where the walked one held links.
        EXPECT_EQ(*rearchived, *walkedBytes);
    }
}

TEST(NodeLocationTests, AChildLocationIsRefusedWhereTheShortcutWouldNotHold) {
    const auto scan = scanLocationAt("/d");
    const auto folder = NodeLocation::make(scan, FileUrl("/d/f", true), {}, &testResolver());
    ASSERT_TRUE(folder);
    // An empty name or "." would add no component, ".." would remove one, and "a/b" would add two.
    // Appending one name would then differ from what normalising the path gives.
    for (const std::string name : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        FileUrl url("/d/f/" + name);
        // A copy of the text, taken before the call so that the URL can be compared after it.
        const std::string before = url.path().native();
        // std::move alone moves nothing. The callee takes the URL only on success, so after a
        // refusal the caller can still pass the same one to make().
        EXPECT_FALSE(NodeLocation::makeChild(folder, name, std::move(url)));
        EXPECT_EQ(url.path().native(), before);  // left to the caller, for make()
    }
    // Components of a path that is not absolute: normalising may drop the folder's own.
    const auto relative = std::make_shared<const NodeLocation>(scanLocationAt("x/.."), Components{}, Components{});
    // This text normalises to "n" alone: the folder's own "x" is cancelled by the "..", so the
    // folder's components cannot simply be extended.
    FileUrl url("x/../n");
    EXPECT_FALSE(NodeLocation::makeChild(relative, "n", std::move(url)));
    // The same URL is passed once more, which works only because the refusal above left it
    // untouched. A null folder is refused as well.
    EXPECT_FALSE(NodeLocation::makeChild(nullptr, "n", std::move(url)));
    EXPECT_FALSE(url.empty());
}

namespace {

// What a reader of a location's URL can tell apart.
void expectSameURL(const std::optional<FileUrl>& actual, const std::optional<FileUrl>& expected) {
    // The ASSERT leaves this helper only; the calling test carries on with its next check.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    // Both are known to agree on being there, so this is where two missing URLs end as equal.
    if (!expected) return;
    EXPECT_EQ(actual->native(), expected->native());
    EXPECT_EQ(actual->hasDirectoryPath(), expected->hasDirectoryPath());
    EXPECT_EQ(actual->storedIsBookmarked(), expected->storedIsBookmarked());
    EXPECT_EQ(actual->cachedSizes(), expected->cachedSizes());
    // The access URL is compared by its text and directory mark. Whatever access URL it may have
    // itself is not followed.
    const auto actualAccess = actual->secureAccessURL();
    const auto expectedAccess = expected->secureAccessURL();
    ASSERT_EQ(actualAccess.has_value(), expectedAccess.has_value());
    if (expectedAccess) {
        EXPECT_EQ(actualAccess->native(), expectedAccess->native());
        EXPECT_EQ(actualAccess->hasDirectoryPath(), expectedAccess->hasDirectoryPath());
    }
}

}  // namespace

TEST(NodeLocationTests, AWalkedChildsURLIsTheOneMakeChildKeepsForItsFoldersURLAndItsName) {
    // A walk names an entry by its folder's URL and its name; the walked child puts that URL
    // together on each read instead of keeping it, and must give what the kept one was.
    struct Case {
        const char* what;
        std::string scanPath, folderURL;
        Components names;  // walked below the folder, the last one the child's
        // Applies to the last name only, since the names above it have children and must be
        // folders. For usr, lib and .hidden with false, the first two are marked as directories
        // and .hidden is not.
        bool isDirectory;
    };
    const Case cases[] = {
        {"a file of the scan location", "/Users/a", "/Users/a", {"x.TXT"}, false},
        {"a folder of the scan location", "/Users/a", "/Users/a", {"d"}, true},
        {"below the root", "/", "/", {"etc"}, true},
        {"deeper below the root", "/", "/", {"usr", "lib", ".hidden"}, false},
        {"a folder URL that is not normal", "/d", "/d/x/../y", {"n"}, false},
        {"a folder URL with a doubled slash", "/d", "/d//e", {"f", "g"}, false},
        {"names that are not UTF-8", "/d", "/d", {"caf\xE9", "bad\xff.J\xffG"}, false},
        {"deeper than a chain keeps in place", "/d", "/d", Components(40, "level"), true},
        {"a long name", "/d", "/d", {std::string(300, 'n')}, false},
        // Names held in place and out of line, each with the folder mark either way.
        {"a folder's name as long as is held in place", "/d", "/d", {std::string(16, 'o'), std::string(15, 'i')}, true},
        {"a folder's name one longer", "/d", "/d", {std::string(15, 'i'), std::string(16, 'o')}, true},
        {"a file's name one longer", "/d", "/d", {std::string(16, 'o')}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto scan = scanLocationAt(c.scanPath);
        const auto folder = NodeLocation::make(scan, FileUrl(c.folderURL, true), {"f"}, &testResolver());
        ASSERT_TRUE(folder);
        NodeLocationPtr walked = folder;
        NodeLocationPtr kept = folder;
        std::string path = c.folderURL;
        // Grows two chains from the same folder, one given names only and one given the full URL
        // at each level. Both start from the folder's URL as written, with its ".." or doubled
        // slash.
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const auto& name = c.names[i];
            const bool isDirectory = i + 1 < c.names.size() || c.isDirectory;
            path = (std::filesystem::path(path) / name).native();
            walked = NodeLocation::makeWalkedChild(walked, name, isDirectory);
            kept = NodeLocation::makeChild(kept, name, FileUrl(path, isDirectory));
            ASSERT_TRUE(walked && kept);
        }
        expectSameURL(walked->url(), kept->url());
        // The native text is the plain joining of the names to the folder's URL and is not
        // normalised: "/d//e" with f and g gives "/d//e/f/g".
        EXPECT_EQ(walked->url()->native(), path);
        EXPECT_EQ(walked->url()->hasDirectoryPath(), c.isDirectory);
        expectSameURL(walked->url(), walked->url());  // every read the same
        // path() comes out alike whether the URL is kept or put together, and the two locations
        // are equal although only one of them stores a URL.
        EXPECT_EQ(walked->path(), kept->path());
        EXPECT_EQ(*walked, *kept);
    }
}

TEST(NodeLocationTests, AWalkedChildJoinsItsNameToTheNearestURLAFolderKeeps) {
    // A folder given a URL of its own (as makeChild keeps it) is where the joining starts, not the
    // folder made from components above it.
    const auto scan = scanLocationAt("/d");
    const auto top = NodeLocation::make(scan, FileUrl("/d", true), {"d"}, &testResolver());
    ASSERT_TRUE(top);
    // The doubled slash marks this URL. Joining from the top folder would give "/d/e", so the text
    // read further down shows where the joining began.
    const auto given = NodeLocation::makeChild(top, "e", FileUrl("/d//e", true));
    ASSERT_TRUE(given);
    const auto walkedFolder = NodeLocation::makeWalkedChild(given, "f", true);
    ASSERT_TRUE(walkedFolder);
    const auto file = NodeLocation::makeWalkedChild(walkedFolder, "g.txt", false);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->url());
    // Two walked levels, f and g.txt, are added to the nearest kept URL, "/d//e".
    EXPECT_EQ(file->url()->native(), "/d//e/f/g.txt");
    EXPECT_FALSE(file->url()->hasDirectoryPath());
    // path() goes by the components and not by the URL, so the doubled slash does not appear in
    // it.
    EXPECT_EQ(file->path(), "/d/e/f/g.txt");
    ASSERT_TRUE(walkedFolder->url());
    EXPECT_EQ(walkedFolder->url()->native(), "/d//e/f");
    EXPECT_TRUE(walkedFolder->url()->hasDirectoryPath());

    // A URL set later on a walked child is the one read from then on.
    const auto reset = NodeLocation::makeWalkedChild(top, "h", false);
    ASSERT_TRUE(reset);
    reset->setURL(FileUrl("/elsewhere/h"));
    ASSERT_TRUE(reset->url());
    EXPECT_EQ(reset->url()->native(), "/elsewhere/h");
}

TEST(NodeLocationTests, AWalkedChildIsRefusedWhereTheShortcutWouldNotHoldOrTheFolderHasNoURL) {
    const auto scan = scanLocationAt("/d");
    const auto folder = NodeLocation::make(scan, FileUrl("/d/f", true), {}, &testResolver());
    ASSERT_TRUE(folder);
    // The same names makeChild() refuses, for the same reason: none of them stands for exactly one
    // component below the folder.
    for (const std::string name : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(NodeLocation::makeWalkedChild(folder, name, false));
    }
    const auto relative = std::make_shared<const NodeLocation>(scanLocationAt("x/.."), Components{}, Components{});
    EXPECT_FALSE(NodeLocation::makeWalkedChild(relative, "n", false));
    EXPECT_FALSE(NodeLocation::makeWalkedChild(nullptr, "n", false));

    const auto withoutURL = NodeLocation::make(scan, FileUrl("/d/g", true), {}, &testResolver());
    ASSERT_TRUE(withoutURL);
    // A URL taken away is not the same as one not built yet. A location made from components still
    // answers url() on its first read, but after this call there is nothing to join a name to, and
    // the child must be refused.
    withoutURL->setURL(std::nullopt);
    EXPECT_FALSE(NodeLocation::makeWalkedChild(withoutURL, "n", false));
}

// makeWalkedChildWith() hands back a walked child together with a second object made from the
// remaining arguments. The pair shares one lifetime: holding either keeps both, and holding a
// child keeps its folders' pairs too.
TEST(NodeLocationTests, AWalkedChildMadeWithACompanionIsTheWalkedChildAndLivesAsLongAsEither) {
    struct Case {
        const char* what;
        Components names;
    } cases[] = {
        {"one file", {"a.txt"}},
        {"folders down to a file", {"x", "y", "z.bin"}},
        {"names held in place and out of line", {std::string(15, 'i'), std::string(16, 'o')}},
        {"names that are not UTF-8", {"caf\xE9", "bad\xff.J\xffG"}},
    };
    const auto scan = scanLocationAt("/d");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto top = NodeLocation::make(scan, FileUrl("/d", true), {"d"}, &testResolver());
        ASSERT_TRUE(top);
        // The plain chain holds no companions, so keeping it to the end does not affect when they
        // are released.
        NodeLocationPtr plain = top;
        std::shared_ptr<const NodeLocation> withCompanion = top;
        std::shared_ptr<std::string> companion;
        // Weak pointers watch the companions without keeping them alive, which is what lets the
        // checks below see who does.
        std::vector<std::weak_ptr<std::string>> companions;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const bool isDirectory = i + 1 < c.names.size();
            plain = NodeLocation::makeWalkedChild(plain, c.names[i], isDirectory);
            auto both = NodeLocation::makeWalkedChildWith<std::string>(withCompanion, c.names[i], isDirectory,
                                                                       "record of " + c.names[i]);
            ASSERT_TRUE(plain && both);
            // Each round lets go of the previous location and companion. After the loop only the
            // deepest pair is held here, and the pairs above it live through the deepest location
            // alone.
            withCompanion = std::move(both->location);
            companion = std::move(both->companion);
            companions.push_back(companion);
        }
        // The companion must not show in the location: it equals the plain walked child and gives
        // the same paths and URL.
        EXPECT_EQ(*withCompanion, *plain);
        EXPECT_EQ(withCompanion->path(), plain->path());
        EXPECT_EQ(withCompanion->relativePathComponents(), plain->relativePathComponents());
        ASSERT_TRUE(withCompanion->url());
        EXPECT_EQ(withCompanion->url()->native(), plain->url()->native());
        EXPECT_EQ(withCompanion->url()->hasDirectoryPath(), plain->url()->hasDirectoryPath());
        EXPECT_EQ(*companion, "record of " + c.names.back());

        // The deepest location keeps its folders' locations, and with them their companions.
        const std::string path = plain->path();
        for (const auto& folderCompanion : companions) EXPECT_FALSE(folderCompanion.expired());
        // From here only the location is held, and it must keep its companion.
        companion.reset();
        EXPECT_FALSE(companions.back().expired());
        EXPECT_EQ(withCompanion->path(), path);
        // The companion alone keeps the location too.
        companion = companions.back().lock();
        withCompanion.reset();
        EXPECT_EQ(*companion, "record of " + c.names.back());
        companion.reset();
        // With the last pointer gone the whole chain must be released. An ownership cycle between
        // a location and its companion would leave some of these alive.
        for (const auto& folderCompanion : companions) EXPECT_TRUE(folderCompanion.expired());
    }
}

TEST(NodeLocationTests, AWalkedChildWithACompanionIsRefusedWhereTheWalkedChildIsAndLeavesTheArgumentsAlone) {
    const auto scan = scanLocationAt("/d");
    const auto folder = NodeLocation::make(scan, FileUrl("/d/f", true), {}, &testResolver());
    ASSERT_TRUE(folder);
    const auto withoutURL = NodeLocation::make(scan, FileUrl("/d/g", true), {}, &testResolver());
    ASSERT_TRUE(withoutURL);
    withoutURL->setURL(std::nullopt);
    const NodeLocationPtr relative = std::make_shared<const NodeLocation>(scanLocationAt("x/.."), Components{}, Components{});
    // The rows gather the refusals of makeWalkedChild(), so that both functions are held to one
    // set of rules.
    struct Case {
        const char* what;
        NodeLocationPtr folder;
        std::string name;
    } cases[] = {
        {"an empty name", folder, ""},
        {"the folder itself", folder, "."},
        {"the folder above", folder, ".."},
        {"a name holding a slash", folder, "a/b"},
        {"a folder that is not absolute", relative, "n"},
        {"no folder", nullptr, "n"},
        {"a folder without a URL", withoutURL, "n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Confirms first that the plain walked child is refused for this row, so the refusal below
        // is known to be the shared rule.
        EXPECT_FALSE(NodeLocation::makeWalkedChild(c.folder, c.name, false));
        // The length matters: moving a long string usually leaves the source empty, so a record
        // taken in spite of the refusal would show in the comparison.
        std::string record = "a record long enough to live out of line";
        EXPECT_FALSE(NodeLocation::makeWalkedChildWith<std::string>(c.folder, c.name, false, std::move(record)));
        EXPECT_EQ(record, "a record long enough to live out of line");
    }
}

TEST(NodeLocationTests, URLsCarryTheScanLocationsURLForSecureAccess) {
    const auto scan = scanLocationAt("/Users/a");
    // Made from components, so its URL is put together by the location and must still carry the
    // scan location's URL for access.
    NodeLocation built(scan, {"x"}, {"~", "x"});
    ASSERT_TRUE(built.url());
    ASSERT_TRUE(built.url()->secureAccessURL());
    EXPECT_EQ(built.url()->secureAccessURL()->path(), "/Users/a");

    const FileUrl plain("/Users/a/y");
    // The URL passed in has no access URL of its own, so the location's copy gets the scan
    // location's. The setting must not reach back into the object passed in.
    auto fromPlain = NodeLocation::make(scan, plain, {"~", "y"}, &testResolver());
    ASSERT_TRUE(fromPlain);
    EXPECT_EQ(fromPlain->url()->secureAccessURL()->path(), "/Users/a");
    EXPECT_FALSE(plain.storedSecureAccessURL());  // the caller's location is left alone

    const FileUrl own("/Users/a/z");
    // An access URL that is already there wins: /Users has to come through and not be replaced by
    // the scan location's /Users/a.
    own.setSecureAccessURL(FileUrl("/Users", true));
    auto fromOwn = NodeLocation::make(scan, own, {"~", "z"}, &testResolver());
    ASSERT_TRUE(fromOwn);
    EXPECT_EQ(fromOwn->url()->secureAccessURL()->path(), "/Users");
}

TEST(NodeLocationTests, EqualityFollowsScanLocationAndAbbreviatedPathAndHashAgrees) {
    const auto scan = scanLocationAt("/Users/a");
    NodeLocation a(scan, {"x"}, {"~", "x"});
    // Another scan location object with the same path, and quite different relative components. It
    // still equals the first, because only the scan location's value and the abbreviated
    // components are compared.
    NodeLocation b(scanLocationAt("/Users/a"), {"other", "components"}, {"~", "x"});
    NodeLocation c(scan, {"x"}, {"~", "y"});
    NodeLocation d(scanLocationAt("/Users/b"), {"x"}, {"~", "x"});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    std::unordered_set<NodeLocation> set;
    // Looking up b finds this entry although their relative components differ. If the hash took
    // those in, equal locations could land in different buckets and the lookup would miss.
    set.emplace(scan, Components{"x"}, Components{"~", "x"});
    EXPECT_EQ(set.count(b), 1u);
}

TEST(NodeLocationTests, ArchiveRoundTripAndRequiredKeys) {
    const auto scan = scanLocationAt("/Users/a");
    auto location = std::make_shared<NodeLocation>(scan, Components{"x", "y.txt"}, Components{"~", "x", "y.txt"});
    auto decoded = roundTrip<NodeLocation>(location);
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    EXPECT_EQ(**decoded, *location);
    EXPECT_EQ((*decoded)->relativePathComponents(), location->relativePathComponents());
    EXPECT_EQ((*decoded)->path(), "/Users/a/x/y.txt");
    EXPECT_EQ((*decoded)->pathExtension(), std::optional<std::string>("txt"));

    // Each row spoils a single entry and writes the others properly, so a refusal can be put down
    // to that entry.
    const std::vector<std::pair<std::string, HandWritten::Writer>> broken = {
        {"no scan location", [](archive::Encoder& e) {
             encodeStringArray(e, {"x"}, "relativePathComponents");
             encodeStringArray(e, {"x"}, "abbreviatedPathComponents");
         }},
        {"another class as scan location", [](archive::Encoder& e) {
             // The key is there and holds an object, but one archived under another class name, so
             // a decoder that checked only for presence would let it through.
             e.encodeObject("scanLocation", std::make_shared<HandWritten>("NSDate", [](archive::Encoder&) {}));
             encodeStringArray(e, {"x"}, "relativePathComponents");
             encodeStringArray(e, {"x"}, "abbreviatedPathComponents");
         }},
        {"no relative components", [scan](archive::Encoder& e) {
             e.encodeObject("scanLocation", scan);
             encodeStringArray(e, {"x"}, "abbreviatedPathComponents");
         }},
        {"numbers as components", [scan](archive::Encoder& e) {
             e.encodeObject("scanLocation", scan);
             // An array under the right key but with a number in it: the elements' type has to be
             // checked, not just the container's.
             e.encodeItem("relativePathComponents", archive::Item(archive::ItemArray{archive::Item(std::int64_t(3))}));
             encodeStringArray(e, {"x"}, "abbreviatedPathComponents");
         }},
        {"no abbreviated components", [scan](archive::Encoder& e) {
             e.encodeObject("scanLocation", scan);
             encodeStringArray(e, {"x"}, "relativePathComponents");
         }},
    };
    for (const auto& [name, write] : broken) {
        SCOPED_TRACE(name);
        // Written under NodeLocation's own class name, so that the spoiled archive is read by
        // NodeLocation's decoder.
        auto result = roundTrip<NodeLocation>(std::make_shared<HandWritten>(NodeLocation::kArchiveClassName, write));
        EXPECT_FALSE(result.ok());
    }
}

// The constructor takes any two lists and gives both back unchanged, whether or not the
// abbreviated one ends with the relative one. Decoding is stricter and refuses lists that
// disagree.
TEST(NodeLocationTests, RelativeAndAbbreviatedComponentsComeBackAsGivenWhetherOrNotOneEndsTheOther) {
    struct Case {
        const char* name;
        Components relative;
        Components abbreviated;
        std::string relativeName;
        bool decodes;  // an archive refuses abbreviated components that do not end with the relative ones
    };
    const std::string notUTF8 = std::string("caf\xE9") + ".txt";
    // An empty abbreviated list decodes although it does not end with the relative one. {"~", "x",
    // "z"} for {"x", "y"} does not, and neither does a list shorter than the relative one.
    const std::vector<Case> cases = {
        {"abbreviated end with relative", {"x", notUTF8}, {"~", "x", notUTF8}, notUTF8, true},
        {"same lists", {"x", "y"}, {"x", "y"}, "y", true},
        {"no abbreviated ones", {"x", "y"}, {}, "y", true},
        {"no relative ones", {}, {"~", "a"}, "a", true},
        {"a different last name", {"x", "y"}, {"~", "x", "z"}, "y", false},
        {"relative longer than abbreviated", {"p", "x", "y"}, {"x", "y"}, "y", false},
    };
    const auto scan = scanLocationAt("/Users/a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto location = std::make_shared<NodeLocation>(scan, c.relative, c.abbreviated);
        EXPECT_EQ(location->relativePathComponents(), c.relative);
        EXPECT_EQ(location->abbreviatedPathComponents(), c.abbreviated);
        EXPECT_EQ(location->relativeName(), c.relativeName);
        Components expectedPath = {"/", "Users", "a"};
        // The real path is the scan location's components followed by the relative ones. The
        // abbreviated list has no part in it, even where the two disagree.
        expectedPath.insert(expectedPath.end(), c.relative.begin(), c.relative.end());
        EXPECT_EQ(location->pathComponents(), expectedPath);

        // Rows an archive would refuse stop here, after the checks on the location built in
        // memory.
        if (!c.decodes) continue;
        // What is decoded archives to the very bytes it was decoded from.
        auto archived = archive::archive(location);
        ASSERT_TRUE(archived.ok());
        auto decoded = roundTrip<NodeLocation>(location);
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        EXPECT_EQ((*decoded)->relativePathComponents(), c.relative);
        EXPECT_EQ((*decoded)->abbreviatedPathComponents(), c.abbreviated);
        auto rearchived = archive::archive(*decoded);
        ASSERT_TRUE(rearchived.ok());
        EXPECT_EQ(*rearchived, *archived);
    }
}

TEST(NodeLocationTests, BookmarkedURLOfAReachableItem) {
    TempDir temp;
    temp.write("file.txt", "x");
    // Made from a real folder, since bookmarkedURL() is asked about items that are or are not on
    // disk.
    auto scan = ScanLocation::make(FileUrl(temp.path(), true), "tmp");
    ASSERT_TRUE(scan);
    NodeLocation present(scan, {"file.txt"}, {"tmp", "file.txt"});
    ASSERT_TRUE(present.bookmarkedURL());
    EXPECT_EQ(present.bookmarkedURL()->path(), temp.path() / "file.txt");
    // The location itself can be made for a file that does not exist; only bookmarkedURL() depends
    // on the item being there.
    NodeLocation missing(scan, {"missing"}, {"tmp", "missing"});
    EXPECT_FALSE(missing.bookmarkedURL());
}

TEST(NodeLocationTests, FirstReadsFromSeveralThreadsAgree) {
    // A walked child's URL is put together from its folder's, which may be read for the first time
    // by several readers of children at once.
    const auto folder = std::make_shared<const NodeLocation>(scanLocationAt("/Users/a"), Components{"x"}, Components{"~", "x"});
    const auto walked = NodeLocation::makeWalkedChild(folder, "y", false);
    ASSERT_TRUE(walked);
    std::vector<std::thread> readers;
    // Sized before the threads start, so that each one writes its own element and no vector grows
    // under another thread.
    std::vector<std::string> paths(4);
    std::vector<std::string> walkedPaths(4);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The child is read
        // before the folder, so the folder's first URL read may come through a child in several
        // threads at once.
        readers.emplace_back([&, i] {
            walkedPaths[i] = walked->url()->path().native();
            paths[i] = folder->url()->path().native();
        });
    }
    // Joining first makes the threads' writes visible here before the results are compared.
    for (auto& reader : readers) reader.join();
    for (const auto& path : paths) EXPECT_EQ(path, "/Users/a/x");
    for (const auto& path : walkedPaths) EXPECT_EQ(path, "/Users/a/x/y");
}

namespace {

// A scan location archived by hand: its bookmark data, and its components when given.
std::shared_ptr<HandWritten> archivedScanLocation(const archive::Bytes& urlData, const std::string& abbreviatedPath,
                                                  std::optional<Components> components) {
    // Captures copies, because the writer runs only when the object is archived, after the
    // arguments of this call may be gone.
    return std::make_shared<HandWritten>(ScanLocation::kArchiveClassName, [=](archive::Encoder& e) {
        e.encodeString(ScanLocation::kAbbreviatedPathKey, abbreviatedPath);
        e.encodeData(ScanLocation::kURLDataKey, urlData);
        // The key is left out altogether when no components are given, which is a different case
        // from an empty list.
        if (components) encodeStringArray(e, *components, ScanLocation::kPathComponentsKey);
    });
}

// The path a hand-archived node location decodes to; none when it does not decode.
std::optional<std::string> decodedPath(const std::shared_ptr<HandWritten>& scanLocation, const Components& relative,
                                       const Components& abbreviated) {
    auto decoded = roundTrip<NodeLocation>(std::make_shared<HandWritten>(NodeLocation::kArchiveClassName, [=](archive::Encoder& e) {
        e.encodeObject(NodeLocation::kScanLocationKey, scanLocation);
        encodeStringArray(e, relative, NodeLocation::kRelativePathComponentsKey);
        encodeStringArray(e, abbreviated, NodeLocation::kAbbreviatedPathComponentsKey);
    }));
    // Folds each decoding error into none, so the table can state a refusal in the same column as
    // a path.
    if (!decoded.ok()) return std::nullopt;
    return (*decoded)->path();
}

}  // namespace

TEST(NodeLocationTests, HostileArchivesDecodeToTheStoredFileOrNotAtAll) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "Music");
    temp.write("Music/a.mp3", "x");
    const std::string music = (temp.path() / "Music").native();
    // A real bookmark of the folder just made, so the rows that use it can be resolved on the
    // machine running the test.
    const auto bookmark = TZBookmarkedURLTransformer::dataFromURL(FileUrl(temp.path() / "Music", true));
    ASSERT_TRUE(bookmark);
    const archive::Bytes unresolvable{9, 9, 9};
    const Components musicComponents = TZURLResolver::splitPath(music);
    // Decoding is given no resolver, so "~" stands for the shared resolver's home here and not for
    // the fixed /Users/a of testResolver().
    const std::string home = TZURLResolver::shared()->homeURL().path().native();

    // Both hold the real folder's components and differ only in the bookmark. The stored file must
    // be found either way, which shows that the components are enough once the bookmark fails.
    const auto located = archivedScanLocation(*bookmark, "~/Music/", musicComponents);
    const auto unlocated = archivedScanLocation(unresolvable, "~/Music/", musicComponents);
    // The display components that fit the relative {"a.mp3"}. With {"b.mp3"} they end in another
    // name, and the archive is refused.
    const Components shown{"~", "Music", "a.mp3"};
    // The bookmark that folder would have had, made when its volume was mounted at /media/old.
    auto remounted = bookmarks::BookmarkRecord::decode(*bookmark);
    ASSERT_TRUE(remounted.ok());
    // Only the path in the record changes. The rest, the volume's identifier included, still
    // describes the volume where the folder really is.
    remounted->path = "/media/old/Music";
    // Without a volume identifier the moved folder cannot be found, so the expected path in the
    // remounted row depends on the file system the test runs on.
    const bool remountFindable = !remounted->volumeUuid.empty();
    const auto remountedBookmark = remounted->encode();
    // A path of none means that the whole location must fail to decode. Relative components have
    // to be plain names: "..", ".", an empty one, "/", or a name holding a slash or a NUL is
    // refused, with or without a working bookmark. The length 10 given for the NUL name keeps the
    // part after the NUL, which a plain literal would lose. The scan location's own components
    // must be absolute and free of ".." and empty names too.
    struct Case {
        std::string name;
        std::shared_ptr<HandWritten> scanLocation;
        Components relative;
        Components abbreviated;
        std::optional<std::string> path;
    } cases[] = {
        {"the stored file", located, {"a.mp3"}, shown, music + "/a.mp3"},
        {"the stored file, bookmark gone", unlocated, {"a.mp3"}, shown, music + "/a.mp3"},
        {"climbing out with ..", located, {"..", "..", "etc", "passwd"}, shown, std::nullopt},
        {"climbing out, bookmark gone", unlocated, {"..", "..", "etc", "passwd"}, {"~", "etc", "passwd"}, std::nullopt},
        {"an empty component", located, {"", "a.mp3"}, shown, std::nullopt},
        {"a dot component", located, {".", "a.mp3"}, shown, std::nullopt},
        {"a root component", located, {"/", "etc", "passwd"}, {"/", "etc", "passwd"}, std::nullopt},
        {"a slash inside a name", located, {"x/../../a.mp3"}, {"~", "x/../../a.mp3"}, std::nullopt},
        {"a NUL inside a name", located, {std::string("a.mp3\0.txt", 10)}, {"~", std::string("a.mp3\0.txt", 10)}, std::nullopt},
        {"shown as another file", located, {"b.mp3"}, shown, std::nullopt},
        {"a relative scan location", archivedScanLocation(unresolvable, "Music", Components{"Music"}), {"a.mp3"},
         {"Music", "a.mp3"}, std::nullopt},
        {"a scan location climbing out", archivedScanLocation(unresolvable, "~/Music/", Components{"/", "home", "..", "etc"}),
         {"passwd"}, {"~", "passwd"}, std::nullopt},
        {"a scan location with an empty component", archivedScanLocation(unresolvable, "~/Music/", Components{"/", "", "etc"}),
         {"passwd"}, {"~", "passwd"}, std::nullopt},
        // Stored when the volume was mounted elsewhere: its bookmark, made there, finds the same
        // path inside the same volume, and the nodes follow (where the file system has a UUID to
        // find it by; without one, the stored location is unavailable and stays where it was).
        {"a remounted volume", archivedScanLocation(remountedBookmark, "/media/old/Music/", Components{"/", "media", "old", "Music"}),
         {"a.mp3"}, {"/", "media", "old", "Music", "a.mp3"}, remountFindable ? music + "/a.mp3" : "/media/old/Music/a.mp3"},
        // A bookmark made for another path than the one shown is not followed.
        {"no stored components, bookmark of another path", archivedScanLocation(*bookmark, "~/Music/", std::nullopt), {"a.mp3"},
         shown, home + "/Music/a.mp3"},
        {"stored components, bookmark of another path",
         archivedScanLocation(*bookmark, "/media/old/Music/", Components{"/", "media", "old", "Music"}), {"a.mp3"},
         {"/", "media", "old", "Music", "a.mp3"}, "/media/old/Music/a.mp3"},
        {"no stored components, bookmark gone", archivedScanLocation(unresolvable, "~/Music/", std::nullopt), {"a.mp3"},
         shown, home + "/Music/a.mp3"},
        {"no stored components, relative path", archivedScanLocation(unresolvable, "Music/", std::nullopt), {"a.mp3"},
         {"Music", "a.mp3"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Where a path is expected it is the exact text. In the rows whose bookmark names another
        // folder, that text shows the stored or displayed path was used and the bookmark was not
        // followed.
        EXPECT_EQ(decodedPath(c.scanLocation, c.relative, c.abbreviated), c.path);
    }
}
