#include "base/ui/ColorExtensions.h"

namespace quorin {

namespace {

// QColor keeps 16 bits a component; byte / 255 is exactly byte × 257 of them, so the truncated
// product with 255 gives the byte back without the rounding error of a floating-point product.
std::uint8_t truncatedByte(std::uint16_t component16) { return std::uint8_t((std::uint32_t(component16) * 255u) / 65535u); }

}  // namespace

QColor colorWithRGBAHex(std::uint32_t rgba, ColorSpace) {
    return QColor::fromRgba64(QRgba64::fromRgba64(std::uint16_t(((rgba >> 24) & 0xFF) * 257), std::uint16_t(((rgba >> 16) & 0xFF) * 257),
                                                  std::uint16_t(((rgba >> 8) & 0xFF) * 257), std::uint16_t((rgba & 0xFF) * 257)));
}

QColor colorWithRGBHex(std::uint32_t rgb, ColorSpace space) { return colorWithRGBAHex(rgb * 256u + 255u, space); }

QColor colorWithSRGBHex(std::uint32_t rgb) { return colorWithRGBHex(rgb, ColorSpace::sRGB); }

QColor colorWithDeviceRGBHex(std::uint32_t rgb) { return colorWithRGBHex(rgb, ColorSpace::deviceRGB); }

std::uint8_t redByte(const QColor& color) { return truncatedByte(color.toRgb().rgba64().red()); }
std::uint8_t greenByte(const QColor& color) { return truncatedByte(color.toRgb().rgba64().green()); }
std::uint8_t blueByte(const QColor& color) { return truncatedByte(color.toRgb().rgba64().blue()); }
std::uint8_t alphaByte(const QColor& color) { return truncatedByte(color.toRgb().rgba64().alpha()); }

std::uint32_t rgbaHex(const QColor& color) {
    return std::uint32_t(redByte(color)) | std::uint32_t(greenByte(color)) << 8 | std::uint32_t(blueByte(color)) << 16 |
           std::uint32_t(alphaByte(color)) << 24;
}

}  // namespace quorin
