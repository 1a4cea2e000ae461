/*
 * Exercises the real node factory: building nodes and counting them in their folder, deriving
 * locations, composing photos items, fetching image and media library facts, and logging fetches
 * that are under way. The fixture joins scan rules, a test resolver and a fake image reader, plus
 * a counting music library where a test needs one, so that the number of outside lookups can be
 * checked. Nodes call back into the factory when a fact is read, which is why the fixture has to
 * outlive the reads. The fetch log is read through a static function and shared between factories,
 * so a test that starts a fetch by hand also has to finish it.
 */
#include <gtest/gtest.h>

#include <future>
#include <QRegularExpression>

#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/Matching/MatchingNodesFetchLog.h"
#include "FileServices/tests/MatchingTestSupport.h"

using namespace quorin;
using namespace matchingtest;

namespace {

using Mode = ContainerMembershipMode;

// Stands in for reading image files. With no image set every read fails, otherwise facts already
// known to the request win over the fake's own, and the hashes are handed out only if they were
// asked for.
class FakeImageReader final : public ImageFactsReader {
public:
    Result<Facts> readImage(const Request& request) const override {
        ++calls;
        lastWantsHash = request.wantsHash;
        if (!image) return Error("FileModel.FileModelError", -52002, "invalid image");
        return Facts{request.knownImageInfo ? request.knownImageInfo : image, request.wantsHash ? hashes : std::nullopt};
    }
    ImageInfoPtr image;
    std::optional<PerceptualImageHashes> hashes;
    // Mutable because readImage is const, and atomic so that a read made on another thread is
    // still counted correctly.
    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> lastWantsHash{false};
};

// Counts how often the current library is looked up, to show that the factory asks once and keeps
// the answer. An empty path stands for no current library.
class CountingMusicLibrary final : public CurrentMusicLibrary {
public:
    explicit CountingMusicLibrary(std::optional<std::string> path) : path_(std::move(path)) {}
    std::optional<std::string> pathOfCurrentITunesLibrary() const override {
        ++calls;
        return path_;
    }
    mutable std::atomic<int> calls{0};

private:
    std::optional<std::string> path_;
};

struct Fixture {
    explicit Fixture(bool shouldLog = false, std::shared_ptr<const CurrentMusicLibrary> music = nullptr)
        : rules(ExtendedScanRules::make()),
          images(std::make_shared<FakeImageReader>()),
          ownedFactory(std::make_shared<MatchingNodesFactory>(rules, testResolver(), dispatch::SerialQueue::create("matching-factory-test"),
                                                              shouldLog, MatchingNodesFactory::Readers{images, std::move(music)})),
          factory(*ownedFactory) {}

    MatchingNodePtr build(const std::string& relativePath, NodeAttributesPtr attributes, MatchingDirectoryNodePtr parent = nullptr) {
        return factory.buildNode(parent, locationOf(relativePath), std::move(attributes));
    }
    // The cast gives null if the factory did not build a folder node, so a wrong node type shows
    // up as a null folder in the tests.
    MatchingDirectoryNodePtr folder(const std::string& relativePath, MatchingDirectoryNodePtr parent = nullptr) {
        return std::dynamic_pointer_cast<MatchingDirectoryNode>(build(relativePath, folderAttributes(), std::move(parent)));
    }

