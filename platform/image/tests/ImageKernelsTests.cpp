/*
 * Checks the pixel kernels on tiny planes whose results can be worked out by hand, so that a
 * change in rounding, edge handling or direction shows up as a wrong number.
 */
#include "platform/image/ImageKernels.h"

#include <gtest/gtest.h>

namespace quorin::image {
namespace {

TEST(ImageKernelsTests, LumaIsTheWeightedSumTruncated) {
    Bitmap image(3, 1);
    image.row(0)[0] = 0xFFFFFFFF;  // opaque white
    image.row(0)[1] = 0x0AFF0000;  // red, alpha 10: the alpha weight is 0
    image.row(0)[2] = 0xFF0000FF;  // opaque blue
    // The weights are alpha, red, green, blue, then the divisor. White gives 255 × (54 + 183 + 18)
    // / 256 = 254.004, red 53.8 and blue 17.9; rounding instead of truncating would give 54 and
    // 18.
    const auto plane = lumaPlane(image, LumaWeights{0, 54, 183, 18, 256});
    EXPECT_EQ(plane, (std::vector<std::uint8_t>{254, 53, 17}));
}

TEST(ImageKernelsTests, BoxBlurCountsOutsidePixelsAsZero) {
    const std::vector<std::uint8_t> flat(10 * 10, 49);
    // The divisor stays 7 × 7 = 49 at the borders, so with a value of 49 each result equals the
    // number of window pixels inside the plane.
    const auto blurred = boxBlur(flat, 10, 10, 7);
    EXPECT_EQ(blurred[5 * 10 + 5], 49);  // whole window inside
    EXPECT_EQ(blurred[0], 16);           // corner: a 4 × 4 part of the window
    EXPECT_EQ(blurred[5 * 10 + 0], 28);  // edge: 4 × 7
    EXPECT_EQ(blurred[9 * 10 + 9], 16);
}

TEST(ImageKernelsTests, LanczosKeepsAFlatPlaneFlatAndShrinksOrGrows) {
    // The last size grows in width (20 to 32) while it shrinks in height (500 to 32).
    for (auto [w, h] : {std::pair{300, 200}, std::pair{32, 32}, std::pair{20, 500}}) {
        const std::vector<float> flat(static_cast<std::size_t>(w * h), 0.75f);
        const auto resampled = lanczosResample(flat, w, h, 32, 32);
        ASSERT_EQ(resampled.size(), 32u * 32u);
        for (float v : resampled) ASSERT_NEAR(v, 0.75f, 1e-5f) << w << "x" << h;
    }
    // A left-to-right ramp stays a ramp.
    std::vector<float> ramp(64 * 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 64; ++x) ramp[static_cast<std::size_t>(y * 64 + x)] = static_cast<float>(x);
    }
    const auto shrunk = lanczosResample(ramp, 64, 8, 32, 8);
    for (int x = 1; x < 32; ++x) EXPECT_GT(shrunk[static_cast<std::size_t>(x)], shrunk[static_cast<std::size_t>(x - 1)]);
}

TEST(ImageKernelsTests, QuarterTurnCounterClockwise) {
    const std::vector<float> plane{1, 2, 3, 4, 5, 6};  // 3 wide, 2 high
    // The right column, 3 and 6, becomes the top row, and the result is 2 wide and 3 high.
    EXPECT_EQ(rotate90CounterClockwise(plane, 3, 2), (std::vector<float>{3, 6, 2, 5, 1, 4}));
}

}  // namespace
}  // namespace quorin::image
