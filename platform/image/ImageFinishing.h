#pragma once
// The last steps every decoder shares: fit the image into a largest side, convert its colours from
// its ICC profile to sRGB, and hand out non-premultiplied 8-bit ARGB (QImage::Format_ARGB32).

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace quorin::image {

// `maxPixelSize` 0 keeps the size; otherwise the image is scaled down (never up) to fit.
QImage finishDecodedImage(QImage image, const QByteArray& iccProfile, int maxPixelSize);

// The largest-side fit of width × height into maxPixelSize, keeping the aspect ratio (each side ≥ 1).
void fitIntoLargestSide(std::int64_t& width, std::int64_t& height, int maxPixelSize);

// True when a thumbnail of tw × th shows the whole stored image sw × sh: its aspect ratio matches up
// to the rounding of its shorter side (a letter-boxed thumbnail does not match).
bool thumbnailAspectMatches(std::int64_t tw, std::int64_t th, std::int64_t sw, std::int64_t sh);

}  // namespace quorin::image
