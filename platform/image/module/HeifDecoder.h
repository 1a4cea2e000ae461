#pragma once
// HEIF/HEIC reading through libheif. The file is read lazily through the byte source (never whole),
// the stored size is the primary image's `ispe` (the size before rotation and mirroring), pixels are
// decoded without the geometric transforms, so they match the stored size, and the file's own
// thumbnail is decoded in preference to the full image.
// The orientation those transforms amount to is read by HeifTransforms.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/error/Result.h"
#include "platform/image/ByteSource.h"
#include "platform/image/DecodeLimits.h"
#include "platform/image/ImageCodecs.h"

namespace quorin::image {

// The file's primary image and its metadata; the pixels are decoded on request.
Result<std::unique_ptr<HeifFile>> openHeifFile(const ByteSource& source, const DecodeLimits& limits);

}  // namespace quorin::image
