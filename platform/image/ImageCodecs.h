#pragma once
// ImageCodecs: the image layer's decoders, the code that calls libjpeg, libheif, exiv2 and Qt's
// image classes. They live in the codec module quorin_image_codecs (built from module/, found and
// loaded as platform/codecs/CodecModule.h describes) and are loaded the first time an image is
// opened, so a process that opens no image maps none of those libraries, Qt's GUI library among
// them. Decoded pixels cross as Bitmaps.
//
// A program that links the module's objects in (platform_image_codecs: a fuzz target, the image
// layer's own tests) uses them directly and loads nothing.
//
// The interface passes our own types (ByteSource, Result, ...) by reference: the module is built
// from the same sources, and nothing crosses it as an exception.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/error/Result.h"
#include "platform/image/Bitmap.h"
#include "platform/image/ByteSource.h"
#include "platform/image/DecodeLimits.h"
#include "platform/image/ExifFacts.h"
#include "platform/image/ImageFormat.h"

namespace quorin::image {

struct QtImageFacts {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// An open HEIF/HEIC file (see module/HeifDecoder.h); it shares the bytes of the source it was
// opened from.
class HeifFile {
public:
    virtual ~HeifFile() = default;

    virtual std::int64_t storedWidth() const = 0;
    virtual std::int64_t storedHeight() const = 0;
    // The EXIF payload of the primary image (TIFF data, optionally led by "Exif\0\0"); empty if none.
    virtual const std::vector<std::uint8_t>& exifPayload() const = 0;

    // The file's thumbnail when it shows the whole image, else the primary image; fitted into
    // maxPixelSize (0: full size). sRGB ARGB32.
    virtual Result<Bitmap> decodeThumbnail(int maxPixelSize) const = 0;
    virtual Result<Bitmap> decodeImage(int maxPixelSize) const = 0;
};

class ImageCodecs {
public:
    // EXIF facts of a payload as APP1 segments and WebP chunks carry it (module/ExifReader.h).
    virtual std::optional<ExifFacts> readExifPayload(const std::uint8_t* data, std::size_t size) const = 0;
    // PNG, GIF, BMP, TIFF and WebP through Qt (module/QtImageDecoder.h).
    virtual Result<QtImageFacts> readQtImageFacts(const ByteSource& source, ImageFormat format) const = 0;
    virtual Result<Bitmap> decodeWithQt(const ByteSource& source, ImageFormat format, int maxPixelSize,
                                        const DecodeLimits& limits) const = 0;
    // JPEG through libjpeg (module/JpegDecoder.h).
    virtual Result<Bitmap> decodeJpeg(const ByteSource& source, int maxPixelSize, const DecodeLimits& limits) const = 0;
    // HEIF through libheif (module/HeifDecoder.h).
    virtual Result<std::unique_ptr<HeifFile>> openHeif(const ByteSource& source, const DecodeLimits& limits) const = 0;

protected:
    ~ImageCodecs() = default;
};

// The codecs of this process: the linked-in ones, else the module's, loaded on the first call (the
// outcome of that load is kept for the process). A module that cannot be loaded gives its error
// (codecs.CodecModuleError) on every call; the image layer reports it like an unreadable image.
// Safe to call from any thread.
const Result<const ImageCodecs*>& imageCodecs();

// The codecs of one module file, loaded now; for the tests of the module itself.
Result<const ImageCodecs*> loadImageCodecs(const std::filesystem::path& moduleFile);

inline constexpr const char* kImageCodecsModuleName = "quorin_image_codecs";

}  // namespace quorin::image

// The module's entry: its codecs, alive for the life of the process.
extern "C" __attribute__((visibility("default"))) const quorin::image::ImageCodecs* quorin_image_codecs_v1();
