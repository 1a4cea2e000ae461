// The system library's items and their files, from a source standing in for PhotoKit.

#include "FileServices/Sources/PhotosLibrary/PhotoKitLibraryItemsBuilder.h"

#include <gtest/gtest.h>

#include "FileServices/Sources/PhotosLibrary/PhotosItemFiles.h"
#include "FileServices/tests/PhotosLibraryTestSupport.h"

using namespace quorin;
using namespace photostest;

namespace {

// Hands out whatever the test puts in its public fields. With library left unset it plays a system
// without a known photo library.
class ListedAssets final : public PhotoAssetSource {
public:
    std::optional<std::filesystem::path> library;
    std::vector<PhotoAsset> assets;
    mutable int fetches = 0;

    std::optional<std::filesystem::path> systemLibraryURL() const override { return library; }
    std::vector<PhotoAsset> fetchAssets() const override {
        ++fetches;
        return assets;
    }
};

// Leaves mainFileURL and originalFilename at their defaults; a test that needs them sets them
// afterwards.
PhotoAsset asset(const std::string& local, const std::string& directory, std::optional<std::string> thumbnail) {
    PhotoAsset made;
    made.localIdentifier = local;
    made.filename = local + ".jpeg";
    made.directory = directory;
    made.thumbnailIdentifier = std::move(thumbnail);
    return made;
}

// Joins a list into one string for comparison, {"a", "b"} giving "/a/b". A missing list gives "-"
// and an empty one "", so the two stay apart.
std::string components(const std::optional<std::vector<std::string>>& list) {
    if (!list) return "-";
    std::string joined;
    for (const auto& component : *list) joined += "/" + component;
    return joined;
}

}  // namespace

TEST(PhotoKitLibraryItemsBuilderTests, ResourceKeysAndIdentifiers) {
    // The key ends at the first underscore, not the last, or at the extension if there is none. A
    // leading underscore therefore leaves an empty key.
    const std::pair<const char*, const char*> keys[] = {{"A1B2_1_105_c.jpeg", "A1B2"}, {"PLAIN.jpeg", "PLAIN"}, {"_lead.jpg", ""}};
    for (const auto& [file, key] : keys) EXPECT_EQ(PhotoKitLibraryItemsBuilder::resourceKey(file), key) << file;
    // A thumbnail identifier wins; without one, the local identifier is cut at its first slash, or
    // taken whole if it has none.
    EXPECT_EQ(PhotoKitLibraryItemsBuilder::resourceIdentifier(asset("X/L0/001", "0", "T")), "T");
    EXPECT_EQ(PhotoKitLibraryItemsBuilder::resourceIdentifier(asset("X/L0/001", "0", std::nullopt)), "X");
    EXPECT_EQ(PhotoKitLibraryItemsBuilder::resourceIdentifier(asset("plain", "0", std::nullopt)), "plain");
}

