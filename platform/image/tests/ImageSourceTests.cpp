/*
 * Exercises the path from encoded bytes or a file to an opened source, then to its facts and its
 * pixels. Most inputs are built in code by the fixtures and opened from memory; the last test goes
 * through real files. Failures are expected at two stages: damaged or unknown input is refused at
 * opening with kInvalidImage, while a source that opens may still fail when a thumbnail or the
 * full image is asked for. Colours are compared with a tolerance, because several of the encoders
 * lose detail.
 */
#include "platform/image/ImageSource.h"

#include <gtest/gtest.h>

#include <QColorSpace>

#include <cstdlib>
#include <fstream>
#include <random>
#include <unistd.h>

#include "platform/image/tests/ImageFixtures.h"

namespace quorin::image {
namespace {

using fixtures::Bytes;

Result<ImageSource> openBytes(const Bytes& bytes) { return ImageSource::openData(bytes); }

// Adds up the differences of red, green and blue and ignores alpha, so a limit in a test is shared
// by the three channels. For example (90, 120, 150) against (92, 119, 151) gives 2 + 1 + 1 = 4.
// Tests that care about alpha check it separately.
int colourDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

QRgb centre(const Bitmap& image) { return image.pixel(image.width() / 2, image.height() / 2); }

TEST(ImageSourceTests, JpegReportsStoredSizeAndOrientationTurnsIt) {
    const Bytes jpeg = fixtures::withExif(fixtures::encodeJpeg(fixtures::solid(4000, 3000, qRgb(90, 120, 150)), 60),
                                          fixtures::exifBlock([](Exiv2::ExifData& d) { d["Exif.Image.Orientation"] = uint16_t(6); }));
    auto source = openBytes(jpeg);
    ASSERT_TRUE(source.ok()) << describe(source.error());
    EXPECT_EQ(source->format(), ImageFormat::jpeg);
    EXPECT_EQ(source->storedSize(), (PixelSize{4000, 3000}));
    EXPECT_EQ(source->orientation(), 6);
    // The pixel width among the properties is the stored one as well, not the width after turning.
    EXPECT_EQ(integerValue(source->properties().values, key::kPixelWidth), 4000);
    // Orientation 6 is a quarter turn and swaps the sides. Orientation 4 is a mirror image and a
    // missing orientation means no turn, so both leave the size as it is.
    EXPECT_EQ(orientedSize(source->storedSize(), source->orientation()), (PixelSize{3000, 4000}));
    EXPECT_EQ(orientedSize({4000, 3000}, 4), (PixelSize{4000, 3000}));
    EXPECT_EQ(orientedSize({4000, 3000}, std::nullopt), (PixelSize{4000, 3000}));

    // The thumbnail keeps the stored orientation; the caller turns it if it wants to.
    auto thumbnail = source->createThumbnail(256);
    ASSERT_TRUE(thumbnail.ok()) << describe(thumbnail.error());
    // The longer side is brought to 256, a factor of 0.064, which makes 3000 into 192. A turned
    // thumbnail would be 192 × 256.
    EXPECT_EQ(fixtures::sizeOf(*thumbnail), QSize(256, 192));
    EXPECT_EQ(qAlpha(centre(*thumbnail)), 255);
    EXPECT_LE(colourDistance(centre(*thumbnail), qRgb(90, 120, 150)), 6);
}

TEST(ImageSourceTests, SmallImagesAreNeverEnlarged) {
    auto source = openBytes(fixtures::encodeJpeg(fixtures::pattern(200, 100)));
    ASSERT_TRUE(source.ok());
    auto thumbnail = source->createThumbnail(256);
    ASSERT_TRUE(thumbnail.ok());
    // The limit of 256 is above the longer side of 200, so the picture keeps its own size.
    EXPECT_EQ(fixtures::sizeOf(*thumbnail), QSize(200, 100));
    auto full = source->createImage();
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(fixtures::sizeOf(*full), QSize(200, 100));
}

TEST(ImageSourceTests, EmbeddedThumbnailIsUsedOnlyWhenItShowsTheWholeImage) {
    // The main image is red and the embedded thumbnails are blue, so the colour of the result
    // tells which of the two it was made from.
    const Bytes mainImage = fixtures::encodeJpeg(fixtures::solid(1000, 600, qRgb(220, 30, 30)));
    struct Case {
        int thumbWidth, thumbHeight;
        bool used;
    };
    // The main image is 5:3. A thumbnail of 160 × 96 has the same shape and may stand in for it;
    // 160 × 120 is 4:3, as with black bars or a crop, and 96 × 160 is upright, so both must be
    // passed over.
    for (const Case& c : {Case{160, 96, true}, Case{160, 120, false}, Case{96, 160, false}}) {
        const Bytes thumb = fixtures::encodeJpeg(fixtures::solid(c.thumbWidth, c.thumbHeight, qRgb(30, 30, 220)));
        auto source = openBytes(fixtures::withExif(mainImage, fixtures::exifBlock([](Exiv2::ExifData& d) {
            d["Exif.Image.Software"] = "Fixture";
        }, thumb)));
        ASSERT_TRUE(source.ok()) << describe(source.error());
        // Reports that the file holds a thumbnail, even in the cases where its shape keeps it from
        // being used.
        EXPECT_TRUE(source->hasEmbeddedThumbnail());
        auto thumbnail = source->createThumbnail(256);
        ASSERT_TRUE(thumbnail.ok());
        SCOPED_TRACE(std::to_string(c.thumbWidth) + "x" + std::to_string(c.thumbHeight));
        if (c.used) {
            // The embedded thumbnail is smaller than the 256 asked for and is returned at its own
            // size, not enlarged.
            EXPECT_EQ(fixtures::sizeOf(*thumbnail), QSize(c.thumbWidth, c.thumbHeight));
            EXPECT_LE(colourDistance(centre(*thumbnail), qRgb(30, 30, 220)), 12);
        } else {
            // Scaled from the main image: 600 × 256 / 1000 = 153.6, rounded to 154.
            EXPECT_EQ(fixtures::sizeOf(*thumbnail), QSize(256, 154));
            EXPECT_LE(colourDistance(centre(*thumbnail), qRgb(220, 30, 30)), 12);
        }
        // The full image never comes from the thumbnail.
        auto full = source->createImage();
        ASSERT_TRUE(full.ok());
        EXPECT_EQ(fixtures::sizeOf(*full), QSize(1000, 600));
    }
}

TEST(ImageSourceTests, GreyAndCmykJpegsComeOutAsArgb) {
    const Bytes grey(64 * 48, 77);
    auto greySource = openBytes(fixtures::encodeJpegRaw(grey.data(), 64, 48, TJPF_GRAY, TJSAMP_GRAY));
    ASSERT_TRUE(greySource.ok());
    auto greyImage = greySource->createImage();
    ASSERT_TRUE(greyImage.ok()) << describe(greyImage.error());
    // Grey files have no alpha channel, so the decoder has to fill it in as opaque.
    EXPECT_EQ(qAlpha(centre(*greyImage)), 255);
    EXPECT_LE(colourDistance(centre(*greyImage), qRgb(77, 77, 77)), 3);

    // TurboJPEG writes YCCK with an Adobe marker, whose files store ink inverted (255 = no ink):
    // no cyan, full magenta and yellow, no black is red.
    Bytes cmyk(64 * 48 * 4);
    for (std::size_t i = 0; i < cmyk.size(); i += 4) {
        cmyk[i] = 255; cmyk[i + 1] = 0; cmyk[i + 2] = 0; cmyk[i + 3] = 255;
    }
    auto cmykSource = openBytes(fixtures::encodeJpegRaw(cmyk.data(), 64, 48, TJPF_CMYK, TJSAMP_444));
    ASSERT_TRUE(cmykSource.ok());
    auto cmykImage = cmykSource->createThumbnail(32);
    ASSERT_TRUE(cmykImage.ok()) << describe(cmykImage.error());
    // Asking for 32 also sends the CMYK picture through scaling: 64 × 48 is halved to 32 × 24.
    EXPECT_EQ(fixtures::sizeOf(*cmykImage), QSize(32, 24));
    EXPECT_LE(colourDistance(centre(*cmykImage), qRgb(255, 0, 0)), 12);
}

TEST(ImageSourceTests, IncompleteFilesAreInvalidAtOpen) {
    const QImage picture = fixtures::pattern(400, 300);
    const Bytes jpeg = fixtures::encodeJpeg(picture);
    const Bytes png = fixtures::encodeWithQt(picture, "png");
    const Bytes heic = fixtures::encodeHeic(picture);
    const Bytes webp = fixtures::encodeWithQt(picture, "webp");
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The cuts are fractions of each file, so 0.02 leaves just the first bytes of the JPEG. Empty
    // input and plain text must end in the same error as a cut picture, not in one of their own.
    for (const Case& c : {Case{"jpeg", fixtures::truncated(jpeg, 0.6)}, Case{"jpeg header only", fixtures::truncated(jpeg, 0.02)},
                          Case{"png", fixtures::truncated(png, 0.7)}, Case{"heic", fixtures::truncated(heic, 0.8)},
                          Case{"webp", fixtures::truncated(webp, 0.5)}, Case{"empty", Bytes{}},
                          Case{"unknown", Bytes{'h', 'e', 'l', 'l', 'o'}}}) {
        SCOPED_TRACE(c.name);
        auto source = openBytes(c.bytes);
        ASSERT_FALSE(source.ok());
        EXPECT_EQ(source.error().domain(), kErrorDomain);
        EXPECT_EQ(source.error().code(), kInvalidImage);
    }
    // The uncut files have to open, which shows that the refusals above come from the cut and not
    // from a format that cannot be read here.
    for (const Bytes* complete : {&jpeg, &png, &heic, &webp}) {
        EXPECT_TRUE(openBytes(*complete).ok());
    }
}

TEST(ImageSourceTests, JpegWithTrailingDataIsComplete) {
    Bytes jpeg = fixtures::encodeJpeg(fixtures::pattern(300, 200));
    const Bytes original = jpeg;
    // These bytes follow the end-of-image marker, so a completeness check that looks for the
    // marker in the last two bytes would wrongly refuse this file.
    jpeg.insert(jpeg.end(), {'t', 'r', 'a', 'i', 'l', 'e', 'r'});
    auto source = openBytes(jpeg);
    ASSERT_TRUE(source.ok()) << describe(source.error());
    EXPECT_TRUE(source->createImage().ok());
    // Cut inside the scan, then padded: no end-of-image marker anywhere, so incomplete.
    Bytes cut = fixtures::truncated(original, 0.5);
    cut.insert(cut.end(), 100, 0x00);
    auto damaged = openBytes(cut);
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().code(), kInvalidImage);
}

TEST(ImageSourceTests, CorruptJpegStreamFailsToDecode) {
    Bytes jpeg = fixtures::encodeJpeg(fixtures::pattern(300, 200));
    // Point the scan at a component the frame does not have.
    for (std::size_t i = 2; i + 5 < jpeg.size(); ++i) {
        // FF DA starts the scan header. Two length bytes and the component count follow, so the
        // byte at i + 5 is the first component's identifier.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            jpeg[i + 5] = 0x7F;
            break;
        }
    }
    auto source = openBytes(jpeg);
    // The start and end markers are still in place, so opening succeeds and the damage comes to
    // light when the pixels are decoded. That is why the code below is kDecodingFailed and not
    // kInvalidImage.
    ASSERT_TRUE(source.ok());
    auto image = source->createThumbnail(256);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().code(), kDecodingFailed);
}