    // The order of these members matters, as they are initialised in this order: the factory is
    // built from the rules and the image reader, and the reference at the end is bound to the
    // factory behind the pointer.
    std::shared_ptr<ExtendedScanRules> rules;
    std::shared_ptr<FakeImageReader> images;
    // Nodes hold their factory weakly: it lives in a shared pointer.
    std::shared_ptr<MatchingNodesFactory> ownedFactory;
    MatchingNodesFactory& factory;
};

// The logs arrive through a callback, and the promise turns that into a plain return value. The
// callback refers to the local promise, which holds because the function waits for the value
// before it returns.
std::vector<std::string> currentLogs() {
    std::promise<std::vector<std::string>> logs;
    MatchingNodesFactory::getLogs([&](std::vector<std::string> texts) { logs.set_value(std::move(texts)); });
    return logs.get_future().get();
}

// The width of 30, the height of 20 and the date are what PhotosItemImageFactsNeverCarryHashes
// expects when the library's facts stand in for the file's.
PhotosItemInfoPtr factoryPhotosInfo() {
    return std::make_shared<const PhotosItemInfo>("P1", std::nullopt, QDateTime::fromSecsSinceEpoch(1'500'000'000, Qt::UTC), false, 30,
                                                  20, "x.jpg", nullptr);
}

}  // namespace

TEST(MatchingNodesFactoryTests, BuildsNodesByKindAndCountsThemInTheirFolder) {
    Fixture fixture;
    fixture.rules->setNodeNameRegExpByMembershipMode({{"Transparent", {"^see"}}, {"Untouchable", {"^keep"}}});
    auto folder = fixture.folder("f");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->numberOfNodes(), 0);

    // The numbers are running totals of one folder, so the order of the rows counts. After
    // "keep-out" the folder has 5 nodes, of which 3 are matchable and 1 is unsafe, and the
    // transparent node is in neither of the two.
    struct Case {
        std::string name;
        NodeAttributesPtr attributes;
        bool isFolder;
        std::int64_t nodes, matchable, unsafe;
    } cases[] = {
        {"plain", fileAttributes(), false, 1, 1, 0},
        {"link", attributesOf({VNodeType::symbolicLink, "public.symlink"}), false, 2, 2, 0},
        {"sub", folderAttributes(), true, 3, 3, 0},
        {"see-through", fileAttributes(), false, 4, 3, 0},   // transparent: counted, neither way
        {"keep-out", fileAttributes(), false, 5, 3, 1},      // untouchable
        {".hidden", attributesOf({VNodeType::regular, "public.data", true}), false, 6, 4, 1},  // ignored, yet matchable
    };
    for (const auto& c : cases) {
        auto node = fixture.build("f/" + c.name, c.attributes, folder);
        // Together with the next check this makes sure that a node is of exactly one of the two
        // classes. A symbolic link is built as a file node.
        EXPECT_EQ(dynamic_cast<MatchingDirectoryNode*>(node.get()) != nullptr, c.isFolder) << c.name;
        EXPECT_EQ(dynamic_cast<MatchingFileNode*>(node.get()) != nullptr, !c.isFolder) << c.name;
        EXPECT_EQ(node->parentNode(), folder);
        EXPECT_EQ(folder->numberOfNodes(), c.nodes) << c.name;
        EXPECT_EQ(folder->numberOfMatchableNodes(), c.matchable) << c.name;
        EXPECT_EQ(folder->numberOfUnsafeToMatchNodes(), c.unsafe) << c.name;
    }
    // Backs the last row of the table: a hidden file is reported as ignored, and still raised the
    // matchable count from 3 to 4.
    EXPECT_TRUE(fixture.build(".hidden2", attributesOf({VNodeType::regular, "public.data", true}), folder)->validationReport().isIgnored);
}

TEST(MatchingNodesFactoryTests, LocationsComeFromTheResolver) {
    Fixture fixture;
    const auto scan = scanLocationAt("/home/u/scan");
    const auto inside = fixture.factory.location(FileUrl("/home/u/scan/a/b.txt"), scan);
    ASSERT_TRUE(inside);
    // The relative path starts below the scan folder, while the abbreviated one starts at the
    // resolver's home, so the scan folder's own name "scan" appears only in the second.
    EXPECT_EQ(inside->relativePathComponents(), (NodeLocation::Components{"a", "b.txt"}));
    EXPECT_EQ(inside->abbreviatedPathComponents(), (NodeLocation::Components{"~", "scan", "a", "b.txt"}));
    // A URL outside the scan folder has no location, and neither has an empty URL.
    EXPECT_FALSE(fixture.factory.location(FileUrl("/elsewhere/b.txt"), scan));
    EXPECT_FALSE(fixture.factory.location(FileUrl(), scan));
}

