/*
 * Exercises NodeType from three sides: its raw strings and their JSON form, the fixed properties
 * and tables of each kind, and the detection that picks a kind from a node's attributes. Detection
 * is mostly driven by a table of cases, each run as a separate parameterised test that hands its
 * attributes to the detector and compares the resulting kind. Two further tests take the type
 * identifier from the shared type registry instead of writing it by hand, so registry and detector
 * are checked together. The last test repeats detection on several threads at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FileModel/Sources/Node/NodeType.h"
#include "platform/types/TypeRegistry.h"

using namespace quorin;

namespace {

namespace ids = types::identifiers;

// One row of the detection table. The braced attributes are positional: path extension,
// media-library switch, type identifier, vnode type, then whether there is bundle information and
// whether the bundle is a valid application. Rows that leave off the last ones rely on their
// defaults. The name becomes part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct DetectionCase {
    const char* name;
    NodeType::Attributes attributes;
    NodeType expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// DetectionCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const DetectionCase& c, std::ostream* out) { *out << c.name; }

constexpr auto regular = VNodeType::regular;
constexpr auto directory = VNodeType::directory;
constexpr auto linkNode = VNodeType::symbolicLink;

// The type identifier the registry gives an item, as the walk would have it.
std::string typeOfItem(const char* name, types::ItemKind kind) {
    // Takes the whole file name, not the bare extension that detection expects. The kind matters
    // as much as the name: the same "Trip.jpg" gives a folder identifier or an image one.
    return types::TypeRegistry::shared().typeForItem(name, kind);
}

}  // namespace

TEST(NodeTypeTests, RawValuesAreExactAndCaseSensitive) {
    std::set<std::string> seen;
    for (NodeType type : NodeType::allTypes()) {
        auto raw = std::string(type.rawValue());
        // insert reports false for a string already present, so two kinds sharing a raw value fail
        // here, and the size check after the loop then proves that the list holds exactly kCount
        // distinct kinds.
        EXPECT_TRUE(seen.insert(raw).second) << raw;
        EXPECT_EQ(NodeType::fromRawValue(raw), std::optional<NodeType>(type));
    }
    EXPECT_EQ(seen.size(), NodeType::kCount);
    EXPECT_EQ(NodeType::fromRawValue("Audio"), std::optional<NodeType>(NodeType::audio));
    EXPECT_EQ(NodeType::fromRawValue("audio"), std::nullopt);
    EXPECT_EQ(NodeType::fromRawValue("IPhotoLibrary"), std::optional<NodeType>(NodeType::iPhotoLibrary));
    EXPECT_EQ(NodeType::fromRawValue("Other "), std::nullopt);
    EXPECT_EQ(NodeType::fromRawValue(""), std::nullopt);
    // Ties the hash to the raw string: hashing anything else, such as an ordinal, would break this
    // equality.
    EXPECT_EQ(std::hash<NodeType>()(NodeType::video), std::hash<std::string_view>()("Video"));
}

TEST(NodeTypeTests, DerivedPropertiesOfEveryKind) {
    struct Row {
        NodeType type;
        bool bundle, mediaItem, mediaLibrary, enumeration, hardLinks;
    };
    // The loop below walks this table and not allTypes(), so a new kind needs its own row to be
    // covered. The columns are independent: iTunesLibrary is a media library without being a
    // bundle, and mobileApplication may be enumerated but not replaced with hard links. Only
    // macApplication refuses enumeration.
    const Row rows[] = {
        {NodeType::archive, false, false, false, true, true},
        {NodeType::document, false, false, false, true, true},
        {NodeType::macApplication, true, false, false, false, false},
        {NodeType::mobileApplication, false, false, false, true, false},
        {NodeType::audio, false, true, false, true, true},
        {NodeType::image, false, true, false, true, true},
        {NodeType::video, false, true, false, true, true},
        {NodeType::apertureLibrary, true, false, true, true, false},
        {NodeType::iPhotoLibrary, true, false, true, true, false},
        {NodeType::iTunesLibrary, false, false, true, true, false},
        {NodeType::photosLibrary, true, false, true, true, false},
        {NodeType::other, false, false, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type.rawValue()));
        EXPECT_EQ(row.type.isBundle(), row.bundle);
        EXPECT_EQ(row.type.isMediaItem(), row.mediaItem);
        EXPECT_EQ(row.type.isMediaLibrary(), row.mediaLibrary);
        EXPECT_EQ(row.type.isEnumerationAllowed(), row.enumeration);
        EXPECT_EQ(row.type.allowsReplacementWithHardLinks(), row.hardLinks);
    }
}

TEST(NodeTypeTests, DetectionOrderAndTables) {
    const std::vector<NodeType> expectedOrder = {
        NodeType::audio,           NodeType::image,         NodeType::video,         NodeType::macApplication,
        NodeType::mobileApplication, NodeType::document,    NodeType::apertureLibrary, NodeType::iPhotoLibrary,
        NodeType::iTunesLibrary,   NodeType::photosLibrary, NodeType::archive,       NodeType::other};
    // Compares the whole sequence, so moving a kind fails here even when the set of kinds stays
    // the same.
    EXPECT_EQ(std::vector<NodeType>(NodeType::allTypes().begin(), NodeType::allTypes().end()), expectedOrder);

    for (NodeType type : NodeType::allTypes()) {
        for (auto extension : NodeType::pathExtensions(type)) {
            // Detection compares extensions as given, without folding case, so an entry with a
            // capital letter would never match an ordinary lower-case extension.
            EXPECT_EQ(types::asciiLowercased(extension), extension) << "table entries are lower case";
        }
    }
    // The sizes are pinned, so adding or removing a table entry means changing the number here
    // too. An empty table means that the kind can't be reached by that route: photosLibrary has no
    // extensions and depends on its identifier.
    EXPECT_EQ(NodeType::pathExtensions(NodeType::archive).size(), 18u);
    EXPECT_TRUE(NodeType::pathExtensions(NodeType::photosLibrary).empty());
    EXPECT_TRUE(NodeType::typeIdentifiers(NodeType::iTunesLibrary).empty());
    EXPECT_EQ(NodeType::typeIdentifiers(NodeType::iPhotoLibrary).size(), 2u);
    EXPECT_EQ(NodeType::documentExcludedTypeIdentifiers().front(), ids::json);
}

class NodeTypeDetectionTests : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(NodeTypeDetectionTests, Detects) {
    // Comparing raw values rather than kinds makes a failure show readable text such as "Video"
    // against "Other".
    EXPECT_EQ(NodeType::detectTypeOfNodeWithAttributes(GetParam().attributes).rawValue(), GetParam().expected.rawValue());
}

// clang-format off
const DetectionCase kDetectionCases[] = {
    // The extension step comes before any identifier test, whatever the identifier says.
    DetectionCase{"movExtensionWinsOverItsIdentifier", {"mov", false, ids::jpeg, regular}, NodeType::video},
    DetectionCase{"movInCapitalsGoesToIdentifiers", {"MOV", false, "com.apple.quicktime-movie", regular}, NodeType::video},
    DetectionCase{"movInCapitalsWithoutIdentifier", {"MOV", false, std::nullopt, regular}, NodeType::other},
    // A later kind's extension beats an earlier kind's identifier: "zip" (archive, last) against
    // an image identifier (image, second).
    DetectionCase{"laterExtensionBeatsEarlierIdentifier", {"zip", false, ids::jpeg, regular}, NodeType::archive},
    DetectionCase{"identifierThroughHierarchy", {"jpg", false, ids::jpeg, regular}, NodeType::image},
    DetectionCase{"pdfIsDocument", {"pdf", false, ids::pdf, regular}, NodeType::document},
    DetectionCase{"plainTextIsDocument", {"txt", false, "public.plain-text", regular}, NodeType::document},
    // Data files that are text to the registry are never documents.
    DetectionCase{"jsonIsOther", {"json", false, ids::json, regular}, NodeType::other},
    DetectionCase{"xmlIsOther", {"xml", false, ids::xml, regular}, NodeType::other},
    DetectionCase{"xmlPlistIsOther", {"plist", false, ids::xmlPropertyList, regular}, NodeType::other},
    DetectionCase{"binaryPlistIsOther", {"plist", false, ids::binaryPropertyList, regular}, NodeType::other},
    DetectionCase{"plistIsOther", {std::nullopt, false, ids::propertyList, regular}, NodeType::other},
    // An excluded identifier drops documents even when the extension names a document.
    DetectionCase{"excludedIdentifierDropsDocumentByExtension", {"xhtml", false, ids::xml, regular}, NodeType::other},
    DetectionCase{"documentExtensionWithoutIdentifier", {"xhtml", false, std::nullopt, regular}, NodeType::document},
    // Symbolic links can only become applications.
    DetectionCase{"symlinkWithImageExtension", {"eps", false, ids::image, linkNode}, NodeType::other},
    DetectionCase{"symlinkToValidApp", {"app", false, std::nullopt, linkNode, false, true}, NodeType::macApplication},
    DetectionCase{"symlinkToValidAppByIdentifier", {std::nullopt, false, ids::applicationBundle, linkNode, true, true}, NodeType::macApplication},
    DetectionCase{"symlinkLinkIdentifier", {"app", false, ids::symlink, linkNode, false, false}, NodeType::other},
    DetectionCase{"appFolderWithoutValidBundle", {"app", false, ids::applicationBundle, directory, true, false}, NodeType::other},
    DetectionCase{"appFolderWithValidBundle", {"app", false, ids::applicationBundle, directory, true, true}, NodeType::macApplication},
    // Photos libraries only with the media-library switch on.
    DetectionCase{"photosLibraryWithSwitch", {"photoslibrary", true, ids::photosLibrary, directory, true}, NodeType::photosLibrary},
    DetectionCase{"photosLibraryWithoutSwitch", {"photoslibrary", false, ids::photosLibrary, directory, true}, NodeType::other},
    DetectionCase{"photosLibraryWithoutBundleInfo", {"photoslibrary", true, ids::photosLibrary, directory, false}, NodeType::other},
    DetectionCase{"apertureProjectWithBundleInfo", {"approject", false, std::nullopt, directory, true}, NodeType::apertureLibrary},
    DetectionCase{"apertureProjectWithoutBundleInfo", {"approject", false, std::nullopt, directory, false}, NodeType::other},
    DetectionCase{"iPhotoLibrary", {"photolibrary", false, ids::iPhotoLibrary, directory, true}, NodeType::iPhotoLibrary},
    DetectionCase{"migratedIPhotoLibrary", {std::nullopt, false, ids::migratedPhotoLibrary, directory, true}, NodeType::iPhotoLibrary},
    DetectionCase{"ipaFile", {"ipa", false, "com.apple.itunes.ipa", regular}, NodeType::mobileApplication},
    DetectionCase{"ipaFolderIsNoMobileApplication", {"ipa", false, ids::folder, directory}, NodeType::other},
    // An ipa is a zip archive to the registry; as a folder only its identifier could make it one.
    DetectionCase{"ipaIdentifierOnFolderFallsToArchive", {std::nullopt, false, "com.apple.itunes.ipa", directory}, NodeType::archive},
    DetectionCase{"nothingKnown", {std::nullopt, true, std::nullopt, directory, true, true}, NodeType::other},
    DetectionCase{"nothingKnownRegular", {std::nullopt, false, std::nullopt, regular}, NodeType::other},
    DetectionCase{"unknownExtensionUnknownIdentifier", {"qqq", false, "dyn.mime.application/x-qqq", regular}, NodeType::other},
    DetectionCase{"iTunesLibraryIsNeverDetected", {"itl", true, std::nullopt, regular, true}, NodeType::other},
    DetectionCase{"diskImageByIdentifier", {std::nullopt, false, ids::diskImage, regular}, NodeType::archive},
    DetectionCase{"oggByExtensionOnFolder", {"ogg", false, ids::folder, directory}, NodeType::audio},
};
// ValuesIn copies the rows, so the table must be defined above this line and be initialised first.
// The lambda replaces the default numeric suffixes with the row names, which lets a single case be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Table, NodeTypeDetectionTests, ::testing::ValuesIn(kDetectionCases), [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(NodeTypeTests, AFolderNamedLikeAnImageIsAFolderToDetection) {
    // The registry types a folder by its kind, not its name; detection still sees "jpg" though,
    // and "jpg" is in no extension table.
    const auto folderType = typeOfItem("Trip.jpg", types::ItemKind::directory);
    EXPECT_EQ(folderType, ids::folder);
    // The folder identifier leads to no kind and the extension adds nothing, so the result is the
    // fallback, even with the media-library switch on.
    EXPECT_EQ(NodeType::detectTypeOfNodeWithAttributes({"jpg", true, folderType, directory}), NodeType::other);
    const auto fileType = typeOfItem("Trip.jpg", types::ItemKind::regularFile);
    // Same extension and same switch as above; only the identifier and vnode type differ, and the
    // identifier alone carries the file to image.
    EXPECT_EQ(NodeType::detectTypeOfNodeWithAttributes({"jpg", true, fileType, regular}), NodeType::image);
}

TEST(NodeTypeTests, UpperCaseExtensionIsTypedByTheRegistry) {
    // The registry matches extensions without regard to case, detection's tables do not: the
    // identifier carries a capitalised movie to `video`.
    const auto type = typeOfItem("Clip.MOV", types::ItemKind::regularFile);
    // Without an identifier the same "MOV" ends as other, as a row of the table shows, so this
    // result rests wholly on what the registry returned.
    EXPECT_EQ(NodeType::detectTypeOfNodeWithAttributes({"MOV", false, type, regular}), NodeType::video);
}

TEST(NodeTypeTests, JSONIsTheRawValue) {
    auto exported = NodeType(NodeType::photosLibrary).exportJSON();
    // ASSERT rather than EXPECT, because the next line dereferences the result and must not run on
    // a failed one.
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported->stringValue(), std::optional<std::string>("PhotosLibrary"));
    auto imported = NodeType::importJSON(Value("Video"));
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(*imported, NodeType::video);
    // Import is as strict as fromRawValue: wrong case fails, and a number is refused with an error
    // result instead of being converted or mapped to other.
    EXPECT_FALSE(NodeType::importJSON(Value("video")).ok());
    EXPECT_FALSE(NodeType::importJSON(Value(3)).ok());
}

TEST(NodeTypeTests, DetectionFromManyThreadsAgrees) {
    std::vector<std::thread> threads;
    // One slot per thread, sized before any thread starts and never resized, so the threads write
    // to separate elements and need no lock or atomic.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes t while earlier threads are
        // still running.
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 500; ++i) {
                // "MOV" matches no lower-case table entry, so each pass has to go on to the
                // identifier; the json call below takes the path of the excluded document
                // identifiers. Together that makes 4 × 500 × 2 = 4000 detections.
                if (NodeType::detectTypeOfNodeWithAttributes({"MOV", false, "com.apple.quicktime-movie", regular}) !=
                    NodeType::video)
                    ++mismatches[t];
                if (NodeType::detectTypeOfNodeWithAttributes({"json", false, ids::json, regular}) != NodeType::other)
                    ++mismatches[t];
            }
        });
    }
    // Joining comes before the counts are read, which makes the threads' writes visible here. A
    // thread destroyed while still joinable would also terminate the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
