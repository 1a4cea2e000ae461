/*
 * Checks the facts that nodeFacts derives from a stored node, for a plain file, a music track and
 * a photo. All three go through the same questions about track, photo and library, and an empty
 * answer means the question does not apply to that kind of node. Path and disk size must match the
 * node in every case.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/ResultsStore/StoredNodeFacts.h"

using namespace quorin;
using filemodeltest::NodeFixture;
using filemodeltest::nodeParts;

namespace {

// Makes a folder node that acts as a library: its type and its info are given separately, so the
// caller has to pass a matching pair.
QNDirectoryNodePtr library(NodeType type, MediaLibraryInfoPtr info) {
    NodeFixture fixture;
    fixture.relative = {"Library"};
    fixture.type = type;
    return std::make_shared<const QNDirectoryNode>(nodeParts(fixture), std::move(info));
}

// Only the name is looked at by the test; the number 7 and the empty dictionary just complete the
// info.
ITunesItemInfoPtr trackNamed(const std::string& name) {
    ITunesItemInfo::Facts facts;
    facts.trackID = 7;
    facts.name = name;
    return std::make_shared<const ITunesItemInfo>(facts, PropertyDictionary{});
}

}  // namespace

// What a copy's facts tell of the library it belongs to, for a node of each kind: a node of no
// library answers none of it, an item of one answers what its library and its own info say.
TEST(StoredNodeFactsTests, LibraryFactsFollowTheKindOfNode) {
    // This library is not the default one but has a tested version, while the photo library below
    // is untested. The opposite values keep the version flag from passing by accident.
    const auto otherMusic = library(NodeType::iTunesLibrary, std::make_shared<ITunesLibraryInfo>(false, std::nullopt, true));
    const auto photos = library(NodeType::photosLibrary, std::make_shared<PhotosLibraryInfo>(std::nullopt, false));
    // The identifier here differs from the "P9" given to the node itself. The facts are expected
    // to answer "UUID-9", so they must take it from the item's info.
    const auto photosInfo = std::make_shared<const PhotosItemInfo>("UUID-9", std::nullopt, QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()),
                                                                   true, 10, 10, "IMG_9.HEIC", nullptr);
    struct Case {
        const char* name;
        std::shared_ptr<const QNBaseNode> node;
        std::optional<std::string> trackName;
        std::optional<std::string> photosIdentifier;
        std::optional<NodeType> libraryType;
        bool libraryTested;
        // Has three answers: true or false for a music track, and none where the question makes no
        // sense. The photo expects none, not false.
        std::optional<bool> inDefaultMusicLibrary;
    };
    const std::vector<Case> cases{
        {"plain file", std::make_shared<QNFileNode>(nodeParts()), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
        {"track of another music library", std::make_shared<QNITunesLibraryItemNode>(nullptr, trackNamed("Song"), otherMusic, nodeParts()),
         "Song", std::nullopt, NodeType::iTunesLibrary, true, false},
        {"photo of a library of an untested version",
         std::make_shared<QNPhotosLibraryItemNode>("P9", photosInfo, photos, nodeParts(), QNPhotosLibraryItemNode::Files{}),
         std::nullopt, "UUID-9", NodeType::photosLibrary, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = nodeFacts(c.node);
        const auto track = facts->iTunesItemInfo();
        // A missing info becomes an empty optional, so the same comparison also proves that the
        // plain file and the photo have no track.
        EXPECT_EQ(track ? std::optional(track->name) : std::nullopt, c.trackName);
        const auto photosItem = facts->photosItemInfo();
        EXPECT_EQ(photosItem ? std::optional(photosItem->identifier) : std::nullopt, c.photosIdentifier);
        if (photosItem) {
            EXPECT_TRUE(photosItem->isFavorite);
        }
        const auto media = facts->mediaLibraryOfItem();
        EXPECT_EQ(media ? std::optional(media->libraryType) : std::nullopt, c.libraryType);
        // The version flag can be checked only when there is a library; for the plain file the
        // comparison above already requires that there is none.
        if (media) {
            EXPECT_EQ(media->isTestedVersion, c.libraryTested);
        }
        EXPECT_EQ(facts->isMemberOfDefaultITunesLibrary(), c.inDefaultMusicLibrary);
        EXPECT_EQ(facts->path(), c.node->path()) << "the node's own facts, whatever its kind";
        EXPECT_EQ(facts->diskSize(), c.node->diskSize());
    }
}
