/*
 * Walks the markers of a JPEG to find its frame size and first EXIF block and to check that the
 * data runs to its end. readJpegStructure takes each marker from nextMarker, reads the segment's
 * length and seeks past its payload. At the first scan the walk stops early if the last two bytes
 * are an end-of-image marker; otherwise it goes on until it meets that marker or runs out of data.
 */
#include "platform/image/JpegStructure.h"

#include <array>
#include <cstring>

#include "platform/image/ImageError.h"

namespace quorin::image {
namespace {

// Negative, so it cannot collide with a marker code of 0 to 255.
constexpr int kEndOfData = -1;

// The three excluded codes lie in the same range but start no frame: C4 holds Huffman tables, C8
// is reserved and CC sets arithmetic conditioning.
bool isStartOfFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// No length field follows these codes, so the walk must not try to read one.
bool isStandalone(int marker) {
    return marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7);
}

// The next marker code, skipping entropy-coded data, stuffed bytes, fill bytes and restart markers.
int nextMarker(ByteCursor& cursor) {
    for (;;) {
        int byte = cursor.next();
        while (byte >= 0 && byte != 0xFF) byte = cursor.next();
        if (byte < 0) return kEndOfData;
        int marker = cursor.next();
        while (marker == 0xFF) marker = cursor.next();
        if (marker < 0) return kEndOfData;
        if (!isStandalone(marker)) return marker;
    }
}

Error incomplete() { return imageError(kInvalidImage, "The JPEG data is incomplete."); }
Error damaged(const char* what) { return imageError(kInvalidImage, std::string("The JPEG data is damaged: ") + what); }

// Called once a scan marker was found, so the source is longer than two bytes and the offset is
// not negative.
bool endsWithEndOfImage(const ByteSource& source) {
    std::array<std::uint8_t, 2> tail{};
    auto got = source.readAt(source.size() - 2, tail.data(), tail.size());
    return got && *got == 2 && tail[0] == 0xFF && tail[1] == 0xD9;
}

}  // namespace

Result<JpegStructure> readJpegStructure(const ByteSource& source) {
    ByteCursor cursor(source, 0);
    if (cursor.next() != 0xFF || cursor.next() != 0xD8) return damaged("no start-of-image marker");

    JpegStructure structure;
    bool sawFrame = false;
    bool sawScan = false;
    for (;;) {
        const int marker = nextMarker(cursor);
        if (marker == kEndOfData) return cursor.failed() ? damaged("read error") : incomplete();
        if (marker == 0xD9) {
            if (!sawScan) return damaged("no image data");
            return structure;
        }
        if (marker == 0xD8) return damaged("nested start-of-image marker");

        const int high = cursor.next();
        const int low = cursor.next();
        if (high < 0 || low < 0) return incomplete();
        // Big-endian, and it counts its own two bytes: 00 10 gives 16, so 14 payload bytes follow.
        const std::int64_t length = (high << 8) | low;
        if (length < 2) return damaged("segment length");
        const std::int64_t payloadStart = cursor.position();
        const std::int64_t payloadEnd = payloadStart + length - 2;
        if (payloadEnd > source.size()) return incomplete();

        if (isStartOfFrame(marker) && !sawFrame) {
            // Two length bytes plus the six read below: precision, height, width and component
            // count.
            if (length < 8) return damaged("frame header");
            auto header = source.readRange(payloadStart, 6);
            if (!header) return header.error();
            const auto& h = *header;
            structure.height = (h[1] << 8) | h[2];
            structure.width = (h[3] << 8) | h[4];
            structure.components = h[5];
            if (structure.width == 0 || structure.height == 0 || structure.components == 0) {
                return damaged("frame size");
            }
            sawFrame = true;
        } else if (marker == 0xE1 && !structure.exifBlock && length - 2 > 6) {
            auto header = source.readRange(payloadStart, 6);
            if (!header) return header.error();
            if (std::memcmp(header->data(), "Exif\0\0", 6) == 0) {
                // With a length of 100 the payload is 98 bytes, of which 92 remain after the
                // six-byte identifier.
                structure.exifBlock = ByteSpan{payloadStart + 6, length - 2 - 6};
            }
        } else if (marker == 0xDA) {
            if (!sawFrame) return damaged("scan before frame");
            // Entropy-coded data cannot hold the end-of-image marker, so a file that ends with it is
            // complete; only files with trailing data or cut short need the walk through the scans.
            if (!sawScan && endsWithEndOfImage(source)) return structure;
            // Reached only when the quick check failed, so the tail is read at most once.
            sawScan = true;
        }
        // For a scan this passes only its header; nextMarker then skips the entropy-coded data.
        cursor.seek(payloadEnd);
    }
}

}  // namespace quorin::image
