#pragma once
// Colours from hexadecimal values and back. Every colour space the interface names (generic RGB,
// sRGB, device RGB) is drawn as sRGB here: the components are taken as they are, with no
// conversion between spaces.
//
// - colorWithRGBAHex: 0xRRGGBBAA, each byte / 255.
// - colorWithRGBHex: 0xRRGGBB with alpha 1 (the value × 256 + 255 read as RGBA, in 32 bits).
// - redByte … alphaByte: the component × 255, truncated to a byte.
// - rgbaHex: the four bytes with red lowest and alpha highest, the byte-reversed form of what
//   colorWithRGBAHex reads.

#include <cstdint>

#include <QColor>

namespace quorin {

enum class ColorSpace { genericRGB, sRGB, deviceRGB };

QColor colorWithRGBAHex(std::uint32_t rgba, ColorSpace space = ColorSpace::genericRGB);
QColor colorWithRGBHex(std::uint32_t rgb, ColorSpace space = ColorSpace::genericRGB);
QColor colorWithSRGBHex(std::uint32_t rgb);
QColor colorWithDeviceRGBHex(std::uint32_t rgb);

std::uint8_t redByte(const QColor& color);
std::uint8_t greenByte(const QColor& color);
std::uint8_t blueByte(const QColor& color);
std::uint8_t alphaByte(const QColor& color);
std::uint32_t rgbaHex(const QColor& color);

}  // namespace quorin
