#pragma once
// The properties of an image as dictionaries: top-level facts (pixel size, orientation) and the
// EXIF, TIFF and GPS sub-dictionaries, each present only when the file holds such facts. Keys are
// the constants below; a reader checks the type of a value as well as its presence.
//
// GPS coordinates are decimal degrees with the hemisphere applied (south and west negative),
// the altitude is negative below sea level, and the GPS time stamp is "HH:mm:ss".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace quorin::image {

using PropertyValue = std::variant<std::int64_t, double, std::string>;
using PropertyMap = std::map<std::string, PropertyValue>;

struct ImageProperties {
    PropertyMap values;  // kPixelWidth, kPixelHeight (stored, unturned), kOrientation (1-8)
    std::optional<PropertyMap> exif;
    std::optional<PropertyMap> tiff;
    std::optional<PropertyMap> gps;
};

namespace key {
inline constexpr const char* kPixelWidth = "PixelWidth";
inline constexpr const char* kPixelHeight = "PixelHeight";
inline constexpr const char* kOrientation = "Orientation";

inline constexpr const char* kExifLensMake = "LensMake";
inline constexpr const char* kExifLensModel = "LensModel";
inline constexpr const char* kExifLensSerialNumber = "LensSerialNumber";
inline constexpr const char* kExifDateTimeOriginal = "DateTimeOriginal";
inline constexpr const char* kExifDateTimeDigitized = "DateTimeDigitized";
inline constexpr const char* kExifSubsecTimeOriginal = "SubsecTimeOriginal";
inline constexpr const char* kExifSubsecTimeDigitized = "SubsecTimeDigitized";

inline constexpr const char* kTIFFSoftware = "Software";

inline constexpr const char* kGPSLatitude = "Latitude";
inline constexpr const char* kGPSLongitude = "Longitude";
inline constexpr const char* kGPSAltitude = "Altitude";
inline constexpr const char* kGPSImgDirection = "ImgDirection";
inline constexpr const char* kGPSSpeed = "Speed";
inline constexpr const char* kGPSDateStamp = "DateStamp";
inline constexpr const char* kGPSTimeStamp = "TimeStamp";
}  // namespace key

// Typed reads: absent when the key is missing or holds another type. A number reads an integer too.
std::optional<std::int64_t> integerValue(const PropertyMap& map, const std::string& key);
std::optional<double> numberValue(const PropertyMap& map, const std::string& key);
std::optional<std::string> stringValue(const PropertyMap& map, const std::string& key);

}  // namespace quorin::image
