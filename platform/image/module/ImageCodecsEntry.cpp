// The entry of the image codec module: the decoders of this folder behind the ImageCodecs table,
// their Qt images copied into bitmaps at the edge.

#include "platform/image/ImageCodecs.h"
#include "platform/image/module/ExifReader.h"
#include "platform/image/module/HeifDecoder.h"
#include "platform/image/module/ImageFinishing.h"
#include "platform/image/module/JpegDecoder.h"
#include "platform/image/module/QtImageDecoder.h"

namespace quorin::image {
namespace {

// Forwards each call to a free function of this folder and keeps no state of its own, so one
// shared object can serve all callers.
class LinkedImageCodecs final : public ImageCodecs {
public:
    std::optional<ExifFacts> readExifPayload(const std::uint8_t* data, std::size_t size) const override {
        // The qualification is needed: the member hides the free function of the same name, and an
        // unqualified call would call itself.
        return image::readExifPayload(data, size);
    }
    Result<QtImageFacts> readQtImageFacts(const ByteSource& source, ImageFormat format) const override {
        return image::readQtImageFacts(source, format);
    }
    Result<Bitmap> decodeWithQt(const ByteSource& source, ImageFormat format, int maxPixelSize,
                                const DecodeLimits& limits) const override {
        return bitmapResult(image::decodeWithQt(source, format, maxPixelSize, limits));
    }
    Result<Bitmap> decodeJpeg(const ByteSource& source, int maxPixelSize, const DecodeLimits& limits) const override {
        return bitmapResult(image::decodeJpeg(source, maxPixelSize, limits));
    }
    Result<std::unique_ptr<HeifFile>> openHeif(const ByteSource& source, const DecodeLimits& limits) const override {
        // The HeifFile makes its own bitmaps, so nothing is converted here.
        return openHeifFile(source, limits);
    }
};

}  // namespace
}  // namespace quorin::image

// C linkage gives the function a plain, unmangled name.
extern "C" const quorin::image::ImageCodecs* quorin_image_codecs_v1() {
    // Built on the first call and kept from then on; callers borrow the pointer and must not
    // delete it.
    static const quorin::image::LinkedImageCodecs codecs;
    return &codecs;
}
