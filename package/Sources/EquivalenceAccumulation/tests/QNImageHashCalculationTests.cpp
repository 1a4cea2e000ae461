/*
 * Checks the perceptual hash of an image, four 64-bit words, from file bytes down to the transform
 * behind it. Most file-based tests follow one path: open the bytes, make a thumbnail fit for
 * hashing, hash it, with an empty result if a step fails. Images are compared by counting
 * differing bits, with small limits for the same picture and larger ones for different pictures.
 * Other tests take single steps alone: the size rules, the order of words in a turned copy, and
 * the transform against a reference in double precision.
 */
#include "platform/toolchain/Sanitizers.h"

// Image decoding and scaling run in Qt's own thread pool, which is not built with the thread
// sanitizer and reports false races there; these tests run in the other builds only.
#if !defined(QUORIN_THREAD_SANITIZER)

#include "EquivalenceAccumulation/Sources/QNImageHashCalculation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>

#include "platform/image/tests/ImageFixtures.h"

namespace quorin {
namespace {

namespace fixtures = image::fixtures;
using fixtures::Bytes;

// The xor leaves a 1 wherever the words differ, so the result runs from 0 for equal words to 64.
int distance(std::uint64_t a, std::uint64_t b) { return std::popcount(a ^ b); }

// The whole path a scan takes: open, hashable thumbnail, hash.
std::optional<PerceptualHashes> hashOfFile(const Bytes& bytes) {
    // The stored size read from the source is what the thumbnail step gets, so a file that claims
    // a false size is judged by its claim.
    auto source = image::ImageSource::openData(bytes);
    if (!source) return std::nullopt;
    const auto size = source->storedSize();
    auto thumbnail = TZCreateHashableThumbnailFromImageSource(*source, size.width, size.height);
    if (!thumbnail) return std::nullopt;
    PerceptualHashes hashes{};
    if (!TZImageHashForImage(*thumbnail, hashes)) return std::nullopt;
    return hashes;
}

QImage turnedCounterClockwise(const QImage& image) {
    QImage turned(image.height(), image.width(), image.format());
    for (int y = 0; y < turned.height(); ++y) {
        // The right column of the image becomes the top row: for a 3 x 2 image, pixel (0, 0) of
        // the turned copy comes from (2, 0), the top right corner.
        for (int x = 0; x < turned.width(); ++x) turned.setPixel(x, y, image.pixel(image.width() - 1 - y, x));
    }
    return turned;
}

TEST(QNImageHashCalculationTests, ThumbnailSizeRule) {
    struct Case {
        double width, height;
        bool hashable;
    };
    // The cases pin both limits: 128 x 32 passes, while 127 x 127 fails on the longer side and 128
    // x 31 on the shorter. Which side is the width makes no difference.
    for (const Case& c : {Case{127, 2000, true}, Case{2000, 127, true}, Case{31, 500, false}, Case{100, 100, false},
                          Case{128, 32, true}, Case{127, 127, false}, Case{128, 31, false}}) {
        EXPECT_EQ(verifyThumbnailSize(c.width, c.height), c.hashable) << c.width << "x" << c.height;
    }
    PerceptualHashes hashes{1, 2, 3, 4};
    EXPECT_FALSE(TZImageHashForImage(fixtures::bitmapOf(fixtures::pattern(100, 100)), hashes));
    EXPECT_FALSE(TZImageHashForImage(image::Bitmap(), hashes));
    // A refused image leaves the caller's words as they were, so the return value has to be
    // checked before the words are used.
    EXPECT_EQ(hashes, (PerceptualHashes{1, 2, 3, 4}));
    EXPECT_TRUE(TZImageHashForImage(fixtures::bitmapOf(fixtures::pattern(127, 2000)), hashes));
}

TEST(QNImageHashCalculationTests, SmallSidesAreHashedAtFullSizeOthersAsThumbnails) {
    struct Case {
        int width, height;
        QSize hashed;
    };
    // A shorter side of up to 256 keeps the full size, even at 2000 x 256. Otherwise the longer
    // side is reduced to 256: 1000 x 257 becomes 256 x 66, as 257 * 0.256 is about 65.8.
    for (const Case& c : {Case{300, 200, {300, 200}}, Case{300, 300, {256, 256}}, Case{1000, 257, {256, 66}},
                          Case{2000, 256, {2000, 256}}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto source = image::ImageSource::openData(fixtures::encodeWithQt(fixtures::pattern(c.width, c.height), "png"));
        ASSERT_TRUE(source.ok());
        auto thumbnail = TZCreateHashableThumbnailFromImageSource(*source, c.width, c.height);
        ASSERT_TRUE(thumbnail.has_value());
        EXPECT_EQ(fixtures::sizeOf(*thumbnail), c.hashed);
    }
}

TEST(QNImageHashCalculationTests, TurnedCopyGivesTheWordsInTurnedOrder) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const QImage picture = fixtures::pattern(240, 180, seed);
        PerceptualHashes original{};
        PerceptualHashes turned{};
        ASSERT_TRUE(TZImageHashForImage(fixtures::bitmapOf(picture), original));
        ASSERT_TRUE(TZImageHashForImage(fixtures::bitmapOf(turnedCounterClockwise(picture)), turned));
        for (std::size_t i = 0; i < 4; ++i) {
            // One quarter turn counterclockwise shifts the words by one place: word 0 of the
            // turned copy matches word 1 of the original, and word 3 wraps round to word 0. Two
            // bits of slack allow for rounding.
            EXPECT_LE(distance(turned[i], original[(i + 1) % 4]), 2) << "word " << i;
        }
        // The words of one image differ between turns, or matching turned copies would mean nothing.
        EXPECT_GT(distance(original[0], original[1]), 8);
    }
}

TEST(QNImageHashCalculationTests, SimilarImagesAreCloseAndDifferentOnesFar) {
    const QImage picture = fixtures::pattern(400, 300, 7);
    const auto fromPng = hashOfFile(fixtures::encodeWithQt(picture, "png"));
    const auto fromJpeg = hashOfFile(fixtures::encodeJpeg(picture, 50));
    // This copy is scaled to 800 x 600, twice the picture's sides, so the hash must survive a
    // change of resolution as well as the JPEG encoding.
    const auto smaller = hashOfFile(fixtures::encodeJpeg(picture.scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    const auto other = hashOfFile(fixtures::encodeJpeg(fixtures::pattern(400, 300, 8)));
    ASSERT_TRUE(fromPng && fromJpeg && smaller && other);
    // No picture here is turned, so comparing the first words is enough.
    EXPECT_LE(distance((*fromPng)[0], (*fromJpeg)[0]), 4);
    EXPECT_LE(distance((*fromPng)[0], (*smaller)[0]), 4);
    EXPECT_GT(distance((*fromPng)[0], (*other)[0]), 12);
}

TEST(QNImageHashCalculationTests, DctMatchesADoublePrecisionReference) {
    constexpr int n = 32;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> data(n * n);
    for (float& v : data) v = unit(random);

    const auto basis = QNMatrixCreateDCT(n);
    const auto reference = [&](int k, int i) {
        // The rows of this cosine basis have unit length: for n = 32 the factor is sqrt(1 / 32),
        // about 0.177, in row 0 and sqrt(2 / 32) = 0.25 in the others. Element (1, 0) is 0.25 *
        // cos(pi / 64), about 0.2497.
        return std::sqrt((k == 0 ? 1.0 : 2.0) / n) * std::cos(k * std::numbers::pi * (2.0 * i + 1.0) / (2.0 * n));
    };
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i) EXPECT_NEAR(QNMatrixDataGetElement(basis.data(), k, n, i), reference(k, i), 1e-6);
    }

    const auto block = QNMatrixDataGetDCTBlock(data.data(), n);
    std::array<double, 64> exact{};
    double mean = 0.0;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            double sum = 0.0;
            for (int y = 0; y < n; ++y) {
                // The 8 x 8 block starts at frequency 1 in both directions, hence r + 1 and c + 1;
                // row 0 and column 0, which hold the constant part along an axis, are left out.
                for (int x = 0; x < n; ++x) sum += reference(r + 1, y) * data[static_cast<std::size_t>(y * n + x)] * reference(c + 1, x);
            }
            // Row r and column c land at r * 8 + c, which is also the bit in the hash: row 1,
            // column 2 is coefficient 10 and bit 10.
            exact[static_cast<std::size_t>(r * 8 + c)] = sum;
            mean += sum / 64.0;
        }
    }
    std::uint64_t exactHash = 0;
    for (std::size_t k = 0; k < 64; ++k) {
        EXPECT_NEAR(block[k], exact[k], 1e-4) << "coefficient " << k;
        // A coefficient equal to the mean sets its bit. The mean must be complete first, which is
        // why this is a second pass.
        if (exact[k] >= mean) exactHash |= std::uint64_t{1} << k;
    }
    // The words must agree exactly although the coefficients need only be close, so a coefficient
    // nearer to the mean than the rounding error could flip a bit; keep that in mind when changing
    // the seed.
    EXPECT_EQ(QNMatrixDataGetHash(data.data(), n), exactHash);
}

