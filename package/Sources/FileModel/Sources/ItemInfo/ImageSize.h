#pragma once
// ImageSize: a pixel size; ImageSizeBox: the same size as an immutable object, where settings and
// archives need one (the similar-image size threshold is such a box).
//
// JSON of both: {"width": <integer>, "height": <integer>}, both members required on import.
// The box is archived as "FileModel.ImageSizeBox" with "width" and "height" (0 when missing).
//
// Comparisons never overflow: the area is compared as a 128-bit product, so any two 64-bit sizes
// compare correctly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <QSizeF>

#include "Tools/Sources/JSON.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

struct ImageSize {
    static constexpr std::string_view jsonTypeName = "ImageSize";
    static constexpr const char* kWidthKey = "width";
    static constexpr const char* kHeightKey = "height";
    // The largest dimension an image's facts accept; a decoder or a file claiming more is hostile.
    static constexpr std::int64_t kMaximumImageDimension = 2147483647;

    std::int64_t width;
    std::int64_t height;

    ImageSize(std::int64_t width, std::int64_t height) : width(width), height(height) {}

    // Both dimensions between 0 and kMaximumImageDimension.
    bool isWithinImageLimits() const;

    QSizeF cgSize() const { return QSizeF(static_cast<qreal>(width), static_cast<qreal>(height)); }

    // The first is lower or narrower than the second (height tested first).
    static bool isAnyDimentionLesser(const ImageSize& first, const ImageSize& second);
    // The first is both lower and narrower.
    static bool isAllDimentionsLesser(const ImageSize& first, const ImageSize& second);
    // The first covers fewer pixels.
    static bool isAreaLesser(const ImageSize& first, const ImageSize& second);

    Result<JSONObject> exportJSONObject() const;
    static Result<ImageSize> importJSONObject(const JSONObject& object);

    friend bool operator==(const ImageSize& a, const ImageSize& b) = default;
    std::size_t hash() const;
};

class ImageSizeBox;
using ImageSizeBoxPtr = std::shared_ptr<const ImageSizeBox>;

class ImageSizeBox final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "FileModel.ImageSizeBox";
    static constexpr std::string_view jsonTypeName = "ImageSizeBox";

    explicit ImageSizeBox(ImageSize boxed) : boxed_(boxed) {}
    ImageSizeBox(std::int64_t width, std::int64_t height) : boxed_(width, height) {}

    // One shared box of 512 × 512.
    static const ImageSizeBoxPtr& defaultBox();

    const ImageSize& boxed() const { return boxed_; }
    std::int64_t width() const { return boxed_.width; }
    std::int64_t height() const { return boxed_.height; }

    Result<JSONObject> exportJSONObject() const;
    static Result<ImageSizeBox> importJSONObject(const JSONObject& object);

    friend bool operator==(const ImageSizeBox& a, const ImageSizeBox& b) { return a.boxed_ == b.boxed_; }
    std::size_t hash() const { return boxed_.hash(); }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ImageSizeBox>> decode(archive::Decoder& decoder);

private:
    ImageSize boxed_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::ImageSize> {
    std::size_t operator()(const quorin::ImageSize& size) const noexcept { return size.hash(); }
};
template <>
struct std::hash<quorin::ImageSizeBox> {
    std::size_t operator()(const quorin::ImageSizeBox& box) const noexcept { return box.hash(); }
};
