#pragma once
// The last steps every decoder shares: fit the image into a largest side, convert its colours from
// its ICC profile to sRGB, and hand out non-premultiplied 8-bit ARGB (QImage::Format_ARGB32).

#include <QByteArray>
#include <QImage>

#include "platform/error/Result.h"
#include "platform/image/Bitmap.h"

namespace quorin::image {

// `maxPixelSize` 0 keeps the size; otherwise the image is scaled down (never up) to fit.
QImage finishDecodedImage(QImage image, const QByteArray& iccProfile, int maxPixelSize);

// The pixels of a finished (Format_ARGB32) image, copied out of Qt's buffer.
Bitmap bitmapOf(const QImage& argb32);
// A decoder's finished image as the codec table hands it out; kImageTooLarge when there is no
// memory for the copy.
Result<Bitmap> bitmapResult(Result<QImage> decoded);

}  // namespace quorin::image
