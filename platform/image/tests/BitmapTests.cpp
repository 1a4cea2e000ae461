/*
 * Pins down what the rest of the code relies on in Bitmap: which sizes give a null bitmap, how
 * rows are laid out, and which byte holds which channel.
 */
#include "platform/image/Bitmap.h"

#include <gtest/gtest.h>

namespace quorin::image {
namespace {

TEST(BitmapTests, SidesBelowOneMakeANullBitmap) {
    struct Case {
        int width, height;
        bool null;
    };
    // One side below 1 is enough, and the other side is then reported as 0 too: 0 x 5 becomes 0 x
    // 0.
    for (const Case& c : {Case{0, 0, true}, Case{0, 5, true}, Case{5, 0, true}, Case{-3, 4, true}, Case{1, 1, false},
                          Case{3, 2, false}}) {
        const Bitmap bitmap(c.width, c.height);
        EXPECT_EQ(bitmap.isNull(), c.null) << c.width << "x" << c.height;
        EXPECT_EQ(bitmap.pixels().size(), c.null ? 0u : std::size_t(c.width) * std::size_t(c.height));
        EXPECT_EQ(bitmap.width(), c.null ? 0 : c.width) << c.width << "x" << c.height;
        EXPECT_EQ(bitmap.height(), c.null ? 0 : c.height) << c.width << "x" << c.height;
    }
    EXPECT_TRUE(Bitmap().isNull());
}

TEST(BitmapTests, RowsArePackedTopToBottom) {
    Bitmap bitmap(3, 2);
    for (int y = 0; y < 2; ++y) {
        // Each pixel gets its own index, so x = 2, y = 1 holds 0xFF000005 and a mixed-up row or
        // column shows.
        for (int x = 0; x < 3; ++x) bitmap.row(y)[x] = 0xFF000000u | std::uint32_t(y * 3 + x);
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(bitmap.pixel(x, y), 0xFF000000u | std::uint32_t(y * 3 + x));
            // Index y * 3 + x holds only if rows have no padding.
            EXPECT_EQ(bitmap.pixels()[std::size_t(y) * 3 + std::size_t(x)], bitmap.pixel(x, y));
        }
    }
}

TEST(BitmapTests, ChannelsReadFromTheirBytes) {
    // Four different bytes, so swapped channels cannot go unnoticed.
    const std::uint32_t pixel = 0x80C04020u;
    EXPECT_EQ(alphaOf(pixel), 0x80);
    EXPECT_EQ(redOf(pixel), 0xC0);
    EXPECT_EQ(greenOf(pixel), 0x40);
    EXPECT_EQ(blueOf(pixel), 0x20);
}

}  // namespace
}  // namespace quorin::image
