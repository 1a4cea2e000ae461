#pragma once
// JPEG decoding through libjpeg-turbo: DCT scaling straight to about the wanted size, a bounded
// memory pool, and an error handler that returns an error instead of ending the process.
// Grey, RGB/YCbCr and CMYK/YCCK (Adobe-inverted or not) are read; a stream that ends early or is
// corrupt gives an error, never a partly grey image.

#include <QImage>

#include "platform/error/Result.h"
#include "platform/image/ByteSource.h"
#include "platform/image/DecodeLimits.h"

namespace quorin::image {

// `maxPixelSize` 0 decodes the full size. The result is sRGB ARGB32 (see module/ImageFinishing.h).
Result<QImage> decodeJpeg(const ByteSource& source, int maxPixelSize, const DecodeLimits& limits);

}  // namespace quorin::image
