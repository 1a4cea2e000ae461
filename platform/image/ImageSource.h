#pragma once
// The image layer: reads image files the way the rest of the system needs them, in place of the
// operating system's image-reading service.
//
// What it guarantees:
// - Opening reads the headers only (plus a scan of the JPEG entropy data when the file does not end
//   at its end-of-image marker) and succeeds only for a complete image: a truncated JPEG, PNG, WebP
//   or HEIF file is an error with code kInvalidImage (-52002), never a half-grey image later.
// - The pixel size reported is the stored size, before the orientation tag is applied.
// - Properties (orientation, lens, dates, software, GPS) come from the EXIF block through exiv2;
//   damaged metadata leaves facts absent and never fails the open.
// - Pixels come out as a Bitmap: non-premultiplied 8-bit ARGB in sRGB, converted from the file's
//   ICC profile where Qt can apply it. They are not turned by the orientation tag.
// - Memory is bounded by DecodeLimits: a header claiming a huge size, or a decode that would need
//   more than the limit, gets kImageTooLarge before any large buffer is made. HEIF files are read
//   lazily and never whole.
// - Nothing here ends the process: library errors come back as Error values.
// - The decoders are loaded the first time data that is an image is opened (ImageCodecs.h); where
//   they cannot be, every image is kInvalidImage with the loading error beneath.
//
// What it does not do: animation frames beyond the first, writing, or caching of decoded pixels
// (every image is read once). An ImageSource is used by one thread at a time; different sources
// may be used on different threads at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/error/Result.h"
#include "platform/image/Bitmap.h"
#include "platform/image/ByteSource.h"
#include "platform/image/DecodeLimits.h"
#include "platform/image/ImageError.h"
#include "platform/image/ImageFormat.h"
#include "platform/image/ImageProperties.h"

namespace quorin::image {

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// EXIF orientations 5 to 8 turn the image by a quarter: its displayed sides are swapped.
bool orientationSwapsSides(std::optional<std::int64_t> orientation);
PixelSize orientedSize(PixelSize stored, std::optional<std::int64_t> orientation);

class ImageSource {
public:
    static Result<ImageSource> open(const std::filesystem::path& path, const DecodeLimits& limits = {},
                                    const std::optional<FileIdentity>& expected = std::nullopt);
    static Result<ImageSource> openData(std::vector<std::uint8_t> bytes, const DecodeLimits& limits = {});

    ImageSource(ImageSource&&) noexcept;
    ImageSource& operator=(ImageSource&&) noexcept;
    ~ImageSource();

    ImageFormat format() const;
    PixelSize storedSize() const;
    // The top-level values always hold kPixelWidth and kPixelHeight (the stored size).
    const ImageProperties& properties() const;
    std::optional<std::int64_t> orientation() const;
    bool hasEmbeddedThumbnail() const;

    // An image whose largest side is at most maxPixelSize (never enlarged): the file's own thumbnail
    // when it shows the whole image (its aspect ratio matches the stored size), else one made from
    // the full image (JPEG with DCT scaling).
    Result<Bitmap> createThumbnail(int maxPixelSize) const;
    // The image at its stored size.
    Result<Bitmap> createImage() const;

private:
    struct Impl;
    explicit ImageSource(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorin::image
