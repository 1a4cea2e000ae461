#pragma once
// HEIF/HEIC reading through libheif. The file is read lazily through the byte source (never whole),
// the stored size is the primary image's `ispe` (the size before rotation and mirroring), pixels are
// decoded without the geometric transforms, so they match the stored size, and the file's own
// thumbnail is decoded in preference to the full image.
// The orientation those transforms amount to is read by HeifTransforms.h.

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/error/Result.h"
#include "platform/image/ByteSource.h"
#include "platform/image/DecodeLimits.h"

namespace quorin::image {

class HeifFile {
public:
    static Result<HeifFile> open(const ByteSource& source, const DecodeLimits& limits);

    HeifFile(HeifFile&&) noexcept;
    HeifFile& operator=(HeifFile&&) noexcept;
    ~HeifFile();

    std::int64_t storedWidth() const;
    std::int64_t storedHeight() const;
    // The EXIF payload of the primary image (TIFF data, optionally led by "Exif\0\0"); empty if none.
    const std::vector<std::uint8_t>& exifPayload() const;

    // The file's thumbnail when it shows the whole image, else the primary image; fitted into
    // maxPixelSize (0: full size). sRGB ARGB32.
    Result<QImage> decodeThumbnail(int maxPixelSize) const;
    Result<QImage> decodeImage(int maxPixelSize) const;

private:
    struct Impl;
    explicit HeifFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorin::image