TEST(ImageSourceTests, RandomDamageNeverEndsTheProcess) {
    const Bytes jpeg = fixtures::withExif(fixtures::encodeJpeg(fixtures::pattern(200, 150)),
                                          fixtures::exifBlock([](Exiv2::ExifData& d) { d["Exif.Image.Orientation"] = uint16_t(3); }));
    const Bytes png = fixtures::encodeWithQt(fixtures::pattern(200, 150), "png");
    // The fixed seed repeats the same damage on each run, so a crash can be reproduced.
    std::mt19937 random(42);
    int decoded = 0;
    int refused = 0;
    for (const Bytes* original : {&jpeg, &png}) {
        for (int round = 0; round < 60; ++round) {
            Bytes damaged = *original;
            std::uniform_int_distribution<std::size_t> where(0, damaged.size() - 1);
            // Positions may repeat and a new byte may equal the old one, so up to eight bytes
            // change in a round. The size stays the same.
            for (int k = 0; k < 8; ++k) damaged[where(random)] = static_cast<std::uint8_t>(random());
            auto source = openBytes(damaged);
            if (!source) {
                ++refused;
                continue;
            }
            auto image = source->createThumbnail(128);
            if (image) {
                EXPECT_FALSE(image->isNull());
                ++decoded;
            } else {
                ++refused;
            }
        }
    }
    // Two originals × 60 rounds make 120, and each round adds one to either counter. How many
    // decode is left open; what matters is that the loop gets this far without a crash or an
    // escaping exception.
    EXPECT_EQ(decoded + refused, 120);
}

