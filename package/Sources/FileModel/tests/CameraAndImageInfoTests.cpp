/*
 * Checks which camera, image and location values may be made and which survive an archive. The
 * factories answer unusable input with null or a failed result, and accepted values go through
 * roundTrip() to be compared with what went in. HandWritten supplies archives with missing keys or
 * bad values, to show which rules decoding applies again and which it drops. The image tests that
 * decode call registerClasses() first; the camera tests do without it.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/ItemInfo/CameraInfo.h"
#include "FileModel/Sources/ItemInfo/ImageInfo.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "Tools/Sources/Coding.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;

namespace {
using Text = std::optional<std::string>;
}

TEST(CameraInfoTests, ExistsOnlyWithANonEmptyFact) {
    struct Row {
        Text manufacturer, model, serial;
        bool exists;
    };
    // An empty text counts for as little as an absent one, so three empty texts make nothing,
    // while the serial "S" is enough by itself.
    const Row rows[] = {
        {"", std::nullopt, "S", true},
        {"", "", std::nullopt, false},
        {std::nullopt, std::nullopt, std::nullopt, false},
        {"", "", "", false},
        {"Canon", std::nullopt, std::nullopt, true},
        {std::nullopt, "EF50mm", std::nullopt, true},
    };
    for (const auto& row : rows) {
        // The dash lets a failure message tell an absent text from an empty one.
        EXPECT_EQ(CameraInfo::make(row.manufacturer, row.model, row.serial) != nullptr, row.exists)
            << row.manufacturer.value_or("-") << "/" << row.model.value_or("-") << "/" << row.serial.value_or("-");
    }
}

TEST(CameraInfoTests, DescriptionEqualityAndHash) {
    auto lens = CameraInfo::make("Canon", "EF50mm", std::nullopt);
    // A space follows each part that is present, hence the one at the end; a lone model "M" gives
    // "M ". The serial is left out, so a camera known only by its serial describes itself as
    // empty.
    EXPECT_EQ(lens->description(), "Canon EF50mm ");
    EXPECT_EQ(CameraInfo::make(std::nullopt, std::nullopt, "123")->description(), "");
    EXPECT_EQ(CameraInfo::make(std::nullopt, "M", "123")->description(), "M ");

    auto withSerial = CameraInfo::make("Canon", "EF50mm", "123");
    // Equality does look at the serial, although both descriptions read the same.
    EXPECT_FALSE(*lens == *withSerial);
    EXPECT_TRUE(*lens == *CameraInfo::make("Canon", "EF50mm", std::nullopt));
    EXPECT_EQ(lens->hash(), CameraInfo::make("Canon", "EF50mm", std::nullopt)->hash());
    // An absent serial adds nothing, which leaves the XOR of the other two hashes.
    EXPECT_EQ(lens->hash(), std::hash<std::string>()("Canon") ^ std::hash<std::string>()("EF50mm"));
}

TEST(CameraInfoTests, FromEXIFTakesTextsOnly) {
    // The model is the number 50 and is dropped, not turned into "50". The empty serial is kept as
    // an empty text, since the manufacturer already gives the object a reason to exist.
    image::PropertyMap exif{{image::key::kExifLensMake, std::string("Nikon")},
                            {image::key::kExifLensModel, std::int64_t{50}},
                            {image::key::kExifLensSerialNumber, std::string("")}};
    auto camera = CameraInfo::fromEXIF(exif);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->manufacturer(), Text("Nikon"));
    EXPECT_EQ(camera->model(), std::nullopt);
    EXPECT_EQ(camera->serial(), Text(""));
    // With its only entry a number, no text is left and nothing is made.
    EXPECT_EQ(CameraInfo::fromEXIF({{image::key::kExifLensModel, 3.5}}), nullptr);
}

TEST(CameraInfoTests, ArchiveKeepsEverythingEvenWhenEmpty) {
    // Calls the constructor directly, which skips the check in make().
    auto decoded = roundTrip<CameraInfo>(std::make_shared<CameraInfo>("Canon", std::nullopt, "9"));
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(**decoded == CameraInfo("Canon", std::nullopt, "9"));
    // The non-empty rule is for making, not for reading back.
    auto empty = roundTrip<CameraInfo>(std::make_shared<HandWritten>(CameraInfo::kArchiveClassName, [](auto&) {}));
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE((*empty)->manufacturer());
}

TEST(ImageInfoTests, ArchiveRoundTripAndMilliseconds) {
    filemodeltest::registerClasses();
    ImageInfo::Facts facts;
    facts.cameraInfo = CameraInfo::make("Canon", "EF50mm", std::nullopt);
    // This is a whole second. The 250 milliseconds travel in a field of their own and must not
    // shift the date on the way back.
    facts.creationDate = QDateTime::fromMSecsSinceEpoch(1500000000000LL, Qt::UTC);
    facts.creationMsec = 250;
    facts.softwareName = "Editor 2";
    facts.location = ImageLocation::make(48.85, 2.35, 35.0);
    facts.size = ImageSize(4000, 3000);
    auto info = ImageInfo::make(facts);
    ASSERT_TRUE(info.ok());
    auto decoded = roundTrip<ImageInfo>(*info);
    ASSERT_TRUE(decoded.ok()) << decoded.error().description();
    const auto& back = **decoded;
    EXPECT_TRUE(*back.cameraInfo() == *facts.cameraInfo);
    EXPECT_EQ(back.creationDate(), facts.creationDate);
    EXPECT_EQ(back.creationMsec(), std::optional<std::int64_t>(250));
    EXPECT_EQ(back.softwareName(), facts.softwareName);
    ASSERT_TRUE(back.location());
    EXPECT_TRUE(*back.location() == *facts.location);
    EXPECT_EQ(back.size(), ImageSize(4000, 3000));
    EXPECT_EQ(back.iso(), std::nullopt);

    // Absent milliseconds are written as -1 and come back absent.
    ImageInfo::Facts bare;
    bare.size = ImageSize(1, 1);
    auto noMsec = roundTrip<ImageInfo>(*ImageInfo::make(bare));
    ASSERT_TRUE(noMsec.ok());
    EXPECT_EQ((*noMsec)->creationMsec(), std::nullopt);
    EXPECT_FALSE((*noMsec)->cameraInfo());
    EXPECT_FALSE((*noMsec)->location());
}

TEST(ImageInfoTests, DecodingNeedsAValidSize) {
    filemodeltest::registerClasses();
    // The writer captures size and withMsec by value because it can run after this helper has
    // returned.
    auto withSize = [](std::optional<nlohmann::ordered_json> size, bool withMsec) {
        return std::make_shared<HandWritten>(ImageInfo::kArchiveClassName, [=](archive::Encoder& encoder) {
            if (size) encoder.encodeJSON("size", *size);
            if (withMsec) encoder.encodeInt64("creationMsec", -7);
        });
    };
    auto missingMsec = roundTrip<ImageInfo>(withSize(nlohmann::ordered_json{{"width", 3}, {"height", 4}}, false));
    ASSERT_TRUE(missingMsec.ok());
    EXPECT_EQ((*missingMsec)->creationMsec(), std::optional<std::int64_t>(0));  // a missing key reads as 0
    // The archive holds -7, not the usual -1, so a negative number other than the written marker
    // also reads as absent.
    auto negativeMsec = roundTrip<ImageInfo>(withSize(nlohmann::ordered_json{{"width", 3}, {"height", 4}}, true));
    ASSERT_TRUE(negativeMsec.ok());
    EXPECT_EQ((*negativeMsec)->creationMsec(), std::nullopt);

    // Refused in turn: no size at all, a size without a height, and a height given as the text
    // "4".
    EXPECT_FALSE(roundTrip<ImageInfo>(withSize(std::nullopt, false)).ok());
    EXPECT_FALSE(roundTrip<ImageInfo>(withSize(nlohmann::ordered_json{{"width", 3}}, false)).ok());
    EXPECT_FALSE(roundTrip<ImageInfo>(withSize(nlohmann::ordered_json{{"width", 3}, {"height", "4"}}, false)).ok());
    // 4294967296 is 2 to the power 32. Cut down to 32 bits it would become 0, so the range has to
    // be checked before any narrowing.
    EXPECT_FALSE(
        roundTrip<ImageInfo>(withSize(nlohmann::ordered_json{{"width", 3}, {"height", 4294967296LL}}, false)).ok());
}

TEST(ImageInfoTests, SizesBeyondImageLimitsAreRefused) {
    ImageInfo::Facts facts;
    // 2147483647 is the largest signed 32-bit number and is allowed for both sides at once. One
    // more on a single side is refused, and so is a negative side.
    facts.size = ImageSize(2147483647, 2147483647);
    EXPECT_TRUE(ImageInfo::make(facts).ok());
    facts.size = ImageSize(2147483648, 1);
    EXPECT_FALSE(ImageInfo::make(facts).ok());
    facts.size = ImageSize(1, -1);
    EXPECT_FALSE(ImageInfo::make(facts).ok());
}

TEST(ImageInfoTests, AcceptsImageTypesAndLocationsInRange) {
    EXPECT_TRUE(ImageInfo::acceptsUTIType("public.jpeg"));
    EXPECT_TRUE(ImageInfo::acceptsUTIType("public.image"));
    EXPECT_FALSE(ImageInfo::acceptsUTIType("public.mp3"));
    EXPECT_FALSE(ImageInfo::acceptsUTIType(""));

    // The limits themselves belong to the range: -90 and 180 pass, 90.5 and -181 do not.
    EXPECT_TRUE(ImageLocation::make(-90, 180));
    EXPECT_FALSE(ImageLocation::make(90.5, 0));
    EXPECT_FALSE(ImageLocation::make(0, -181));
    // NaN compares false with every number, so a test for "below -90 or above 90" alone would let
    // it through.
    EXPECT_FALSE(ImageLocation::make(std::nan(""), 0));
    // The whole number 151 is taken as 151.0, unlike the lens texts, where a number is not
    // converted. A latitude without a longitude gives no location.
    auto fromGPS = ImageLocation::fromGPS({{image::key::kGPSLatitude, -33.9}, {image::key::kGPSLongitude, std::int64_t{151}}});
    ASSERT_TRUE(fromGPS);
    EXPECT_EQ(fromGPS->longitude(), 151.0);
    EXPECT_FALSE(fromGPS->altitude());
    EXPECT_FALSE(ImageLocation::fromGPS({{image::key::kGPSLatitude, -33.9}}));

    filemodeltest::registerClasses();
    // A latitude of 91 also fails on decoding, so the range holds for archives as well, unlike the
    // camera's rule about empty facts.
    auto outOfRange = std::make_shared<HandWritten>(ImageLocation::kArchiveClassName, [](archive::Encoder& encoder) {
        encoder.encodeDouble("latitude", 91.0);
        encoder.encodeDouble("longitude", 0.0);
    });
    EXPECT_FALSE(roundTrip<ImageLocation>(outOfRange).ok());
}
