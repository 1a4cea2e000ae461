/*
 * Checks how a node turns into a list of path elements, and how such lists are shortened by
 * cutting away the folders they share. The helpers make files, folders, music tracks and photos
 * items for given paths; customizedPathComponents lists their elements, and elementTitles and
 * elementURL reduce these to values that are easy to compare. Most paths are made up, and just the
 * songs that have to be found are written to a temporary folder. The builder tests build on the
 * equality of elements, which has a test of its own before them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QTimeZone>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/CustomizedPathComponents.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ShorthandPathBuilder.h"
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;

namespace {

std::vector<std::string> componentsOfPath(const std::string& path) { return FileUrl(std::filesystem::path(path)).pathComponents(); }

// A node at `path`, scanned from its parent folder.
QNBaseNode::Parts nodePartsAt(const std::string& path) {
    const auto components = componentsOfPath(path);
    // The path is split in two: for "/home/u/a.jpg" the scan location is "/home/u" and the
    // relative part is {"a.jpg"}. The path needs at least one component, as back() has no meaning
    // on an empty list.
    filemodeltest::NodeFixture fixture;
    fixture.scanLocation = filemodeltest::plainScanLocation(FileUrl(std::filesystem::path(path)).deletingLastPathComponent().native());
    fixture.relative = {components.back()};
    return filemodeltest::nodeParts(fixture);
}

QNBaseNodePtr fileNodeAt(const std::string& path) { return std::make_shared<const QNFileNode>(nodePartsAt(path)); }
QNDirectoryNodePtr folderNodeAt(const std::string& path, MediaLibraryInfoPtr library = nullptr) {
    return std::make_shared<const QNDirectoryNode>(nodePartsAt(path), std::move(library));
}

std::vector<std::string> elementTitles(const PathComponents& components) {
    std::vector<std::string> titles;
    for (const auto& component : components) titles.push_back(component->title());
    return titles;
}

// Empty in two cases: the element is no file-system element, or it is one without a URL. A test
// that expects no URL should therefore check the kind too.
std::optional<FileUrl> elementURL(const PathComponentPtr& component) {
    const auto* fileSystem = dynamic_cast<const FileSystemPathComponent*>(component.get());
    return fileSystem ? fileSystem->url() : std::nullopt;
}

// The cast also accepts classes derived from Kind, so a match does not prove the exact class.
template <typename Kind>
bool isElementKind(const PathComponentPtr& component) {
    return dynamic_cast<const Kind*>(component.get()) != nullptr;
}

// The path is that of the song file, while the library folder is fixed. The two are unrelated, so
// a test can place the song in a temporary folder and still expect the elements of the library.
std::shared_ptr<const QNITunesLibraryItemNode> musicTrackAt(const std::string& path, std::optional<std::string> artist,
                                                       std::optional<std::string> album) {
    ITunesItemInfo::Facts facts;
    facts.trackID = 7;
    facts.name = "Song";
    facts.artist = std::move(artist);
    facts.album = std::move(album);
    return std::make_shared<const QNITunesLibraryItemNode>(
        std::make_shared<QNITunesLibraryItemIdentifier>(7), std::make_shared<const ITunesItemInfo>(facts, PropertyDictionary{}),
        folderNodeAt("/home/u/Music/Music Library.musiclibrary"), nodePartsAt(path));
}

// An absent list and an empty one mean different things: nullopt leaves the node without item
// info, while an empty list gives it info that names no album. The file is a separate node, apart
// from the item's own path inside the library.
std::shared_ptr<const QNPhotosLibraryItemNode> photosItemWithAlbums(std::optional<std::vector<std::string>> albums, const std::string& file) {
    PhotosItemInfoPtr info;
    if (albums) {
        auto made = std::make_shared<PhotosItemInfo>("UUID-1", std::nullopt, QDateTime::fromSecsSinceEpoch(1'500'000'000, QTimeZone::utc()),
                                                     false, 4032, 3024, "IMG_1.jpg", nullptr);
        // The albums are set through the original pointer, before the info is handed to the node.
        made->setAlbums(*albums);
        info = made;
    }
    return std::make_shared<const QNPhotosLibraryItemNode>("UUID-1", info, folderNodeAt("/home/u/Pictures/Photos Library.photoslibrary"),
                                                           nodePartsAt("/home/u/Pictures/Photos Library.photoslibrary/item"),
                                                           QNPhotosLibraryItemNode::Files{fileNodeAt(file), nullptr, {}});
}

}  // namespace

TEST(PathComponentsTests, ElementsOfEachKindOfNode) {
    const quorin::testing::TempDir music;
    const auto songFile = music.path() / "Song.m4a";
    // The stream is a temporary that closes at the end of this statement, so the song is on disk
    // before the nodes are made. The folder object has to live until the loop is done, because a
    // missing song changes the expected title.
    std::ofstream(songFile) << "song";

    struct Case {
        std::string name;
        QNBaseNodePtr node;
        std::vector<std::string> titles;
    };
    // Plain nodes give one element per path component, with "/" as the first, whether or not the
    // file exists. Tracks and photos give the elements of their library folder, then artist and
    // album, then the file. An absent or empty artist or album adds no element, and of several
    // albums the first is used. A file that is gone is still an element, titled "<undefined>", but
    // a photo without item info ends at its library.
    const std::vector<Case> cases = {
        {"a file in the home folder", fileNodeAt("/home/u/a.jpg"), {"/", "home", "u", "a.jpg"}},
        {"a file on a mounted volume", fileNodeAt("/media/X/a.jpg"), {"/", "media", "X", "a.jpg"}},
        {"a folder", folderNodeAt("/home/u/Pictures"), {"/", "home", "u", "Pictures"}},
        {"a name that is not UTF-8", fileNodeAt("/home/u/caf\xE9.jpg"), {"/", "home", "u", "caf\xE9.jpg"}},
        {"a track with artist and album", musicTrackAt(songFile.native(), "Artist", "Album"),
         {"/", "home", "u", "Music", "Music Library.musiclibrary", "Artist", "Album", "Song.m4a"}},
        {"a track without album", musicTrackAt(songFile.native(), "Artist", std::nullopt),
         {"/", "home", "u", "Music", "Music Library.musiclibrary", "Artist", "Song.m4a"}},
        {"a track with empty artist and album texts", musicTrackAt(songFile.native(), "", ""),
         {"/", "home", "u", "Music", "Music Library.musiclibrary", "Song.m4a"}},
        {"a track whose file is gone", musicTrackAt((music.path() / "gone.m4a").native(), "Artist", "Album"),
         {"/", "home", "u", "Music", "Music Library.musiclibrary", "Artist", "Album", "<undefined>"}},
        {"a photo in three albums", photosItemWithAlbums(std::vector<std::string>{"Trips", "Family", "Best"}, songFile.native()),
         {"/", "home", "u", "Pictures", "Photos Library.photoslibrary", "Trips", "Song.m4a"}},
        {"a photo in no album whose file is gone", photosItemWithAlbums(std::vector<std::string>{}, "/nowhere/IMG_1.jpg"),
         {"/", "home", "u", "Pictures", "Photos Library.photoslibrary", "<undefined>"}},
        {"a photo in an album with an empty name", photosItemWithAlbums(std::vector<std::string>{""}, "/nowhere/IMG_1.jpg"),
         {"/", "home", "u", "Pictures", "Photos Library.photoslibrary", "<undefined>"}},
        {"a photo without item info", photosItemWithAlbums(std::nullopt, songFile.native()),
         {"/", "home", "u", "Pictures", "Photos Library.photoslibrary"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elementTitles(customizedPathComponents(*c.node)), c.titles) << c.name;
    }
}

TEST(PathComponentsTests, FileSystemElementsCarryTheURLOfTheirPathAsBytes) {
    const auto elements = customizedPathComponents(*fileNodeAt("/home/u/caf\xE9.jpg"));
    // Guards the indexing below, which would otherwise read past the end of a shorter list.
    ASSERT_EQ(elements.size(), 4u);
    // The URL of an element is the path up to and including it. The folders carry true as their
    // second value and the file at the end carries false.
    EXPECT_EQ(elementURL(elements[0]), FileUrl("/", true));
    EXPECT_EQ(elementURL(elements[1]), FileUrl("/home", true));
    EXPECT_EQ(elementURL(elements[2]), FileUrl("/home/u", true));
    EXPECT_EQ(elementURL(elements[3]), FileUrl("/home/u/caf\xE9.jpg", false));
    // The byte E9 alone is not valid UTF-8, so this fails if the name is converted to text and
    // back on the way.
    EXPECT_EQ(elementURL(elements[3])->native(), "/home/u/caf\xE9.jpg");
    // A folder that ends one node's path is the same element as that folder inside another's.
    const auto folder = customizedPathComponents(*folderNodeAt("/home/u"));
    EXPECT_TRUE(folder.back()->isEqual(*elements[2]));
}

TEST(PathComponentsTests, LibraryElementsHaveTheirKindsAndURLs) {
    const quorin::testing::TempDir music;
    const auto songFile = music.path() / "Song.m4a";
    std::ofstream(songFile) << "song";
    const auto track = customizedPathComponents(*musicTrackAt(songFile.native(), "Artist", "Album"));
    // Eight elements: 0 to 3 are "/", "home", "u" and "Music", 4 is the library, 5 the artist, 6
    // the album and 7 the song.
    ASSERT_EQ(track.size(), 8u);
    EXPECT_TRUE(isElementKind<ITunesLibraryPathComponent>(track[4]));
    EXPECT_EQ(elementURL(track[4])->native(), "/home/u/Music/Music Library.musiclibrary");
    EXPECT_TRUE(isElementKind<ITunesArtistPathComponent>(track[5]));
    EXPECT_TRUE(isElementKind<ITunesAlbumPathComponent>(track[6]));
    EXPECT_TRUE(isElementKind<ITunesItemPathComponent>(track[7]));
    // The song keeps the URL of its real file in the temporary folder; it is not put together from
    // the elements before it.
    EXPECT_EQ(elementURL(track[7])->native(), songFile.native());

    const auto photo = customizedPathComponents(*photosItemWithAlbums(std::vector<std::string>{"Trips"}, "/nowhere/IMG_1.jpg"));
    ASSERT_EQ(photo.size(), 7u);
    EXPECT_TRUE(isElementKind<PhotosLibraryPathComponent>(photo[4]));
    EXPECT_TRUE(isElementKind<PhotosAlbumPathComponent>(photo[5]));
    EXPECT_TRUE(isElementKind<PhotosItemPathComponent>(photo[6]));
    // The file does not exist, so the element is there and has its kind, but no URL.
    EXPECT_FALSE(elementURL(photo[6]));
}

TEST(PathComponentsTests, EveryReadBuildsANewListOfEqualElements) {
    const auto node = fileNodeAt("/home/u/a.jpg");
    const auto first = customizedPathComponents(*node);
    const auto second = customizedPathComponents(*node);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Compares the pointers, so the two reads must give distinct objects; the next check
        // compares what they stand for.
        EXPECT_NE(first[i], second[i]);
        EXPECT_TRUE(first[i]->isEqual(*second[i]));
    }
}

// File-system elements are equal when their URLs are, whatever their titles and classes. Artist
// and album elements are equal when their titles are, case included, even across classes. An
// element of one group does not equal one of the other, even under the same title.
TEST(PathComponentsTests, Equality) {
    // Takes the title separately, so a case can pair one URL with two titles.
    const auto file = [](const char* path, const char* title) {
        return std::make_shared<const FileSystemPathComponent>(FileUrl(std::filesystem::path(path)), title);
    };
    const PathComponentPtr absent = std::make_shared<const FileSystemPathComponent>(std::nullopt);
    // Another class than the element above and likewise without URL: two absent URLs count as the
    // same.
    const PathComponentPtr otherAbsent = std::make_shared<const ITunesItemPathComponent>(std::nullopt);
    const PathComponentPtr photosAlbum = std::make_shared<const PhotosAlbumPathComponent>("Trips");
    const PathComponentPtr iTunesAlbum = std::make_shared<const ITunesAlbumPathComponent>("Trips");
    const PathComponentPtr artist = std::make_shared<const ITunesArtistPathComponent>("Trips");
    const PathComponentPtr otherAlbum = std::make_shared<const PhotosAlbumPathComponent>("trips");
    const PathComponentPtr titledTrips = file("/home/u/Trips", "Trips");
    struct Case {
        std::string name;
        PathComponentPtr a;
        PathComponentPtr b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"same URL, other titles", file("/home/u/a", "a"), file("/home/u/a", "b"), true},
        {"same title, other URLs", file("/home/u/a", "a"), file("/media/X/a", "a"), false},
        {"same URL, other file-system kinds", file("/home/u/a", "a"), std::make_shared<const PhotosItemPathComponent>(FileUrl("/home/u/a")),
         true},
        {"two absent URLs", absent, otherAbsent, true},
        {"album kinds of one title", photosAlbum, iTunesAlbum, true},
        {"album and artist of one title", iTunesAlbum, artist, true},
        {"titles differ in case", photosAlbum, otherAlbum, false},
        {"album and a file-system element of its title", photosAlbum, titledTrips, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->isEqual(*c.b), c.equal) << c.name;
        // Equality has to hold in both directions, which is easily lost when the two sides are of
        // different classes.
        EXPECT_EQ(c.b->isEqual(*c.a), c.equal) << c.name << " (reversed)";
    }
}

TEST(PathComponentsTests, KeyValueAccessAndTheLazyBookmarkedURL) {
    auto element = std::make_shared<FileSystemPathComponent>(FileUrl("/home/u/a.jpg"));
    EXPECT_EQ(element->title(), "a.jpg");
    // The debug text is the description, a space and the path; without a URL nothing is added, as
    // the end of this test shows.
    EXPECT_EQ(element->debugDescription(), element->description() + " /home/u/a.jpg");
    // Bookmarking is on and a plain path has no bookmark record: none; the answer is kept.
    const auto looked = element->bookmarkedURL();
    EXPECT_EQ(element->bookmarkedURL(), looked);
    // A value set from outside replaces the answer kept from the first look.
    element->setBookmarkedURL(FileUrl("/elsewhere"));
    EXPECT_EQ(element->valueForKey("bookmarkedURL").as<FileUrl>(), std::optional<FileUrl>(FileUrl("/elsewhere")));

    int titleChanges = 0;
    auto subscription = element->observe("title", kv::kObserveNew, [&](const kv::Change& change) {
        // A change may also be announced before it happens; skipping that notice leaves one count
        // per change.
        if (!change.isPrior) ++titleChanges;
    });
    // The title is derived from lastPathComponent, so setting that key must notify observers of
    // "title" exactly once, although "title" itself is not set.
    ASSERT_TRUE(element->setValueForKey("lastPathComponent", kv::AnyValue(std::string("b.jpg"))).ok());
    EXPECT_EQ(element->valueForKey("title").as<std::string>(), std::optional<std::string>("b.jpg"));
    EXPECT_EQ(titleChanges, 1);

    // Library elements are titled by their name, under their own key.
    auto artist = std::make_shared<ITunesArtistPathComponent>("Band");
    auto album = std::make_shared<PhotosAlbumPathComponent>("Trips");
    int artistTitleChanges = 0;
    auto artistSubscription = artist->observe("title", kv::kObserveNew, [&](const kv::Change& change) {
        if (!change.isPrior) ++artistTitleChanges;
    });
    ASSERT_TRUE(artist->setValueForKey("artist", kv::AnyValue(std::string("Other Band"))).ok());
    EXPECT_EQ(artist->valueForKey("title").as<std::string>(), std::optional<std::string>("Other Band"));
    EXPECT_EQ(artistTitleChanges, 1);
    EXPECT_EQ(album->valueForKey("album").as<std::string>(), std::optional<std::string>("Trips"));
    // A key the element does not have is refused with a failed status, even though the artist
    // element accepts it.
    EXPECT_FALSE(album->setValueForKey("artist", kv::AnyValue(std::string("x"))).ok()) << "an album has no artist";

    const auto absent = std::make_shared<FileSystemPathComponent>(std::nullopt);
    EXPECT_EQ(absent->title(), "<undefined>");
    EXPECT_FALSE(absent->bookmarkedURL());
    EXPECT_EQ(absent->debugDescription(), absent->description());
}

namespace {

// The nodes are copied into the builder's own container, so a test keeps its vector to know which
// answer belongs to which node.
ShorthandPathBuilder shorthandBuilderOf(const std::vector<QNBaseNodePtr>& nodes) {
    return ShorthandPathBuilder(ShorthandPathBuilder::Nodes(nodes.begin(), nodes.end()));
}

}  // namespace

TEST(ShorthandPathBuilderTests, SharedFoldersAreCutAway) {
    struct Case {
        std::string name;
        std::vector<QNBaseNodePtr> nodes;
        // Holds one element less than the nodes really share, because the last shared one is kept
        // as the start of the answers.
        std::vector<std::string> common;
        std::vector<std::vector<std::string>> answers;  // one per node, in the order given
    };
    // Pictures/a.jpg and Desktop/a.jpg in "/home/u" share "/", "home" and "u"; "u" is held back,
    // so the common part is "/", "home" and the answers start at "u". If just one element is left
    // after the common part, the one before it is put in front. A single node shares its whole
    // path with itself: the common part is "/", "home", "u", leaving "a.jpg", and the answer is
    // "u", "a.jpg". In the same way "/a/x" beside "/a/x/y" becomes "a", "x".
    const std::vector<Case> cases = {
        {"two folders of one home", {fileNodeAt("/home/u/Pictures/a.jpg"), fileNodeAt("/home/u/Desktop/a.jpg")},
         {"/", "home"}, {{"u", "Pictures", "a.jpg"}, {"u", "Desktop", "a.jpg"}}},
        {"one folder", {fileNodeAt("/home/u/a.jpg"), fileNodeAt("/home/u/b.jpg")}, {"/", "home"}, {{"u", "a.jpg"}, {"u", "b.jpg"}}},
        {"a mount point and a home", {fileNodeAt("/media/X/a.jpg"), fileNodeAt("/home/u/a.jpg")},
         {}, {{"/", "media", "X", "a.jpg"}, {"/", "home", "u", "a.jpg"}}},
        {"one node", {fileNodeAt("/home/u/a.jpg")}, {"/", "home", "u"}, {{"u", "a.jpg"}}},
        {"a folder and a file inside it", {folderNodeAt("/a/x"), fileNodeAt("/a/x/y")}, {"/", "a"}, {{"a", "x"}, {"x", "y"}}},
        {"no nodes", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto builder = shorthandBuilderOf(c.nodes);
        EXPECT_EQ(elementTitles(builder.commonComponents()), c.common) << c.name;
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            // Without a message this long a failure would not tell which node of which case went
            // wrong.
            EXPECT_EQ(elementTitles(builder.buildShorthandComponents(*c.nodes[i])), c.answers[i]) << c.name << " node " << i;
        }
    }
}

TEST(ShorthandPathBuilderTests, NodesOutsideTheBuilderAndOrderOfTheSet) {
    // The common elements here are "/" and "home", which the nodes asked about below share in part
    // or in full without belonging to the builder.
    const auto builder = shorthandBuilderOf({fileNodeAt("/home/u/Pictures/a.jpg"), fileNodeAt("/home/u/Desktop/a.jpg")});
    // Without nodes every node keeps all its elements.
    EXPECT_EQ(elementTitles(shorthandBuilderOf({}).buildShorthandComponents(*fileNodeAt("/home/u/a.jpg"))),
              (std::vector<std::string>{"/", "home", "u", "a.jpg"}));
    // A node that shares only part of the common elements: from the end of what it shares.
    EXPECT_EQ(elementTitles(builder.buildShorthandComponents(*fileNodeAt("/b"))), (std::vector<std::string>{"/", "b"}));
    // One element past the common ones: the last shared folder and the node's own last element.
    EXPECT_EQ(elementTitles(builder.buildShorthandComponents(*fileNodeAt("/home/z"))), (std::vector<std::string>{"home", "z"}));

    // Album elements of one title are shared (and so are item elements without URL); file
    // elements of one title under different folders are not.
    const auto a = photosItemWithAlbums(std::vector<std::string>{"Trips"}, "/nowhere/1.jpg");
    // The two lists match in all seven elements, since the photos have no URL to tell them apart.
    // The last one is held back, which leaves the six below, ending in "Trips".
    const auto b = photosItemWithAlbums(std::vector<std::string>{"Trips"}, "/nowhere/2.jpg");
    EXPECT_EQ(elementTitles(shorthandBuilderOf({a, b}).commonComponents()),
              (std::vector<std::string>{"/", "home", "u", "Pictures", "Photos Library.photoslibrary", "Trips"}));
    // An element titled "Trips" occurs in each path, but as a file element under "u", an album,
    // and a file element under "Pictures". The last two nodes also share "Pictures", yet the first
    // does not, so the three share "/", "home" and "u", and "u" is held back.
    const auto mixed = shorthandBuilderOf({fileNodeAt("/home/u/Trips/a"), a, fileNodeAt("/home/u/Pictures/Trips")});
    const auto reversed = shorthandBuilderOf({fileNodeAt("/home/u/Pictures/Trips"), a, fileNodeAt("/home/u/Trips/a")});
    EXPECT_EQ(elementTitles(mixed.commonComponents()), (std::vector<std::string>{"/", "home"}));
    // The same nodes given in reverse must lead to the same common elements.
    EXPECT_TRUE(equalPathComponents(mixed.commonComponents(), reversed.commonComponents()));
}

// An empty URL and no relative names make a node whose element list is empty, so there is no last
// shared element to hold back.
TEST(ShorthandPathBuilderTests, NodesThatShareNoElementHaveNoCommonElements) {
    filemodeltest::NodeFixture nowhere;
    nowhere.scanLocation = std::make_shared<const ScanLocation>(FileUrl(), archive::Bytes{1}, "");
    nowhere.relative = {};
    const QNBaseNodePtr withoutPath = std::make_shared<const QNFileNode>(filemodeltest::nodeParts(nowhere));
    // Checks the premise first: if this node had elements, the rest would test something else.
    ASSERT_TRUE(customizedPathComponents(*withoutPath).empty());
    // Tried alone and next to an ordinary file. Both leave nothing in common, so the file keeps
    // its full list and the node without a path gets an empty one.
    for (const auto& nodes : {std::vector<QNBaseNodePtr>{withoutPath}, std::vector<QNBaseNodePtr>{withoutPath, fileNodeAt("/home/u/a.jpg")}}) {
        const auto builder = shorthandBuilderOf(nodes);
        EXPECT_TRUE(builder.commonComponents().empty());
        EXPECT_TRUE(builder.buildShorthandComponents(*withoutPath).empty());
        EXPECT_EQ(elementTitles(builder.buildShorthandComponents(*fileNodeAt("/home/u/a.jpg"))),
                  (std::vector<std::string>{"/", "home", "u", "a.jpg"}));
    }
}

// The split returns the whole shared prefix and holds nothing back. For these two paths it gives
// "/", where the builder's common elements are empty.
TEST(ShorthandPathBuilderTests, SplitCommonPrefix) {
    const auto home = customizedPathComponents(*fileNodeAt("/home/u/a.jpg"));
    const auto media = customizedPathComponents(*fileNodeAt("/media/X/a.jpg"));
    const auto split = ShorthandPathBuilder::splitCommonPrefix(home, media);
    EXPECT_EQ(elementTitles(split.common), (std::vector<std::string>{"/"}));
    // Comparison ends at the first difference, so the "a.jpg" that closes both paths stays in both
    // rests.
    EXPECT_EQ(elementTitles(split.restOfFirst), (std::vector<std::string>{"home", "u", "a.jpg"}));
    EXPECT_EQ(elementTitles(split.restOfSecond), (std::vector<std::string>{"media", "X", "a.jpg"}));
    // An empty list shares nothing, and the other list comes back whole as its rest.
    const auto withEmpty = ShorthandPathBuilder::splitCommonPrefix({}, home);
    EXPECT_TRUE(withEmpty.common.empty());
    EXPECT_EQ(withEmpty.restOfSecond.size(), home.size());
}
