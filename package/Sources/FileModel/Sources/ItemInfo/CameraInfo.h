#pragma once
// CameraInfo: the lens facts of an image (make, model, serial number) as its EXIF data gives them.
// Immutable; archived as "QNCameraInfo" with "manufacturer", "model" and "serial" (nil when absent).
//
// Equal when all three facts are pairwise equal (both absent or both the same text); the hash is
// the exclusive-or of the hashes of the present facts, so it agrees with equality.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "platform/image/ImageProperties.h"

namespace quorin {

class CameraInfo;
using CameraInfoPtr = std::shared_ptr<const CameraInfo>;

class CameraInfo final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNCameraInfo";
    static constexpr const char* kManufacturerKey = "manufacturer";
    static constexpr const char* kModelKey = "model";
    static constexpr const char* kSerialKey = "serial";

    // Null unless at least one of the three is a non-empty text.
    static CameraInfoPtr make(std::optional<std::string> manufacturer, std::optional<std::string> model,
                              std::optional<std::string> serial);
    // The lens make, model and serial number of an EXIF dictionary, each only when it is a text.
    static CameraInfoPtr fromEXIF(const image::PropertyMap& exif);

    const std::optional<std::string>& manufacturer() const { return manufacturer_; }
    const std::optional<std::string>& model() const { return model_; }
    const std::optional<std::string>& serial() const { return serial_; }

    // The manufacturer and the model, each followed by one space when present; never the serial.
    std::string description() const;
    std::size_t hash() const;
    friend bool operator==(const CameraInfo& a, const CameraInfo& b);

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Takes what is stored, also three absent facts.
    static Result<std::shared_ptr<CameraInfo>> decode(archive::Decoder& decoder);

    CameraInfo(std::optional<std::string> manufacturer, std::optional<std::string> model,
               std::optional<std::string> serial);

private:
    std::optional<std::string> manufacturer_;
    std::optional<std::string> model_;
    std::optional<std::string> serial_;
};

}  // namespace quorin