TEST(ImageSourceTests, HugeClaimedSizesAreRefusedBeforeDecoding) {
    const Bytes png = fixtures::encodeWithQt(fixtures::pattern(64, 64), "png");
    const Bytes jpeg = fixtures::encodeJpeg(fixtures::pattern(64, 64));
    struct Case {
        const char* name;
        Bytes bytes;
        PixelSize claimed;
    };
    // The files really hold 64 × 64 pixels. At four bytes a pixel the claims would need about 40
    // GB, 2.4 GB and 16.9 GB. The first pixel count, 10 billion, does not fit in 32 bits, and the
    // last, 4.2 billion, does not fit in a signed 32-bit number, so the size check must count in a
    // wider type.
    for (const Case& c : {Case{"png 100k x 100k", fixtures::pngClaimingSize(png, 100000, 100000), {100000, 100000}},
                          Case{"png 200 x 3M", fixtures::pngClaimingSize(png, 200, 3000000), {200, 3000000}},
                          Case{"jpeg 65000 x 65000", fixtures::jpegClaimingSize(jpeg, 65000, 65000), {65000, 65000}}}) {
        SCOPED_TRACE(c.name);
        auto source = openBytes(c.bytes);
        // A reader may already reject the file at opening, which is accepted as long as the code
        // is kInvalidImage. If it opens, it must report the claimed size and refuse to decode.
        if (!source.ok()) {
            EXPECT_EQ(source.error().code(), kInvalidImage);
            continue;
        }
        EXPECT_EQ(source->storedSize(), c.claimed);
        // The small limit does not help: the size of the source counts, not that of the wanted
        // result.
        auto thumbnail = source->createThumbnail(256);
        ASSERT_FALSE(thumbnail.ok());
        EXPECT_EQ(thumbnail.error().code(), kImageTooLarge);
        EXPECT_FALSE(source->createImage().ok());
    }
}

