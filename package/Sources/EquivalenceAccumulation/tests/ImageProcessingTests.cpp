/*
 * Follows an image file from disk to its facts and perceptual hashes. processImage asks the disk
 * admission for a session, opens the file and hands the image source to a handler, with the
 * session open until the handler is done. calculatePerceptualHashes decides from the rules, the
 * subject and the given size whether an image is hashed, and createHashableThumbnail supplies the
 * small picture. ImageFileFactsReader joins these steps for a file node. RecordingAdmission lets
 * the tests count requests and open sessions, and ScanRules objects are changed case by case to
 * steer the decision.
 */
#include "platform/toolchain/Sanitizers.h"

// Image decoding and scaling run in Qt's own thread pool, which is not built with the thread
// sanitizer and reports false races there; these tests run in the other builds only.
#if !defined(QUORIN_THREAD_SANITIZER)

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageFileFactsReader.h"
#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageOpening.h"
#include "EquivalenceAccumulation/Sources/ImageProcessing/PerceptualHashing.h"
#include "EquivalenceAccumulation/tests/HashingTestSupport.h"
#include "FileModel/Sources/FileModelError.h"
#include "FileServices/tests/MatchingTestSupport.h"
#include "platform/image/tests/ImageFixtures.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {
namespace {

namespace fixtures = image::fixtures;
using fixtures::Bytes;
using hashing_testing::RecordingAdmission;
using testing::TempDir;

// The view borrows the bytes, so it must not outlive them. Passing a temporary is fine within one
// call expression, because the temporary lives until that expression ends.
std::string_view asText(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

bool isFileModelError(const Error& error, FileModelError code) {
    return error.is(kFileModelErrorDomain, static_cast<std::int64_t>(code));
}

// Rules under which a 300x200 JPEG is hashed: both switches on, a threshold below that size, and
// only "gif" excluded. The tests change single settings from here to see what stops the hashing.
std::shared_ptr<ScanRules> hashingRules() {
    auto rules = ScanRules::make();
    rules->setSimilarsDetectionEnabled(true);
    rules->setSimilarImagesMatchAllowed(true);
    rules->setSimilarImageSizeThreshold(std::make_shared<const ImageSizeBox>(100, 100));
    rules->setPathExtensionsOfImagesToExcludeFromSimilarMatch({"gif"});
    return rules;
}

// Throws because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
image::ImageSource sourceOf(const Bytes& bytes) {
    auto source = image::ImageSource::openData(bytes);
    if (!source) throw std::runtime_error("fixture does not open");
    return std::move(source).value();
}

TEST(ImageProcessingTests, OneDiskSessionAroundTheRead) {
    TempDir folder;
    const auto path = folder.write("photo.jpg", asText(fixtures::encodeJpeg(fixtures::pattern(300, 200))));
    RecordingAdmission admission;
    // Starts at -1 so that a handler that did not run can be told from one that ran with no
    // session open.
    int openDuringHandler = -1;
    const auto processed = processImage(
        FileUrl(path),
        [&](const image::ImageSource& source) -> Result<void> {
            openDuringHandler = admission.openSessions();
            EXPECT_EQ(source.storedSize(), (image::PixelSize{300, 200}));
            return {};
        },
        admission);
    EXPECT_TRUE(processed.ok());
    EXPECT_EQ(openDuringHandler, 1);
    EXPECT_EQ(admission.openSessions(), 0);
    // One entry means that access was requested once for the whole read.
    EXPECT_EQ(admission.purposes(), std::vector<std::string>{kProcessImagePurpose});

    // The handler's own error is the result, and the session still ends.
    const auto failed = processImage(FileUrl(path), [](const image::ImageSource&) -> Result<void> { return Error("Test", 7); }, admission);
    ASSERT_FALSE(failed.ok());
    // Domain and code come back as the handler gave them, unlike failures to open or decode, which
    // are reported as invalidImage.
    EXPECT_TRUE(failed.error().is("Test", 7));
    EXPECT_EQ(admission.openSessions(), 0);
}

TEST(ImageProcessingTests, RefusedAccessAndUnreadableFiles) {
    TempDir folder;
    const Bytes png = fixtures::encodeWithQt(fixtures::pattern(300, 200), "png");
    const auto good = folder.write("good.png", asText(png));
    // Shared by every attempt in this test and checked once at the end: neither a refusal nor an
    // unreadable file may reach the handler.
    bool handlerRan = false;
    const auto handler = [&](const image::ImageSource&) -> Result<void> {
        handlerRan = true;
        return {};
    };

    // The file itself is a good image, so the error can only come from the refused session. It has
    // its own code, imageAccessFailed, which keeps it apart from a damaged file.
    RecordingAdmission refusing(false);
    const auto refused = processImage(FileUrl(good), handler, refusing);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(isFileModelError(refused.error(), FileModelError::imageAccessFailed));

    const auto fifo = folder.path() / "swapped.png";
    // A plain blocking open of a FIFO for reading waits for a writer, and there is none here.
    // Getting an error at all shows that the open does not hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link = folder.path() / "link.png";
    // The link leads to the valid image, so its failure shows that links are refused rather than
    // followed.
    std::filesystem::create_symlink(good, link);
    RecordingAdmission admission;
    for (const auto& path : {folder.write("truncated.png", asText(fixtures::truncated(png, 0.5))),
                             folder.write("text.png", "not an image"), folder.path() / "missing.png", fifo, link}) {
        SCOPED_TRACE(path.filename().string());
        const auto failed = processImage(FileUrl(path), handler, admission);
        ASSERT_FALSE(failed.ok());
        EXPECT_TRUE(isFileModelError(failed.error(), FileModelError::invalidImage));
        // The general code invalidImage hides the reason, so the original error has to stay
        // attached.
        EXPECT_NE(failed.error().underlying(), nullptr);
    }
    EXPECT_FALSE(handlerRan);
    EXPECT_EQ(admission.openSessions(), 0);
}

TEST(ImageProcessingTests, AFileChangedSinceTheWalkIsNotRead) {
    TempDir folder;
    const auto path = folder.write("photo.png", asText(fixtures::encodeWithQt(fixtures::pattern(300, 200), "png")));
    // The identity is taken from the opened file and passed to processImage as the expected one.
    auto walked = image::FileIdentity::of(fileio::ReadOnlyFile::open(path).value().identity());
    const auto handler = [](const image::ImageSource&) -> Result<void> { return {}; };
    RecordingAdmission admission;
    EXPECT_TRUE(processImage(FileUrl(path), handler, admission, {walked, {}}).ok());
    *walked.size += 1;
    // Only the expected size was moved by one byte. The file is untouched, so the refusal comes
    // from the comparison and not from the decoding.
    EXPECT_FALSE(processImage(FileUrl(path), handler, admission, {walked, {}}).ok());
}

TEST(ImageProcessingTests, HashingDecision) {
    const auto jpeg = sourceOf(fixtures::encodeJpeg(fixtures::pattern(300, 200)));
    const ImageSize size(300, 200);
    struct Case {
        const char* name;
        std::function<void(ScanRules&)> rules;
        ImageHashingSubject subject;
        ImageSize size;
        bool hashed;
    };
    const auto none = [](ScanRules&) {};
    // The file's extension is lowered before the lookup but the excluded entries are not: "GIF"
    // meets the entry "gif", while the entry "JPG" does not even match the extension "JPG". The
    // threshold rejects an image only if both sides are below it: 300x200 fails against 301x201
    // but passes against 301x200, where the height is equal. A missing type does not prevent
    // hashing, a missing or empty extension does.
    for (const Case& c : {
             Case{"hashed", none, {"jpg", "public.jpeg"}, size, true},
             Case{"similar images off", [](ScanRules& r) { r.setSimilarImagesMatchAllowed(false); }, {"jpg", "public.jpeg"}, size, false},
             Case{"similars detection off", [](ScanRules& r) { r.setSimilarsDetectionEnabled(false); }, {"jpg", "public.jpeg"}, size, false},
             Case{"no extension", none, {std::nullopt, "public.jpeg"}, size, false},
             Case{"empty extension", none, {"", "public.jpeg"}, size, false},
             Case{"excluded extension", none, {"gif", "public.jpeg"}, size, false},
             Case{"excluded extension in capitals", none, {"GIF", "public.jpeg"}, size, false},
             Case{"an entry in capitals matches nothing", [](ScanRules& r) { r.setPathExtensionsOfImagesToExcludeFromSimilarMatch({"JPG"}); },
                  {"JPG", "public.jpeg"}, size, true},
             Case{"smaller than the threshold both ways", [](ScanRules& r) { r.setSimilarImageSizeThreshold(std::make_shared<const ImageSizeBox>(301, 201)); },
                  {"jpg", "public.jpeg"}, size, false},
             Case{"smaller one way only", [](ScanRules& r) { r.setSimilarImageSizeThreshold(std::make_shared<const ImageSizeBox>(301, 200)); },
                  {"jpg", "public.jpeg"}, size, true},
             Case{"no type", none, {"jpg", std::nullopt}, size, true},
         }) {
        SCOPED_TRACE(c.name);
        // Fresh rules for each case, since the case changes them in place.
        auto rules = hashingRules();
        c.rules(*rules);
        const auto hashes = calculatePerceptualHashes(c.subject, jpeg, *rules, c.size, ImageProcessingSwitches{true, false});
        EXPECT_EQ(hashes.has_value(), c.hashed);
    }
}

TEST(ImageProcessingTests, HeicAndPictSwitches) {
    const QImage picture = fixtures::pattern(640, 480, 11);
    // 200 is the longer side of the embedded thumbnail, which for a 640x480 picture makes it
    // 200x150.
    const auto heic = sourceOf(fixtures::encodeHeic(picture, 200));
    const auto png = sourceOf(fixtures::encodeWithQt(picture, "png"));
    const auto rules = hashingRules();
    const ImageSize size(640, 480);
    const ImageHashingSubject heicSubject{"heic", types::identifiers::heic};
    const ImageHashingSubject pictSubject{"pict", types::identifiers::pict};

    // With HEIC processing the file's own thumbnail is taken, whatever its size.
    const auto fromThumbnail = createHashableThumbnail(heicSubject, heic, size.width, size.height, {true, false});
    ASSERT_TRUE(fromThumbnail.has_value());
    EXPECT_EQ(fixtures::sizeOf(*fromThumbnail), QSize(200, 150));
    const auto fromSource = createHashableThumbnail(heicSubject, heic, size.width, size.height, {false, false});
    ASSERT_TRUE(fromSource.has_value());
    // With the HEIC switch off the picture is scaled from the image itself, and its longer side is
    // bounded by TZThumbnailMaxSize.
    EXPECT_LE(std::max(fromSource->width(), fromSource->height()), TZThumbnailMaxSize);
    EXPECT_TRUE(calculatePerceptualHashes(heicSubject, heic, *rules, size, {true, false}).has_value());
    EXPECT_TRUE(calculatePerceptualHashes(heicSubject, heic, *rules, size, {false, false}).has_value());
    // Another format never takes the HEIC road.
    EXPECT_EQ(decodeHEICThumbnail(png), std::nullopt);

    // The bytes are a PNG; the subject's type alone brings the PICT switch into play. With that
    // switch off there is no hash, with it on the same bytes are hashed.
    EXPECT_EQ(calculatePerceptualHashes(pictSubject, png, *rules, size, {true, false}), std::nullopt);
    EXPECT_TRUE(calculatePerceptualHashes(pictSubject, png, *rules, size, {true, true}).has_value());
}

TEST(ImageProcessingTests, AnImageTooSmallToHashGetsNoHashAndNoError) {
    const auto rules = hashingRules();
    const ImageHashingSubject subject{"png", "public.png"};
    // The facts claim a size the pixels do not have: what decodes is too small, so there is no hash.
    const auto tiny = sourceOf(fixtures::encodeWithQt(fixtures::pattern(20, 20), "png"));
    // The claimed 400x300 passes the 100x100 threshold, so the work goes on to decoding, where the
    // real 20x20 pixels end it with no value.
    EXPECT_EQ(calculatePerceptualHashes(subject, tiny, *rules, ImageSize(400, 300), {}), std::nullopt);
}

// Gives each test its own folder, node factory and admission, so recorded purposes and open
// sessions start from zero. Nodes are built with a reference to the factory, which as a fixture
// member outlives the nodes local to a test.
class ImageFileFactsReaderTests : public ::testing::Test {
protected:
    // By default the node has no resource ID or modification time, and its size is 0. Such a node
    // is still read although the file is not empty; to have the file checked against the walk, a
    // test passes all three.
    std::shared_ptr<MatchingFileNode> nodeFor(const std::string& name, std::optional<std::string> uti,
                                              std::optional<archive::Bytes> resourceID = std::nullopt, std::int64_t size = 0,
                                              std::optional<std::int64_t> modificationTime = std::nullopt) {
        NodeAttributes::Fields fields;
        fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        fields.dateOfModification = fields.dateOfCreation;
        fields.exactSize = size;
        fields.UTIType = std::move(uti);
        fields.fileResourceID = std::move(resourceID);
        fields.modificationTime = modificationTime;
        // Located where the file is: a reopened file is opened beneath its scan location.
        return std::make_shared<MatchingFileNode>(*factory_, matchingtest::locationOf(name, folder_.path().native()),
                                                  std::make_shared<NodeAttributes>(std::move(fields)), nullptr);
    }

    TempDir folder_;
    std::shared_ptr<matchingtest::FakeFactory> factory_ = std::make_shared<matchingtest::FakeFactory>();
    RecordingAdmission admission_;
};

TEST_F(ImageFileFactsReaderTests, FactsAndHashesFromOneRead) {
    const auto path = folder_.write("photo.jpg", asText(fixtures::withExif(fixtures::encodeJpeg(fixtures::pattern(400, 300)),
                                                                           fixtures::exifBlock([](Exiv2::ExifData& d) {
                                                                               d["Exif.Image.Orientation"] = uint16_t(6);
                                                                           }))));
    const auto node = nodeFor("photo.jpg", "public.jpeg");
    const ImageFileFactsReader reader(admission_, ImageProcessingSwitches{true, false});
    const auto rules = ExtendedScanRules::make();
    rules->setSimilarsDetectionEnabled(true);
    rules->setSimilarImagesMatchAllowed(true);
    rules->setSimilarImageSizeThreshold(std::make_shared<const ImageSizeBox>(100, 100));

    const auto withHash = reader.readImage({FileUrl(path), *node, nullptr, true, *rules});
    ASSERT_TRUE(withHash.ok());
    // Orientation 6 turns the stored 400x300 into 300x400.
    EXPECT_EQ(withHash->imageInfo->size(), ImageSize(300, 400));
    ASSERT_TRUE(withHash->imageHash.has_value());
    EXPECT_EQ(withHash->imageHash->size(), 4u);
    // Facts and hash were both requested, yet only one session was asked for, so one read served
    // both.
    EXPECT_EQ(admission_.purposes().size(), 1u);

    const auto withoutHash = reader.readImage({FileUrl(path), *node, nullptr, false, *rules});
    ASSERT_TRUE(withoutHash.ok());
    EXPECT_FALSE(withoutHash->imageHash.has_value());

    // Known facts are kept; their size decides the threshold (here both sides below it: no hash).
    rules->setSimilarImageSizeThreshold(std::make_shared<const ImageSizeBox>(300, 300));
    // The file's own 300x400 is not below 300x300 on either side and would be hashed. The known
    // 10x10 is below on both, so the missing hash proves that the known size was used.
    const auto known = matchingtest::imageOfSize(10, 10);
    const auto kept = reader.readImage({FileUrl(path), *node, known, true, *rules});
    ASSERT_TRUE(kept.ok());
    // The very object passed in is returned, not facts read anew from the file.
    EXPECT_EQ(kept->imageInfo, known);
    EXPECT_FALSE(kept->imageHash.has_value());
}

TEST_F(ImageFileFactsReaderTests, ErrorsOfTheReadAndOfTheFacts) {
    const auto rules = ExtendedScanRules::make();
    const ImageFileFactsReader reader(admission_, ImageProcessingSwitches{true, false});
    const auto text = folder_.write("text.jpg", "no image");
    const auto node = nodeFor("text.jpg", "public.jpeg");
    const auto unreadable = reader.readImage({FileUrl(text), *node, nullptr, false, *rules});
    ASSERT_FALSE(unreadable.ok());
    EXPECT_TRUE(isFileModelError(unreadable.error(), FileModelError::invalidImage));

    // The walk's identity is checked: a file rewritten since is not read as the node.
    const auto path = folder_.write("photo.png", asText(fixtures::encodeWithQt(fixtures::pattern(300, 200), "png")));
    struct stat facts {};
    ASSERT_EQ(::stat(path.c_str(), &facts), 0);
    // Builds the 16-byte resource ID: the device number in bytes 0 to 7 and the inode in bytes 8
    // to 15, lowest byte first. A device number of 0x0102 starts with 02, 01 and goes on with
    // zeros.
    archive::Bytes resourceID(16);
    for (std::size_t i = 0; i < 8; ++i) {
        resourceID[i] = static_cast<std::uint8_t>(std::uint64_t(facts.st_dev) >> (8 * i));
        resourceID[8 + i] = static_cast<std::uint8_t>(std::uint64_t(facts.st_ino) >> (8 * i));
    }
    // Whole seconds and the rest are joined into nanoseconds: 5 s and 7 ns give 5000000007.
    const std::int64_t modified = std::int64_t(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec;
    const auto same = nodeFor("photo.png", "public.png", resourceID, facts.st_size, modified);
    EXPECT_TRUE(reader.readImage({FileUrl(path), *same, nullptr, false, *rules}).ok());
    // One nanosecond of difference is enough to refuse, so the time must not be rounded anywhere
    // between node and file.
    const auto rewritten = nodeFor("photo.png", "public.png", resourceID, facts.st_size, modified + 1);
    const auto refused = reader.readImage({FileUrl(path), *rewritten, nullptr, false, *rules});
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(isFileModelError(refused.error(), FileModelError::invalidImage));
    // The sessions have ended after the failed reads as well as after the successful one.
    EXPECT_EQ(admission_.openSessions(), 0);
}

}  // namespace
}  // namespace quorin

#endif  // !defined(QUORIN_THREAD_SANITIZER)
