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

std::vector<std::string> pathComponentsOfPath(const std::string& path) { return FileUrl(std::filesystem::path(path)).pathComponents(); }

// A node at `path`, scanned from its parent folder.
QNBaseNode::Parts partsAt(const std::string& path) {
    const auto components = pathComponentsOfPath(path);
    filemodeltest::NodeFixture fixture;
    fixture.scanLocation = filemodeltest::plainScanLocation(FileUrl(std::filesystem::path(path)).deletingLastPathComponent().native());
    fixture.relative = {components.back()};
    return filemodeltest::nodeParts(fixture);
}

QNBaseNodePtr fileAt(const std::string& path) { return std::make_shared<const QNFileNode>(partsAt(path)); }
QNDirectoryNodePtr folderAt(const std::string& path, MediaLibraryInfoPtr library = nullptr) {
    return std::make_shared<const QNDirectoryNode>(partsAt(path), std::move(library));
}

std::vector<std::string> titlesOf(const PathComponents& components) {
    std::vector<std::string> titles;
    for (const auto& component : components) titles.push_back(component->title());
    return titles;
}

std::optional<FileUrl> urlOf(const PathComponentPtr& component) {
    const auto* fileSystem = dynamic_cast<const FileSystemPathComponent*>(component.get());
    return fileSystem ? fileSystem->url() : std::nullopt;
}

template <typename Kind>
bool isKind(const PathComponentPtr& component) {
    return dynamic_cast<const Kind*>(component.get()) != nullptr;
}

std::shared_ptr<const QNITunesLibraryItemNode> trackAt(const std::string& path, std::optional<std::string> artist,
                                                       std::optional<std::string> album) {
    ITunesItemInfo::Facts facts;
    facts.trackID = 7;
    facts.name = "Song";
    facts.artist = std::move(artist);
    facts.album = std::move(album);
    return std::make_shared<const QNITunesLibraryItemNode>(
        std::make_shared<QNITunesLibraryItemIdentifier>(7), std::make_shared<const ITunesItemInfo>(facts, PropertyDictionary{}),
        folderAt("/home/u/Music/Music Library.musiclibrary"), partsAt(path));
}

std::shared_ptr<const QNPhotosLibraryItemNode> photoWithAlbums(std::optional<std::vector<std::string>> albums, const std::string& file) {
    PhotosItemInfoPtr info;
    if (albums) {
        auto made = std::make_shared<PhotosItemInfo>("UUID-1", std::nullopt, QDateTime::fromSecsSinceEpoch(1'500'000'000, QTimeZone::utc()),
                                                     false, 4032, 3024, "IMG_1.jpg", nullptr);
        made->setAlbums(*albums);
        info = made;
    }
    return std::make_shared<const QNPhotosLibraryItemNode>("UUID-1", info, folderAt("/home/u/Pictures/Photos Library.photoslibrary"),
                                                           partsAt("/home/u/Pictures/Photos Library.photoslibrary/item"),
                                                           QNPhotosLibraryItemNode::Files{fileAt(file), nullptr, {}});
}

}  // namespace

TEST(PathComponentsTests, ElementsOfEachKindOfNode) {
    const quorin::testing::TempDir music;
    const auto songFile = music.path() / "Song.m4a";
    std::ofstream(songFile) << "song";

    struct Case {
        std::string name;
        QNBaseNodePtr node;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"a file in the home folder", fileAt("/home/u/a.jpg"), {"/", "home", "u", "a.jpg"}},
        {"a file on a mounted volume", fileAt("/media/X/a.jpg"), {"/", "media", "X", "a.jpg"}},
        {"a folder", folderAt("/home/u/Pictures"), {"/", "home", "u", "Pictures"}},
        {"a name that is not UTF-8", fileAt("/home/u/caf\xE9.jpg"), {"/", "home", "u", "caf\xE9.jpg"}},
        {"a track with artist and album", trackAt(songFile.native(), "Artist", "Album"),
         {"/", "home", "u", "Music", "Music Library.musiclibrary", "Artist", "Album", "Song.m4a"}},
        {"a track without album", trackAt(songFile.native(), "Artist", std::nullopt),
         {"/", "home", "u", "Music", "Music Library.musiclibrary", "Artist", "Song.m4a"}},
        {"a track with empty artist and album texts", trackAt(songFile.native(), "", ""),
         {"/", "home", "u", "Music", "Music Library.musiclibrary", "Song.m4a"}},
        {"a track whose file is gone", trackAt((music.path() / "gone.m4a").native(), "Artist", "Album"),
         {"/", "home", "u", "Music", "Music Library.musiclibrary", "Artist", "Album", "<undefined>"}},
        {"a photo in three albums", photoWithAlbums(std::vector<std::string>{"Trips", "Family", "Best"}, songFile.native()),
         {"/", "home", "u", "Pictures", "Photos Library.photoslibrary", "Trips", "Song.m4a"}},
        {"a photo in no album whose file is gone", photoWithAlbums(std::vector<std::string>{}, "/nowhere/IMG_1.jpg"),
         {"/", "home", "u", "Pictures", "Photos Library.photoslibrary", "<undefined>"}},
        {"a photo in an album with an empty name", photoWithAlbums(std::vector<std::string>{""}, "/nowhere/IMG_1.jpg"),
         {"/", "home", "u", "Pictures", "Photos Library.photoslibrary", "<undefined>"}},
        {"a photo without item info", photoWithAlbums(std::nullopt, songFile.native()),
         {"/", "home", "u", "Pictures", "Photos Library.photoslibrary"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titlesOf(customizedPathComponents(*c.node)), c.titles) << c.name;
    }
}