TEST(ImageSourceTests, HeicUsesItsThumbnailAndIspeSize) {
    const QImage picture = fixtures::solid(640, 480, qRgb(40, 160, 90));
    const Bytes exif = fixtures::exifBlock([](Exiv2::ExifData& d) {
        d["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
        d["Exif.Image.Software"] = "Fixture 1.0";
    });
    // 0 makes a file without a thumbnail, 200 one with a thumbnail of 200 × 150.
    for (int thumbnailSize : {0, 200}) {
        SCOPED_TRACE(thumbnailSize);
        auto source = openBytes(fixtures::encodeHeic(picture, thumbnailSize, exif));
        ASSERT_TRUE(source.ok()) << describe(source.error());
        EXPECT_EQ(source->format(), ImageFormat::heif);
        // The size must be that of the main picture, also when the file holds a second, smaller
        // one.
        EXPECT_EQ(source->storedSize(), (PixelSize{640, 480}));
        EXPECT_EQ(source->orientation(), 1);
        ASSERT_TRUE(source->properties().exif.has_value());
        // One EXIF block feeds two groups of properties: the time taken is found under exif, the
        // software name under tiff.
        EXPECT_EQ(stringValue(*source->properties().exif, key::kExifDateTimeOriginal), "2024:05:06 07:08:09");
        ASSERT_TRUE(source->properties().tiff.has_value());
        EXPECT_EQ(stringValue(*source->properties().tiff, key::kTIFFSoftware), "Fixture 1.0");
        auto thumbnail = source->createThumbnail(256);
        ASSERT_TRUE(thumbnail.ok()) << describe(thumbnail.error());
        // The file's own 200-pixel thumbnail is not enlarged; without one the image is scaled down.
        EXPECT_EQ(fixtures::sizeOf(*thumbnail), thumbnailSize ? QSize(200, 150) : QSize(256, 192));
        EXPECT_LE(colourDistance(centre(*thumbnail), qRgb(40, 160, 90)), 15);
        auto full = source->createImage();
        ASSERT_TRUE(full.ok());
        EXPECT_EQ(fixtures::sizeOf(*full), QSize(640, 480));
    }
}

TEST(ImageSourceTests, HeicOrientationComesFromItsTransforms) {
    // The coded picture is 640 × 480 in every case; the transforms say how it is shown.
    struct Case {
        heif_orientation orientation;
        bool swapsSides;
    };
    // Three of these include a quarter turn, which swaps the sides; the half turn and the plain
    // mirror image do not.
    for (const Case& c : {Case{heif_orientation_rotate_90_cw, true}, Case{heif_orientation_rotate_270_cw, true},
                          Case{heif_orientation_rotate_180, false}, Case{heif_orientation_flip_horizontally, false},
                          Case{heif_orientation_rotate_90_cw_then_flip_vertically, true}}) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        // The thumbnail size has to be 0, since encodeHeic throws when a quarter turn is combined
        // with a thumbnail.
        auto source = openBytes(fixtures::encodeHeic(fixtures::pattern(640, 480), 0, {}, c.orientation));
        ASSERT_TRUE(source.ok()) << describe(source.error());
        EXPECT_EQ(source->storedSize(), (PixelSize{640, 480}));
        ASSERT_TRUE(source->orientation().has_value());
        EXPECT_EQ(orientationSwapsSides(source->orientation()), c.swapsSides);
        // Turns are unambiguous; which mirror axis is meant is read differently by different writers.
        if (c.orientation == heif_orientation_rotate_90_cw || c.orientation == heif_orientation_rotate_270_cw ||
            c.orientation == heif_orientation_rotate_180) {
            // The libheif constants have the same numbers as the EXIF orientations, for example 6
            // for a quarter turn clockwise, so they can be compared directly.
            EXPECT_EQ(source->orientation(), static_cast<int>(c.orientation));
        }
        // Pixels stay unturned, like those of every other format.
        auto thumbnail = source->createThumbnail(256);
        ASSERT_TRUE(thumbnail.ok()) << describe(thumbnail.error());
        // With the turn applied, the quarter-turned cases would come out as 192 × 256.
        EXPECT_EQ(fixtures::sizeOf(*thumbnail), QSize(256, 192));
    }
}