TEST(MatchingNodesFactoryTests, ChildLocationsAreTheResolversLocationsOfTheirURLs) {
    // The resolver's home is "/home/u": its entries abbreviate below "~", and the home folder
    // itself becomes "~" when the walk reaches it from above. A walked child, whose URL is put
    // together from its folder's, is the same location with the same URL.
    Fixture fixture;
    // The rows surround the home folder. "u" below "/home" is the home itself, "v" beside it is
    // not, and "u" below "/home/u" has the right name in the wrong place, so comparing the name
    // alone would not do.
    struct Case {
        std::string scanPath, folderPath, name;
    } cases[] = {
        {"/home/u/scan", "/home/u/scan/a", "b.txt"},
        {"/home", "/home", "u"},
        {"/home", "/home", "v"},
        {"/", "/", "home"},
        {"/", "/home/u", "u"},
        {"/srv", "/srv", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderPath + " | " + c.name);
        const auto scan = scanLocationAt(c.scanPath);
        const auto folder = fixture.factory.location(FileUrl(c.folderPath, true), scan);
        ASSERT_TRUE(folder);
        // The root path already ends in a slash, so joining it in the usual way would give
        // "//home".
        const std::string childPath = c.folderPath == "/" ? "/" + c.name : c.folderPath + "/" + c.name;
        const auto expected = fixture.factory.location(FileUrl(childPath, true), scan);
        ASSERT_TRUE(expected);
        // The two calls differ in where the URL comes from: the first is handed the finished URL,
        // the second puts it together from the folder's path and the name. Both must agree with
        // what the resolver says of the full path.
        const auto given = fixture.factory.childLocation(folder, c.name, FileUrl(childPath, true));
        const auto walked = fixture.factory.walkedChildLocation(folder, c.name, c.folderPath, true);
        for (const auto& child : {given, walked}) {
            ASSERT_TRUE(child);
            EXPECT_EQ(child->relativePathComponents(), expected->relativePathComponents());
            EXPECT_EQ(child->abbreviatedPathComponents(), expected->abbreviatedPathComponents());
            EXPECT_EQ(child->abbreviatedPath(), expected->abbreviatedPath());
            EXPECT_EQ(child->path(), expected->path());
            ASSERT_TRUE(child->url());
            EXPECT_EQ(child->url(), expected->url());
            EXPECT_TRUE(child->url()->hasDirectoryPath());
            ASSERT_TRUE(child->url()->secureAccessURL());
            // The access URL of a child is that of the scan folder and not the child's own.
            EXPECT_EQ(child->url()->secureAccessURL()->native(), c.scanPath);
        }
    }
    // A name the shortcut cannot take still gets the resolver's answer.
    const auto scan = scanLocationAt("/home/u/scan");
    const auto folder = fixture.factory.location(FileUrl("/home/u/scan/a", true), scan);
    ASSERT_TRUE(folder);
    // ".." leads from "/home/u/scan/a" back to the scan folder, so the relative path must be
    // empty. Simply appending the name would give the components "a" and "..". The URL keeps the
    // path as it was written.
    const auto up = fixture.factory.childLocation(folder, "..", FileUrl("/home/u/scan/a/.."));
    const auto walkedUp = fixture.factory.walkedChildLocation(folder, "..", "/home/u/scan/a", true);
    for (const auto& location : {up, walkedUp}) {
        ASSERT_TRUE(location);
        EXPECT_TRUE(location->relativePathComponents().empty());
        ASSERT_TRUE(location->url());
        EXPECT_EQ(location->url()->native(), "/home/u/scan/a/..");
    }
}

