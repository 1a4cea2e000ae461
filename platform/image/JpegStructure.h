#pragma once
// The layout of a JPEG file from a walk over its markers: frame size, where the EXIF block lies,
// and whether the data is complete (reaches the end-of-image marker). Reads the headers only, plus
// the entropy-coded data when the file does not end right at its end-of-image marker.

#include <cstdint>
#include <optional>

#include "platform/error/Result.h"
#include "platform/image/ByteSource.h"

namespace quorin::image {

struct ByteSpan {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

struct JpegStructure {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int components = 0;
    std::optional<ByteSpan> exifBlock;  // the TIFF data after "Exif\0\0" in the first such APP1
};

// kInvalidImage when the data is no JPEG, has no frame or scan, or ends before its end-of-image marker.
Result<JpegStructure> readJpegStructure(const ByteSource& source);

}  // namespace quorin::image
