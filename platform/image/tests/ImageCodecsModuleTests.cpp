// The image decoders as a program without them linked in meets them: through the module the build
// made, loaded with dlopen. This test program links the decoders in too, so the module's table is
// told apart from the linked one.

#include "platform/image/ImageCodecs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/codecs/CodecModule.h"
#include "platform/image/tests/ImageFixtures.h"

using namespace quorin::image;

namespace {

const ImageCodecs& moduleCodecs() {
    // The static result is made on the first call and kept for the whole program, so the tests
    // share one loaded module. A failure to find the module or to load it is kept too, and each
    // later call throws the same error.
    static const auto loaded = quorin::codecs::findModule(kImageCodecsModuleName).andThen(loadImageCodecs);
    // This throws instead of asserting because gtest's ASSERT macros need a function that returns
    // void. GoogleTest reports the exception as a failure of the calling test.
    if (!loaded) throw std::runtime_error(quorin::describe(loaded.error()));
    return **loaded;
}

}  // namespace

TEST(ImageCodecsModuleTests, theBuiltModuleDecodesAJpegAndReadsItsExif) {
    const ImageCodecs& codecs = moduleCodecs();
    ASSERT_TRUE(imageCodecs().ok());
    EXPECT_NE(&codecs, *imageCodecs()) << "the module's table must not be the linked-in one";

    const QImage picture = fixtures::solid(64, 48, qRgb(200, 40, 90));
    const auto jpeg = fixtures::withExif(fixtures::encodeJpeg(picture, 95), fixtures::exifBlock([](Exiv2::ExifData& d) {
                                             d["Exif.Image.Orientation"] = uint16_t(8);
                                         }));
    const ByteSource source = ByteSource::fromBytes(jpeg);
    auto decoded = codecs.decodeJpeg(source, 0, {});
    ASSERT_TRUE(decoded.ok()) << quorin::describe(decoded.error());
    // Orientation 8 is a quarter turn, yet the size stays 64 × 48 and not 48 × 64: the decoder
    // leaves the pixels as stored.
    EXPECT_EQ(fixtures::sizeOf(*decoded), QSize(64, 48));
    const QRgb centre = decoded->pixel(32, 24);
    // JPEG is lossy even at quality 95, so each channel may be off by up to 4.
    EXPECT_NEAR(qRed(centre), 200, 4);
    EXPECT_NEAR(qGreen(centre), 40, 4);
    EXPECT_NEAR(qBlue(centre), 90, 4);

    // The second argument limits the longer side, and 0 above meant full size. Here 64 shrinks to
    // 16, a quarter, so 48 becomes 12.
    auto scaled = codecs.decodeJpeg(source, 16, {});
    ASSERT_TRUE(scaled.ok()) << quorin::describe(scaled.error());
    EXPECT_EQ(fixtures::sizeOf(*scaled), QSize(16, 12));

    // This is the bare TIFF-structured block, without the "Exif" prefix that withExif puts before
    // it inside a JPEG.
    const auto block = fixtures::exifBlock([](Exiv2::ExifData& d) { d["Exif.Image.Orientation"] = uint16_t(8); });
    auto facts = codecs.readExifPayload(block.data(), block.size());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->orientation, 8);
}

TEST(ImageCodecsModuleTests, theBuiltModuleReadsPngThroughQt) {
    const auto png = fixtures::encodeWithQt(fixtures::pattern(30, 20), "png");
    const ByteSource source = ByteSource::fromBytes(png);
    auto facts = moduleCodecs().readQtImageFacts(source, ImageFormat::png);
    ASSERT_TRUE(facts.ok()) << quorin::describe(facts.error());
    EXPECT_EQ(facts->width, 30);
    EXPECT_EQ(facts->height, 20);
    auto image = moduleCodecs().decodeWithQt(source, ImageFormat::png, 0, {});
    ASSERT_TRUE(image.ok()) << quorin::describe(image.error());
    EXPECT_EQ(fixtures::sizeOf(*image), QSize(30, 20));
}

TEST(ImageCodecsModuleTests, aModuleThatIsNotThereIsAnErrorValue) {
    const std::filesystem::path missing = "/nonexistent/lib/quorin/quorin_image_codecs.so";
    auto loaded = loadImageCodecs(missing);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().is(quorin::codecs::kCodecModuleErrorDomain,
                                  static_cast<std::int64_t>(quorin::codecs::CodecModuleError::notLoadable)));
    // The error must carry the path that was tried, so that a report can name the file.
    EXPECT_EQ(loaded.error().infoString(quorin::Error::kFilePathKey), missing.string());
}