TEST(MatchingNodesFactoryTests, WalkedEntryPartsAreTheWalkedLocationAndTheAttributesOfTheFields) {
    // The resolver's home is "/home/u": a name that may stand for it, or one that is not a plain
    // name, takes the resolver's way, with the location and the attributes apart; any other shares
    // one block.
    Fixture fixture;
    // The name with the bytes E9 and FF is not valid UTF-8 and must still take the short way,
    // coming out with the same path as from walkedChildLocation.
    struct Case {
        std::string scanPath, folderPath, name;
        bool isDirectory;
        bool oneBlock;
    } cases[] = {
        {"/home/u/scan", "/home/u/scan/a", "b.txt", false, true},
        {"/home/u/scan", "/home/u/scan/a", "sub", true, true},
        {"/home", "/home", "v", false, true},
        {"/srv", "/srv", "caf\xE9-\xff", false, true},
        {"/home", "/home", "u", true, false},
        {"/", "/home/u", "u", true, false},
        {"/home/u/scan", "/home/u/scan/a", "..", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderPath + " | " + c.name);
        const auto scan = scanLocationAt(c.scanPath);
        const auto folder = fixture.factory.location(FileUrl(c.folderPath, true), scan);
        ASSERT_TRUE(folder);
        const auto expected = fixture.factory.walkedChildLocation(folder, c.name, c.folderPath, c.isDirectory);
        ASSERT_TRUE(expected);
        NodeAttributes::Fields fields;
        fields.vnodeType = c.isDirectory ? VNodeType::directory : VNodeType::regular;
        fields.dateOfCreation = QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC);
        fields.dateOfModification = fields.dateOfCreation;
        fields.exactSize = c.isDirectory ? 0 : 12'345;
        fields.diskSize = c.isDirectory ? 0 : 16'384;
        fields.UTIType = "public.data";
        // A copy of the fields is passed, as the call takes them over while the original is still
        // needed for the comparisons below and for the second call.
        auto parts = fixture.factory.walkedEntryParts(folder, c.name, c.folderPath, NodeAttributes::Fields(fields));
        ASSERT_TRUE(parts);
        ASSERT_TRUE(parts->location && parts->attributes);
        EXPECT_EQ(*parts->location, *expected);
        EXPECT_EQ(parts->location->path(), expected->path());
        EXPECT_EQ(parts->location->relativePathComponents(), expected->relativePathComponents());
        ASSERT_TRUE(parts->location->url());
        EXPECT_EQ(parts->location->url()->native(), expected->url()->native());
        EXPECT_EQ(parts->location->url()->hasDirectoryPath(), c.isDirectory);
        EXPECT_EQ(parts->attributes->vnodeType(), fields.vnodeType);
        EXPECT_EQ(parts->attributes->exactSize(), fields.exactSize);
        EXPECT_EQ(parts->attributes->diskSize(), fields.diskSize);
        EXPECT_EQ(parts->attributes->UTIType(), fields.UTIType);
        EXPECT_EQ(parts->attributes->dateOfModification(), fields.dateOfModification);
        // Two shared pointers have the same owner if neither orders before the other. Comparing
        // addresses would not tell, as the location and the attributes are different objects even
        // within one block.
        const bool sameOwner = !parts->location.owner_before(parts->attributes) && !parts->attributes.owner_before(parts->location);
        EXPECT_EQ(sameOwner, c.oneBlock);

        // Kept only through the location, the attributes live on exactly when they share its block.
        const std::weak_ptr<const NodeAttributes> attributes = parts->attributes;
        // Moving the location out and then dropping the parts leaves the location as the only
        // strong holder. Without the reset the attributes would stay alive in every case and the
        // check below would prove nothing.
        const NodeLocationPtr location = std::move(parts->location);
        parts.reset();
        EXPECT_EQ(location->path(), expected->path());
        EXPECT_EQ(attributes.expired(), !c.oneBlock);

        // Held by a node alone, both read whole.
        auto again = fixture.factory.walkedEntryParts(folder, c.name, c.folderPath, NodeAttributes::Fields(fields));
        ASSERT_TRUE(again);
        const auto node = fixture.factory.buildNode(nullptr, std::move(again->location), std::move(again->attributes));
        // Drops what is left of the pair, so that the node alone keeps the location and the
        // attributes alive while they are read.
        again.reset();
        ASSERT_TRUE(node);
        EXPECT_EQ(node->location().path(), expected->path());
        EXPECT_EQ(node->attributes().exactSize(), fields.exactSize);
        EXPECT_EQ(node->attributes().UTIType(), fields.UTIType);
    }
}

