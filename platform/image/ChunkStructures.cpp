/*
 * Walks PNG and WebP chunks by reading each 8-byte header and jumping over the data by its length.
 * The two walks differ in byte order, in the order of type and length, and in how the end is
 * found: PNG runs to IEND, WebP to the size given in the container header. Each returns the first
 * EXIF chunk as a span into the source, without reading it. Lengths are checked against the
 * available data before a jump.
 */
#include "platform/image/ChunkStructures.h"

#include <array>
#include <cstring>

#include "platform/image/ImageError.h"

namespace quorin::image {
namespace {

// Assembled byte by byte, so the host's byte order and alignment do not matter: 00 00 01 02 gives
// 258.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

Error incomplete(const char* format) {
    return imageError(kInvalidImage, std::string("The ") + format + " data is incomplete.");
}

Error damaged(const char* format, const char* what) {
    return imageError(kInvalidImage, std::string("The ") + format + " data is damaged: " + what);
}

}  // namespace

Result<PngStructure> readPngStructure(const ByteSource& source) {
    constexpr std::int64_t kSignatureLength = 8;
    constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
    PngStructure structure;
    bool sawHeader = false;
    // No end condition: the walk succeeds only at IEND, and each pass moves on by at least 12
    // bytes, so running out of data ends it with an error.
    for (std::int64_t offset = kSignatureLength;;) {
        std::array<std::uint8_t, 8> header{};
        auto got = source.readAt(offset, header.data(), header.size());
        if (!got) return got.error();
        if (*got < header.size()) return incomplete("PNG");
        const std::uint32_t length = bigEndian32(header.data());
        if (length > kMaxChunkLength) return damaged("PNG", "chunk length");
        const char* type = reinterpret_cast<const char*>(header.data() + 4);
        const std::int64_t dataStart = offset + 8;
        // For a header chunk at 8 with length 13, data starts at 16 and the next chunk at 16 + 13
        // + 4 = 33. The 64-bit sum cannot overflow.
        const std::int64_t chunkEnd = dataStart + length + 4;  // with the CRC
        if (chunkEnd > source.size()) return incomplete("PNG");

        if (!sawHeader) {
            // The header chunk must come first, and its first 8 bytes are the width and height
            // read below.
            if (std::memcmp(type, "IHDR", 4) != 0 || length < 8) return damaged("PNG", "no header chunk");
            auto size = source.readRange(dataStart, 8);
            if (!size) return size.error();
            structure.width = bigEndian32(size->data());
            structure.height = bigEndian32(size->data() + 4);
            if (structure.width == 0 || structure.height == 0 || structure.width > kMaxChunkLength ||
                structure.height > kMaxChunkLength) {
                return damaged("PNG", "image size");
            }
            // Later chunks skip this branch, so the size comes from the first chunk alone.
            sawHeader = true;
        } else if (std::memcmp(type, "eXIf", 4) == 0 && !structure.exifBlock) {
            structure.exifBlock = ByteSpan{dataStart, length};
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return structure;
        }
        offset = chunkEnd;
    }
}

Result<WebpStructure> readWebpStructure(const ByteSource& source) {
    std::array<std::uint8_t, 12> header{};
    auto got = source.readAt(0, header.data(), header.size());
    if (!got) return got.error();
    if (*got < header.size()) return incomplete("WebP");
    // The size field leaves out the 8 bytes before its end: a value of 100 puts the end at 108.
    // Data after that is ignored.
    const std::int64_t end = std::int64_t{littleEndian32(header.data() + 4)} + 8;
    if (end > source.size()) return incomplete("WebP");

    WebpStructure structure;
    // Fewer than 8 bytes left cannot hold a chunk header, so they end the walk without an error.
    for (std::int64_t offset = 12; offset + 8 <= end;) {
        std::array<std::uint8_t, 8> chunk{};
        auto read = source.readAt(offset, chunk.data(), chunk.size());
        if (!read) return read.error();
        if (*read < chunk.size()) return incomplete("WebP");
        const std::int64_t length = littleEndian32(chunk.data() + 4);
        const std::int64_t dataStart = offset + 8;
        // Measured against the container's end, not the source's, so a chunk cannot reach into
        // trailing data.
        if (dataStart + length > end) return incomplete("WebP");
        if (std::memcmp(chunk.data(), "EXIF", 4) == 0 && !structure.exifBlock) {
            structure.exifBlock = ByteSpan{dataStart, length};
        }
        // The length does not count the padding: a chunk at 12 with length 5 has data at 20 and is
        // followed by one at 26, not 25.
        offset = dataStart + length + (length & 1);  // chunks are padded to even sizes
    }
    return structure;
}

}  // namespace quorin::image
