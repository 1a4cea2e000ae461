#pragma once
// The read plan of a sampled digest: up to `chunksPerFile` chunks of `chunkSizeMultiplier` MiB,
// the first and the last chunk and the others spread evenly between them. analyzeExactHashing plans
// a file named "*.wav" (any letter case) whole; the samples digests take (analyzeSampledHashing)
// never look at the name. Pure: the size is the caller's to find.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingRequests.h"

namespace quorin {

inline constexpr std::int64_t kMebibyte = 1'048'576;

// No plan when the size is absent or below 1, or the chunk parameters are below 1.
std::optional<ExactHashingAnalytics> analyzeExactHashing(const std::filesystem::path& url, int chunksPerFile,
                                                         int chunkSizeMultiplier, std::optional<std::int64_t> size);

// The plan of the samples digests compare, the same for every name: the chunks of
// analyzeExactHashing for a name that is not "*.wav". Samples are compared across files of one
// size, so a plan that followed the name would keep a WAV file's sample from ever meeting its
// copy's under another name, and the two from being grouped.
std::optional<ExactHashingAnalytics> analyzeSampledHashing(int chunksPerFile, int chunkSizeMultiplier,
                                                           std::optional<std::int64_t> size);

// Whether the file name's extension is "wav" in any letter case.
bool hasWaveExtension(const std::filesystem::path& url);

}  // namespace quorin
