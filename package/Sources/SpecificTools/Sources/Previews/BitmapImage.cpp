/*
 * Copies a decoded bitmap into a new QImage marked as sRGB.
 */
#include "SpecificTools/Sources/Previews/BitmapImage.h"

#include <QColorSpace>

#include <cstring>

namespace quorin {

QImage imageOf(const image::Bitmap& bitmap) {
    if (bitmap.isNull()) return {};
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32);
    if (image.isNull()) return image;
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width()) * sizeof(std::uint32_t);
    // Copying by rows lets the two strides differ; a width of 10 copies 40 bytes per row.
    for (int y = 0; y < bitmap.height(); ++y) std::memcpy(image.scanLine(y), bitmap.row(y), rowBytes);
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

}  // namespace quorin
