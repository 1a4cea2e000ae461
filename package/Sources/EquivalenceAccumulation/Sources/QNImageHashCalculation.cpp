/*
 * Turns a bitmap into its four hashes through a chain of buffers: luma bytes, blurred bytes,
 * floats from 0 to 1, then a 32 × 32 matrix whose low DCT frequencies are compared with their
 * mean. The matrix, not the picture, is turned for the other three hashes, so the costly steps run
 * once. The shared state is two constant tables, each built on first use and only read afterwards.
 */
#include "EquivalenceAccumulation/Sources/QNImageHashCalculation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/image/ImageKernels.h"

namespace quorin {
namespace {

constexpr int kHashMatrixSize = 32;
constexpr int kBlurKernelSize = 7;
// BT.709 luma coefficients (0.2126, 0.7152, 0.0722) times 256, truncated.
constexpr image::LumaWeights kLumaWeights{0, 54, 183, 18, 256};

// The initialisation of a local static is thread-safe and happens once, so concurrent hashing
// shares one basis without a lock.
const std::vector<float>& hashDCT() {
    static const std::vector<float> basis = QNMatrixCreateDCT(kHashMatrixSize);
    return basis;
}

const std::array<float, 256>& unitTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
        return values;
    }();
    return table;
}

}  // namespace

// Both limits must hold: 128 × 32 passes, while 127 × 127 fails on the larger side and 400 × 31 on
// the smaller.
bool verifyThumbnailSize(double width, double height) {
    return std::max(width, height) >= 128.0 && std::min(width, height) >= 32.0;
}

std::optional<image::Bitmap> TZCreateHashableThumbnailFromImageSource(const image::ImageSource& source,
                                                                      std::int64_t width, std::int64_t height) {
    // One short side is enough to choose the full-size image, since shrinking a strip would make
    // that side smaller still. So 4000 × 200 is decoded whole (800,000 pixels), while 100,000 ×
    // 200 gives none: its 20,000,000 pixels exceed the limit of 16,777,216.
    const bool bothSidesLarge = width > TZThumbnailMaxSize && height > TZThumbnailMaxSize;
    // At full size the work buffers grow with the image: a long strip is not hashed.
    if (!bothSidesLarge && width * height > kMaxHashablePixelCount) return std::nullopt;
    Result<image::Bitmap> image = bothSidesLarge ? source.createThumbnail(TZThumbnailMaxSize) : source.createImage();
    if (!image || image->isNull()) return std::nullopt;
    return std::move(image).value();
}

std::vector<float> QNMatrixCreateDCT(int n) {
    std::vector<float> basis(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    const float rowZero = std::sqrt(1.0f / static_cast<float>(n));
    const float scale = std::sqrt(2.0f / static_cast<float>(n));
    for (int i = 0; i < n; ++i) QNMatrixDataSetElement(basis.data(), 0, n, i, rowZero);
    for (int k = 1; k < n; ++k) {
        for (int i = 0; i < n; ++i) {
            const double angle = k * std::numbers::pi * (2.0 * i + 1.0) / (2.0 * n);
            QNMatrixDataSetElement(basis.data(), k, n, i, static_cast<float>(scale * std::cos(angle)));
        }
    }
    return basis;
}

std::array<float, 64> QNMatrixDataGetDCTBlock(const float* data, int n) {
    std::vector<float> otherBasis;
    if (n != kHashMatrixSize) otherBasis = QNMatrixCreateDCT(n);
    // A reference avoids copying the cached basis; otherBasis is declared outside the condition
    // because it must live as long as this reference.
    const std::vector<float>& basis = n == kHashMatrixSize ? hashDCT() : otherBasis;
    // Only rows and columns 1 to 8 of D M Dᵀ are needed: first the 8 rows of D M, then those times Dᵀ.
    std::array<std::vector<float>, 8> rows;
    for (int r = 0; r < 8; ++r) {
        rows[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(n), 0.0f);
        for (int j = 0; j < n; ++j) {
            const float d = QNMatrixDataGetElement(basis.data(), r + 1, n, j);
            // Adding up row j of the data for each j reads memory in sequence; summing one output
            // element at a time would jump by n floats.
            for (int c = 0; c < n; ++c) rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] += d * QNMatrixDataGetElement(data, j, n, c);
        }
    }
    std::array<float, 64> block{};
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            float sum = 0.0f;
            for (int j = 0; j < n; ++j) {
                sum += rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] * QNMatrixDataGetElement(basis.data(), c + 1, n, j);
            }
            block[static_cast<std::size_t>(r * 8 + c)] = sum;
        }
    }
    return block;
}

std::uint64_t QNMatrixDataGetHash(const float* data, int n) {
    const std::array<float, 64> block = QNMatrixDataGetDCTBlock(data, n);
    float sum = 0.0f;
    for (float value : block) sum += value;
    // With a comparison of "at least", a block of equal values such as all zeros sets all 64 bits.
    // A single NaN coefficient makes the mean NaN too, so every comparison fails and the hash is
    // 0.
    const float mean = sum * (1.0f / 64.0f);
    std::uint64_t hash = 0;
    for (std::size_t k = 0; k < block.size(); ++k) {
        // A NaN compares false and leaves its bit 0.
        if (block[k] >= mean) hash |= std::uint64_t{1} << k;
    }
    return hash;
}

bool TZImageHashForImage(const image::Bitmap& image, PerceptualHashes& hashes) {
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || !verifyThumbnailSize(width, height)) return false;
    // Checked again on the real bitmap, because the earlier limit used the sizes its caller
    // passed. Widening first keeps the product from overflowing int.
    if (std::int64_t{width} * height > kMaxHashablePixelCount) return false;

    const std::vector<std::uint8_t> luma = image::lumaPlane(image, kLumaWeights);
    const std::vector<std::uint8_t> blurred = image::boxBlur(luma, width, height, kBlurKernelSize);
    std::vector<float> unit(blurred.size());
    const auto& table = unitTable();
    std::transform(blurred.begin(), blurred.end(), unit.begin(), [&](std::uint8_t v) { return table[v]; });
    // Both sides become 32 whatever the picture's proportions, which makes the matrix square and
    // lets a quarter turn keep its shape.
    std::vector<float> matrix = image::lanczosResample(unit, width, height, kHashMatrixSize, kHashMatrixSize);

    PerceptualHashes result{};
    result[0] = QNMatrixDataGetHash(matrix.data(), kHashMatrixSize);
    for (std::size_t turn = 1; turn < result.size(); ++turn) {
        // Each pass turns the matrix left by the pass before, so word 2 has had two quarter turns
        // and word 3 three.
        matrix = image::rotate90CounterClockwise(matrix, kHashMatrixSize, kHashMatrixSize);
        result[turn] = QNMatrixDataGetHash(matrix.data(), kHashMatrixSize);
    }
    hashes = result;
    return true;
}

}  // namespace quorin
