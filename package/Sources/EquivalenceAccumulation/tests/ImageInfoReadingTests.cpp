/*
 * Pins down how makeImageInfo turns image properties into size, creation date, milliseconds,
 * software name, camera and location. The table tests start from sized(), which supplies the
 * required width and height, add or spoil EXIF, GPS or TIFF entries, and read the facts back from
 * the result. An unusable size fails the whole result, while an unusable optional fact is just
 * absent and leaves the others readable. parseExifDate is also tested directly, and the last test
 * takes its properties from an encoded JPEG instead of hand-made maps.
 */
#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageInfoReading.h"

#include <gtest/gtest.h>

#include "EquivalenceAccumulation/Sources/ImageProcessing/ExifDate.h"
#include "FileModel/Sources/FileModelError.h"
#include "platform/image/tests/ImageFixtures.h"

namespace quorin {
namespace {

namespace fixtures = image::fixtures;
namespace key = image::key;
using image::ImageProperties;
using image::PropertyMap;

// The sides are taken as PropertyValue and stored unchecked, so a case can pass a double or a
// string where an integer belongs.
ImageProperties sized(image::PropertyValue width, image::PropertyValue height) {
    ImageProperties properties;
    properties.values[key::kPixelWidth] = width;
    properties.values[key::kPixelHeight] = height;
    return properties;
}

// The error is looked at only after ok() is ruled out, and both domain and code must match, since
// the same number could mean something else in another domain.
bool failsWith(const Result<ImageInfoPtr>& result, FileModelError code) {
    return !result.ok() && result.error().is(kFileModelErrorDomain, static_cast<std::int64_t>(code));
}

// Complete and valid on its own, so a case that removes or spoils one entry shows the effect of
// that entry alone. South, west and below sea level are already expressed by the minus signs.
PropertyMap fullGps() {
    return {{key::kGPSLatitude, -33.875}, {key::kGPSLongitude, -151.25}, {key::kGPSAltitude, -12.5},
            {key::kGPSDateStamp, std::string("2021:07:14")}, {key::kGPSTimeStamp, std::string("23:59:07")}};
}

TEST(ImageInfoReadingTests, OrientationsFiveToEightSwapTheSides) {
    for (std::int64_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        auto properties = sized(std::int64_t{4000}, std::int64_t{3000});
        properties.values[key::kOrientation] = orientation;
        const auto info = makeImageInfo(properties);
        ASSERT_TRUE(info.ok());
        // Orientations 5 to 8 include a quarter turn, so 4000x3000 stored pixels are shown as
        // 3000x4000. 1 to 4 only mirror or turn by 180 degrees and keep the sides.
        EXPECT_EQ((*info)->size(), orientation > 4 ? ImageSize(3000, 4000) : ImageSize(4000, 3000));
    }
    // An orientation that is no integer counts as not turned.
    auto properties = sized(std::int64_t{4000}, std::int64_t{3000});
    // As the integer 6 this would swap the sides, so the unswapped size below proves that text is
    // not converted.
    properties.values[key::kOrientation] = std::string("6");
    EXPECT_EQ((*makeImageInfo(properties))->size(), ImageSize(4000, 3000));
}

TEST(ImageInfoReadingTests, SizeMustBeTwoPositiveIntegers) {
    struct Case {
        const char* name;
        ImageProperties properties;
        FileModelError error;
    };
    ImageProperties noHeight;
    noHeight.values[key::kPixelWidth] = std::int64_t{10};
    // An entirely empty property set has its own error code. Once there are values but no usable
    // pair of sides, the code is invalidImageDimensions. The last case, 2^40, fits the 64-bit
    // property but not a 32-bit side, and must be refused rather than cut down.
    for (const Case& c : {Case{"no properties", ImageProperties{}, FileModelError::invalidImageProperties},
                          Case{"no height", noHeight, FileModelError::invalidImageDimensions},
                          Case{"fractional width", sized(10.5, std::int64_t{10}), FileModelError::invalidImageDimensions},
                          Case{"text height", sized(std::int64_t{10}, std::string("10")), FileModelError::invalidImageDimensions},
                          Case{"zero width", sized(std::int64_t{0}, std::int64_t{10}), FileModelError::invalidImageDimensions},
                          Case{"negative height", sized(std::int64_t{10}, std::int64_t{-1}), FileModelError::invalidImageDimensions},
                          Case{"beyond 2^31", sized(std::int64_t{1} << 40, std::int64_t{10}), FileModelError::invalidImageDimensions}}) {
        EXPECT_TRUE(failsWith(makeImageInfo(c.properties), c.error)) << c.name;
    }
}

TEST(ImageInfoReadingTests, DatesMillisecondsSoftwareAndCamera) {
    struct Case {
        const char* name;
        PropertyMap exif;
        std::optional<QDateTime> date;
        std::optional<std::int64_t> msec;
    };
    // The two moments differ by one second, so the expected date tells which of the two entries
    // was used.
    const QDateTime original(QDate(2021, 7, 14), QTime(18, 5, 33), Qt::UTC);
    const QDateTime digitized(QDate(2021, 7, 14), QTime(18, 5, 34), Qt::UTC);
    const std::string originalText = "2021:07:14 18:05:33", digitizedText = "2021:07:14 18:05:34";
    // The milliseconds are read as a plain decimal integer, not as a fraction of a second: "5"
    // gives 5, not 500, and "070" gives 70. They do not depend on a date, as "-12" gives -12 with
    // no date present. A value must be a number from end to end, so blanks, letters, a lone sign
    // or an overflow leave it absent.
    for (const Case& c : {
             Case{"original first", {{key::kExifDateTimeOriginal, originalText}, {key::kExifDateTimeDigitized, digitizedText},
                                     {key::kExifSubsecTimeOriginal, std::string("5")}, {key::kExifSubsecTimeDigitized, std::string("7")}},
                  original, 5},
             Case{"digitized when original is missing", {{key::kExifDateTimeDigitized, digitizedText}, {key::kExifSubsecTimeDigitized, std::string("070")}},
                  digitized, 70},
             Case{"digitized when original is no text", {{key::kExifDateTimeOriginal, std::int64_t{3}}, {key::kExifDateTimeDigitized, digitizedText}},
                  digitized, std::nullopt},
             Case{"a date that does not parse", {{key::kExifDateTimeOriginal, std::string("2021-07-14 18:05:33")}}, std::nullopt, std::nullopt},
             Case{"no such day", {{key::kExifDateTimeOriginal, std::string("2021:02:30 18:05:33")}}, std::nullopt, std::nullopt},
             Case{"signed milliseconds", {{key::kExifSubsecTimeOriginal, std::string("-12")}}, std::nullopt, -12},
             Case{"empty milliseconds", {{key::kExifSubsecTimeOriginal, std::string("")}}, std::nullopt, std::nullopt},
             Case{"milliseconds with letters", {{key::kExifSubsecTimeOriginal, std::string("12a")}}, std::nullopt, std::nullopt},
             Case{"milliseconds with a blank", {{key::kExifSubsecTimeOriginal, std::string(" 12")}}, std::nullopt, std::nullopt},
             Case{"only a sign", {{key::kExifSubsecTimeOriginal, std::string("+")}}, std::nullopt, std::nullopt},
             Case{"beyond 64 bits", {{key::kExifSubsecTimeOriginal, std::string("99999999999999999999")}}, std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        auto properties = sized(std::int64_t{10}, std::int64_t{10});
        properties.exif = c.exif;
        const auto info = makeImageInfo(properties);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ((*info)->creationDate(), c.date);
        EXPECT_EQ((*info)->creationMsec(), c.msec);
        // None of the cases sets a lens entry, and without one there is no camera object at all.
        EXPECT_EQ((*info)->cameraInfo(), nullptr);
    }

    auto properties = sized(std::int64_t{10}, std::int64_t{10});
    properties.exif = PropertyMap{{key::kExifLensMake, std::string("Canon")}, {key::kExifLensModel, std::string("EF50mm")}};
    properties.tiff = PropertyMap{{key::kTIFFSoftware, std::string("Editor 3.2")}};
    const auto info = makeImageInfo(properties);
    ASSERT_TRUE(info.ok() && (*info)->cameraInfo());
    // The trailing blank belongs to the expected description.
    EXPECT_EQ((*info)->cameraInfo()->description(), "Canon EF50mm ");
    EXPECT_EQ((*info)->softwareName(), "Editor 3.2");
    // Software stored as a number is treated as missing, not turned into text.
    properties.tiff = PropertyMap{{key::kTIFFSoftware, std::int64_t{1}}};
    EXPECT_EQ((*makeImageInfo(properties))->softwareName(), std::nullopt);
}

TEST(ImageInfoReadingTests, LocationNeedsCoordinatesAndTimeStamp) {
    struct Case {
        const char* name;
        std::function<void(PropertyMap&)> change;
        bool hasLocation;
    };
    // Each change is applied to a fresh copy of fullGps(), so cases do not affect one another. The
    // date and time stamps are both required, and a coordinate must be a number within its range:
    // 90.5 and -180.5 lie just outside.
    for (const Case& c : {
             Case{"complete", [](PropertyMap&) {}, true},
             Case{"no time stamp", [](PropertyMap& gps) { gps.erase(key::kGPSTimeStamp); }, false},
             Case{"no date stamp", [](PropertyMap& gps) { gps.erase(key::kGPSDateStamp); }, false},
             Case{"a time stamp that does not parse", [](PropertyMap& gps) { gps[key::kGPSTimeStamp] = std::string("25:00:00"); }, false},
             Case{"no latitude", [](PropertyMap& gps) { gps.erase(key::kGPSLatitude); }, false},
             Case{"latitude beyond 90", [](PropertyMap& gps) { gps[key::kGPSLatitude] = 90.5; }, false},
             Case{"longitude beyond 180", [](PropertyMap& gps) { gps[key::kGPSLongitude] = -180.5; }, false},
             Case{"longitude as text", [](PropertyMap& gps) { gps[key::kGPSLongitude] = std::string("1"); }, false},
             Case{"an empty dictionary", [](PropertyMap& gps) { gps.clear(); }, false},
         }) {
        SCOPED_TRACE(c.name);
        PropertyMap gps = fullGps();
        c.change(gps);
        auto properties = sized(std::int64_t{4000}, std::int64_t{3000});
        properties.gps = gps;
        properties.tiff = PropertyMap{{key::kTIFFSoftware, std::string("Camera 1.0")}};
        const auto info = makeImageInfo(properties);
        ASSERT_TRUE(info.ok());
        // A missing location is not an error: the result is still ok and the pointer is null.
        EXPECT_EQ((*info)->location() != nullptr, c.hasLocation);
        // The other facts are read either way.
        EXPECT_EQ((*info)->softwareName(), "Camera 1.0");
        EXPECT_EQ((*info)->size(), ImageSize(4000, 3000));
    }

    auto properties = sized(std::int64_t{10}, std::int64_t{10});
    properties.gps = fullGps();
    const auto located = makeImageInfo(properties);
    ASSERT_TRUE(located.ok() && (*located)->location());
    EXPECT_DOUBLE_EQ((*located)->location()->latitude(), -33.875);
    EXPECT_DOUBLE_EQ((*located)->location()->longitude(), -151.25);
    EXPECT_EQ((*located)->location()->altitude(), -12.5);
    // Altitude is the one GPS entry that may be absent: the location stays and reports 0.0.
    properties.gps->erase(key::kGPSAltitude);
    EXPECT_EQ((*makeImageInfo(properties))->location()->altitude(), 0.0);
}

TEST(ImageInfoReadingTests, ExifDatesAreStrictAndInUtc) {
    EXPECT_EQ(parseExifDate("2024:02:29 23:59:59"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC));
    // Each text breaks one rule, such as a missing part, a trailing blank, 29 February in a year
    // that is not a leap year, month 13, hour 24 or a "T" as separator. In "+024" the year has
    // four characters, but a number parser that accepts signs would let it through.
    for (const char* text : {"", "2024:02:29", "2024:02:29 23:59", "2024:02:29 23:59:59 ", "2023:02:29 12:00:00",
                             "2024:13:01 12:00:00", "2024:01:01 24:00:00", "+024:01:01 12:00:00", "2024:01:01T12:00:00"}) {
        EXPECT_EQ(parseExifDate(text), std::nullopt) << text;
    }
}

// The whole road from a camera's file: EXIF written by a library, read by the image layer.
TEST(ImageInfoReadingTests, FactsOfARealPhoto) {
    const auto jpeg = fixtures::withExif(fixtures::encodeJpeg(fixtures::pattern(400, 300)), fixtures::exifBlock([](Exiv2::ExifData& d) {
        d["Exif.Image.Orientation"] = uint16_t(6);
        d["Exif.Photo.LensMake"] = "Canon";
        d["Exif.Photo.DateTimeOriginal"] = "2021:07:14 18:05:33";
        d["Exif.Photo.SubSecTimeOriginal"] = "250";
        d["Exif.Image.Software"] = "Editor 3.2";
        d["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        // Degrees, minutes and seconds as fractions: 33 + 52/60 + 30/3600 = 33.875, and the
        // reference "S" makes it negative. The longitude works out as 151 + 12/60 + 30/3600 =
        // 151.2083333, negative for "W".
        d["Exif.GPSInfo.GPSLatitude"] = "33/1 52/1 3000/100";
        d["Exif.GPSInfo.GPSLongitudeRef"] = "W";
        d["Exif.GPSInfo.GPSLongitude"] = "151/1 12/1 30/1";
        // Reference 1 means below sea level, so 25/2 is read as -12.5.
        d["Exif.GPSInfo.GPSAltitudeRef"] = uint8_t(1);
        d["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(25, 2);
        d["Exif.GPSInfo.GPSTimeStamp"] = "23/1 59/1 7/1";
        d["Exif.GPSInfo.GPSDateStamp"] = "2021:07:14";
    }));
    auto source = image::ImageSource::openData(jpeg);
    ASSERT_TRUE(source.ok());
    const auto info = makeImageInfo(*source);
    ASSERT_TRUE(info.ok());
    // The pixels are 400x300 and orientation 6 swaps them.
    EXPECT_EQ((*info)->size(), ImageSize(300, 400));
    EXPECT_EQ((*info)->creationDate(), QDateTime(QDate(2021, 7, 14), QTime(18, 5, 33), Qt::UTC));
    EXPECT_EQ((*info)->creationMsec(), 250);
    EXPECT_EQ((*info)->softwareName(), "Editor 3.2");
    ASSERT_TRUE((*info)->cameraInfo());
    EXPECT_EQ((*info)->cameraInfo()->manufacturer(), "Canon");
    ASSERT_TRUE((*info)->location());
    // The coordinates are computed from fractions, hence a tolerance instead of an exact
    // comparison.
    EXPECT_NEAR((*info)->location()->latitude(), -33.875, 1e-6);
    EXPECT_NEAR((*info)->location()->longitude(), -151.2083333, 1e-6);
    EXPECT_EQ((*info)->location()->altitude(), -12.5);
}

}  // namespace
}  // namespace quorin
