/*
 * Checks the nodes and identifiers of items in Music and Photos libraries. Helpers build library
 * nodes, item infos and file nodes of known size, and the tests combine them into track and photo
 * nodes. Archive tests either send real nodes through an encode and decode, or write the keys by
 * hand to leave out or spoil one at a time. The remaining tests cover values that come from
 * elsewhere: default-library membership from the library node's info, a new track's location from
 * its URL, and a photo's size, media info and name from its files.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

#include "FileModel/Sources/ItemInfo/ConvertedITunesFileTrack.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "Tools/Sources/TZURLResolver.h"

using namespace quorin;
using filemodeltest::baseKeys;
using filemodeltest::decodeWritten;
using filemodeltest::NodeFixture;
using filemodeltest::nodeParts;
using filemodeltest::nodeRoundTrip;
using filemodeltest::roundTrip;

namespace {

// Takes the node type from the info, or other when the info is null. The location is the same in
// all cases, so only the info tells one library from another.
QNDirectoryNodePtr libraryNode(MediaLibraryInfoPtr info) {
    NodeFixture fixture;
    fixture.relative = {"Music", "Library.musiclibrary"};
    fixture.type = info ? info->libraryType() : NodeType(NodeType::other);
    return std::make_shared<const QNDirectoryNode>(nodeParts(fixture), std::move(info));
}

// Only the name varies between calls, so the tests tell one track info from another by name.
ITunesItemInfoPtr trackInfo(const std::string& name) {
    ITunesItemInfo::Facts facts;
    facts.trackID = 42;
    facts.name = name;
    facts.artist = "Artist";
    return std::make_shared<const ITunesItemInfo>(facts, PropertyDictionary{});
}

PhotosItemInfoPtr photoInfo(const std::string& filename) {
    return std::make_shared<const PhotosItemInfo>("UUID-1", std::nullopt, QDateTime::fromSecsSinceEpoch(1'500'000'000, QTimeZone::utc()),
                                                  false, 4032, 3024, filename, nullptr);
}

// Builds a file whose facts all follow from its size, so an answer shows which file it came from:
// size 10 gives disk size 10, exact size 9 and resource ID {10}. The ID is one byte, so sizes that
// differ by a multiple of 256 would share it.
QNBaseNodePtr fileOfSize(const std::string& name, std::int64_t size, std::int64_t hardlinks = 1,
                         ImageInfoPtr image = nullptr, std::shared_ptr<const AudioInfo> audio = nullptr) {
    NodeFixture fixture;
    fixture.relative = {"Photos Library.photoslibrary", "originals", name};
    fixture.diskSize = size;
    fixture.exactSize = size - 1;
    fixture.hardlinks = hardlinks;
    fixture.fileResourceID = archive::Bytes{static_cast<std::uint8_t>(size)};
    fixture.type = NodeType::image;
    auto parts = nodeParts(fixture);
    // Replaces the content that the fixture made, so the file has exactly the image and audio
    // passed in, and none by default.
    parts.content = std::make_shared<NodeContent>(std::move(audio), nullptr, std::move(image), std::nullopt);
    return std::make_shared<const QNFileNode>(std::move(parts));
}

// The item's own location ends in "item", unlike the names of its files, so a name shows whether
// it came from the item or from a file. The node is returned non-const because a test replaces its
// ordered files.
std::shared_ptr<QNPhotosLibraryItemNode> photosNode(const std::string& identifier, PhotosItemInfoPtr info,
                                                    QNPhotosLibraryItemNode::Files files) {
    NodeFixture fixture;
    fixture.relative = {"Photos Library.photoslibrary", "originals", "item"};
    fixture.type = NodeType::image;
    return std::make_shared<QNPhotosLibraryItemNode>(identifier, std::move(info),
                                                     libraryNode(std::make_shared<PhotosLibraryInfo>(Version({6}), true)),
                                                     nodeParts(fixture), std::move(files));
}

ImageInfoPtr imageOfSize(std::int64_t width, std::int64_t height) {
    ImageInfo::Facts facts;
    facts.size = ImageSize(width, height);
    // Dereferences the result of make at once, so callers must pass a size that make accepts.
    return *ImageInfo::make(facts);
}

}  // namespace

TEST(LibraryItemIdentifierTests, PhotosIdentifierFromPathComponents) {
    using Components = std::vector<std::string>;
    struct Case {
        Components components;
        bool made;
        std::string group;
        std::optional<std::string> unique;
    };
    // Only five or six components make an identifier. The group is the fourth component in both,
    // and with six the fifth is the unique identifier. The last one, the file name, is used for
    // neither.
    const std::vector<Case> cases = {
        {{"a", "b", "c", "d"}, false, "", std::nullopt},
        {{"a", "b", "c", "GROUP", "file.jpg"}, true, "GROUP", std::nullopt},
        {{"a", "b", "c", "GROUP", "UNIQUE", "file.jpg"}, true, "GROUP", "UNIQUE"},
        {{"a", "b", "c", "GROUP", "UNIQUE", "x", "file.jpg"}, false, "", std::nullopt},
        {{}, false, "", std::nullopt},
    };
    for (const auto& [components, made, group, unique] : cases) {
        SCOPED_TRACE(components.size());
        auto identifier = QNPhotosLibraryItemIdentifier::make(components);
        // Compared before the dereference below, so a row that wrongly makes no identifier stops
        // here.
        ASSERT_EQ(static_cast<bool>(identifier), made);
        if (!identifier) continue;
        EXPECT_EQ(identifier->groupIdentifier(), group);
        EXPECT_EQ(identifier->uniqueIdentifier(), unique);
    }
}

TEST(LibraryItemIdentifierTests, PhotosIdentifiersCompareByGroupMusicIdentifiersByIdentity) {
    QNPhotosLibraryItemIdentifier a("u1", "g");
    QNPhotosLibraryItemIdentifier b("u2", "g");
    QNPhotosLibraryItemIdentifier c("u1", "h");
    // The unique identifiers u1 and u2 differ, but the group alone decides. The third identifier
    // shares u1 and is still unequal.
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isEqual(c));

    QNITunesLibraryItemIdentifier first(7);
    QNITunesLibraryItemIdentifier second(7);
    EXPECT_TRUE(first.isEqual(first));
    // Both hold 7, yet they are unequal, because a Music identifier equals only the same object.
    // Decoded copies therefore have to be compared by their number, as the round-trip tests do.
    EXPECT_FALSE(first.isEqual(second));
    EXPECT_FALSE(first.isEqual(a));
    EXPECT_FALSE(a.isEqual(first));
}

TEST(LibraryItemIdentifierTests, IdentifiersRoundTrip) {
    // Negative and too large for 32 bits, so a narrowed or unsigned encoding would change it.
    auto music = roundTrip<QNITunesLibraryItemIdentifier>(std::make_shared<QNITunesLibraryItemIdentifier>(-9'000'000'000LL));
    ASSERT_TRUE(music.ok());
    EXPECT_EQ((*music)->uniqueIdentifier(), -9'000'000'000LL);
    auto bare = roundTrip<QNITunesLibraryItemIdentifier>(
        std::make_shared<filemodeltest::HandWritten>(QNITunesLibraryItemIdentifier::kArchiveClassName, [](auto&) {}));
    ASSERT_TRUE(bare.ok());
    // An archive with no keys still decodes, and the number falls back to 0.
    EXPECT_EQ((*bare)->uniqueIdentifier(), 0);

    // A unique identifier that was absent must come back absent, not as an empty string.
    for (const auto& unique : {std::optional<std::string>("U"), std::optional<std::string>()}) {
        auto photos = roundTrip<QNPhotosLibraryItemIdentifier>(std::make_shared<QNPhotosLibraryItemIdentifier>(unique, "G"));
        ASSERT_TRUE(photos.ok());
        EXPECT_EQ((*photos)->uniqueIdentifier(), unique);
        EXPECT_EQ((*photos)->groupIdentifier(), "G");
    }
    auto noGroup = roundTrip<QNPhotosLibraryItemIdentifier>(std::make_shared<filemodeltest::HandWritten>(
        QNPhotosLibraryItemIdentifier::kArchiveClassName, [](archive::Encoder& e) { e.encodeString("uniqueIdentifier", "U"); }));
    // The group is required, since it is what equality rests on. A unique identifier alone is not
    // enough.
    EXPECT_FALSE(noGroup.ok());
    EXPECT_TRUE(roundTrip<QNMediaLibraryItemIdentifier>(std::make_shared<QNMediaLibraryItemIdentifier>()).ok());
}

TEST(LibraryItemNodeTests, EveryLibraryNodeClassRoundTripsWithItsExactClass) {
    auto defaultLibrary = libraryNode(std::make_shared<ITunesLibraryInfo>(true, Version({13}), true));
    auto track = std::make_shared<QNITunesLibraryItemNode>(std::make_shared<QNITunesLibraryItemIdentifier>(77), trackInfo("Song"),
                                                           defaultLibrary, nodeParts());
    // A track may lack both identifier and info, but it still has a library node, which decoding
    // requires.
    auto bareTrack = std::make_shared<QNITunesLibraryItemNode>(nullptr, nullptr, defaultLibrary, nodeParts());
    // The files are given as master, preview and a list of thumbnails, four in all.
    auto photo = photosNode("P1", photoInfo("IMG_1.HEIC"),
                            {fileOfSize("a", 10), fileOfSize("b", 4), {fileOfSize("c", 1), fileOfSize("d", 1)}});
    auto emptyPhoto = photosNode("P2", nullptr, {});

    for (const std::shared_ptr<QNBaseNode>& node : std::vector<std::shared_ptr<QNBaseNode>>{track, bareTrack, photo, emptyPhoto}) {
        SCOPED_TRACE(node->archiveClassName());
        auto decoded = nodeRoundTrip(*node);
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        const QNBaseNode& decodedNode = **decoded;
        const QNBaseNode& originalNode = *node;
        // typeid on a reference gives the object's real class, so a node decoded as a mere base
        // class fails here even if its location and size agree.
        EXPECT_EQ(typeid(decodedNode), typeid(originalNode));
        EXPECT_EQ((*decoded)->location(), node->location());
        EXPECT_EQ((*decoded)->diskSize(), node->diskSize());
        EXPECT_EQ((*decoded)->relativeName(), node->relativeName());
    }

    // The loop above has already asserted that this node decodes, so the result is dereferenced
    // without another check.
    auto decodedTrack = std::dynamic_pointer_cast<QNITunesLibraryItemNode>(*nodeRoundTrip(*track));
    ASSERT_TRUE(decodedTrack);
    ASSERT_TRUE(decodedTrack->mediaItemIdentifier());
    EXPECT_EQ(decodedTrack->mediaItemIdentifier()->uniqueIdentifier(), 77);
    ASSERT_TRUE(decodedTrack->iTunesItemInfo());
    EXPECT_EQ(decodedTrack->iTunesItemInfo()->name(), "Song");
    // The flag is read through the decoded library node, so this also shows that the library's
    // info survived the archive.
    EXPECT_TRUE(decodedTrack->isMemberOfDefaultITunesLibrary());
    EXPECT_TRUE(decodedTrack->canTakeNameFromURL());

    auto decodedBare = std::dynamic_pointer_cast<QNITunesLibraryItemNode>(*nodeRoundTrip(*bareTrack));
    ASSERT_TRUE(decodedBare);
    EXPECT_FALSE(decodedBare->mediaItemIdentifier());
    EXPECT_FALSE(decodedBare->iTunesItemInfo());

    auto decodedPhoto = std::dynamic_pointer_cast<QNPhotosLibraryItemNode>(*nodeRoundTrip(*photo));
    ASSERT_TRUE(decodedPhoto);
    EXPECT_EQ(decodedPhoto->photosIdentifier(), "P1");
    ASSERT_TRUE(decodedPhoto->masterNode());
    ASSERT_TRUE(decodedPhoto->previewNode());
    EXPECT_EQ(decodedPhoto->thumbnailNodes().size(), 2u);
    // Master, preview and two thumbnails make 4.
    EXPECT_EQ(decodedPhoto->infoOrderedNodes().size(), 4u);
    ASSERT_TRUE(decodedPhoto->photosItemInfo());
    EXPECT_EQ(decodedPhoto->photosItemInfo()->filename(), "IMG_1.HEIC");
    EXPECT_TRUE(std::dynamic_pointer_cast<const PhotosLibraryInfo>(decodedPhoto->mediaLibraryNode()->mediaLibraryInfo()));
    // Equality needs only the same Photos identifier here, so the files and the info are checked
    // separately above.
    EXPECT_TRUE(decodedPhoto->isEqual(*photo));
    // The opposite of a track, which may take its name from its URL.
    EXPECT_FALSE(decodedPhoto->canTakeNameFromURL());
}

TEST(LibraryItemNodeTests, MissingRequiredLibraryKeysGiveNoNode) {
    const auto parts = nodeParts();
    auto library = libraryNode(std::make_shared<ITunesLibraryInfo>(false, std::nullopt, false));
    // Returns a writer for a photo node, with three flags to leave out one required key each. The
    // inner lambda copies its captures because it runs in the loop below, after this call and its
    // parameters are gone.
    auto withPhotosKeys = [&](bool identifier, bool thumbnails, bool libraryKey, archive::CodablePtr thumbnail) {
        return [=](archive::Encoder& encoder) {
            baseKeys(parts, "Image")(encoder);
            // Written as nil, not left out. The row with every key still decodes, so a photo may
            // have no master, preview or info.
            encoder.encodeNil("masterNode");
            encoder.encodeNil("previewNode");
            if (thumbnails) encoder.encodeItem("thumbnailNodes", archive::Item(archive::ItemArray{archive::Item(thumbnail)}));
            encoder.encodeNil("photosItemInfo");
            if (identifier) encoder.encodeString("photosIdentifier", "P");
            if (libraryKey) encoder.encodeObject("mediaLibraryNode", library);
        };
    };
    auto thumbnail = std::make_shared<const QNFileNode>(parts);
    struct Case {
        const char* name;
        const char* className;
        filemodeltest::HandWritten::Writer write;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"track with only the library node", QNITunesLibraryItemNode::kArchiveClassName,
         [&](archive::Encoder& encoder) {
             baseKeys(parts, "Audio")(encoder);
             encoder.encodeObject("mediaLibraryNode", library);
         },
         true},
        {"track without the library node", QNITunesLibraryItemNode::kArchiveClassName, baseKeys(parts, "Audio"), false},
        {"track with a file node as its library", QNITunesLibraryItemNode::kArchiveClassName,
         [&](archive::Encoder& encoder) {
             baseKeys(parts, "Audio")(encoder);
             // The key is present but holds a file node, and a track's library must be a directory
             // node.
             encoder.encodeObject("mediaLibraryNode", thumbnail);
         },
         false},
        {"track with an unknown type", QNITunesLibraryItemNode::kArchiveClassName,
         [&](archive::Encoder& encoder) {
             // Differs from the first row only in the type name, so the unknown type alone makes
             // decoding fail.
             baseKeys(parts, "Song")(encoder);
             encoder.encodeObject("mediaLibraryNode", library);
         },
         false},
        {"photo with every key", QNPhotosLibraryItemNode::kArchiveClassName, withPhotosKeys(true, true, true, thumbnail), true},
        {"photo without identifier", QNPhotosLibraryItemNode::kArchiveClassName, withPhotosKeys(false, true, true, thumbnail), false},
        {"photo without thumbnails", QNPhotosLibraryItemNode::kArchiveClassName, withPhotosKeys(true, false, true, thumbnail), false},
        {"photo without library node", QNPhotosLibraryItemNode::kArchiveClassName, withPhotosKeys(true, true, false, thumbnail), false},
        {"photo with a library info as thumbnail", QNPhotosLibraryItemNode::kArchiveClassName,
         withPhotosKeys(true, true, true, std::make_shared<PhotosLibraryInfo>(std::nullopt, false)), false},
    };
    for (const auto& [name, className, write, decodes] : cases) {
        SCOPED_TRACE(name);
        // Compares success only, as a row states whether a node comes out and not which error is
        // given.
        EXPECT_EQ(decodeWritten(className, write).ok(), decodes);
    }
}

TEST(LibraryItemNodeTests, DefaultLibraryMembershipNeedsADefaultMusicLibraryInfo) {
    struct Case {
        const char* name;
        MediaLibraryInfoPtr info;
        bool member;
    };
    // Membership needs both a Music library info and its first argument true. The second row has
    // true only as its last argument, and the Photos row has true but the wrong class of info, so
    // neither counts.
    const std::vector<Case> cases = {
        {"default Music library", std::make_shared<ITunesLibraryInfo>(true, std::nullopt, true), true},
        {"other Music library", std::make_shared<ITunesLibraryInfo>(false, std::nullopt, true), false},
        {"no info", nullptr, false},
        {"Photos library", std::make_shared<PhotosLibraryInfo>(std::nullopt, true), false},
    };
    for (const auto& [name, info, member] : cases) {
        SCOPED_TRACE(name);
        QNITunesLibraryItemNode node(nullptr, nullptr, libraryNode(info), nodeParts());
        EXPECT_EQ(node.isMemberOfDefaultITunesLibrary(), member);
    }
}

TEST(LibraryItemNodeTests, MakeNodeBuildsTheLocationFromTheNewURLInTheSameScanLocation) {
    const TZURLResolver resolver(FileUrl("/Users/a", true), FileUrl("/", true));
    auto library = libraryNode(std::make_shared<ITunesLibraryInfo>(true, std::nullopt, true));
    auto original = std::make_shared<QNITunesLibraryItemNode>(std::make_shared<QNITunesLibraryItemIdentifier>(1), trackInfo("Old"),
                                                              library, nodeParts());
    NodeAttributes::Fields fields;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    fields.dateOfModification = fields.dateOfCreation;
    fields.exactSize = 123;
    const ConvertedITunesFileTrack track(std::make_shared<QNITunesLibraryItemIdentifier>(2), trackInfo("New"),
                                         FileUrl("/Volumes/Data/Music/Put Back/song.mp3"),
                                         std::make_shared<NodeAttributes>(fields));

    // The receiver supplies the scan location, library, type and content. The identifier, info,
    // URL and attributes come from the arguments.
    auto made = original->makeNode(track.uniqueIdentifier(), track.itemInfo(), track.url(), track.nodeAttributes(), &resolver);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->path(), "/Volumes/Data/Music/Put Back/song.mp3");
    // The path with the scan location /Volumes/Data taken off the front.
    EXPECT_EQ(made->relativePath(), "Music/Put Back/song.mp3");
    EXPECT_EQ(made->scanLocation(), original->scanLocation());
    EXPECT_EQ(made->exactSize(), 123);
    // Compares pointers: the new node holds the very identifier passed in. An equal number in
    // another object would not do.
    EXPECT_EQ(made->mediaItemIdentifier(), track.uniqueIdentifier());
    EXPECT_EQ(made->iTunesItemInfo()->name(), "New");
    EXPECT_EQ(made->mediaLibraryNode(), library);
    EXPECT_EQ(made->sharedContent(), original->sharedContent());
    EXPECT_EQ(made->type(), original->type());
    EXPECT_EQ(original->path(), "/Volumes/Data/Music/song.mp3");  // the receiver is unchanged

    // One content object: a digest written through one node is seen through the other.
    made->setExactFileHashData(archive::Bytes{5});
    EXPECT_EQ(original->exactFileHashData(), std::optional<archive::Bytes>(archive::Bytes{5}));

    // A file outside the scan location gives no node, never one whose path names another file.
    EXPECT_FALSE(original->makeNode(track.uniqueIdentifier(), track.itemInfo(), FileUrl("/Volumes/Other/song.mp3"),
                                    track.nodeAttributes(), &resolver));
    // Begins with the scan location as text but leads to /Volumes/Other once the dots are
    // resolved, so comparing prefixes alone would let it through.
    EXPECT_FALSE(original->makeNode(track.uniqueIdentifier(), track.itemInfo(), FileUrl("/Volumes/Data/../Other/song.mp3"),
                                    track.nodeAttributes(), &resolver));
    EXPECT_FALSE(original->makeNode(track.uniqueIdentifier(), track.itemInfo(), FileUrl(), track.nodeAttributes(), &resolver));
}

TEST(LibraryItemNodeTests, PhotosItemAnswersFromItsFiles) {
    auto image = imageOfSize(4032, 3024);
    auto audio = std::make_shared<const AudioInfo>(3.0, std::nullopt, std::nullopt, std::nullopt, 128000, 100);
    // The media info is spread on purpose: the master has none, the preview has an image, and the
    // first thumbnail has audio and a different image. An answer therefore shows how far down the
    // files the search went.
    auto item = photosNode("P", nullptr,
                           {fileOfSize("master.heic", 10, 2), fileOfSize("preview.jpg", 4, 1, image),
                            {fileOfSize("t1.jpg", 1, 1, imageOfSize(1, 1), audio), fileOfSize("t2.jpg", 1)}});
    EXPECT_EQ(item->diskSize(), 10);
    // One less than the disk size of 10, as fileOfSize sets it.
    EXPECT_EQ(item->exactSize(), 9);
    EXPECT_EQ(item->numberOfHardlinks(), 2);
    EXPECT_EQ(item->fileResourceID(), std::optional<archive::Bytes>(archive::Bytes{10}));
    EXPECT_EQ(item->imageInfo(), image);  // the first file that has one
    // Neither master nor preview has audio, so the search goes on to the first thumbnail.
    EXPECT_EQ(item->audioInfo(), audio);
    // There is no Photos info here, so the name comes from the master file.
    EXPECT_EQ(item->relativeName(), "master.heic");

    // The item's own content is not asked.
    NodeFixture fixture;
    auto parts = nodeParts(fixture);
    // Gives the item audio and image of its own but no files, so any media info in the answers
    // below could only have come from this content.
    parts.content = std::make_shared<NodeContent>(audio, nullptr, image, std::nullopt);
    QNPhotosLibraryItemNode bare("E", nullptr, libraryNode(nullptr), parts, {});
    EXPECT_EQ(bare.diskSize(), 0);
    EXPECT_EQ(bare.exactSize(), 0);
    // Without files the sizes are 0, but the number of hard links is 1.
    EXPECT_EQ(bare.numberOfHardlinks(), 1);
    EXPECT_FALSE(bare.fileResourceID());
    EXPECT_FALSE(bare.imageInfo());
    EXPECT_FALSE(bare.audioInfo());
    EXPECT_FALSE(bare.previewURL());
    EXPECT_EQ(bare.relativeName(), "song.mp3");  // its own location's name

    auto named = photosNode("N", photoInfo("IMG_0001.HEIC"), {fileOfSize("master.heic", 10), {}, {}});
    // The filename in the Photos info takes precedence over the master file's name.
    EXPECT_EQ(named->relativeName(), "IMG_0001.HEIC");
}

TEST(LibraryItemNodeTests, OrderedFilesAreMadeOnceAndMayBeReplaced) {
    auto master = fileOfSize("m", 3);
    auto preview = fileOfSize("p", 20);
    auto thumbnail = fileOfSize("t", 7);
    auto item = photosNode("P", nullptr, {master, preview, {thumbnail}});
    // Listed as master, preview, thumbnails, not by size: 3, 20, 7.
    EXPECT_EQ(item->infoOrderedNodes(), (QNPhotosLibraryItemNode::Nodes{master, preview, thumbnail}));
    const auto& nameBefore = item->relativeName();
    EXPECT_EQ(nameBefore, "m");

    // From here on the answers must come from the new list. A size or name kept from the first
    // reads would still show the old files.
    item->setInfoOrderedNodes({thumbnail});
    EXPECT_EQ(item->infoOrderedNodes(), (QNPhotosLibraryItemNode::Nodes{thumbnail}));
    EXPECT_EQ(item->diskSize(), 7);
    EXPECT_EQ(item->relativeName(), "t");
    EXPECT_EQ(nameBefore, "m");  // an answer taken before stays valid

    item->setInfoOrderedNodes({});
    // An emptied list gives the same answers as an item made without files.
    EXPECT_EQ(item->diskSize(), 0);
    EXPECT_EQ(item->numberOfHardlinks(), 1);
}

TEST(LibraryItemNodeTests, PhotosItemNodesAreEqualByPhotosIdentifier) {
    auto a = photosNode("same", nullptr, {});
    // Differs from the first node in info and files, so only the shared identifier can make the
    // two equal.
    auto b = photosNode("same", photoInfo("x"), {fileOfSize("f", 2), {}, {}});
    auto c = photosNode("other", nullptr, {});
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*c));
    QNFileNode file(nodeParts());
    // Asked both ways round, because a hash set may call equality with its arguments in either
    // order.
    EXPECT_FALSE(a->isEqual(file));
    EXPECT_FALSE(file.isEqual(*a));
    std::unordered_set<QNBaseNodePtr, QNBaseNodeHash, QNBaseNodeEqual> set = {a, b, c};
    // Three nodes go in and two remain, as the two named "same" collapse into one. This needs
    // their hashes to agree as well as their equality.
    EXPECT_EQ(set.size(), 2u);
}

TEST(LibraryItemNodeTests, FirstReadsOfThePhotosFilesFromSeveralThreadsAgree) {
    auto item = photosNode("P", nullptr, {fileOfSize("m", 12), fileOfSize("p", 30), {fileOfSize("t", 2)}});
    std::vector<std::int64_t> sizes(4);
    std::vector<std::thread> readers;
    // The readers write to separate elements of a vector that is already full size, so they need
    // no lock and the references stay valid.
    for (auto& size : sizes) readers.emplace_back([&item, &size] { size = item->diskSize(); });
    for (auto& reader : readers) reader.join();
    // The sizes are 12, 30 and 2, and the answer is the largest: not the master's 12, and not the
    // sum of 44.
    EXPECT_EQ(sizes, (std::vector<std::int64_t>(4, 30)));
}