TEST(MatchingNodesFactoryTests, PhotosItemStandsOnItsFirstPresentMember) {
    Fixture fixture;
    auto library = std::dynamic_pointer_cast<MatchingDirectoryNode>(
        fixture.factory.buildNode(nullptr, locationOf("", "/home/u/Pictures/L.photoslibrary"), folderAttributes(true)));
    // The three dates differ from each other and the sizes are not zero, so that a mixed-up date
    // or a copied size would be noticed on the item.
    NodeAttributes::Fields fields;
    fields.vnodeType = VNodeType::regular;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    fields.dateOfModification = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    fields.dateOfAccess = QDateTime::fromSecsSinceEpoch(3000, Qt::UTC);
    fields.exactSize = 500;
    fields.diskSize = 512;
    fields.UTIType = "public.jpeg";
    auto thumbnail = fixture.factory.buildNode(nullptr, locationOf("thumbs/t1.jpg", "/home/u/Pictures/L.photoslibrary"),
                                               std::make_shared<NodeAttributes>(fields));
    auto other = fixture.factory.buildNode(nullptr, locationOf("thumbs/t2.jpg", "/home/u/Pictures/L.photoslibrary"), fileAttributes());

    // There is neither master nor preview, so the first thumbnail decides and the second has no
    // influence on the dates or the location.
    auto item = fixture.factory.buildPhotosLibraryItem(library, factoryPhotosInfo(), nullptr, nullptr, {thumbnail, other});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->attributes().dateOfCreation(), fields.dateOfCreation);
    EXPECT_EQ(item->attributes().dateOfModification(), fields.dateOfModification);
    EXPECT_EQ(item->attributes().dateOfAccess(), fields.dateOfAccess);
    // Only the dates are taken from the member. Its sizes of 500 and 512 and its type stay behind,
    // so the item does not add the member's bytes a second time.
    EXPECT_EQ(item->attributes().exactSize(), 0);
    EXPECT_EQ(item->attributes().diskSize(), 0);
    EXPECT_EQ(item->attributes().numberOfHardlinks(), 0);
    EXPECT_FALSE(item->attributes().UTIType());
    EXPECT_TRUE(item->attributes().wasWritable());
    EXPECT_EQ(item->location().relativePathComponents(), (NodeLocation::Components{"thumbs", "t1.jpg"}));
    EXPECT_EQ(item->location().scanLocation(), library->location().scanLocation());
    // Building an item does not count it in its library, unlike buildNode, which counts a node in
    // the parent it is given.
    EXPECT_EQ(library->numberOfNodes(), 0);

    // Without any member there is no file to take dates and a location from, so no item is built.
    EXPECT_FALSE(fixture.factory.buildPhotosLibraryItem(library, factoryPhotosInfo(), nullptr, nullptr, {}));
}

// Both files end without audio facts, but for different reasons: the first because its type is an
// image, the second because there is no file to read.
TEST(MatchingNodesFactoryTests, AudioFetchOfAnImageTypeAnswersNone) {
    Fixture fixture;
    auto image = fixture.build("a.jpg", fileAttributes("public.jpeg"));
    EXPECT_FALSE(image->audioInfo());
    auto missing = fixture.build("missing.mp3", fileAttributes("public.mp3"));
    EXPECT_FALSE(missing->audioInfo());  // the file is not there: none, no error reaches the caller
}

