/*
 * Turns a decoder's raw image into its final form: scaled first, so that fewer pixels need colour
 * conversion, then converted to sRGB and tagged as such. The size arithmetic works on plain
 * integers and is also used to judge whether an embedded thumbnail can stand in for the full
 * image.
 */
#include "platform/image/ImageFinishing.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>

namespace quorin::image {

void fitIntoLargestSide(std::int64_t& width, std::int64_t& height, int maxPixelSize) {
    const std::int64_t largest = std::max(width, height);
    if (maxPixelSize <= 0 || largest <= maxPixelSize) return;
    const double scale = static_cast<double>(maxPixelSize) / static_cast<double>(largest);
    // The lower clamp keeps thin images alive: 10000 × 2 fitted into 100 would otherwise round to
    // a height of 0.
    width = std::clamp<std::int64_t>(std::llround(static_cast<double>(width) * scale), 1, maxPixelSize);
    height = std::clamp<std::int64_t>(std::llround(static_cast<double>(height) * scale), 1, maxPixelSize);
}

QImage finishDecodedImage(QImage image, const QByteArray& iccProfile, int maxPixelSize) {
    if (image.isNull()) return image;
    std::int64_t width = image.width();
    std::int64_t height = image.height();
    fitIntoLargestSide(width, height, maxPixelSize);
    if (width != image.width() || height != image.height()) {
        image = image.scaled(static_cast<int>(width), static_cast<int>(height), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    // A profile passed in takes precedence over the colour space the image carries.
    QColorSpace colorSpace = iccProfile.isEmpty() ? image.colorSpace() : QColorSpace::fromIccProfile(iccProfile);
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Profiles Qt cannot apply (CMYK, grey, damaged) leave the values as they are, read as sRGB.
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb)) {
        // The conversion starts from the space the image is tagged with, so the source space has
        // to be set first.
        image.setColorSpace(colorSpace);
        image.convertToColorSpace(QColorSpace::SRgb);
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    // Also tags images whose profile was not applied, so that all results claim sRGB.
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

bool thumbnailAspectMatches(std::int64_t tw, std::int64_t th, std::int64_t sw, std::int64_t sh) {
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) return false;
    // A landscape thumbnail cannot show a portrait image. Squares are exempt, because rounding can
    // make a nearly square image square.
    if ((tw >= th) != (sw >= sh) && tw != th && sw != sh) return false;
    // Compare the shorter side the stored ratio predicts with the one the thumbnail has.
    const double expected = tw >= th ? static_cast<double>(tw) * static_cast<double>(sh) / static_cast<double>(sw)
                                     : static_cast<double>(th) * static_cast<double>(sw) / static_cast<double>(sh);
    const double actual = static_cast<double>(tw >= th ? th : tw);
    return std::abs(expected - actual) <= 1.0;
}

}  // namespace quorin::image
