/*
 * Brings a decoded image to its final size and to sRGB ARGB32, then copies it into a Bitmap that
 * no longer depends on Qt. finishDecodedImage scales first, so that the colour conversion has
 * fewer pixels to handle, and bitmapResult carries a decoder's error or pixels across to the
 * Bitmap side.
 */
#include "platform/image/module/ImageFinishing.h"

#include <QColorSpace>

#include <cstring>
#include <new>

#include "platform/image/ImageError.h"
#include "platform/image/ImageGeometry.h"

namespace quorin::image {

QImage finishDecodedImage(QImage image, const QByteArray& iccProfile, int maxPixelSize) {
    // A null image passes through, so the caller can report the failure.
    if (image.isNull()) return image;
    std::int64_t width = image.width();
    std::int64_t height = image.height();
    fitIntoLargestSide(width, height, maxPixelSize);
    if (width != image.width() || height != image.height()) {
        image = image.scaled(static_cast<int>(width), static_cast<int>(height), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    QColorSpace colorSpace = iccProfile.isEmpty() ? image.colorSpace() : QColorSpace::fromIccProfile(iccProfile);
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Profiles Qt cannot apply (CMYK, grey, damaged) leave the values as they are, read as sRGB.
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb)) {
        // setColorSpace only labels the pixels; the next call changes their values.
        image.setColorSpace(colorSpace);
        image.convertToColorSpace(QColorSpace::SRgb);
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// Expects 4 bytes per pixel, as finishDecodedImage delivers; rows are copied one by one because
// each side has its own row addresses.
Bitmap bitmapOf(const QImage& argb32) {
    Bitmap bitmap(argb32.width(), argb32.height());
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width()) * sizeof(std::uint32_t);
    for (int y = 0; y < bitmap.height(); ++y) std::memcpy(bitmap.row(y), argb32.constScanLine(y), rowBytes);
    return bitmap;
}

Result<Bitmap> bitmapResult(Result<QImage> decoded) {
    if (!decoded) return decoded.error();
    // Allocating the Bitmap may throw, and the exception becomes an error result here.
    try {
        return bitmapOf(*decoded);
    } catch (const std::bad_alloc&) {
        return imageError(kImageTooLarge, "No memory for the decoded image.");
    }
}

}  // namespace quorin::image