TEST(MatchingNodesFactoryTests, ImageFetches) {
    Fixture fixture;
    fixture.images->image = imageOfSize(50, 60);
    fixture.images->hashes = PerceptualImageHashes{1, 2, 3, 4};

    // Without wanting the hash, a success leaves the hash as it was.
    auto node = fixture.build("a.jpg", fileAttributes("public.jpeg"));
    // The hash is set to a value the reader never returns, so that an unwanted overwrite would be
    // visible afterwards.
    node->setImageHash(PerceptualImageHashes{9});
    const auto infoOnly = fixture.factory.fetchImageInfo(*node, false, nullptr);
    EXPECT_EQ(infoOnly.imageInfo, fixture.images->image);
    // The flag tells the caller whether the result says anything about the hash. When it is false,
    // an empty hash in the result means "not asked" and must not replace a known one.
    EXPECT_FALSE(infoOnly.decidesImageHash);
    EXPECT_EQ(node->imageInfo(), fixture.images->image);
    EXPECT_EQ(node->imageHash(), (PerceptualImageHashes{9}));

    const auto withHash = fixture.factory.fetchImageInfo(*node, true, nullptr);
    EXPECT_TRUE(withHash.decidesImageHash);
    EXPECT_EQ(withHash.imageHash, fixture.images->hashes);

    // A type that is no image, or no type at all: both fail without reading.
    const int callsBefore = fixture.images->calls;
    for (auto uti : {std::optional<std::string>("public.mp3"), std::optional<std::string>()}) {
        const auto refused = fixture.factory.fetchImageInfo(*fixture.build("b", fileAttributes(uti)), true, nullptr);
        EXPECT_FALSE(refused.imageInfo);
        // A refusal does decide the hash, namely that there is none. This differs from the fetch
        // above that did not want one and left the question open.
        EXPECT_TRUE(refused.decidesImageHash);
        EXPECT_FALSE(refused.imageHash);
    }
    EXPECT_EQ(fixture.images->calls, callsBefore);

    // A failed read makes both absent.
    fixture.images->image = nullptr;
    auto broken = fixture.build("broken.jpg", fileAttributes("public.jpeg"));
    // Reading the hash first makes the failed read settle the image facts too. Both are reported
    // as absent and no error reaches the caller.
    EXPECT_FALSE(broken->imageHash());
    EXPECT_FALSE(broken->imageInfo());
}

TEST(MatchingNodesFactoryTests, PhotosItemImageFactsNeverCarryHashes) {
    Fixture fixture;
    auto library = fixture.folder("L.photoslibrary");
    auto master = fixture.build("L.photoslibrary/m.jpg", fileAttributes("public.jpeg"));

    // Read from the item's file when it can be; the library's facts stand in otherwise.
    auto item = fixture.factory.buildPhotosLibraryItem(library, factoryPhotosInfo(), master, nullptr, {});
    fixture.images->image = imageOfSize(7, 8);
    const auto read = fixture.factory.fetchImageInfo(*item, true, nullptr);
    EXPECT_EQ(read.imageInfo, fixture.images->image);
    // The hash was asked for with true, yet the result leaves it undecided and the reader was not
    // asked for it either. An item's hash is read from its members instead.
    EXPECT_FALSE(read.decidesImageHash);
    EXPECT_FALSE(fixture.images->lastWantsHash);

    fixture.images->image = nullptr;
    const auto fallback = fixture.factory.fetchImageInfo(*item, true, nullptr);
    ASSERT_TRUE(fallback.imageInfo);
    // The size comes from the photos library's record, 30 by 20, and not from the image of 7 by 8
    // that was read a moment before. The failed read is covered up in this way.
    EXPECT_EQ(fallback.imageInfo->size().width, 30);
    EXPECT_EQ(fallback.imageInfo->creationDate(), factoryPhotosInfo()->date());
    EXPECT_FALSE(fallback.decidesImageHash);

    // Without a URL the reader is not asked.
    MatchingPhotosItemNode noURL(fixture.factory,
                                 std::make_shared<const NodeLocation>(std::make_shared<const ScanLocation>(FileUrl(), archive::Bytes{1}, ""),
                                                                      NodeLocation::Components{}, NodeLocation::Components{}),
                                 fileAttributes(), library, factoryPhotosInfo(), master, nullptr, {});
    const int callsBefore = fixture.images->calls;
    const auto fromLibrary = fixture.factory.fetchImageInfo(noURL, true, nullptr);
    ASSERT_TRUE(fromLibrary.imageInfo);
    EXPECT_EQ(fromLibrary.imageInfo->size().height, 20);
    EXPECT_EQ(fixture.images->calls, callsBefore);
}

