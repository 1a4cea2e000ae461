#pragma once
// Decoded pixels as the engine keeps them: 8-bit non-premultiplied ARGB in sRGB, one 32-bit word
// per pixel (0xAARRGGBB, the layout of QImage::Format_ARGB32), rows packed top to bottom.
// It is a plain value with no GUI library behind it, so the engine can hash images without
// mapping one; the window layer copies it into a QImage where it shows it.
//
// Making one allocates width × height words at once (std::bad_alloc when there is no memory);
// callers bound the sizes (DecodeLimits).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorin::image {

class Bitmap {
public:
    Bitmap() = default;
    // Every pixel 0 (transparent black). Sides below 1 make a null bitmap.
    Bitmap(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isNull() const { return pixels_.empty(); }

    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    const std::uint32_t* row(int y) const { return pixels_.data() + offset(y); }
    std::uint32_t* row(int y) { return pixels_.data() + offset(y); }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

private:
    std::size_t offset(int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// The channels of a pixel word.
inline int alphaOf(std::uint32_t pixel) { return static_cast<int>(pixel >> 24); }
inline int redOf(std::uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
inline int greenOf(std::uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
inline int blueOf(std::uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

}  // namespace quorin::image
