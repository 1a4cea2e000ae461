#pragma once
// PNG, GIF, BMP, TIFF and WebP through QImageReader, reading from the byte source through a
// read-only device. Each reader gets an explicit allocation limit, so a lying header is refused by
// Qt before it allocates.

#include <QImage>

#include "platform/error/Result.h"
#include "platform/image/ByteSource.h"
#include "platform/image/DecodeLimits.h"
#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageFormat.h"

namespace quorin::image {

// The size the header declares; kInvalidImage when Qt cannot read the data as `format`.
Result<QtImageFacts> readQtImageFacts(const ByteSource& source, ImageFormat format);

// The first image, fitted into maxPixelSize (0: full size); sRGB ARGB32.
Result<QImage> decodeWithQt(const ByteSource& source, ImageFormat format, int maxPixelSize, const DecodeLimits& limits);

}  // namespace quorin::image
