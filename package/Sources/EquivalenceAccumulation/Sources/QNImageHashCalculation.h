#pragma once
// The image fingerprint: four 64-bit perceptual hashes of a thumbnail, one per quarter turn.
//
// Word i is the hash of the thumbnail turned by i × 90° counter-clockwise. A hash is made from the
// luma plane (BT.709 weights), blurred with a 7 × 7 box, resampled to 32 × 32, and the 8 × 8 block
// of its DCT next to the mean term: bit k (bit 0 least significant) is set when coefficient k of that
// block, read row by row, is at least the block's mean. Similar images differ in few bits.
//
// Failures give no hash and never an error: an image too small, too large for the work buffers, or
// unreadable simply has none. Every function may run on several threads at once.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image/ImageSource.h"

namespace quorin {

using PerceptualHashes = std::array<std::uint64_t, 4>;

// The largest side of a hashable thumbnail.
inline constexpr int TZThumbnailMaxSize = 256;
// The most pixels a hashed image may have; each work buffer holds one float per pixel.
inline constexpr std::int64_t kMaxHashablePixelCount = std::int64_t{1} << 24;

// True when the larger side is at least 128 and the smaller at least 32.
bool verifyThumbnailSize(double width, double height);

// The image to hash: when both sides (already corrected for orientation) exceed TZThumbnailMaxSize,
// a thumbnail with that largest side (the file's own when it shows the whole image); otherwise the
// image at full size. None when the image cannot be read or is too large to hash.
std::optional<image::Bitmap> TZCreateHashableThumbnailFromImageSource(const image::ImageSource& source,
                                                                      std::int64_t width, std::int64_t height);

// Writes the four hashes and answers true; false (nothing written) when the image is too small
// (verifyThumbnailSize) or too large (kMaxHashablePixelCount). The pixels are sRGB, as ImageSource
// gives them.
bool TZImageHashForImage(const image::Bitmap& image, PerceptualHashes& hashes);

// The n × n DCT-II basis, row-major single precision: row k, column i holds
// sqrt(2/n) × cos(k π (2i + 1) / 2n) for k ≥ 1; row 0 holds sqrt(1/n).
std::vector<float> QNMatrixCreateDCT(int n);

// The 8 × 8 block of D M Dᵀ at rows and columns 1 to 8 (D the DCT basis, M the n × n data),
// row-major. n must be at least 9.
std::array<float, 64> QNMatrixDataGetDCTBlock(const float* data, int n);

// The hash of n × n row-major data: bit k set when block value k is at least the block mean.
std::uint64_t QNMatrixDataGetHash(const float* data, int n);

inline float QNMatrixDataGetElement(const float* data, int row, int n, int column) { return data[row * n + column]; }
inline void QNMatrixDataSetElement(float* data, int row, int n, int column, float value) { data[row * n + column] = value; }

}  // namespace quorin