TEST(QNImageHashCalculationTests, DamagedAndHugeFilesGetNoHash) {
    const QImage picture = fixtures::pattern(400, 300);
    Bytes corruptJpeg = fixtures::encodeJpeg(picture);
    // The search starts after the two-byte start marker and stops at the first start-of-scan
    // marker, FF DA. Two length bytes and the component count follow it, so i + 5 is the first
    // component's identifier; the loop bound keeps that index inside the data.
    for (std::size_t i = 2; i + 5 < corruptJpeg.size(); ++i) {
        if (corruptJpeg[i] == 0xFF && corruptJpeg[i + 1] == 0xDA) {
            corruptJpeg[i + 5] = 0x7F;  // a component the frame does not have
            break;
        }
    }
    const Bytes png = fixtures::encodeWithQt(picture, "png");
    struct Case {
        const char* name;
        Bytes bytes;
    };
    for (const Case& c : {Case{"corrupt jpeg", corruptJpeg}, Case{"truncated png", fixtures::truncated(png, 0.5)},
                          Case{"truncated jpeg", fixtures::truncated(fixtures::encodeJpeg(picture), 0.5)},
                          Case{"png claiming 100k x 100k", fixtures::pngClaimingSize(png, 100000, 100000)},
                          Case{"png claiming 200 x 3M", fixtures::pngClaimingSize(png, 200, 3000000)},
                          Case{"png claiming 250 x 70000", fixtures::pngClaimingSize(png, 250, 70000)},
                          Case{"jpeg claiming 65000 x 65000", fixtures::jpegClaimingSize(fixtures::encodeJpeg(picture), 65000, 65000)}}) {
        EXPECT_EQ(hashOfFile(c.bytes), std::nullopt) << c.name;
    }
    // The undamaged versions do get a hash, so the empty results above come from the damage and
    // the false sizes.
    EXPECT_TRUE(hashOfFile(png).has_value());
    EXPECT_TRUE(hashOfFile(fixtures::encodeJpeg(picture)).has_value());

    // A real, valid image with one short side is hashed at full size, so its length is bounded.
    const Bytes tall = fixtures::encodeWithQt(fixtures::solid(256, 66000, qRgb(9, 9, 9)), "png");
    auto source = image::ImageSource::openData(tall);
    ASSERT_TRUE(source.ok());
    // The file opens without error and its shorter side of 256 would keep it at full size, so it
    // is the thumbnail step that has to refuse the length of 66000.
    EXPECT_EQ(TZCreateHashableThumbnailFromImageSource(*source, 256, 66000), std::nullopt);
}