TEST(PhotoKitLibraryItemsBuilderTests, AssetsFindTheirOriginalAndOneDerivative) {
    PhotosLibraryFixture fixture;
    const auto& library = fixture.library;
    ListedAssets source;
    source.library = library;
    // Preview wins over a thumbnail; the first file of a key in listing order gives the name.
    fixture.writeLibraryFile("resources/derivatives/0/P1_1_105_c.jpeg");
    // P1 now has a file in both derivative folders, so it can show which one is chosen; T2 has one
    // under masters only.
    fixture.writeLibraryFile("resources/derivatives/masters/0/P1_4_5005_c.jpeg");
    fixture.writeLibraryFile("resources/derivatives/masters/0/T2_4_5005_c.jpeg");
    const auto original = fixture.writeLibraryFile("originals/0/P1.jpeg");
    auto withPreview = asset("P1/L0/001", "0", std::nullopt);
    withPreview.mainFileURL = original;
    withPreview.originalFilename = "IMG_0001.JPG";
    auto withThumbnail = asset("T2/L0/001", "0", "T2");
    // Nothing is written at this path, so the item has to come out without an original.
    withThumbnail.mainFileURL = library / "originals/0/gone.jpeg";
    auto noDirectory = asset("N3/L0/001", "0", "N3");
    noDirectory.directory.reset();
    auto noFilename = asset("N4/L0/001", "0", "N4");
    noFilename.filename.reset();
    const auto bare = asset("B5/L0/001", "1", std::nullopt);
    // The order matters: items come out in source order, and the two assets without a directory or
    // filename drop out, leaving withPreview, withThumbnail and bare at indexes 0, 1 and 2.
    source.assets = {withPreview, withThumbnail, noDirectory, noFilename, bare};

    std::vector<std::string> built;
    auto builder = PhotoKitLibraryItemsBuilder::make(source, [&built](const PhotoKitLibraryItem& item) { built.push_back(item.itemName); },
                                                     [] { return false; });
    ASSERT_TRUE(builder.has_value());
    EXPECT_TRUE(builder->buildItems().empty()) << "nothing before a fetch";
    // Counts the assets fetched, including the two that give no item later.
    EXPECT_EQ(builder->fetchAssets(), 5u);
    const auto items = builder->buildItems();
    ASSERT_EQ(items.size(), 3u);
    // The original filename is the item's name where there is one; the others are named as
    // resourceIdentifier would, "B5" coming from "B5/L0/001". B5 has no file at all and is still
    // built.
    EXPECT_EQ(built, (std::vector<std::string>{"IMG_0001.JPG", "T2", "B5"}));

    EXPECT_EQ(items[0].originalURL, original);
    EXPECT_EQ(components(items[0].previewRelativeComponents), "/resources/derivatives/0/P1_1_105_c.jpeg");
    // One derivative at most is kept: with a preview found, the file under masters is not reported
    // as a thumbnail.
    EXPECT_EQ(components(items[0].thumbnailRelativeComponents), "-");
    EXPECT_EQ(items[1].originalURL, std::nullopt) << "a main file that is gone";
    EXPECT_EQ(components(items[1].previewRelativeComponents), "-");
    EXPECT_EQ(components(items[1].thumbnailRelativeComponents), "/resources/derivatives/masters/0/T2_4_5005_c.jpeg");
    EXPECT_EQ(components(items[2].previewRelativeComponents), "-");
    EXPECT_EQ(components(items[2].thumbnailRelativeComponents), "-");

    // The PhotoKit files of an item, as the enumeration takes them.
    const auto libraryNode = fixture.libraryNode(std::nullopt);
    PhotosItemFiles files(libraryNode, [] { return true; });
    const auto first = files.itemsFromFileSystem(items[0], library);
    // The original comes first, then the preview, and both carry the full local identifier rather
    // than the shortened "P1".
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].directory, ValidDirectory::masters);
    EXPECT_EQ(first[1].directory, ValidDirectory::previews);
    EXPECT_EQ(first[0].identifier->uniqueIdentifier(), "P1/L0/001");
    EXPECT_EQ(files.itemsFromFileSystem(items[2], library).size(), 0u);
    // This item has no original, so the derivative is the only file it could list and an empty
    // result means that it was refused.
    auto escaping = items[1];
    escaping.thumbnailRelativeComponents = std::vector<std::string>{"..", "..", "outside.jpeg"};
    fixture.tree.file("Pictures/outside.jpeg");
    EXPECT_TRUE(files.itemsFromFileSystem(escaping, library).empty()) << "a derivative path may not leave the library";
}

TEST(PhotoKitLibraryItemsBuilderTests, StopEndsTheEnumerationAndAnUnknownLibraryMakesNoBuilder) {
    ListedAssets source;
    // The library is still unset here, which is enough for make to return no builder.
    EXPECT_FALSE(PhotoKitLibraryItemsBuilder::make(source, [](const PhotoKitLibraryItem&) {}, [] { return false; }).has_value());

    PhotosLibraryFixture fixture;
    source.library = fixture.library;
    source.assets = {asset("A/L0/001", "0", "A"), asset("B/L0/001", "0", "B"), asset("C/L0/001", "0", "C")};
    int asked = 0;
    int built = 0;
    // The stop callback answers false twice and true the third time: A and B are built, and C is
    // not.
    auto builder = PhotoKitLibraryItemsBuilder::make(source, [&built](const PhotoKitLibraryItem&) { ++built; },
                                                     [&asked] { return ++asked > 2; });
    ASSERT_TRUE(builder.has_value());
    // Needed before buildItems, which gives nothing without a fetch. It must not ask the stop
    // callback itself, or only one item would be built.
    builder->fetchAssets();
    EXPECT_EQ(builder->buildItems().size(), 2u);
    EXPECT_EQ(built, 2);
    // One question before each item and none after the stop: two for the items built and one that
    // ended the loop.
    EXPECT_EQ(asked, 3);
}
