#pragma once
// Plain image kernels over planes in memory (row-major, tightly packed). They allocate only their
// output; callers bound the sizes they pass.

#include <cstdint>
#include <vector>

#include "platform/image/Bitmap.h"

namespace quorin::image {

// Weighted sum of the channels of each pixel, divided by `divisor` (truncated).
struct LumaWeights {
    int alpha = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    int divisor = 1;
};
std::vector<std::uint8_t> lumaPlane(const Bitmap& argb, const LumaWeights& weights);

// Box filter of kernelSize × kernelSize (odd), all weights 1, divided by kernelSize² and rounded;
// pixels outside the plane count as 0.
std::vector<std::uint8_t> boxBlur(const std::vector<std::uint8_t>& plane, int width, int height, int kernelSize);

// Resampling with a Lanczos-3 kernel, widened by the reduction factor when shrinking; samples
// beyond the edges repeat the edge.
std::vector<float> lanczosResample(const std::vector<float>& plane, int width, int height, int outWidth, int outHeight);

// The plane turned by 90° counter-clockwise: the result is height wide and width high.
std::vector<float> rotate90CounterClockwise(const std::vector<float>& plane, int width, int height);

}  // namespace quorin::image
