#pragma once
// Reads the desktop's shared thumbnail cache (the freedesktop.org thumbnail layout below
// "<cache home>/thumbnails": "<size folder>/<md5 of the file's URI>.png"). Only reads: this
// application never writes there.
//
// An entry is trusted for a file only when it is a regular file (never a link) no larger than
// kMaximumEntryBytes, a PNG whose "Thumb::URI" is the file's own URI and whose "Thumb::MTime" is
// the file's modification time in seconds (and "Thumb::Size", when present, its size), and whose
// header gives it no side longer than its size folder's (128, 256, 512 or 1024 pixels); only then
// are its pixels decoded, under the image layer's limits. Anything else is not used: any program of
// the user can write there, and an entry that claims a huge picture costs nothing to refuse.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "platform/image/DecodeLimits.h"

namespace quorin {

// "file://" and the path's bytes percent-encoded as GLib's file-name URIs are, so the name of an
// entry the desktop made is found.
std::string thumbnailFileUri(const std::filesystem::path& path);

// The text chunks of a PNG by keyword (plain, compressed or international; a compressed text is
// at most 64 KiB once inflated); none when the bytes are not a well-formed chunk sequence up to
// the first image data.
std::optional<std::map<std::string, std::string>> pngTextChunks(std::span<const std::uint8_t> bytes);

// Width and height from a PNG's header (its first chunk, IHDR); none when the bytes do not start
// as a PNG does.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngImageSize(std::span<const std::uint8_t> bytes);

class ThumbnailCache {
public:
    static constexpr std::int64_t kMaximumEntryBytes = 32 << 20;

    struct SourceFacts {
        std::filesystem::path path;
        std::int64_t modificationTimeSeconds = 0;
        std::int64_t size = 0;
    };

    explicit ThumbnailCache(std::filesystem::path root, image::DecodeLimits limits = {});
    // "<cache home>/thumbnails" of the process's folders.
    static std::filesystem::path defaultRoot();

    // The cached thumbnail of the file for a picture of `pixelSize` pixels: from the smallest size
    // folder whose pictures are not much smaller than that, else the larger ones; none when no
    // trusted entry is there.
    std::optional<QImage> lookUp(const SourceFacts& source, int pixelSize) const;

private:
    std::optional<QImage> readEntry(const std::filesystem::path& entry, int folderPixels, const SourceFacts& source,
                                    const std::string& uri) const;

    std::filesystem::path root_;
    image::DecodeLimits limits_;
};

}  // namespace quorin
