/*
 * Checks that colours built from hex values in the default, sRGB and device RGB spaces give back
 * the expected component bytes, then that rgbaHex packs those bytes in the opposite order to the
 * one colorWithRGBAHex reads.
 */
#include <gtest/gtest.h>

#include "base/ui/ColorExtensions.h"

namespace quorin {
namespace {

TEST(ColorExtensionsTests, HexValuesGiveTheirComponentsInEverySpace) {
    struct Case {
        const char* what;
        QColor color;
        int red, green, blue, alpha;
    } cases[] = {
        {"RGB red", colorWithRGBHex(0xFF0000), 255, 0, 0, 255},
        {"RGBA bytes", colorWithRGBAHex(0x11223344), 0x11, 0x22, 0x33, 0x44},
        {"RGBA in sRGB", colorWithRGBAHex(0x11223344, ColorSpace::sRGB), 0x11, 0x22, 0x33, 0x44},
        {"sRGB", colorWithSRGBHex(0x0080FF), 0x00, 0x80, 0xFF, 255},
        {"device RGB", colorWithDeviceRGBHex(0xABCDEF), 0xAB, 0xCD, 0xEF, 255},
        {"RGB in device space", colorWithRGBHex(0x010203, ColorSpace::deviceRGB), 1, 2, 3, 255},
        // The top byte of 0xRRGGBB is shifted out of 32 bits, as the RGBA form reads it.
        {"RGB wider than 24 bits", colorWithRGBHex(0x7F112233), 0x11, 0x22, 0x33, 255},
        {"transparent", colorWithRGBAHex(0), 0, 0, 0, 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace names
    // the row that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(redByte(c.color), c.red);
        EXPECT_EQ(greenByte(c.color), c.green);
        EXPECT_EQ(blueByte(c.color), c.blue);
        EXPECT_EQ(alphaByte(c.color), c.alpha);
        EXPECT_EQ(c.color.spec(), QColor::Rgb) << "drawn as sRGB";
    }
}

TEST(ColorExtensionsTests, RGBAHexIsTheByteReversedFormOfWhatItWasMadeFrom) {
    EXPECT_EQ(rgbaHex(colorWithRGBAHex(0x11223344)), 0x44332211u);
    for (std::uint32_t value : {0x00000000u, 0xFFFFFFFFu, 0x80FF017Fu, 0x01020304u}) {
        // Red ends up in the lowest byte and alpha in the highest: 0x80FF017F gives 0x80 | 0xFF00
        // | 0x010000 | 0x7F000000, which is 0x7F01FF80.
        const std::uint32_t reversed = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
        EXPECT_EQ(rgbaHex(colorWithRGBAHex(value)), reversed) << std::hex << value;
    }
    // A component between two bytes is truncated, not rounded.
    EXPECT_EQ(redByte(QColor::fromRgbF(0.999f, 0, 0)), 254);
}

}  // namespace
}  // namespace quorin
