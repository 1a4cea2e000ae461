/*
 * Decodes an EXIF block with exiv2 and reduces it to the typed facts the image layer keeps.
 * readExifPayload strips an optional header and hands over to readExifBlock, which parses the
 * block and passes the tags to collect. collect reads them through small helpers that check the
 * type and return nothing on a mismatch, so a tag of the wrong type costs its own fact and not the
 * others. An exception is different: it discards the facts of the whole block.
 */
#include "platform/image/module/ExifReader.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include <cstdio>

namespace quorin::image {
namespace {

// The exiv2 log level is shared by the whole process, and blocks may be read on several threads,
// so it is set once under call_once.
void muteExiv2Once() {
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// The pointer refers into `data` and must not outlive it. A tag without components counts as
// missing, so callers may read component 0.
const Exiv2::Exifdatum* find(const Exiv2::ExifData& data, const char* key) {
    auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end() || it->count() == 0) return nullptr;
    return &*it;
}

// Other types are refused, so an orientation stored as text or as a rational is absent instead of
// being converted.
bool isIntegral(Exiv2::TypeId type) {
    switch (type) {
    case Exiv2::unsignedByte: case Exiv2::unsignedShort: case Exiv2::unsignedLong:
    case Exiv2::signedByte: case Exiv2::signedShort: case Exiv2::signedLong:
        return true;
    default:
        return false;
    }
}

std::optional<std::int64_t> integerAt(const Exiv2::ExifData& data, const char* key) {
    const auto* datum = find(data, key);
    if (datum == nullptr || !isIntegral(datum->typeId())) return std::nullopt;
    return static_cast<std::int64_t>(datum->toLong(0));
}

std::optional<std::string> asciiAt(const Exiv2::ExifData& data, const char* key) {
    const auto* datum = find(data, key);
    if (datum == nullptr || datum->typeId() != Exiv2::asciiString) return std::nullopt;
    std::string text = datum->toString();
    // EXIF text carries its terminating NUL as part of the value; cutting at the first one also
    // drops any padding behind it.
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// Component i of a rational value; a zero denominator means the fact is absent.
std::optional<double> rationalAt(const Exiv2::Exifdatum& datum, long i) {
    if (i >= datum.count()) return std::nullopt;
    if (datum.typeId() == Exiv2::unsignedRational) {
        // Unsigned pairs are read from the value itself, because toRational returns signed 32-bit
        // numbers, in which a numerator such as 4000000000 does not fit.
        const auto* value = dynamic_cast<const Exiv2::URationalValue*>(&datum.value());
        if (value == nullptr || static_cast<std::size_t>(i) >= value->value_.size()) return std::nullopt;
        const auto [numerator, denominator] = value->value_[static_cast<std::size_t>(i)];
        if (denominator == 0) return std::nullopt;
        // Both sides are converted before dividing, so 1/2 gives 0.5 and not 0.
        return static_cast<double>(numerator) / static_cast<double>(denominator);
    }
    if (datum.typeId() == Exiv2::signedRational) {
        const auto [numerator, denominator] = datum.toRational(i);
        if (denominator == 0) return std::nullopt;
        return static_cast<double>(numerator) / static_cast<double>(denominator);
    }
    return std::nullopt;
}

std::optional<double> rationalAt(const Exiv2::ExifData& data, const char* key) {
    const auto* datum = find(data, key);
    return datum ? rationalAt(*datum, 0) : std::nullopt;
}

// Degrees, minutes and seconds to decimal degrees, negative in the hemisphere named by `negativeRef`.
std::optional<double> coordinate(const Exiv2::ExifData& data, const char* key, const char* refKey, char negativeRef) {
    const auto* datum = find(data, key);
    if (datum == nullptr || datum->count() < 3) return std::nullopt;
    const auto degrees = rationalAt(*datum, 0);
    const auto minutes = rationalAt(*datum, 1);
    const auto seconds = rationalAt(*datum, 2);
    // All three parts are required; a zero denominator in one of them drops the whole coordinate.
    if (!degrees || !minutes || !seconds) return std::nullopt;
    // For example, 10/1, 30/1 and 36/1 give 10 + 0.5 + 0.01 = 10.51, which becomes -10.51 when the
    // reference matches negativeRef.
    double value = *degrees + *minutes / 60.0 + *seconds / 3600.0;
    const auto ref = asciiAt(data, refKey);
    // A missing or empty reference keeps the coordinate and leaves it positive.
    if (ref && !ref->empty() && (*ref)[0] == negativeRef) value = -value;
    return value;
}

std::optional<std::string> gpsTime(const Exiv2::ExifData& data) {
    const auto* datum = find(data, "Exif.GPSInfo.GPSTimeStamp");
    if (datum == nullptr || datum->count() < 3) return std::nullopt;
    const auto hours = rationalAt(*datum, 0);
    const auto minutes = rationalAt(*datum, 1);
    const auto seconds = rationalAt(*datum, 2);
    if (!hours || !minutes || !seconds) return std::nullopt;
    // A leap second (60) is valid in a time stamp.
    if (!(*hours >= 0 && *hours < 24 && *minutes >= 0 && *minutes < 60 && *seconds >= 0 && *seconds < 61)) {
        return std::nullopt;
    }
    // The range check holds each field to two digits, so the text takes eight characters and a
    // NUL. Fractions are cut, not rounded: 7.9 seconds prints as 07.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(*hours), static_cast<int>(*minutes),
                  static_cast<int>(*seconds));
    return std::string(text);
}

// An absent value adds no key, so a map stays empty when none of its tags could be read; nonEmpty
// relies on that.
template <typename T>
void put(PropertyMap& map, const char* key, const std::optional<T>& value) {
    if (value) map[key] = *value;
}

// Turns an empty map into no dictionary, so a dictionary that is present holds at least one fact.
std::optional<PropertyMap> nonEmpty(PropertyMap map) {
    if (map.empty()) return std::nullopt;
    return map;
}

ExifFacts collect(const Exiv2::ExifData& data) {
    ExifFacts facts;
    facts.orientation = integerAt(data, "Exif.Image.Orientation");

    PropertyMap exif;
    put(exif, key::kExifLensMake, asciiAt(data, "Exif.Photo.LensMake"));
    put(exif, key::kExifLensModel, asciiAt(data, "Exif.Photo.LensModel"));
    put(exif, key::kExifLensSerialNumber, asciiAt(data, "Exif.Photo.LensSerialNumber"));
    put(exif, key::kExifDateTimeOriginal, asciiAt(data, "Exif.Photo.DateTimeOriginal"));
    put(exif, key::kExifDateTimeDigitized, asciiAt(data, "Exif.Photo.DateTimeDigitized"));
    put(exif, key::kExifSubsecTimeOriginal, asciiAt(data, "Exif.Photo.SubSecTimeOriginal"));
    put(exif, key::kExifSubsecTimeDigitized, asciiAt(data, "Exif.Photo.SubSecTimeDigitized"));
    facts.exif = nonEmpty(std::move(exif));

    PropertyMap tiff;
    put(tiff, key::kTIFFSoftware, asciiAt(data, "Exif.Image.Software"));
    facts.tiff = nonEmpty(std::move(tiff));

    PropertyMap gps;
    // Each coordinate is judged alone, so a latitude can be present without a longitude.
    put(gps, key::kGPSLatitude, coordinate(data, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S'));
    put(gps, key::kGPSLongitude, coordinate(data, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W'));
    // Without a reference the altitude keeps its sign; an integer reference of 1 turns 120.5 into
    // -120.5.
    if (auto altitude = rationalAt(data, "Exif.GPSInfo.GPSAltitude")) {
        // Reference 1 means below sea level.
        if (integerAt(data, "Exif.GPSInfo.GPSAltitudeRef") == 1) *altitude = -*altitude;
        gps[key::kGPSAltitude] = *altitude;
    }
    put(gps, key::kGPSImgDirection, rationalAt(data, "Exif.GPSInfo.GPSImgDirection"));
    put(gps, key::kGPSSpeed, rationalAt(data, "Exif.GPSInfo.GPSSpeed"));
    put(gps, key::kGPSDateStamp, asciiAt(data, "Exif.GPSInfo.GPSDateStamp"));
    put(gps, key::kGPSTimeStamp, gpsTime(data));
    facts.gps = nonEmpty(std::move(gps));

    // Thumbnails of another type, such as uncompressed TIFF ones, are passed over, because the
    // bytes are later decoded as JPEG.
    Exiv2::ExifThumbC thumbnail(data);
    if (std::strcmp(thumbnail.mimeType(), "image/jpeg") == 0) {
        Exiv2::DataBuf bytes = thumbnail.copy();
        if (bytes.pData_ != nullptr && bytes.size_ > 0) {
            // Copied into the vector because the DataBuf frees its buffer at the end of this
            // block.
            facts.jpegThumbnail.assign(bytes.pData_, bytes.pData_ + bytes.size_);
        }
    }
    return facts;
}

}  // namespace

std::optional<ExifFacts> readExifBlock(const std::uint8_t* tiffData, std::size_t size) {
    // A TIFF header alone takes 8 bytes, and the upper bound keeps the cast to 32 bits below
    // lossless.
    if (tiffData == nullptr || size < 8 || size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    muteExiv2Once();
    try {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, tiffData, static_cast<std::uint32_t>(size));
        // A block that parses but holds no tags is reported like a damaged one, as no facts.
        if (data.empty()) return std::nullopt;
        return collect(data);
    } catch (...) {
        // A damaged block has no facts; exiv2 reports damage by throwing.
        return std::nullopt;
    }
}

// Accepts both forms of payload: the JPEG walk has already cut the header off, while other
// containers may keep it in front.
std::optional<ExifFacts> readExifPayload(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    // The size is tested first, so memcmp does not read past a short payload, and a null pointer
    // with size 0 goes on to readExifBlock, which rejects it.
    if (size >= sizeof kExifHeader && std::memcmp(data, kExifHeader, sizeof kExifHeader) == 0) {
        return readExifBlock(data + sizeof kExifHeader, size - sizeof kExifHeader);
    }
    return readExifBlock(data, size);
}

}  // namespace quorin::image
