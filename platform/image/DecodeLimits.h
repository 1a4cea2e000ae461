#pragma once
// How much an image may cost to decode. A file beyond these gets an error (kImageTooLarge) before
// any large buffer is made, so a header that lies about its size cannot exhaust memory.

#include <cstdint>

namespace quorin::image {

struct DecodeLimits {
    // Stored width × height beyond which no pixels are decoded at all (the size is still reported).
    std::int64_t maxPixelCount = std::int64_t{1} << 28;
    // The most bytes one decode may hold in pixel and work buffers.
    std::int64_t maxDecodedBytes = std::int64_t{512} << 20;
    // HEIF tile decoding threads per image; images are usually decoded in parallel by the caller.
    int heifDecodingThreads = 1;
};

}  // namespace quorin::image
