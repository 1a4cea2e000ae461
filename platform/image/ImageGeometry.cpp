/*
 * Integer size arithmetic without any image type: one function shrinks a pair of sides in place,
 * the other compares two aspect ratios with a tolerance of one pixel.
 */
#include "platform/image/ImageGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorin::image {

// For example, 4000 × 3000 into 1024 scales by 0.256 to 1024 × 768. A limit of 0 or less, or an
// image that already fits, changes nothing.
void fitIntoLargestSide(std::int64_t& width, std::int64_t& height, int maxPixelSize) {
    const std::int64_t largest = std::max(width, height);
    if (maxPixelSize <= 0 || largest <= maxPixelSize) return;
    const double scale = static_cast<double>(maxPixelSize) / static_cast<double>(largest);
    width = std::clamp<std::int64_t>(std::llround(static_cast<double>(width) * scale), 1, maxPixelSize);
    height = std::clamp<std::int64_t>(std::llround(static_cast<double>(height) * scale), 1, maxPixelSize);
}

bool thumbnailAspectMatches(std::int64_t tw, std::int64_t th, std::int64_t sw, std::int64_t sh) {
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) return false;
    if ((tw >= th) != (sw >= sh) && tw != th && sw != sh) return false;
    // Compare the shorter side the stored ratio predicts with the one the thumbnail has.
    const double expected = tw >= th ? static_cast<double>(tw) * static_cast<double>(sh) / static_cast<double>(sw)
                                     : static_cast<double>(th) * static_cast<double>(sw) / static_cast<double>(sh);
    const double actual = static_cast<double>(tw >= th ? th : tw);
    // A 160 × 120 thumbnail of 4032 × 3024 predicts 120 and matches; for 4000 × 2250 it predicts
    // 90 and fails.
    return std::abs(expected - actual) <= 1.0;
}

}  // namespace quorin::image
