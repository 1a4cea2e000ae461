#pragma once
// The read plan of a sampled digest: up to `chunksPerFile` chunks of `chunkSizeMultiplier` MiB,
// the first and the last chunk and the others spread evenly between them. A file named "*.wav" (any letter
// case) is planned whole. Pure: the size is the caller's to find.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingRequests.h"

namespace quorin {

inline constexpr std::int64_t kMebibyte = 1'048'576;

// No plan when the size is absent or below 1, or the chunk parameters are below 1.
std::optional<ExactHashingAnalytics> analyzeExactHashing(const std::filesystem::path& url, int chunksPerFile,
                                                         int chunkSizeMultiplier, std::optional<std::int64_t> size);

// Whether the file name's extension is "wav" in any letter case.
bool hasWaveExtension(const std::filesystem::path& url);

}  // namespace quorin
