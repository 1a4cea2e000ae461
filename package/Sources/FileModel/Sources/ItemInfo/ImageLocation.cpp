/*
 * Checks coordinates before they become a shared, immutable location, and writes and reads them by
 * key. Plain numbers, GPS properties and archives all pass the same range test, but a refused
 * value gives null in the first two cases and an archive error in the last. The constructor itself
 * tests nothing, so code that has unchecked numbers must go through make.
 */
#include "FileModel/Sources/ItemInfo/ImageLocation.h"

#include <cmath>

#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// The bounds are inclusive: 90 and -180 pass, 90.5 does not. Altitude has no range, so being
// finite is its only condition, and an absent one passes.
bool isValid(double latitude, double longitude, const std::optional<double>& altitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90.0 &&
           std::abs(longitude) <= 180.0 && (!altitude || std::isfinite(*altitude));
}

}  // namespace

ImageLocation::ImageLocation(double latitude, double longitude, std::optional<double> altitude)
    : latitude_(latitude), longitude_(longitude), altitude_(altitude) {}

ImageLocationPtr ImageLocation::make(double latitude, double longitude, std::optional<double> altitude) {
    if (!isValid(latitude, longitude, altitude)) return nullptr;
    // make_shared calls the constructor from outside the class, which needs it to be public.
    return std::make_shared<const ImageLocation>(latitude, longitude, altitude);
}

ImageLocationPtr ImageLocation::fromGPS(const image::PropertyMap& gps) {
    const auto latitude = image::numberValue(gps, image::key::kGPSLatitude);
    const auto longitude = image::numberValue(gps, image::key::kGPSLongitude);
    if (!latitude || !longitude) return nullptr;
    return make(*latitude, *longitude, image::numberValue(gps, image::key::kGPSAltitude));
}

Result<void> ImageLocation::encode(archive::Encoder& encoder) const {
    encoder.encodeDouble(kLatitudeKey, latitude_);
    encoder.encodeDouble(kLongitudeKey, longitude_);
    if (altitude_) {
        encoder.encodeDouble(kAltitudeKey, *altitude_);
    } else {
        encoder.encodeNil(kAltitudeKey);
    }
    return {};
}

Result<std::shared_ptr<ImageLocation>> ImageLocation::decode(archive::Decoder& decoder) {
    if (!decoder.contains(kLatitudeKey) || !decoder.contains(kLongitudeKey)) {
        return archive::archiveError(archive::kMissingValue, "CLLocation without coordinates");
    }
    auto latitude = decoder.decodeDouble(kLatitudeKey);
    if (!latitude) return latitude.error();
    auto longitude = decoder.decodeDouble(kLongitudeKey);
    if (!longitude) return longitude.error();
    std::optional<double> altitude;
    // A missing key and a stored nil both leave the altitude empty, but one that cannot be read
    // fails the whole decode.
    if (decoder.contains(kAltitudeKey) && !decoder.isNil(kAltitudeKey)) {
        auto value = decoder.decodeDouble(kAltitudeKey);
        if (!value) return value.error();
        altitude = *value;
    }
    if (!isValid(*latitude, *longitude, altitude)) {
        return archive::archiveError(archive::kOutOfRange, "CLLocation coordinates out of range");
    }
    return std::make_shared<ImageLocation>(*latitude, *longitude, altitude);
}

}  // namespace quorin