TEST(QNImageHashCalculationTests, ParallelHashingGivesTheSameWords) {
    const Bytes jpeg = fixtures::withExif(fixtures::encodeJpeg(fixtures::pattern(800, 600, 4)),
                                          fixtures::exifBlock([](Exiv2::ExifData& d) { d["Exif.Image.Software"] = "x"; }));
    const auto expected = hashOfFile(jpeg);
    ASSERT_TRUE(expected.has_value());
    std::vector<std::optional<PerceptualHashes>> results(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the vector has its full size before the first
    // thread starts, so no lock is needed.
    for (auto& result : results) {
        threads.emplace_back([&] {
            // The empty starting value lets the first round run. Words that differ from the
            // expected ones end the loop, so a later good round cannot overwrite them before the
            // check.
            for (int round = 0; round < 5 && (!result || *result == *expected); ++round) result = hashOfFile(jpeg);
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(QNImageHashCalculationTests, HeicIsHashedFromItsThumbnail) {
    const QImage picture = fixtures::pattern(640, 480, 11);
    const auto withThumbnail = hashOfFile(fixtures::encodeHeic(picture, 256));
    const auto fromJpeg = hashOfFile(fixtures::encodeJpeg(picture));
    ASSERT_TRUE(withThumbnail && fromJpeg);
    // The JPEG of the same picture serves as the reference, and up to 4 of 64 bits may differ
    // because the two hashes come from different encodings.
    EXPECT_LE(distance((*withThumbnail)[0], (*fromJpeg)[0]), 4);
}

}  // namespace
}  // namespace quorin

#endif  // !defined(QUORIN_THREAD_SANITIZER)