TEST(PathComponentsTests, FileSystemElementsCarryTheURLOfTheirPathAsBytes) {
    const auto elements = customizedPathComponents(*fileAt("/home/u/caf\xE9.jpg"));
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(urlOf(elements[0]), FileUrl("/", true));
    EXPECT_EQ(urlOf(elements[1]), FileUrl("/home", true));
    EXPECT_EQ(urlOf(elements[2]), FileUrl("/home/u", true));
    EXPECT_EQ(urlOf(elements[3]), FileUrl("/home/u/caf\xE9.jpg", false));
    EXPECT_EQ(urlOf(elements[3])->native(), "/home/u/caf\xE9.jpg");
    // A folder that ends one node's path is the same element as that folder inside another's.
    const auto folder = customizedPathComponents(*folderAt("/home/u"));
    EXPECT_TRUE(folder.back()->isEqual(*elements[2]));
}

TEST(PathComponentsTests, LibraryElementsHaveTheirKindsAndURLs) {
    const quorin::testing::TempDir music;
    const auto songFile = music.path() / "Song.m4a";
    std::ofstream(songFile) << "song";
    const auto track = customizedPathComponents(*trackAt(songFile.native(), "Artist", "Album"));
    ASSERT_EQ(track.size(), 8u);
    EXPECT_TRUE(isKind<ITunesLibraryPathComponent>(track[4]));
    EXPECT_EQ(urlOf(track[4])->native(), "/home/u/Music/Music Library.musiclibrary");
    EXPECT_TRUE(isKind<ITunesArtistPathComponent>(track[5]));
    EXPECT_TRUE(isKind<ITunesAlbumPathComponent>(track[6]));
    EXPECT_TRUE(isKind<ITunesItemPathComponent>(track[7]));
    EXPECT_EQ(urlOf(track[7])->native(), songFile.native());

    const auto photo = customizedPathComponents(*photoWithAlbums(std::vector<std::string>{"Trips"}, "/nowhere/IMG_1.jpg"));
    ASSERT_EQ(photo.size(), 7u);
    EXPECT_TRUE(isKind<PhotosLibraryPathComponent>(photo[4]));
    EXPECT_TRUE(isKind<PhotosAlbumPathComponent>(photo[5]));
    EXPECT_TRUE(isKind<PhotosItemPathComponent>(photo[6]));
    EXPECT_FALSE(urlOf(photo[6]));
}

TEST(PathComponentsTests, EveryReadBuildsANewListOfEqualElements) {
    const auto node = fileAt("/home/u/a.jpg");
    const auto first = customizedPathComponents(*node);
    const auto second = customizedPathComponents(*node);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i], second[i]);
        EXPECT_TRUE(first[i]->isEqual(*second[i]));
    }
}

TEST(PathComponentsTests, Equality) {
    const auto file = [](const char* path, const char* title) {
        return std::make_shared<const FileSystemPathComponent>(FileUrl(std::filesystem::path(path)), title);
    };
    const PathComponentPtr absent = std::make_shared<const FileSystemPathComponent>(std::nullopt);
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
        EXPECT_EQ(c.b->isEqual(*c.a), c.equal) << c.name << " (reversed)";
    }
}

TEST(PathComponentsTests, KeyValueAccessAndTheLazyBookmarkedURL) {
    auto element = std::make_shared<FileSystemPathComponent>(FileUrl("/home/u/a.jpg"));
    EXPECT_EQ(element->title(), "a.jpg");
    EXPECT_EQ(element->debugDescription(), element->description() + " /home/u/a.jpg");
    // Bookmarking is on and a plain path has no bookmark record: none; the answer is kept.
    const auto looked = element->bookmarkedURL();
    EXPECT_EQ(element->bookmarkedURL(), looked);
    element->setBookmarkedURL(FileUrl("/elsewhere"));
    EXPECT_EQ(element->valueForKey("bookmarkedURL").as<FileUrl>(), std::optional<FileUrl>(FileUrl("/elsewhere")));

    int titleChanges = 0;
    auto subscription = element->observe("title", kv::kObserveNew, [&](const kv::Change& change) {
        if (!change.isPrior) ++titleChanges;
    });
    ASSERT_TRUE(element->setValueForKey("lastPathComponent", kv::AnyValue(std::string("b.jpg"))).ok());
    EXPECT_EQ(element->valueForKey("title").as<std::string>(), std::optional<std::string>("b.jpg"));
    EXPECT_EQ(titleChanges, 1);

    const auto absent = std::make_shared<FileSystemPathComponent>(std::nullopt);
    EXPECT_EQ(absent->title(), "<undefined>");
    EXPECT_FALSE(absent->bookmarkedURL());
    EXPECT_EQ(absent->debugDescription(), absent->description());
}

