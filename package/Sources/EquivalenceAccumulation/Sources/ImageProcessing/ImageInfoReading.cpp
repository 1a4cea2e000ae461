/*
 * Builds the model's image facts from property dictionaries. The pixel size is checked first and
 * can fail the read; the EXIF, TIFF and GPS dictionaries are then consulted independently, and an
 * absent one leaves its facts unset. Text values pass through strict parsers that give nothing
 * rather than a partial value.
 */
#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageInfoReading.h"

#include <cctype>
#include <charconv>

#include "EquivalenceAccumulation/Sources/ImageProcessing/ExifDate.h"
#include "FileModel/Sources/FileModelError.h"

namespace quorin {
namespace {

using image::PropertyMap;
namespace key = image::key;

std::optional<std::string> firstString(const PropertyMap& map, const char* first, const char* second) {
    if (auto value = image::stringValue(map, first)) return value;
    return image::stringValue(map, second);
}

std::optional<QDateTime> creationDate(const PropertyMap& exif) {
    // The second key is tried only when the first has no string. An original date that is present
    // but malformed gives no date, even if the digitized one would parse.
    const auto text = firstString(exif, key::kExifDateTimeOriginal, key::kExifDateTimeDigitized);
    if (!text) return std::nullopt;
    return parseExifDate(*text);
}

std::optional<std::int64_t> creationMsec(const PropertyMap& exif) {
    const auto text = firstString(exif, key::kExifSubsecTimeOriginal, key::kExifSubsecTimeDigitized);
    if (!text) return std::nullopt;
    return parseSubsecondDigits(*text);
}

}  // namespace

std::optional<std::int64_t> parseSubsecondDigits(const std::string& text) {
    std::size_t start = 0;
    bool negative = false;
    // The sign is taken off here because from_chars accepts a minus but not a plus. The digit
    // check that follows then refuses a second sign, as in "+-5".
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        start = 1;
    }
    if (start == text.size()) return std::nullopt;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    std::int64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto parsed = std::from_chars(first, last, value);
    // A value too large for 64 bits ends here. What passes is at most the largest positive value,
    // so negating it cannot overflow; "-007" gives -7.
    if (parsed.ec != std::errc() || parsed.ptr != last) return std::nullopt;
    return negative ? -value : value;
}

ImageLocationPtr makeImageLocation(const PropertyMap& gps) {
    if (gps.empty()) return nullptr;
    const auto latitude = image::numberValue(gps, key::kGPSLatitude);
    const auto longitude = image::numberValue(gps, key::kGPSLongitude);
    if (!latitude || !longitude) return nullptr;
    const auto dateStamp = image::stringValue(gps, key::kGPSDateStamp);
    const auto timeStamp = image::stringValue(gps, key::kGPSTimeStamp);
    // The two stamps are joined only to be checked as one date, such as "2024:05:01 10:20:30"; the
    // parsed moment itself is not kept. A time stamp with fractional seconds fails the
    // 19-character layout and so leaves no location.
    if (!dateStamp || !timeStamp || !parseExifDate(*dateStamp + " " + *timeStamp)) return nullptr;
    // A missing altitude does not cost the location: it counts as 0.
    return ImageLocation::make(*latitude, *longitude, image::numberValue(gps, key::kGPSAltitude).value_or(0.0));
}

Result<ImageInfoPtr> makeImageInfo(const image::ImageProperties& properties) {
    if (properties.values.empty()) return makeError(FileModelError::invalidImageProperties);
    const auto& values = properties.values;
    const auto orientation = image::integerValue(values, key::kOrientation);
    // Only integers count: a number with a fraction is no pixel count.
    const auto isInteger = [&](const char* name) { return values.count(name) && std::holds_alternative<std::int64_t>(values.at(name)); };
    // Must come before the reads below: std::get throws when the value holds another type, and
    // at() when the key is missing.
    if (!isInteger(key::kPixelWidth) || !isInteger(key::kPixelHeight)) return makeError(FileModelError::invalidImageDimensions);
    const image::PixelSize stored{std::get<std::int64_t>(values.at(key::kPixelWidth)),
                                  std::get<std::int64_t>(values.at(key::kPixelHeight))};
    // Checked on the stored sides, before the orientation is applied. A 4000 by 3000 image tagged
    // for a quarter turn is then recorded as 3000 by 4000.
    if (stored.width <= 0 || stored.height <= 0) return makeError(FileModelError::invalidImageDimensions);
    const image::PixelSize shown = image::orientedSize(stored, orientation);

    ImageInfo::Facts facts;
    facts.size = ImageSize(shown.width, shown.height);
    if (properties.exif) {
        facts.cameraInfo = CameraInfo::fromEXIF(*properties.exif);
        facts.creationDate = creationDate(*properties.exif);
        facts.creationMsec = creationMsec(*properties.exif);
    }
    if (properties.tiff) facts.softwareName = image::stringValue(*properties.tiff, key::kTIFFSoftware);
    if (properties.gps) facts.location = makeImageLocation(*properties.gps);
    auto info = ImageInfo::make(std::move(facts));
    // A refusal by the model is reported as invalid dimensions, with its own error kept
    // underneath.
    if (!info) return makeError(FileModelError::invalidImageDimensions).setUnderlying(info.error());
    return info;
}

Result<ImageInfoPtr> makeImageInfo(const image::ImageSource& source) { return makeImageInfo(source.properties()); }

}  // namespace quorin
