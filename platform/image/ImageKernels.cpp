/*
 * Arithmetic on row-major planes without padding: weighted luma from ARGB pixels, a box blur, a
 * Lanczos resize and a quarter turn. The blur and the resize are separable, so each runs a
 * horizontal pass into an intermediate plane and then a vertical pass over that. Each function
 * returns a new plane and leaves its input untouched; the caller supplies sizes that match the
 * plane.
 */
#include "platform/image/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorin::image {
namespace {

constexpr double kLanczosLobes = 3.0;

double sinc(double x) {
    // The limit at 0, where the quotient would be 0 / 0.
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// A sinc windowed by a wider sinc. It is negative in places, which keeps edges crisp but can push
// results past the input range.
double lanczos(double x) {
    if (std::abs(x) >= kLanczosLobes) return 0.0;
    return sinc(x) * sinc(x / kLanczosLobes);
}

// Which source samples each output sample mixes, and with which weights.
struct Contribution {
    // May be negative, and first plus the weight count may pass the end; the resampler clamps each
    // index when it reads.
    int first = 0;
    std::vector<float> weights;
};

std::vector<Contribution> contributions(int inSize, int outSize) {
    const double scale = static_cast<double>(inSize) / static_cast<double>(outSize);
    // When shrinking, the kernel is stretched by the scale so that it averages all the source
    // samples it covers; when enlarging, it keeps its natural width.
    const double widen = std::max(1.0, scale);
    const double support = kLanczosLobes * widen;
    std::vector<Contribution> result(static_cast<std::size_t>(outSize));
    for (int out = 0; out < outSize; ++out) {
        // Aligns sample centres rather than corners. Going from 4 to 2 samples, output 0 is
        // centred at 0.5 · 2 - 0.5 = 0.5, midway between sources 0 and 1.
        const double center = (out + 0.5) * scale - 0.5;
        // Takes the indices strictly inside the support, as the weight at its edge is 0. In the 4
        // to 2 case the support is 6, giving -5 to 6.
        const int first = static_cast<int>(std::floor(center - support)) + 1;
        const int last = static_cast<int>(std::ceil(center + support)) - 1;
        auto& contribution = result[static_cast<std::size_t>(out)];
        contribution.first = first;
        double total = 0.0;
        std::vector<double> weights;
        for (int i = first; i <= last; ++i) {
            const double weight = lanczos((i - center) / widen);
            weights.push_back(weight);
            total += weight;
        }
        // Dividing by the total makes the weights sum to 1, so a flat area keeps its value.
        for (double weight : weights) contribution.weights.push_back(static_cast<float>(weight / total));
    }
    return result;
}

}  // namespace

std::vector<std::uint8_t> lumaPlane(const Bitmap& argb, const LumaWeights& weights) {
    const int width = argb.width();
    const int height = argb.height();
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = argb.row(y);
        auto* out = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            const int sum = weights.alpha * alphaOf(pixel) + weights.red * redOf(pixel) + weights.green * greenOf(pixel) +
                            weights.blue * blueOf(pixel);
            // The division truncates and needs a non-zero divisor; clamping comes before the cast,
            // which would otherwise wrap out-of-range values.
            out[x] = static_cast<std::uint8_t>(std::clamp(sum / weights.divisor, 0, 255));
        }
    }
    return plane;
}

