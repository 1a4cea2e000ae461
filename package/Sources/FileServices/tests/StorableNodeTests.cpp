/*
 * Checks how the nodes used while matching are turned into the plain nodes that are stored,
 * through buildStorableNode. Files and folders carry their facts over directly, while an item of a
 * photo or music library also refers to the stored node of its library. That stored library comes
 * from the factory, so with the real factory the library has to be registered before its items can
 * be stored. The tests use a fake factory where facts must be controlled and the real one where
 * registration matters.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"
#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/tests/MatchingTestSupport.h"

using namespace quorin;
using namespace matchingtest;

namespace {

// The identifier "PH-1" is the one looked for in the stored item. The null last argument and the
// empty optional leave the remaining facts out.
PhotosItemInfoPtr storedPhotosInfo() {
    return std::make_shared<const PhotosItemInfo>("PH-1", std::nullopt, QDateTime::fromSecsSinceEpoch(1'500'000'000, Qt::UTC), false, 3, 2,
                                                  "m.jpg", nullptr);
}

}  // namespace

// Covers a file and a library folder, neither of which needs a registered library to be stored.
TEST(StorableNodeTests, FileAndFolderNodesKeepTheirFacts) {
    auto factory = std::make_shared<FakeFactory>();
    factory->audio = std::make_shared<const AudioInfo>(5.0, "a", "b", "c", std::nullopt, std::nullopt);
    auto song = factory->node("s.mp3", fileAttributes("public.mp3"));
    song->setExactFileHashData(archive::Bytes{7});
    const auto first = song->buildStorableNode();
    const auto second = song->buildStorableNode();
    ASSERT_TRUE(dynamic_cast<const QNFileNode*>(first.get()));
    // Compares the pointers, so it shows two separate objects; the loop below then checks that
    // both hold the same facts.
    EXPECT_NE(first, second);  // a new node every time, with equal contents
    for (const auto& stored : {first, second}) {
        EXPECT_EQ(stored->type(), NodeType::audio);
        EXPECT_EQ(stored->location().path(), song->location().path());
        // Comparing addresses shows that the attributes are shared with the matching node and not
        // copied.
        EXPECT_EQ(&stored->attributes(), &song->attributes());
        EXPECT_EQ(stored->content().audioInfo(), factory->audio);
        EXPECT_EQ(stored->exactFileHashData(), (archive::Bytes{7}));
        EXPECT_FALSE(stored->belongsToCloudService());
    }

    auto library = factory->folder("L.photoslibrary", nullptr, true);
    // The type is set before the node is built, because the stored folder's library info is
    // expected to report it.
    library->setType(NodeType::photosLibrary);
    const auto storedFolder = std::dynamic_pointer_cast<const QNDirectoryNode>(library->buildStorableNode());
    ASSERT_TRUE(storedFolder);
    ASSERT_TRUE(storedFolder->mediaLibraryInfo());
    EXPECT_EQ(storedFolder->mediaLibraryInfo()->libraryType(), NodeType::photosLibrary);
    EXPECT_EQ(storedFolder->type(), NodeType::photosLibrary);
}

// The item and its files are separate nodes with separate hashes, but the image facts read for the
// item belong on the files. The stored item therefore has none itself, and its master, preview and
// thumbnail all share one.
TEST(StorableNodeTests, PhotosItemHandsItsImageFactsToItsFiles) {
    auto factory = std::make_shared<FakeFactory>();
    factory->image = imageOfSize(3, 2);
    auto library = factory->folder("L.photoslibrary", nullptr, true);
    const auto storedLibrary = std::dynamic_pointer_cast<const QNDirectoryNode>(library->buildStorableNode());
    // The fake factory looks up stored libraries by the address of the matching node, so this
    // entry is what the item's stored node will name as its library.
    factory->storedLibraries[library.get()] = storedLibrary;

    auto master = factory->node("L.photoslibrary/m.jpg", fileAttributes("public.jpeg"));
    auto preview = factory->node("L.photoslibrary/p.jpg", fileAttributes("public.jpeg"));
    auto thumbnail = factory->node("L.photoslibrary/t.jpg", fileAttributes("public.jpeg"));
    master->setImageInfo(imageOfSize(100, 100));  // replaced by the item's facts
    master->setExactFileHashData(archive::Bytes{1});
    MatchingPhotosItemNode item(*factory, locationOf("L.photoslibrary/m.jpg"), fileAttributes("public.jpeg"), library, storedPhotosInfo(),
                                master, preview, {thumbnail});
    item.setExactFileHashData(archive::Bytes{9});

    const auto stored = std::dynamic_pointer_cast<const QNPhotosLibraryItemNode>(item.buildStorableNode());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mediaLibraryNode(), storedLibrary);
    EXPECT_EQ(stored->photosIdentifier(), "PH-1");
    EXPECT_EQ(stored->type(), NodeType::image);
    EXPECT_FALSE(stored->content().imageInfo());  // the item's own content carries no image facts
    // The item's hash 9 and the master's hash 1 stay apart: only image facts are handed down, not
    // hashes.
    EXPECT_EQ(stored->exactFileHashData(), (archive::Bytes{9}));
    // Asserted before the loop, which dereferences both nodes and takes the front of the
    // thumbnails.
    ASSERT_TRUE(stored->masterNode() && stored->previewNode());
    ASSERT_EQ(stored->thumbnailNodes().size(), 1u);
    for (const auto& file : {stored->masterNode(), stored->previewNode(), stored->thumbnailNodes().front()}) {
        EXPECT_EQ(file->content().imageInfo(), factory->image);
    }
    EXPECT_EQ(stored->masterNode()->exactFileHashData(), (archive::Bytes{1}));
    // Building the stored item also changes the matching master node, whose 100 by 100 facts have
    // given way to the 3 by 2 ones.
    EXPECT_EQ(master->imageInfo(), factory->image);

    // Without image facts the files are stored without them too.
    factory->image = nullptr;
    // Reuses the preview that was stored with image facts above, so the check also shows that
    // those earlier facts do not carry over. The missing master must remain missing in the stored
    // item.
    MatchingPhotosItemNode bare(*factory, locationOf("L.photoslibrary/x"), fileAttributes(), library, storedPhotosInfo(), nullptr, preview, {});
    const auto storedBare = std::dynamic_pointer_cast<const QNPhotosLibraryItemNode>(bare.buildStorableNode());
    ASSERT_TRUE(storedBare && storedBare->previewNode());
    EXPECT_FALSE(storedBare->previewNode()->content().imageInfo());
    EXPECT_FALSE(storedBare->masterNode());
}

// Follows a music library through registration and scanning, then stores a track that belongs to
// it. Empty readers suffice, as no fact read from a file is checked.
TEST(StorableNodeTests, MusicTrackCarriesItsIdentifierAndLibrary) {
    auto rules = ExtendedScanRules::make();
    auto factory = std::make_shared<MatchingNodesFactory>(rules, testResolver(), dispatch::SerialQueue::create("storable-test"), false,
                                                          MatchingNodesFactory::Readers{});
    auto library = std::dynamic_pointer_cast<MatchingDirectoryNode>(factory->buildNode(nullptr, locationOf("Music"), folderAttributes()));
    // Set before registration, since the stored library's info has to report this type.
    library->setType(NodeType::iTunesLibrary);

    // A library is listed once it is registered and scanned.
    factory->addMediaLibraryNode(library, nullptr);
    // The list is read on the factory's internal queue. Registration alone does not list the
    // library, although its stored node can already be asked for just below.
    ASSERT_TRUE(factory->internalQueue()->sync([&] { return factory->fetchMediaLibraryNodes().empty(); }).value());
    const auto storedLibrary = factory->storableMediaLibraryNode(*library);
    ASSERT_TRUE(storedLibrary);
    ASSERT_TRUE(storedLibrary->mediaLibraryInfo());
    EXPECT_EQ(storedLibrary->mediaLibraryInfo()->libraryType(), NodeType::iTunesLibrary);
    factory->didScanMediaLibraryNode(*library);
    const auto listed = factory->internalQueue()->sync([&] { return factory->fetchMediaLibraryNodes(); }).value();
    ASSERT_EQ(listed.size(), 1u);
    // The listed node is the very object handed out before the scan, so items stored in the
    // meantime refer to the same library.
    EXPECT_EQ(listed.front(), storedLibrary);

    auto identifier = std::make_shared<const QNITunesLibraryItemIdentifier>(42);
    auto track = factory->buildITunesItemNode(identifier, nullptr, locationOf("Music/Media/s.mp3"), library, fileAttributes("public.mp3"));
    // The track knows its library without being part of the folder tree: it has no parent and the
    // library's node count stays 0.
    EXPECT_FALSE(track->parentNode());
    EXPECT_EQ(library->numberOfNodes(), 0);
    EXPECT_EQ(track->libraryNode(), library);
    const auto stored = std::dynamic_pointer_cast<const QNITunesLibraryItemNode>(track->buildStorableNode());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mediaItemIdentifier(), identifier);
    EXPECT_EQ(stored->mediaLibraryNode(), storedLibrary);
    EXPECT_EQ(stored->type(), NodeType::audio);
    EXPECT_EQ(stored->location().path(), track->location().path());
}

// An item's stored node names its library's stored node. An item whose library was never
// registered gives no stored node (and the scan goes on); a library is registered by the time
// addMediaLibraryNode returns, so items built after it are stored at once.
TEST(StorableNodeTests, ALibraryItemIsStoredOnlyOnceItsLibraryIsRegistered) {
    auto factory = std::make_shared<MatchingNodesFactory>(ExtendedScanRules::make(), testResolver(),
                                                          dispatch::SerialQueue::create("registration-test"), false,
                                                          MatchingNodesFactory::Readers{});
    auto library = std::dynamic_pointer_cast<MatchingDirectoryNode>(factory->buildNode(nullptr, locationOf("Music"), folderAttributes()));
    library->setType(NodeType::iTunesLibrary);
    auto track = factory->buildITunesItemNode(std::make_shared<const QNITunesLibraryItemIdentifier>(7), nullptr,
                                              locationOf("Music/Media/s.mp3"), library, fileAttributes("public.mp3"));
    auto photos = factory->buildPhotosLibraryItem(library, storedPhotosInfo(), factory->buildNode(nullptr, locationOf("Music/m.jpg"), fileAttributes()),
                                                  nullptr, {});
    ASSERT_TRUE(track && photos);
    // Null is the expected answer for both kinds of item, and building them beforehand is allowed.
    EXPECT_EQ(track->buildStorableNode(), nullptr);
    EXPECT_EQ(photos->buildStorableNode(), nullptr);

    factory->addMediaLibraryNode(library, nullptr);
    const auto storedLibrary = factory->storableMediaLibraryNode(*library);
    ASSERT_TRUE(storedLibrary);
    // The same track that gave null above is stored now, so the earlier miss is not remembered and
    // the item need not be rebuilt. Its library is looked up when the stored node is built.
    const auto stored = std::dynamic_pointer_cast<const QNITunesLibraryItemNode>(track->buildStorableNode());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mediaLibraryNode(), storedLibrary);
}
