#pragma once
// Where a picture was taken: decimal degrees (south and west negative) and, when known, the
// altitude in metres (negative below sea level). Archived as "CLLocation" with "latitude",
// "longitude" and "altitude" (nil when absent). A latitude outside ±90°, a longitude outside
// ±180° or a value that is not finite is no location, neither when made nor when decoded.

#include <memory>
#include <optional>

#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "platform/image/ImageProperties.h"

namespace quorin {

class ImageLocation;
using ImageLocationPtr = std::shared_ptr<const ImageLocation>;

class ImageLocation final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "CLLocation";
    static constexpr const char* kLatitudeKey = "latitude";
    static constexpr const char* kLongitudeKey = "longitude";
    static constexpr const char* kAltitudeKey = "altitude";

    // Null for coordinates out of range or not finite.
    static ImageLocationPtr make(double latitude, double longitude, std::optional<double> altitude = std::nullopt);
    // The coordinates of a GPS dictionary; null without both of them.
    static ImageLocationPtr fromGPS(const image::PropertyMap& gps);

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    const std::optional<double>& altitude() const { return altitude_; }

    friend bool operator==(const ImageLocation& a, const ImageLocation& b) {
        return a.latitude_ == b.latitude_ && a.longitude_ == b.longitude_ && a.altitude_ == b.altitude_;
    }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ImageLocation>> decode(archive::Decoder& decoder);

    ImageLocation(double latitude, double longitude, std::optional<double> altitude);

private:
    double latitude_;
    double longitude_;
    std::optional<double> altitude_;
};

}  // namespace quorin
