#pragma once
// Sizes of decoded images: fitting into a largest side, and whether a thumbnail shows the whole
// image.

#include <cstdint>

namespace quorin::image {

// The largest-side fit of width × height into maxPixelSize, keeping the aspect ratio (each side ≥ 1).
void fitIntoLargestSide(std::int64_t& width, std::int64_t& height, int maxPixelSize);

// True when a thumbnail of tw × th shows the whole stored image sw × sh: its aspect ratio matches up
// to the rounding of its shorter side (a letter-boxed thumbnail does not match).
bool thumbnailAspectMatches(std::int64_t tw, std::int64_t th, std::int64_t sw, std::int64_t sh);

}  // namespace quorin::image
