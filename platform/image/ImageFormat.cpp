/*
 * Recognises an image format by comparing leading bytes with known signatures, tried in turn until
 * one matches. HEIF takes more work, because its 'ftyp' box names a major brand and a list of
 * compatible ones.
 */
#include "platform/image/ImageFormat.h"

#include <cstring>

namespace quorin::image {
namespace {

// The size test comes first, so data too short for the signature is a mismatch and is not read.
bool startsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t length, std::size_t at = 0) {
    return size >= at + length && std::memcmp(data + at, magic, length) == 0;
}

// HEIF brands that hold still images we can decode (HEVC-coded; AVIF is left to other readers).
bool isHeifBrand(const std::uint8_t* brand) {
    static constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"};
    for (const char* known : kBrands) {
        if (std::memcmp(brand, known, 4) == 0) return true;
    }
    return false;
}

bool isHeif(const std::uint8_t* data, std::size_t size) {
    if (!startsWith(data, size, "ftyp", 4, 4)) return false;
    const std::uint32_t boxSize = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                  (std::uint32_t{data[2]} << 8) | data[3];
    // Size, type, major brand and minor version already take 16 bytes.
    if (boxSize < 16) return false;
    if (isHeifBrand(data + 8)) return true;
    // Compatible brands follow from byte 16, limited by both the box and the bytes at hand; a
    // 32-byte header shows up to four. Only the two HEVC still brands count here: a file with
    // major brand "avif" that lists "mif1" is not taken as HEIF.
    for (std::size_t at = 16; at + 4 <= boxSize && at + 4 <= size; at += 4) {
        if (std::memcmp(data + at, "heic", 4) == 0 || std::memcmp(data + at, "heix", 4) == 0) return true;
    }
    return false;
}

}  // namespace

const char* formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::jpeg: return "jpeg";
    case ImageFormat::png: return "png";
    case ImageFormat::gif: return "gif";
    case ImageFormat::bmp: return "bmp";
    case ImageFormat::tiff: return "tiff";
    case ImageFormat::webp: return "webp";
    case ImageFormat::heif: return "heif";
    }
    // Reached only by a value outside the enum.
    return "unknown";
}

std::optional<ImageFormat> sniffFormat(const std::uint8_t* header, std::size_t size) {
    if (startsWith(header, size, "\xFF\xD8\xFF", 3)) return ImageFormat::jpeg;
    if (startsWith(header, size, "\x89PNG\r\n\x1A\n", 8)) return ImageFormat::png;
    if (startsWith(header, size, "GIF87a", 6) || startsWith(header, size, "GIF89a", 6)) return ImageFormat::gif;
    // Two letters are a weak signature, so a minimum length is required as well.
    if (startsWith(header, size, "BM", 2) && size >= 26) return ImageFormat::bmp;
    // Little-endian and big-endian TIFF; the lengths are explicit because the signatures contain a
    // zero byte.
    if (startsWith(header, size, "II*\0", 4) || startsWith(header, size, "MM\0*", 4)) return ImageFormat::tiff;
    // Bytes 4 to 7 hold the RIFF chunk size, which varies and is skipped.
    if (startsWith(header, size, "RIFF", 4) && startsWith(header, size, "WEBP", 4, 8)) return ImageFormat::webp;
    if (isHeif(header, size)) return ImageFormat::heif;
    return std::nullopt;
}

}  // namespace quorin::image
