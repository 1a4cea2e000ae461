/*
 * Checks which facts come out of an EXIF block, mostly by the full route: exiv2 builds a block,
 * the fixtures put it into a small JPEG, and ImageSource opens that and returns its properties.
 * The last test also calls readExifBlock directly with cut, null and garbage input. Values that
 * are missing or make no sense are expected to be absent, not zero or an error.
 */
#include "platform/image/module/ExifReader.h"

#include <gtest/gtest.h>

#include "platform/image/ImageSource.h"
#include "platform/image/tests/ImageFixtures.h"

namespace quorin::image {
namespace {

using fixtures::Bytes;

// Each test fills in only the tags it needs. A failed opening throws, because gtest's ASSERT
// macros work only in functions returning void; gtest reports the exception as a failure of the
// test.
ImageProperties propertiesOf(const std::function<void(Exiv2::ExifData&)>& fill) {
    auto source = ImageSource::openData(
        fixtures::withExif(fixtures::encodeJpeg(fixtures::pattern(64, 48)), fixtures::exifBlock(fill)));
    if (!source) throw std::runtime_error(describe(source.error()));
    return source->properties();
}

TEST(ExifReaderTests, CameraDatesAndSoftwareAreRead) {
    const auto properties = propertiesOf([](Exiv2::ExifData& d) {
        d["Exif.Photo.LensMake"] = "Canon";
        d["Exif.Photo.LensModel"] = "EF50mm f/1.8";
        d["Exif.Photo.LensSerialNumber"] = "0000c15f";
        d["Exif.Photo.DateTimeOriginal"] = "2021:07:14 18:05:33";
        d["Exif.Photo.DateTimeDigitized"] = "2021:07:14 18:05:34";
        d["Exif.Photo.SubSecTimeOriginal"] = "05";
        d["Exif.Image.Software"] = "Editor 3.2";
        d["Exif.Image.Orientation"] = uint16_t(8);
    });
    ASSERT_TRUE(properties.exif.has_value());
    const PropertyMap& exif = *properties.exif;
    EXPECT_EQ(stringValue(exif, key::kExifLensMake), "Canon");
    EXPECT_EQ(stringValue(exif, key::kExifLensModel), "EF50mm f/1.8");
    EXPECT_EQ(stringValue(exif, key::kExifLensSerialNumber), "0000c15f");
    EXPECT_EQ(stringValue(exif, key::kExifDateTimeOriginal), "2021:07:14 18:05:33");
    EXPECT_EQ(stringValue(exif, key::kExifDateTimeDigitized), "2021:07:14 18:05:34");
    // Stays text: as a number it would lose the leading zero, and .05 of a second would look like
    // .5.
    EXPECT_EQ(stringValue(exif, key::kExifSubsecTimeOriginal), "05");
    // No such tag was written; the reader must not borrow the value of the original time.
    EXPECT_EQ(stringValue(exif, key::kExifSubsecTimeDigitized), std::nullopt);
    ASSERT_TRUE(properties.tiff.has_value());
    EXPECT_EQ(stringValue(*properties.tiff, key::kTIFFSoftware), "Editor 3.2");
    EXPECT_EQ(integerValue(properties.values, key::kOrientation), 8);
    // Without GPS tags there is no GPS map at all, not an empty one.
    EXPECT_FALSE(properties.gps.has_value());
    // Typed reads check the type as well as the presence.
    EXPECT_EQ(integerValue(exif, key::kExifLensMake), std::nullopt);
}

// The position is stored without a sign, and the reference tags supply it. 33 degrees, 52 minutes
// and 3000/100 = 30 seconds give 33 + 52/60 + 30/3600 = 33.875, negative for S; W does the same
// for longitude. The altitude 25/2 is 12.5, and reference 1 makes it -12.5.
TEST(ExifReaderTests, GpsTakesHemispheresAndAltitudeReference) {
    struct Case {
        const char* latitudeRef;
        const char* longitudeRef;
        uint8_t altitudeRef;
        double latitude, longitude, altitude;
    };
    // The third case mixes S with E, so a sign taken from the wrong reference is caught.
    for (const Case& c : {Case{"N", "E", 0, 33.875, 151.2083333, 12.5}, Case{"S", "W", 1, -33.875, -151.2083333, -12.5},
                          Case{"S", "E", 0, -33.875, 151.2083333, 12.5}}) {
        SCOPED_TRACE(std::string(c.latitudeRef) + c.longitudeRef);
        const auto properties = propertiesOf([&](Exiv2::ExifData& d) {
            d["Exif.GPSInfo.GPSLatitudeRef"] = c.latitudeRef;
            d["Exif.GPSInfo.GPSLatitude"] = "33/1 52/1 3000/100";
            d["Exif.GPSInfo.GPSLongitudeRef"] = c.longitudeRef;
            d["Exif.GPSInfo.GPSLongitude"] = "151/1 12/1 30/1";
            d["Exif.GPSInfo.GPSAltitudeRef"] = c.altitudeRef;
            d["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(25, 2);
            d["Exif.GPSInfo.GPSTimeStamp"] = "23/1 59/1 75/10";
            d["Exif.GPSInfo.GPSDateStamp"] = "2021:07:14";
            d["Exif.GPSInfo.GPSSpeed"] = Exiv2::URational(3, 2);
            d["Exif.GPSInfo.GPSImgDirection"] = Exiv2::URational(2705, 10);
        });
        ASSERT_TRUE(properties.gps.has_value());
        const PropertyMap& gps = *properties.gps;
        EXPECT_NEAR(*numberValue(gps, key::kGPSLatitude), c.latitude, 1e-6);
        EXPECT_NEAR(*numberValue(gps, key::kGPSLongitude), c.longitude, 1e-6);
        EXPECT_DOUBLE_EQ(*numberValue(gps, key::kGPSAltitude), c.altitude);
        // The seconds are 75/10 = 7.5, and the fraction is cut off, not rounded up to 08.
        EXPECT_EQ(stringValue(gps, key::kGPSTimeStamp), "23:59:07");
        EXPECT_EQ(stringValue(gps, key::kGPSDateStamp), "2021:07:14");
        EXPECT_DOUBLE_EQ(*numberValue(gps, key::kGPSSpeed), 1.5);
        EXPECT_DOUBLE_EQ(*numberValue(gps, key::kGPSImgDirection), 270.5);
    }
}

// One bad value removes only its own fact. The longitude is intact, so the GPS map exists while
// its neighbours are absent.
TEST(ExifReaderTests, ZeroDenominatorsAndBadTimesAreAbsent) {
    const auto properties = propertiesOf([](Exiv2::ExifData& d) {
        d["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        // Only the minutes have a zero denominator, yet the whole latitude must go: degrees alone
        // would be a wrong place.
        d["Exif.GPSInfo.GPSLatitude"] = "33/1 52/0 30/1";
        d["Exif.GPSInfo.GPSLongitude"] = "151/1 12/1 30/1";
        d["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(7, 0);
        // Hours end at 23, so 24 makes the time invalid although every fraction is well formed.
        d["Exif.GPSInfo.GPSTimeStamp"] = "24/1 0/1 0/1";
    });
    ASSERT_TRUE(properties.gps.has_value());
    const PropertyMap& gps = *properties.gps;
    EXPECT_EQ(numberValue(gps, key::kGPSLatitude), std::nullopt);
    // No longitude reference was written, and the value is then taken as positive, that is, east.
    EXPECT_NEAR(*numberValue(gps, key::kGPSLongitude), 151.2083333, 1e-6);
    EXPECT_EQ(numberValue(gps, key::kGPSAltitude), std::nullopt);
    EXPECT_EQ(stringValue(gps, key::kGPSTimeStamp), std::nullopt);
}

TEST(ExifReaderTests, DamagedBlocksGiveNoFacts) {
    Bytes block = fixtures::exifBlock([](Exiv2::ExifData& d) { d["Exif.Image.Software"] = "x"; });
    // Shows that the block is good, so the failures below come from the damage alone.
    EXPECT_TRUE(readExifBlock(block.data(), block.size()).has_value());
    // Four bytes hold the byte-order mark but not the offset of the first IFD, which a TIFF header
    // of 8 bytes needs.
    EXPECT_FALSE(readExifBlock(block.data(), 4).has_value());
    EXPECT_FALSE(readExifBlock(nullptr, block.size()).has_value());
    Bytes garbage(200, 0xAB);
    // A correct little-endian mark in front of filler: the offset of the first IFD reads as
    // 0xABABABAB, far beyond the 200 bytes.
    garbage[0] = 'I'; garbage[1] = 'I'; garbage[2] = 42; garbage[3] = 0;
    EXPECT_FALSE(readExifBlock(garbage.data(), garbage.size()).has_value());
    // An image with a damaged block still opens, without the facts.
    garbage.resize(60);
    auto source = ImageSource::openData(fixtures::withExif(fixtures::encodeJpeg(fixtures::pattern(64, 48)), garbage));
    ASSERT_TRUE(source.ok());
    EXPECT_FALSE(source->properties().tiff.has_value());
}

}  // namespace
}  // namespace quorin::image
