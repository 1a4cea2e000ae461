#pragma once
// Walks over the chunks of PNG and WebP files: the size, where the EXIF block lies and whether the
// data is complete. Only chunk headers are read; pixel data is skipped.

#include <cstdint>
#include <optional>

#include "platform/error/Result.h"
#include "platform/image/ByteSource.h"
#include "platform/image/JpegStructure.h"

namespace quorin::image {

struct PngStructure {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<ByteSpan> exifBlock;  // the eXIf chunk
};

// kInvalidImage when the data is no PNG or ends before its IEND chunk.
Result<PngStructure> readPngStructure(const ByteSource& source);

struct WebpStructure {
    std::optional<ByteSpan> exifBlock;  // the EXIF chunk
};

// kInvalidImage when the RIFF container claims more data than there is.
Result<WebpStructure> readWebpStructure(const ByteSource& source);

}  // namespace quorin::image
