/*
 * Allocates a bitmap's zeroed pixels, multiplying in size_t because the product may exceed int.
 */
#include "platform/image/Bitmap.h"

namespace quorin::image {

Bitmap::Bitmap(int width, int height) {
    if (width < 1 || height < 1) return;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    width_ = width;
    height_ = height;
}

}  // namespace quorin::image
