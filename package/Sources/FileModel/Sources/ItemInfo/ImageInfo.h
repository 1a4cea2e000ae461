#pragma once
// ImageInfo: what a scan learnt about an image: when it was taken (and the milliseconds of that
// moment), the software that wrote it, where it was taken, its pixel size and its lens. Immutable;
// archived as "QNImageInfo" with "cameraInfo", "creationDate", "creationMsec" (-1 when absent),
// "softwareName", "location" (nil objects when absent) and "size" (the ImageSize's JSON form,
// required). `iso` is never set and never archived.
//
// Pixel sizes beyond 2^31-1 or below 0 come only from a damaged or hostile file: image facts with
// such a size are refused, when made as when decoded.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

#include "FileModel/Sources/ItemInfo/CameraInfo.h"
#include "FileModel/Sources/ItemInfo/ImageLocation.h"
#include "FileModel/Sources/ItemInfo/ImageSize.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ImageInfo;
using ImageInfoPtr = std::shared_ptr<const ImageInfo>;

class ImageInfo final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNImageInfo";
    static constexpr const char* kCameraInfoKey = "cameraInfo";
    static constexpr const char* kCreationDateKey = "creationDate";
    static constexpr const char* kCreationMsecKey = "creationMsec";
    static constexpr const char* kSoftwareNameKey = "softwareName";
    static constexpr const char* kLocationKey = "location";
    static constexpr const char* kSizeKey = "size";

    struct Facts {
        CameraInfoPtr cameraInfo;
        std::optional<QDateTime> creationDate;
        std::optional<std::int64_t> creationMsec;
        std::optional<std::string> softwareName;
        ImageLocationPtr location;
        ImageSize size{0, 0};
    };

    // Fails (with a FileModel.ImageInfo error) for a size outside the image limits.
    static Result<ImageInfoPtr> make(Facts facts);

    // Whether items of the type identifier are images (conform to "public.image").
    static bool acceptsUTIType(std::string_view utiType);

    const CameraInfoPtr& cameraInfo() const { return facts_.cameraInfo; }
    const std::optional<QDateTime>& creationDate() const { return facts_.creationDate; }
    const std::optional<std::int64_t>& creationMsec() const { return facts_.creationMsec; }
    const std::optional<std::string>& softwareName() const { return facts_.softwareName; }
    const ImageLocationPtr& location() const { return facts_.location; }
    const ImageSize& size() const { return facts_.size; }
    std::optional<double> iso() const { return std::nullopt; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails without a valid "size"; "creationMsec" missing reads as 0, negative as absent.
    static Result<std::shared_ptr<ImageInfo>> decode(archive::Decoder& decoder);

    explicit ImageInfo(Facts facts) : facts_(std::move(facts)) {}

private:
    Facts facts_;
};

}  // namespace quorin
