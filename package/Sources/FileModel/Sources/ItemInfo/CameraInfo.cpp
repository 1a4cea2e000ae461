/*
 * Collects the lens facts of an image from its EXIF properties, describes, compares and hashes
 * them, and carries them through an archive. fromEXIF() hands its three texts to make(), which
 * refuses a set without any text in it, while decode() goes straight to the constructor and so
 * takes such a set as stored. No method here changes the facts once the constructor has set them.
 */
#include "FileModel/Sources/ItemInfo/CameraInfo.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

namespace {

bool isNonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

std::size_t hashOf(const std::optional<std::string>& text) { return text ? std::hash<std::string>()(*text) : 0; }

}  // namespace

CameraInfo::CameraInfo(std::optional<std::string> manufacturer, std::optional<std::string> model,
                       std::optional<std::string> serial)
    : manufacturer_(std::move(manufacturer)), model_(std::move(model)), serial_(std::move(serial)) {}

CameraInfoPtr CameraInfo::make(std::optional<std::string> manufacturer, std::optional<std::string> model,
                               std::optional<std::string> serial) {
    // Absent and empty count alike for this test only. A set that passes is stored as given, so a
    // make of "A" with an empty model is not equal to the same make with an absent model.
    if (!isNonEmpty(manufacturer) && !isNonEmpty(model) && !isNonEmpty(serial)) return nullptr;
    return std::make_shared<const CameraInfo>(std::move(manufacturer), std::move(model), std::move(serial));
}

CameraInfoPtr CameraInfo::fromEXIF(const image::PropertyMap& exif) {
    return make(image::stringValue(exif, image::key::kExifLensMake), image::stringValue(exif, image::key::kExifLensModel),
                image::stringValue(exif, image::key::kExifLensSerialNumber));
}

std::string CameraInfo::description() const {
    std::string text;
    if (manufacturer_) text += *manufacturer_ + " ";
    if (model_) text += *model_ + " ";
    return text;
}

// Exclusive-or ignores position: swapping make and model gives the same hash, and two identical
// facts cancel out. Equality still has to decide between objects whose hashes match.
std::size_t CameraInfo::hash() const { return hashOf(manufacturer_) ^ hashOf(model_) ^ hashOf(serial_); }

bool operator==(const CameraInfo& a, const CameraInfo& b) {
    return a.manufacturer_ == b.manufacturer_ && a.model_ == b.model_ && a.serial_ == b.serial_;
}

Result<void> CameraInfo::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, manufacturer_, kManufacturerKey);
    tzEncodeObject(encoder, model_, kModelKey);
    tzEncodeObject(encoder, serial_, kSerialKey);
    return {};
}

Result<std::shared_ptr<CameraInfo>> CameraInfo::decode(archive::Decoder& decoder) {
    auto manufacturer = tzDecodeOptionalString(decoder, kManufacturerKey);
    // This tests whether the read succeeded, not whether a text was found: an absent fact passes
    // and goes on as an empty optional.
    if (!manufacturer) return manufacturer.error();
    auto model = tzDecodeOptionalString(decoder, kModelKey);
    if (!model) return model.error();
    auto serial = tzDecodeOptionalString(decoder, kSerialKey);
    if (!serial) return serial.error();
    return std::make_shared<CameraInfo>(std::move(*manufacturer), std::move(*model), std::move(*serial));
}

}  // namespace quorin