TEST(ImageSourceTests, QtFormatsReadThroughTheSameInterface) {
    const QImage picture = fixtures::solid(300, 200, qRgb(200, 100, 50));
    // Qt has no GIF writer, so GIF is read by the same reader path without a fixture here.
    for (const char* format : {"png", "bmp", "tiff", "webp"}) {
        SCOPED_TRACE(format);
        auto source = openBytes(fixtures::encodeWithQt(picture, format));
        ASSERT_TRUE(source.ok()) << describe(source.error());
        // Only bytes are passed in, with no file name, so the format has to be recognised from the
        // content.
        EXPECT_STREQ(formatName(source->format()), format);
        EXPECT_EQ(source->storedSize(), (PixelSize{300, 200}));
        auto thumbnail = source->createThumbnail(150);
        ASSERT_TRUE(thumbnail.ok()) << describe(thumbnail.error());
        EXPECT_EQ(fixtures::sizeOf(*thumbnail), QSize(150, 100));
        EXPECT_EQ(qAlpha(centre(*thumbnail)), 255);
        // One limit serves the four formats; it is this wide because WebP may be written with
        // loss.
        EXPECT_LE(colourDistance(centre(*thumbnail), qRgb(200, 100, 50)), 15);
    }
}

TEST(ImageSourceTests, PixelsAreNonPremultipliedSrgb) {
    QImage translucent(40, 40, QImage::Format_ARGB32);
    translucent.fill(qRgba(200, 100, 40, 128));
    auto alphaImage = openBytes(fixtures::encodeWithQt(translucent, "png"))->createImage();
    ASSERT_TRUE(alphaImage.ok());
    // With premultiplied pixels the colour here would be about (100, 50, 20), a distance of 170
    // from the expected one.
    const QRgb pixel = alphaImage->pixel(20, 20);
    EXPECT_EQ(qAlpha(pixel), 128);
    EXPECT_LE(colourDistance(pixel, qRgb(200, 100, 40)), 3);

    QImage wide = fixtures::solid(40, 40, qRgb(60, 170, 90));
    // Setting the colour space only labels the picture; the stored numbers stay 60, 170, 90 but
    // now stand for another colour.
    wide.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QColor expected = QColorSpace(QColorSpace::AdobeRgb).transformationToColorSpace(QColorSpace::SRgb).map(QColor(60, 170, 90));
    auto converted = openBytes(fixtures::encodeWithQt(wide, "png"))->createImage();
    ASSERT_TRUE(converted.ok());
    // A reader that ignored the profile would return the stored numbers, so the result must be
    // clearly away from them as well as close to the converted colour.
    EXPECT_GT(colourDistance(converted->pixel(20, 20), qRgb(60, 170, 90)), 10);
    EXPECT_LE(colourDistance(converted->pixel(20, 20), expected.rgb()), 3);

    // The same conversion applies to a JPEG's APP2 profile.
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    auto jpeg = openBytes(fixtures::withIccProfile(fixtures::encodeJpeg(fixtures::solid(40, 40, qRgb(60, 170, 90)), 100), adobe));
    ASSERT_TRUE(jpeg.ok());
    auto jpegImage = jpeg->createImage();
    ASSERT_TRUE(jpegImage.ok());
    // The limit is twice that of the PNG because JPEG loses a little even at quality 100.
    EXPECT_LE(colourDistance(jpegImage->pixel(20, 20), expected.rgb()), 6);

    // Sixteen bits per channel are read too.
    QImage deep(40, 40, QImage::Format_RGBA64);
    // The 8-bit colour is widened to 16 bits here and must come back to the same values after
    // reading.
    deep.fill(QColor(10, 220, 130));
    auto deepImage = openBytes(fixtures::encodeWithQt(deep, "png"))->createImage();
    ASSERT_TRUE(deepImage.ok());
    EXPECT_LE(colourDistance(deepImage->pixel(20, 20), qRgb(10, 220, 130)), 3);
}

