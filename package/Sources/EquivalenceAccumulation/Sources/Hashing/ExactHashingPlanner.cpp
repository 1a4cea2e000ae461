#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingPlanner.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace quorin {
namespace {

// A WAV chunk stays below 4 GiB − 1 so that it fits the 32-bit byte counts of audio readers.
constexpr std::int64_t kWaveWholeChunkLimit = 4'294'967'295;
constexpr std::int64_t kWaveLargeChunk = 2'147'483'647;

std::int64_t divideRoundingUp(std::int64_t value, std::int64_t divisor) {
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}

}  // namespace

std::int64_t ExactHashingAnalytics::plannedByteCount() const {
    return std::accumulate(ranges.begin(), ranges.end(), std::int64_t{0},
                           [](std::int64_t sum, const ExactHashingRange& range) { return sum + range.length(); });
}

bool hasWaveExtension(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return extension == ".wav";
}

namespace {

// The plan of `chunkCount` chunks of `chunkSize` over `size` bytes.
ExactHashingAnalytics chunkPlan(std::int64_t size, std::int64_t chunkSize, std::int64_t chunkCount) {
    const std::int64_t totalChunks = divideRoundingUp(size, chunkSize);
    ExactHashingAnalytics plan;
    plan.chunkSize = chunkSize;
    plan.size = size;
    plan.ranges.reserve(static_cast<std::size_t>(chunkCount));
    // Index i is i × (totalChunks − 1) / (chunkCount − 1), rounded down: the first and the last
    // chunk are always read (files that differ only near their end are common: appended logs,
    // interrupted copies), and as chunkCount ≤ totalChunks the indices rise strictly, so the ranges
    // are ordered, disjoint and (each starting below the size) never empty.
    const std::int64_t gaps = std::max<std::int64_t>(chunkCount - 1, 1);
    const std::int64_t step = (totalChunks - 1) / gaps;
    const std::int64_t remainder = (totalChunks - 1) % gaps;  // i × remainder stays below chunkCount²
    for (std::int64_t i = 0; i < chunkCount; ++i) {
        const std::int64_t index = i * step + i * remainder / gaps;
        const std::int64_t lower = index * chunkSize;
        plan.ranges.push_back({lower, std::min(lower + chunkSize, size)});
    }
    return plan;
}

}  // namespace

std::optional<ExactHashingAnalytics> analyzeExactHashing(const std::filesystem::path& url, int chunksPerFile,
                                                         int chunkSizeMultiplier, std::optional<std::int64_t> size) {
    if (!size || *size < 1) return std::nullopt;
    if (!hasWaveExtension(url)) return analyzeSampledHashing(chunksPerFile, chunkSizeMultiplier, size);
    const std::int64_t chunkSize = *size < kWaveWholeChunkLimit ? *size : kWaveLargeChunk;
    return chunkPlan(*size, chunkSize, divideRoundingUp(*size, chunkSize));
}

std::optional<ExactHashingAnalytics> analyzeSampledHashing(int chunksPerFile, int chunkSizeMultiplier,
                                                           std::optional<std::int64_t> size) {
    if (!size || *size < 1 || chunksPerFile < 1 || chunkSizeMultiplier < 1) return std::nullopt;
    const std::int64_t chunkSize = std::int64_t{chunkSizeMultiplier} * kMebibyte;
    return chunkPlan(*size, chunkSize, std::min<std::int64_t>(chunksPerFile, divideRoundingUp(*size, chunkSize)));
}

}  // namespace quorin