TEST(MatchingNodesFactoryTests, MediaLibraryFacts) {
    auto music = std::make_shared<CountingMusicLibrary>(std::nullopt);
    Fixture fixture(false, music);
    auto plain = fixture.folder("plain");
    EXPECT_FALSE(plain->mediaLibraryInfo());

    auto iTunes = fixture.folder("iTunes");
    // The kind is set by hand because a folder made by the fixture has nothing in it to be
    // detected as a library.
    iTunes->setType(NodeType::iTunesLibrary);
    auto info = std::dynamic_pointer_cast<const ITunesLibraryInfo>(iTunes->mediaLibraryInfo());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version(), Version::parse("13"));
    EXPECT_TRUE(info->isTestedVersion());
    EXPECT_FALSE(info->isDefault());  // no current library known

    // The path is set from the folder's own abbreviated path, since that is what a library is
    // compared with to find out whether it is the current one.
    fixture.factory.setPathOfCurrentITunesLibrary(locationOf("iTunes2")->abbreviatedPath());
    auto current = fixture.folder("iTunes2");
    current->setType(NodeType::iTunesLibrary);
    auto currentInfo = std::dynamic_pointer_cast<const ITunesLibraryInfo>(current->mediaLibraryInfo());
    ASSERT_TRUE(currentInfo);
    EXPECT_TRUE(currentInfo->isDefault());
    // The one lookup was made for the first library, where no path was known. The path set
    // afterwards is used without asking the music library again.
    EXPECT_EQ(music->calls, 1);

    auto aperture = fixture.folder("A.aplibrary");
    aperture->setType(NodeType::apertureLibrary);
    ASSERT_TRUE(aperture->mediaLibraryInfo());
    EXPECT_EQ(aperture->mediaLibraryInfo()->libraryType(), NodeType::apertureLibrary);
    EXPECT_FALSE(aperture->mediaLibraryInfo()->version());
    EXPECT_FALSE(aperture->mediaLibraryInfo()->isTestedVersion());  // no version is never tested
}

TEST(MatchingNodesFactoryTests, TestedVersionRanges) {
    Fixture fixture;
    fixture.rules->setMaxTestedVersionByNodeTypeIdentifier({{"PhotosLibrary", "5.0"}});
    fixture.rules->setMinTestedVersionByNodeTypeIdentifier({{"PhotosLibrary", "2.0"}});
    // Both bounds belong to the tested range: 2.0 and 5.0 pass, 1.9 and 5.1 do not. A kind without
    // bounds accepts 99, but a missing version fails whatever the kind.
    struct Case {
        std::optional<std::string> version;
        NodeType type;
        bool tested;
    } cases[] = {
        {std::nullopt, NodeType::photosLibrary, false},
        {"5.0", NodeType::photosLibrary, true},
        {"2.0", NodeType::photosLibrary, true},
        {"5.1", NodeType::photosLibrary, false},
        {"1.9", NodeType::photosLibrary, false},
        {"99", NodeType::iPhotoLibrary, true},  // no bounds for that kind
    };
    for (const auto& c : cases) {
        const auto version = c.version ? Version::parse(*c.version) : std::nullopt;
        EXPECT_EQ(fixture.factory.isTestedVersion(version, c.type), c.tested) << c.version.value_or("none");
    }
}