namespace {

ShorthandPathBuilder builderOf(const std::vector<QNBaseNodePtr>& nodes) {
    return ShorthandPathBuilder(ShorthandPathBuilder::Nodes(nodes.begin(), nodes.end()));
}

}  // namespace

TEST(ShorthandPathBuilderTests, SharedFoldersAreCutAway) {
    struct Case {
        std::string name;
        std::vector<QNBaseNodePtr> nodes;
        std::vector<std::string> common;
        std::vector<std::vector<std::string>> answers;  // one per node, in the order given
    };
    const std::vector<Case> cases = {
        {"two folders of one home", {fileAt("/home/u/Pictures/a.jpg"), fileAt("/home/u/Desktop/a.jpg")},
         {"/", "home"}, {{"u", "Pictures", "a.jpg"}, {"u", "Desktop", "a.jpg"}}},
        {"one folder", {fileAt("/home/u/a.jpg"), fileAt("/home/u/b.jpg")}, {"/", "home"}, {{"u", "a.jpg"}, {"u", "b.jpg"}}},
        {"a mount point and a home", {fileAt("/media/X/a.jpg"), fileAt("/home/u/a.jpg")},
         {}, {{"/", "media", "X", "a.jpg"}, {"/", "home", "u", "a.jpg"}}},
        {"one node", {fileAt("/home/u/a.jpg")}, {"/", "home", "u"}, {{"u", "a.jpg"}}},
        {"a folder and a file inside it", {folderAt("/a/x"), fileAt("/a/x/y")}, {"/", "a"}, {{"a", "x"}, {"x", "y"}}},
        {"no nodes", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto builder = builderOf(c.nodes);
        EXPECT_EQ(titlesOf(builder.commonComponents()), c.common) << c.name;
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            EXPECT_EQ(titlesOf(builder.buildShorthandComponents(*c.nodes[i])), c.answers[i]) << c.name << " node " << i;
        }
    }
}

TEST(ShorthandPathBuilderTests, NodesOutsideTheBuilderAndOrderOfTheSet) {
    const auto builder = builderOf({fileAt("/home/u/Pictures/a.jpg"), fileAt("/home/u/Desktop/a.jpg")});
    // Without nodes every node keeps all its elements.
    EXPECT_EQ(titlesOf(builderOf({}).buildShorthandComponents(*fileAt("/home/u/a.jpg"))),
              (std::vector<std::string>{"/", "home", "u", "a.jpg"}));
    // A node that shares only part of the common elements: from the end of what it shares.
    EXPECT_EQ(titlesOf(builder.buildShorthandComponents(*fileAt("/b"))), (std::vector<std::string>{"/", "b"}));
    // One element past the common ones: the last shared folder and the node's own last element.
    EXPECT_EQ(titlesOf(builder.buildShorthandComponents(*fileAt("/home/z"))), (std::vector<std::string>{"home", "z"}));

    // Album elements of one title are shared (and so are item elements without URL); file
    // elements of one title under different folders are not.
    const auto a = photoWithAlbums(std::vector<std::string>{"Trips"}, "/nowhere/1.jpg");
    const auto b = photoWithAlbums(std::vector<std::string>{"Trips"}, "/nowhere/2.jpg");
    EXPECT_EQ(titlesOf(builderOf({a, b}).commonComponents()),
              (std::vector<std::string>{"/", "home", "u", "Pictures", "Photos Library.photoslibrary", "Trips"}));
    const auto mixed = builderOf({fileAt("/home/u/Trips/a"), a, fileAt("/home/u/Pictures/Trips")});
    const auto reversed = builderOf({fileAt("/home/u/Pictures/Trips"), a, fileAt("/home/u/Trips/a")});
    EXPECT_EQ(titlesOf(mixed.commonComponents()), (std::vector<std::string>{"/", "home"}));
    EXPECT_TRUE(equalPathComponents(mixed.commonComponents(), reversed.commonComponents()));
}

TEST(ShorthandPathBuilderTests, SplitCommonPrefix) {
    const auto home = customizedPathComponents(*fileAt("/home/u/a.jpg"));
    const auto media = customizedPathComponents(*fileAt("/media/X/a.jpg"));
    const auto split = ShorthandPathBuilder::splitCommonPrefix(home, media);
    EXPECT_EQ(titlesOf(split.common), (std::vector<std::string>{"/"}));
    EXPECT_EQ(titlesOf(split.restOfFirst), (std::vector<std::string>{"home", "u", "a.jpg"}));
    EXPECT_EQ(titlesOf(split.restOfSecond), (std::vector<std::string>{"media", "X", "a.jpg"}));
    const auto withEmpty = ShorthandPathBuilder::splitCommonPrefix({}, home);
    EXPECT_TRUE(withEmpty.common.empty());
    EXPECT_EQ(withEmpty.restOfSecond.size(), home.size());
}