std::vector<std::uint8_t> boxBlur(const std::vector<std::uint8_t>& plane, int width, int height, int kernelSize) {
    // Expects an odd kernelSize: 5 gives radius 2 and a window of 2 + 1 + 2 samples.
    const int radius = kernelSize / 2;
    const auto w = static_cast<std::size_t>(width);
    // Horizontal sums first, then vertical sums of those; both treat outside pixels as 0.
    std::vector<std::uint32_t> rows(plane.size());
    for (int y = 0; y < height; ++y) {
        const auto* in = plane.data() + static_cast<std::size_t>(y) * w;
        auto* out = rows.data() + static_cast<std::size_t>(y) * w;
        std::uint32_t sum = 0;
        // Starts with the samples before index radius; the loop below adds the one at radius when
        // x is 0.
        for (int x = 0; x < std::min(radius, width); ++x) sum += in[x];
        for (int x = 0; x < width; ++x) {
            if (x + radius < width) sum += in[x + radius];
            // Drops the sample that just left the window. It was added earlier, so the unsigned
            // sum cannot go below 0, and the cost per pixel does not depend on the kernel size.
            if (x - radius - 1 >= 0) sum -= in[x - radius - 1];
            out[x] = sum;
        }
    }
    // The full kernel area is used at the borders too, so they darken: with a 3 × 3 kernel on a
    // flat 90, a corner sums 4 · 90 = 360 and becomes 40.
    const std::uint32_t divisor = static_cast<std::uint32_t>(kernelSize * kernelSize);
    std::vector<std::uint8_t> result(plane.size());
    // One running sum per column, slid down the rows in the same way as the horizontal sum.
    std::vector<std::uint32_t> column(w, 0);
    for (int y = 0; y < std::min(radius, height); ++y) {
        for (std::size_t x = 0; x < w; ++x) column[x] += rows[static_cast<std::size_t>(y) * w + x];
    }
    for (int y = 0; y < height; ++y) {
        if (y + radius < height) {
            for (std::size_t x = 0; x < w; ++x) column[x] += rows[static_cast<std::size_t>(y + radius) * w + x];
        }
        if (y - radius - 1 >= 0) {
            for (std::size_t x = 0; x < w; ++x) column[x] -= rows[static_cast<std::size_t>(y - radius - 1) * w + x];
        }
        auto* out = result.data() + static_cast<std::size_t>(y) * w;
        // Adding half the divisor rounds to nearest: a sum of 14 over 9 gives 18 / 9 = 2 instead
        // of 1.
        for (std::size_t x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>((column[x] + divisor / 2) / divisor);
    }
    return result;
}

std::vector<float> lanczosResample(const std::vector<float>& plane, int width, int height, int outWidth, int outHeight) {
    const auto horizontal = contributions(width, outWidth);
    const auto vertical = contributions(height, outHeight);
    // Indices outside the plane repeat the edge sample, unlike the blur's zeros. The size must be
    // at least 1 for the clamp to be valid.
    const auto clampIndex = [](int i, int size) { return static_cast<std::size_t>(std::clamp(i, 0, size - 1)); };

    // Holds the intermediate plane, already at the output width but still at the input height.
    std::vector<float> across(static_cast<std::size_t>(height) * static_cast<std::size_t>(outWidth));
    for (int y = 0; y < height; ++y) {
        const float* in = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        float* out = across.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth);
        for (int x = 0; x < outWidth; ++x) {
            const auto& c = horizontal[static_cast<std::size_t>(x)];
            float sum = 0.0f;
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                sum += c.weights[k] * in[clampIndex(c.first + static_cast<int>(k), width)];
            }
            out[x] = sum;
        }
    }
    std::vector<float> result(static_cast<std::size_t>(outHeight) * static_cast<std::size_t>(outWidth));
    for (int y = 0; y < outHeight; ++y) {
        const auto& c = vertical[static_cast<std::size_t>(y)];
        float* out = result.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth);
        for (std::size_t k = 0; k < c.weights.size(); ++k) {
            const float weight = c.weights[k];
            const float* in = across.data() + clampIndex(c.first + static_cast<int>(k), height) * static_cast<std::size_t>(outWidth);
            // Adds whole weighted rows, which reads memory in order; this relies on the result
            // starting at zero. Values are not clamped to the input range.
            for (int x = 0; x < outWidth; ++x) out[x] += weight * in[x];
        }
    }
    return result;
}

std::vector<float> rotate90CounterClockwise(const std::vector<float>& plane, int width, int height) {
    // Turned counter-clockwise, the last column becomes the first row.
    std::vector<float> result(plane.size());
    // The sides swap: y runs over the width output rows and x over the height output columns. The
    // rows 1 2 3 and 4 5 6 become 3 6, 2 5 and 1 4.
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < height; ++x) {
            result[static_cast<std::size_t>(y) * static_cast<std::size_t>(height) + static_cast<std::size_t>(x)] =
                plane[static_cast<std::size_t>(x) * static_cast<std::size_t>(width) + static_cast<std::size_t>(width - 1 - y)];
        }
    }
    return result;
}

}  // namespace quorin::image
