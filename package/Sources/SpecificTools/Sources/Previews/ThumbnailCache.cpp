/*
 * Finds a ready-made picture of a file in the desktop's thumbnail folders and returns it only when
 * its metadata matches the file. lookUp turns the path into a URI and the URI's MD5 into an entry
 * name, then tries the size folders from small to large. readEntry loads an entry into memory and
 * checks it from cheap to costly: header size, text chunks, then full decoding. The checks and the
 * decoder use the same bytes in memory, so a rewrite on disk in between cannot swap the content. A
 * refused entry gives an empty result, and lookUp goes on to the next folder.
 */
#include "SpecificTools/Sources/Previews/ThumbnailCache.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

#include "SpecificTools/Sources/Previews/BitmapImage.h"
#include "base/Sources/Digests.h"
#include "base/Sources/StringExtensions.h"
#include "platform/fileio/ReadOnlyFile.h"
#include "platform/image/ImageSource.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

struct CacheFolder {
    const char* name;
    int pixels;
};
// Must stay in ascending order of pixels: lookUp returns the first entry that passes, so the order
// is what makes the smallest suitable picture win.
constexpr std::array<CacheFolder, 4> kCacheFolders = {
    {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

// PNG stores its integers with the high byte first. Each byte is widened to 32 bits before the
// shift, because a plain byte would become a signed int and 0x80 << 24 does not fit one. The
// caller guarantees four readable bytes.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// A text chunk's value never needs more; a larger one is not a thumbnail's.
constexpr std::size_t kMaximumTextBytes = 64 * 1024;

std::optional<std::string> inflated(const std::uint8_t* data, std::size_t length) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    std::string text(kMaximumTextBytes, '\0');
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = static_cast<uInt>(text.size());
    // Z_FINISH asks for the whole stream in one call, so Z_STREAM_END comes back only if the text
    // is complete and fits the buffer. A truncated stream or a text over 64 KiB ends with another
    // status and gives none.
    const int status = inflate(&stream, Z_FINISH);
    const auto produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    text.resize(produced);
    return text;
}

// Keyword and text of a tEXt, zTXt or iTXt chunk; none when the chunk is malformed.
std::optional<std::pair<std::string, std::string>> textChunk(const std::string& type, const std::uint8_t* data,
                                                             std::size_t length) {
    const auto* end = data + length;
    const auto* separator = std::find(data, end, std::uint8_t{0});
    if (separator == end) return std::nullopt;
    std::string keyword(data, separator);
    const auto* rest = separator + 1;
    if (type == "tEXt") return std::pair(std::move(keyword), std::string(rest, end));
    if (type == "zTXt") {
        if (rest == end || *rest != 0) return std::nullopt;  // method 0: zlib
        auto text = inflated(rest + 1, static_cast<std::size_t>(end - rest - 1));
        if (!text) return std::nullopt;
        return std::pair(std::move(keyword), std::move(*text));
    }
    // iTXt: compression flag, method, language tag, translated keyword, text.
    if (end - rest < 2) return std::nullopt;
    const bool compressed = rest[0] != 0;
    rest += 2;
    // Skips the two null-terminated strings, either of which may be empty. With "en", 0, 0, "abc"
    // left, the first pass stops after the language tag, the second after the empty translated
    // keyword, and "abc" remains as the text.
    for (int skipped = 0; skipped < 2; ++skipped) {
        rest = std::find(rest, end, std::uint8_t{0});
        if (rest == end) return std::nullopt;
        ++rest;
    }
    if (!compressed) return std::pair(std::move(keyword), std::string(rest, end));
    auto text = inflated(rest, static_cast<std::size_t>(end - rest));
    if (!text) return std::nullopt;
    return std::pair(std::move(keyword), std::move(*text));
}

bool startsAsPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

// The size limit is tested before the buffer is allocated, so it also bounds the memory used. A
// short read, as when the file shrank after opening, gives none rather than a buffer with a
// zero-filled tail.
std::optional<std::vector<std::uint8_t>> readWhole(const fileio::ReadOnlyFile& file) {
    const auto size = file.identity().size;
    if (size <= 0 || size > ThumbnailCache::kMaximumEntryBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    auto read = file.readAt(0, std::as_writable_bytes(std::span(bytes)));
    if (!read || *read != bytes.size()) return std::nullopt;
    return bytes;
}

}  // namespace

std::string thumbnailFileUri(const std::filesystem::path& path) {
    // GLib keeps these besides the unreserved characters in the path of a file URI.
    return "file://" + percentEncoded(path.native(), "!$&'()*+,/:=@");
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> pngImageSize(std::span<const std::uint8_t> bytes) {
    // Signature, then the header chunk: length 13, "IHDR", width and height.
    if (!startsAsPng(bytes) || bytes.size() < 24) return std::nullopt;
    if (bigEndian32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    // Signature (8 bytes), chunk length (4) and type (4) put the width at offset 16 and the height
    // at 20, hence the minimum of 24 bytes above.
    return std::pair(bigEndian32(bytes.data() + 16), bigEndian32(bytes.data() + 20));
}

std::optional<std::map<std::string, std::string>> pngTextChunks(std::span<const std::uint8_t> bytes) {
    if (!startsAsPng(bytes)) return std::nullopt;
    std::map<std::string, std::string> texts;
    std::size_t position = 8;
    while (position < bytes.size()) {
        // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. With fewer
        // left, the reads below would pass the end.
        if (bytes.size() - position < 12) return std::nullopt;
        const std::uint32_t length = bigEndian32(bytes.data() + position);
        const std::string type(reinterpret_cast<const char*>(bytes.data() + position + 4), 4);
        // Compares with what is left instead of adding to position; the check above guarantees at
        // least 12 bytes, so the subtraction cannot wrap, and a claimed length of 0xFFFFFFFF is
        // simply refused.
        if (length > bytes.size() - position - 12) return std::nullopt;
        const auto* data = bytes.data() + position + 8;
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            auto text = textChunk(type, data, length);
            if (!text) return std::nullopt;
            // insert leaves an existing key alone, so the first of several chunks with the same
            // keyword counts.
            texts.insert(std::move(*text));
        }
        // Text after the pixels is legal but the desktop's writers put the keys first.
        if (type == "IDAT" || type == "IEND") return texts;
        // The 13-byte header chunk at offset 8, for example, puts the next chunk at 8 + 12 + 13 =
        // 33.
        position += 12 + length;
    }
    // The bytes ran out before any IDAT or IEND chunk, so the texts gathered so far are dropped.
    return std::nullopt;
}

ThumbnailCache::ThumbnailCache(std::filesystem::path root, image::DecodeLimits limits)
    : root_(std::move(root)), limits_(limits) {}

std::filesystem::path ThumbnailCache::defaultRoot() { return xdg::Directories::current()->cacheHome() / "thumbnails"; }

std::optional<QImage> ThumbnailCache::lookUp(const SourceFacts& source, int pixelSize) const {
    if (root_.empty()) return std::nullopt;
    const std::string uri = thumbnailFileUri(source.path);
    const std::string name = md5Hash(uri) + ".png";
    // A folder whose pictures are at most an eighth smaller serves: 512-pixel pictures for the
    // 560- and 580-pixel previews of the results views.
    for (const auto& folder : kCacheFolders) {
        // Integer form of "at least 7/8 of the asked size". For 580 pixels, 512 × 8 = 4096 reaches
        // 580 × 7 = 4060, so "x-large" serves; for 600 the need is 4200 and only "xx-large" does.
        // Above 1170 pixels no folder qualifies and the result is none.
        if (folder.pixels * 8 < pixelSize * 7) continue;
        if (auto image = readEntry(root_ / folder.name / name, folder.pixels, source, uri)) return image;
    }
    return std::nullopt;
}

std::optional<QImage> ThumbnailCache::readEntry(const std::filesystem::path& entry, int folderPixels,
                                                const SourceFacts& source, const std::string& uri) const {
    auto file = fileio::ReadOnlyFile::open(entry);
    if (!file) return std::nullopt;
    auto bytes = readWhole(*file);
    if (!bytes) return std::nullopt;
    const auto size = pngImageSize(*bytes);
    const auto limit = static_cast<std::uint32_t>(folderPixels);
    if (!size || size->first == 0 || size->second == 0 || size->first > limit || size->second > limit) return std::nullopt;
    auto texts = pngTextChunks(*bytes);
    if (!texts) return std::nullopt;
    auto uriText = texts->find("Thumb::URI");
    auto mtimeText = texts->find("Thumb::MTime");
    if (uriText == texts->end() || uriText->second != uri) return std::nullopt;
    // Compared as text, so the entry must hold exactly the decimal seconds; a fraction or a
    // leading zero does not match.
    if (mtimeText == texts->end() || mtimeText->second != std::to_string(source.modificationTimeSeconds)) {
        return std::nullopt;
    }
    if (auto sizeText = texts->find("Thumb::Size");
        sizeText != texts->end() && sizeText->second != std::to_string(source.size)) {
        return std::nullopt;
    }
    // The buffer is given away here, so the checks on it must come before; texts holds its own
    // copies of the strings.
    auto image = image::ImageSource::openData(std::move(*bytes), limits_);
    if (!image || image->format() != image::ImageFormat::png) return std::nullopt;
    auto pixels = image->createImage();
    if (!pixels || pixels->isNull()) return std::nullopt;
    return imageOf(*pixels);
}

}  // namespace quorin
