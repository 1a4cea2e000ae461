/*
 * Checks how file and folder nodes are archived, decoded, compared and queried. The tests fill a
 * NodeFixture, turn it into parts with nodeParts and build a node from those; nodes built from the
 * same parts share one attributes and one content object. Archive tests go through nodeRoundTrip,
 * which encodes a real node, or through decodeWritten, which takes keys written by hand so that
 * they can be wrong. The preview and volume tests work on real files, because those URLs are
 * looked up at the first read and then kept, so the order of reading and deleting matters.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/NodeVolume.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "platform/fs/MountTable.h"

using namespace quorin;
using filemodeltest::baseKeys;
using filemodeltest::decodeWritten;
using filemodeltest::NodeFixture;
using filemodeltest::nodeParts;
using filemodeltest::nodeRoundTrip;
using filemodeltest::TempDir;

namespace {

// Compares two nodes through their getters; EXPECT lets one run report several differing fields.
// The path components are compared apart from the location's own ==, so a path split differently
// would show.
void expectSameBase(const QNBaseNode& decoded, const QNBaseNode& original) {
    EXPECT_EQ(decoded.location(), original.location());
    EXPECT_EQ(decoded.location().relativePathComponents(), original.location().relativePathComponents());
    EXPECT_EQ(decoded.dateOfModification(), original.dateOfModification());
    EXPECT_EQ(decoded.attributes().dateOfCreation(), original.attributes().dateOfCreation());
    EXPECT_EQ(decoded.diskSize(), original.diskSize());
    EXPECT_EQ(decoded.exactSize(), original.exactSize());
    EXPECT_EQ(decoded.numberOfHardlinks(), original.numberOfHardlinks());
    EXPECT_EQ(decoded.fileResourceID(), original.fileResourceID());
    EXPECT_EQ(decoded.UTIType(), original.UTIType());
    EXPECT_EQ(decoded.vnodeType(), original.vnodeType());
    EXPECT_EQ(decoded.wasWritable(), original.wasWritable());
    EXPECT_EQ(decoded.exactFileHashData(), original.exactFileHashData());
    EXPECT_EQ(decoded.type(), original.type());
    EXPECT_EQ(decoded.belongsToCloudService(), original.belongsToCloudService());
}

// A scan location that can be bookmarked: a real folder.
ScanLocationPtr realScanLocation(const TempDir& temp) {
    auto scan = ScanLocation::make(FileUrl(temp.path(), true), "tmp");
    // ASSERT needs a function returning void, so a failed make is only recorded here and the null
    // pointer still goes to the caller.
    EXPECT_TRUE(scan);
    return scan;
}

}  // namespace

TEST(QNBaseNodeTests, FileAndFolderNodesRoundTripWithTheirExactClass) {
    struct Case {
        const char* name;
        std::shared_ptr<QNBaseNode> node;
    };
    NodeFixture inCloud;
    inCloud.service = CloudService::iCloudDrive;
    NodeFixture folder;
    folder.relative = {"Music", "Library.musiclibrary"};
    folder.type = NodeType::iTunesLibrary;
    NodeFixture photos;
    photos.relative = {"Photos Library.photoslibrary"};
    photos.type = NodeType::photosLibrary;
    // The order counts: the checks after the loop take cases[2] as the plain folder and cases[3]
    // as the Music library. Both use the same fixture, type iTunesLibrary included, and differ
    // only in the info passed in.
    const std::vector<Case> cases = {
        {"file", std::make_shared<QNFileNode>(nodeParts())},
        {"file in a cloud service", std::make_shared<QNFileNode>(nodeParts(inCloud))},
        {"plain folder", std::make_shared<QNDirectoryNode>(nodeParts(folder), nullptr)},
        {"Music library", std::make_shared<QNDirectoryNode>(nodeParts(folder),
                                                            std::make_shared<ITunesLibraryInfo>(true, Version({13}), true))},
        {"Photos library", std::make_shared<QNDirectoryNode>(nodeParts(photos),
                                                             std::make_shared<PhotosLibraryInfo>(Version({5}), false))},
    };
    for (const auto& [name, node] : cases) {
        SCOPED_TRACE(name);
        // Gives the digest known bytes, so a decoder that dropped it could not pass by comparing
        // nothing with nothing.
        node->setExactFileHashData(archive::Bytes{7, 7});
        auto decoded = nodeRoundTrip(*node);
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        ASSERT_TRUE(*decoded);
        EXPECT_EQ((*decoded)->archiveClassName(), node->archiveClassName());
        // typeid gives the dynamic class only for an object of a polymorphic type, so the pointers
        // are dereferenced first. On the pointers it would name the same static type for files and
        // folders.
        const QNBaseNode& decodedNode = **decoded;
        const QNBaseNode& originalNode = *node;
        EXPECT_EQ(typeid(decodedNode), typeid(originalNode));
        expectSameBase(**decoded, *node);
        EXPECT_TRUE((*decoded)->canTakeNameFromURL());
    }

    // The library info keeps its kind and its facts.
    auto decodedMusic = nodeRoundTrip(*cases[3].node);
    ASSERT_TRUE(decodedMusic.ok());
    auto music = std::dynamic_pointer_cast<QNDirectoryNode>(*decodedMusic);
    ASSERT_TRUE(music);
    // The cast gives null if the info came back as another kind, such as PhotosLibraryInfo, so
    // this checks the kind and the lines below the facts.
    auto info = std::dynamic_pointer_cast<const ITunesLibraryInfo>(music->mediaLibraryInfo());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isDefault());
    EXPECT_EQ(info->version(), std::optional<Version>(Version({13})));

    // The type iTunesLibrary alone does not bring an info: a folder encoded with a null one must
    // decode with a null one.
    auto plain = std::dynamic_pointer_cast<QNDirectoryNode>(*nodeRoundTrip(*cases[2].node));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->mediaLibraryInfo());
}

// An unknown service name costs the node its service, not its decoding: each row must decode, and
// only the exact spellings give a value. "dropbox" fails on case, and "iCloud Drive" is the title
// while the raw value is "ICloudDrive".
TEST(QNBaseNodeTests, CloudServiceIsTakenOnlyFromAnExactRawValue) {
    const auto parts = nodeParts();
    struct Case {
        std::optional<std::string> stored;
        std::optional<CloudService> expected;
    };
    const std::vector<Case> cases = {
        {"Dropbox", CloudService::dropbox},   {"ICloudDrive", CloudService::iCloudDrive},
        {"GoogleDrive", CloudService::googleDrive}, {"OneDrive", CloudService::oneDrive},
        {"dropbox", std::nullopt},            {"iCloud Drive", std::nullopt},
        {"Box", std::nullopt},                {std::nullopt, std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.value_or("<missing>"));
        auto decoded = decodeWritten(QNFileNode::kArchiveClassName, baseKeys(parts, "Audio", stored));
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        EXPECT_EQ((*decoded)->belongsToCloudService(), expected);
    }
    // The way back: what rawValue gives, fromRawValue must read as the same service, or a stored
    // service would be lost on decoding.
    for (CloudService service : std::initializer_list<CloudService>{CloudService::dropbox, CloudService::iCloudDrive,
                                                                    CloudService::googleDrive, CloudService::oneDrive}) {
        EXPECT_EQ(CloudService::fromRawValue(service.rawValue()), std::optional<CloudService>(service));
    }
    // The title is the text for its own key, not for the raw value.
    EXPECT_EQ(CloudService(CloudService::iCloudDrive).title(), "iCloud Drive");
    EXPECT_EQ(CloudService(CloudService::googleDrive).title(), "Google Drive");
}

// Each writer spoils one thing in keys that would otherwise decode, and the whole node must be
// refused instead of coming back with a gap.
TEST(QNBaseNodeTests, BrokenArchivesGiveNoNode) {
    const auto parts = nodeParts();
    using Writer = filemodeltest::HandWritten::Writer;
    // Builds a writer for the four required keys minus the named one. The inner lambda copies key
    // and parts, because the writer runs later, when the temporary string made from a literal such
    // as "location" is gone.
    auto without = [&](const std::string& key) -> Writer {
        return [parts, key](archive::Encoder& encoder) {
            if (key != "location") encoder.encodeObject("location", parts.location);
            if (key != "attributes") encoder.encodeObject("attributes", parts.attributes);
            if (key != "content") encoder.encodeObject("content", parts.content);
            if (key != "type") encoder.encodeString("type", "Audio");
        };
    };
    struct Case {
        const char* name;
        const char* className;
        Writer write;
    };
    const std::vector<Case> cases = {
        {"type in lower case", QNFileNode::kArchiveClassName, baseKeys(parts, "audio")},
        {"empty type", QNFileNode::kArchiveClassName, baseKeys(parts, "")},
        {"no location", QNFileNode::kArchiveClassName, without("location")},
        {"no attributes", QNFileNode::kArchiveClassName, without("attributes")},
        {"no content", QNFileNode::kArchiveClassName, without("content")},
        {"no type", QNFileNode::kArchiveClassName, without("type")},
        {"attributes under location", QNFileNode::kArchiveClassName,
         [parts](archive::Encoder& encoder) {
             // baseKeys writes a full set first, then the same key is written again with an object
             // of the wrong class, so the order of these two calls must stay.
             baseKeys(parts, "Audio")(encoder);
             encoder.encodeObject("location", parts.attributes);
         }},
        {"type as a number", QNFileNode::kArchiveClassName,
         [parts](archive::Encoder& encoder) {
             // The integer goes under "type" after the string, so the key is present and only the
             // kind of its value is wrong.
             baseKeys(parts, "Audio")(encoder);
             encoder.encodeInt64("type", 4);
         }},
        {"folder with a valid library info and an unknown type", QNDirectoryNode::kArchiveClassName,
         [parts](archive::Encoder& encoder) {
             // The info here is a valid one, so the refusal has to come from the type string.
             baseKeys(parts, "MusicLibrary")(encoder);
             encoder.encodeObject("mediaLibraryInfo", std::make_shared<ITunesLibraryInfo>(false, std::nullopt, false));
         }},
        {"folder with a node under mediaLibraryInfo", QNDirectoryNode::kArchiveClassName,
         [parts](archive::Encoder& encoder) {
             // A file node can be archived but is no library info. The folder must be refused, not
             // decoded without its info.
             baseKeys(parts, "ITunesLibrary")(encoder);
             encoder.encodeObject("mediaLibraryInfo", std::make_shared<QNFileNode>(parts));
         }},
    };
    for (const auto& [name, className, write] : cases) {
        SCOPED_TRACE(name);
        auto decoded = decodeWritten(className, write);
        EXPECT_FALSE(decoded.ok());
    }
    // The same keys with a known type do decode, so the cases above fail for their own reason.
    EXPECT_TRUE(decodeWritten(QNFileNode::kArchiveClassName, baseKeys(parts, "Audio")).ok());
    // No mediaLibraryInfo is written here, so a missing info is accepted, while one of the wrong
    // class is refused above.
    EXPECT_TRUE(decodeWritten(QNDirectoryNode::kArchiveClassName, baseKeys(parts, "Other")).ok());
}

// The three numbers differ from each other, so a getter that read the wrong field would show. The
// expected path joins the scan location /Volumes/Data with the components Music and song.mp3.
TEST(QNBaseNodeTests, MembersAnswerFromLocationAttributesAndContent) {
    NodeFixture fixture;
    fixture.diskSize = 8192;
    fixture.exactSize = 8000;
    fixture.hardlinks = 3;
    QNFileNode node(nodeParts(fixture));
    EXPECT_EQ(node.path(), "/Volumes/Data/Music/song.mp3");
    EXPECT_EQ(node.relativePath(), "Music/song.mp3");
    EXPECT_EQ(node.relativeName(), "song.mp3");
    EXPECT_EQ(node.pathExtension(), std::optional<std::string>("mp3"));
    ASSERT_TRUE(node.url());
    EXPECT_EQ(node.url()->path(), "/Volumes/Data/Music/song.mp3");
    EXPECT_EQ(node.scanLocation()->abbreviatedPath(), "/Volumes/Data");
    EXPECT_EQ(node.diskSize(), 8192);
    EXPECT_EQ(node.exactSize(), 8000);
    EXPECT_EQ(node.numberOfHardlinks(), 3);
    EXPECT_FALSE(node.audioInfo());

    // Sizes written into the shared attributes show through the node.
    node.sharedAttributes()->setExactSize(9);
    EXPECT_EQ(node.exactSize(), 9);

    // A location that yields no components gives an empty list, never an absent one.
    QNBaseNode::Parts nowhere = nodeParts();
    // Built by constructor, not by ScanLocation::make, with a default URL and no components, so
    // there is no path to derive anything from.
    nowhere.location = std::make_shared<const NodeLocation>(
        std::make_shared<const ScanLocation>(FileUrl(), archive::Bytes{1}, ""), NodeLocation::Components{},
        NodeLocation::Components{});
    QNFileNode empty(nowhere);
    EXPECT_TRUE(empty.pathComponents().empty());
    EXPECT_FALSE(empty.url());
    EXPECT_FALSE(empty.volumeURL());
    EXPECT_FALSE(empty.previewURL());
}

// a and b are built from the same parts, so they agree in location, attributes and content, and
// still count as two.
TEST(QNBaseNodeTests, NodesAreEqualOnlyToThemselves) {
    auto parts = nodeParts();
    auto a = std::make_shared<const QNFileNode>(parts);
    auto b = std::make_shared<const QNFileNode>(parts);
    EXPECT_TRUE(a->isEqual(*a));
    EXPECT_FALSE(a->isEqual(*b));
    // The hash and the equality must follow the same identity rule. Of {a, b, a} the second a is
    // dropped as a repeat and b stays, which gives 2.
    std::unordered_set<QNBaseNodePtr, QNBaseNodeHash, QNBaseNodeEqual> set = {a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

// One thread writes through the first node while this one reads through the second. Both nodes
// hold the same content object, so the reads and writes meet there.
TEST(QNBaseNodeTests, DigestIsWrittenIntoTheSharedContent) {
    auto parts = nodeParts();
    QNFileNode first(parts);
    QNFileNode second(parts);
    std::thread writer([&] {
        for (std::uint8_t i = 0; i < 100; ++i) first.setExactFileHashData(archive::Bytes(20, i));
    });
    for (int i = 0; i < 100; ++i) {
        // The loops are not in step, so a read may find any round's digest or what was there
        // before. Only the length is checked, because a written digest has 20 bytes whichever
        // round it came from.
        auto digest = second.exactFileHashData();
        if (digest) {
            EXPECT_EQ(digest->size(), 20u);
        }
    }
    // The join makes the last write visible: i ends at 99, so the digest must be twenty bytes of
    // 99.
    writer.join();
    EXPECT_EQ(second.exactFileHashData(), std::optional<archive::Bytes>(archive::Bytes(20, 99)));
    first.setExactFileHashData(std::nullopt);
    EXPECT_FALSE(parts.content->exactFileHashData());
}

// Two nodes for one file differ only in when they are first asked: readEarly while the photo
// exists, readLate after it was deleted. Each must stay with its first answer.
TEST(QNBaseNodeTests, PreviewURLIsLookedUpOnceAndKept) {
    TempDir temp;
    const auto file = temp.write("photo.jpg", "x");
    NodeFixture fixture;
    fixture.scanLocation = realScanLocation(temp);
    fixture.relative = {"photo.jpg"};

    QNFileNode readEarly(nodeParts(fixture));
    QNFileNode readLate(nodeParts(fixture));
    auto early = readEarly.previewURL();
    ASSERT_TRUE(early);
    EXPECT_EQ(early->path(), file);

    std::filesystem::remove(file);
    EXPECT_EQ(readEarly.previewURL(), early);  // kept although the file is gone
    EXPECT_FALSE(readLate.previewURL());
    temp.write("photo.jpg", "back");
    EXPECT_FALSE(readLate.previewURL());  // the absence is kept too
}

TEST(QNBaseNodeTests, VolumeURLIsTheMountHoldingTheItem) {
    TempDir temp;
    const auto file = temp.write("a.txt", "x");
    NodeFixture fixture;
    fixture.scanLocation = realScanLocation(temp);
    fixture.relative = {"a.txt"};
    QNFileNode node(nodeParts(fixture));

    // The expected mount comes from the live table, so the test holds on whatever volume the
    // temporary folder lies.
    auto mounts = fs::MountTable::read(fs::SystemRoots::live());
    ASSERT_TRUE(mounts.ok());
    const auto* mount = mounts->mountContaining(file);
    ASSERT_TRUE(mount);

    // First reads from several threads agree (the lookup runs once).
    std::vector<std::optional<FileUrl>> seen(4);
    std::vector<std::thread> readers;
    // Each thread writes only its own slot, and the vector has its four elements beforehand, so no
    // slot moves while a thread refers to it.
    for (auto& slot : seen) readers.emplace_back([&node, &slot] { slot = node.volumeURL(); });
    // The slots may be read only after the threads are joined.
    for (auto& reader : readers) reader.join();
    for (const auto& volume : seen) {
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->path(), mount->mountPoint);
        EXPECT_TRUE(volume->hasDirectoryPath());
    }
    std::filesystem::remove(file);
    EXPECT_EQ(node.volumeURL(), seen[0]);  // kept

    // An item that is gone, or a relative path, has no volume.
    QNFileNode gone(nodeParts(fixture));
    // This takes a new node: the first one goes on answering from what it kept.
    EXPECT_FALSE(gone.volumeURL());
    EXPECT_FALSE(volumeURLOfItem("relative/a.txt"));
}

// The file is real but the mount table is invented, under a root folder of the test's own, so the
// result does not depend on the machine's mounts.
TEST(QNBaseNodeTests, VolumeLookupReadsTheGivenMountTable) {
    TempDir temp;
    const auto file = temp.write("a.txt", "x");
    TempDir roots;
    std::filesystem::create_directories(roots.path() / "proc" / "self");
    // Both mounts contain the file, one at the temporary folder and one at "/", and the deeper one
    // has to win. The fifth field of a row is the mount point; the file system type follows the
    // lone dash.
    const std::string line = "30 1 8:2 / " + temp.path().string() + " rw,relatime shared:1 - ext4 /dev/sda2 rw\n" +
                             "20 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    roots.write("proc/self/mountinfo", line);
    auto volume = volumeURLOfItem(file, fs::SystemRoots::under(roots.path()));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->path(), temp.path());

    roots.write("proc/self/mountinfo", "not a mount table\n");
    // A table that cannot be parsed gives no volume; an answer of "/" or one from the live table
    // would hide the failure.
    EXPECT_FALSE(volumeURLOfItem(file, fs::SystemRoots::under(roots.path())));
}
