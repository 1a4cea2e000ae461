#pragma once
// The errors of the image layer. Every failure to open or decode an image is one of these values;
// none ends the process.

#include <string>

#include "platform/error/Error.h"

namespace quorin::image {

inline constexpr const char* kErrorDomain = "Image.ImageSourceError";

enum ImageErrorCode : std::int64_t {
    // The data is no readable image: unknown format, damaged, truncated (incomplete), or unreadable.
    kInvalidImage = -52002,
    // The image is well-formed but decoding it would need more memory than the limits allow.
    kImageTooLarge = -52010,
    // Decoding started and failed (a corrupt stream the header did not reveal).
    kDecodingFailed = -52011,
};

Error imageError(ImageErrorCode code, const std::string& description);

}  // namespace quorin::image