TEST(MatchingNodesFactoryTests, CurrentLibraryPathAndValidatorAreWorkedOutOnce) {
    auto music = std::make_shared<CountingMusicLibrary>("~/Music/iTunes/");
    Fixture fixture(false, music);
    // The path comes back exactly as the music library gave it, with the "~" and the closing
    // slash.
    EXPECT_EQ(fixture.factory.pathOfCurrentITunesLibrary(), std::optional<std::string>("~/Music/iTunes/"));
    EXPECT_EQ(fixture.factory.pathOfCurrentITunesLibrary(), std::optional<std::string>("~/Music/iTunes/"));
    EXPECT_EQ(music->calls, 1);

    const auto validator = fixture.factory.validator();
    // The same object must come back and not just an equal one, which shows that the validator is
    // built once.
    EXPECT_EQ(fixture.factory.validator(), validator);
    auto replacement = std::make_shared<const NodesValidator>(ExtendedScanRules::make(), testResolver());
    // A replacement also takes effect after the first validator was handed out.
    fixture.factory.setValidator(replacement);
    EXPECT_EQ(fixture.factory.validator(), replacement);

    // This fixture has no music library at all, which must be answered with no path.
    Fixture none;
    EXPECT_FALSE(none.factory.pathOfCurrentITunesLibrary());
}

TEST(MatchingNodesFactoryTests, FetchLogKeepsOneEntryPerNodeWhileItsFetchRuns) {
    Fixture logging(true);
    auto node = logging.build("a b.jpg", fileAttributes("public.jpeg"));
    logging.factory.didStartFetching("MediaLibrary", *node);
    // The second start comes before the first fetch is finished. It replaces the node's entry, so
    // one text remains and it speaks of the image.
    logging.factory.didStartFetching("Image", *node);
    auto logs = currentLogs();
    ASSERT_EQ(logs.size(), 1u);
    // The anchored pattern has to match the whole text. The time is checked by its shape only,
    // with the offset fixed at +0000, and the space in the file name must appear as %20.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        R"(Image fetch started on \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000 url: file:///home/u/scan/a%20b\.jpg)"));
    EXPECT_TRUE(expected.match(QString::fromStdString(logs.front())).hasMatch()) << logs.front();
    logging.factory.didFinishFetching(*node);
    EXPECT_TRUE(currentLogs().empty());

    logging.factory.didStartFetching("MediaLibrary", *node);
    logs = currentLogs();
    ASSERT_EQ(logs.size(), 1u);
    // "MediaLibrary" is written as "Medialibrary": the first letter stays a capital and the later
    // one is lowered. Searching backwards from position 0 tests for the start of the text.
    EXPECT_EQ(logs.front().rfind("Medialibrary fetch started on ", 0), 0u);
    // The log is shared, so this entry has to be closed before the checks for an empty log below
    // can hold.
    logging.factory.didFinishFetching(*node);

    // A whole fetch leaves nothing behind; a factory that does not log writes nothing.
    logging.images->image = imageOfSize(5, 5);
    // Only the fetch caused by this read matters, so its result is dropped. The fetch enters the
    // node in the log and has to remove it again.
    node->imageHash();
    EXPECT_TRUE(currentLogs().empty());
    Fixture quiet(false);
    auto other = quiet.build("c.jpg", fileAttributes("public.jpeg"));
    // No matching finish follows, so an entry written by the factory that does not log would still
    // be there in the next check.
    quiet.factory.didStartFetching("Image", *other);
    EXPECT_TRUE(currentLogs().empty());
}

// The path given as second argument is used only when there is no URL. In the URL a space becomes
// %20, the byte FF becomes %FF even though it is not valid UTF-8, and a folder keeps its closing
// slash.
TEST(MatchingNodesFactoryTests, NodeIdentifiersAreURLsElsePaths) {
    EXPECT_EQ(MatchingNodesFetchLog::nodeIdentifier(FileUrl("/a/b c"), "/ignored"), "file:///a/b%20c");
    EXPECT_EQ(MatchingNodesFetchLog::nodeIdentifier(FileUrl("/a/dir", true), "/ignored"), "file:///a/dir/");
    EXPECT_EQ(MatchingNodesFetchLog::nodeIdentifier(FileUrl(std::string("/a/\xff")), "/ignored"), "file:///a/%FF");
    EXPECT_EQ(MatchingNodesFetchLog::nodeIdentifier(std::nullopt, "/path/x"), "/path/x");
}