// Makes a fresh directory with a unique name and removes it with its contents at the end of the
// scope, also when an ASSERT leaves the test early.
class TempDirectory {
public:
    TempDirectory() {
        const char* base = std::getenv("QUORIN_TEST_TMP");
        std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
        // The directory named by the environment variable may not exist yet, and mkdtemp creates
        // only the last part of a path.
        std::filesystem::create_directories(root);
        std::string pattern = (root / "image-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable string. It
        // returns a pointer into that string, which is copied into path_ before the string goes
        // away.
        path_ = ::mkdtemp(pattern.data());
    }
    // remove_all deletes a symbolic link itself and does not follow it.
    ~TempDirectory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(ImageSourceTests, FilesAreOpenedOnlyAsRegularFilesAndUnchanged) {
    TempDirectory dir;
    const Bytes jpeg = fixtures::encodeJpeg(fixtures::pattern(300, 200));
    const auto file = dir.path() / "photo \xff.jpg";  // a name that is not UTF-8
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    // The link points to a good photo, so its refusal below is due to its being a link and not to
    // its content.
    std::filesystem::create_symlink(file, dir.path() / "link.jpg");
    // Nobody writes to this pipe. A plain blocking open for reading would wait forever, so the
    // test would hang rather than fail.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.jpg").c_str(), 0600), 0);

    auto opened = ImageSource::open(file);
    ASSERT_TRUE(opened.ok()) << describe(opened.error());
    EXPECT_EQ(opened->storedSize(), (PixelSize{300, 200}));
    EXPECT_TRUE(opened->createThumbnail(256).ok());

    for (const char* name : {"link.jpg", "fifo.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        auto refused = ImageSource::open(dir.path() / name);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code(), kInvalidImage);
    }

    // Takes the identity of the file as it is on disk. Opening with it succeeds while it matches;
    // after the expected size is raised by one byte, the same file must be refused as changed.
    FileIdentity identity = FileIdentity::of(fileio::ReadOnlyFile::open(file).value().identity());
    EXPECT_TRUE(ImageSource::open(file, {}, identity).ok());
    *identity.size += 1;
    EXPECT_FALSE(ImageSource::open(file, {}, identity).ok());
}

}  // namespace
}  // namespace quorin::image
