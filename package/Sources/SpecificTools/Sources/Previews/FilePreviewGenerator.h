#pragma once
// FilePreviewGenerator makes the small pictures of files that the results views show: a picture
// of the file's content when one can be had, otherwise the icon of its type. Pictures are made at
// twice the asked size in points (for high-density screens) and are never larger than that; a
// picture keeps its own size, which may be smaller.
//
// Content pictures come from the desktop's thumbnail cache when it holds a trusted entry for the
// file (ThumbnailCache.h), else from the file itself through the image layer, opened without
// following links, as the file found (same device, inode, size and times) and under decode limits.
//
// Given the identity a walk recorded for the file, the content is read only from that file: opened
// without following links and without blocking, beneath the walk's root, and checked with fstat
// (fileio::ReadOnlyFile) before the thumbnail cache or the image layer is asked. A file replaced
// since the walk, or a FIFO, device or link put in its place, gives the type icon.
//
// No call fails: a missing, unreadable or foreign file gives the icon of its type (from its name).
// Stateless after construction; safe from any thread at once, as long as the icon provider is.

#include <filesystem>
#include <memory>
#include <optional>

#include <QImage>
#include <QMimeType>
#include <QSize>

#include "SpecificTools/Sources/Previews/FileIconProvider.h"
#include "SpecificTools/Sources/Previews/ThumbnailCache.h"
#include "platform/fileio/ReadOnlyFile.h"
#include "platform/image/DecodeLimits.h"

namespace quorin {

class FilePreviewGenerator {
public:
    static constexpr int kScaleFactor = 2;
    static constexpr int kThumbnailPoints = 64;

    explicit FilePreviewGenerator(std::shared_ptr<const FileIconProvider> icons,
                                  std::filesystem::path thumbnailCache = ThumbnailCache::defaultRoot(),
                                  image::DecodeLimits limits = {});

    // The content picture at most 2 × points pixels on its longer side, or the file's icon.
    QImage generatePreview(const std::filesystem::path& path, QSize points) const;
    // The same, reading the content only from the file the walk saw.
    QImage generatePreview(const std::filesystem::path& path, QSize points, const fileio::ExpectedIdentity& walked) const;
    // The same at 64 × 64 points, one pixel a point.
    QImage generateThumbnail(const std::filesystem::path& path) const;
    // The icon of the file's type (a folder's for a folder), at most `pixelSize` pixels.
    QImage fileIcon(const std::filesystem::path& path, int pixelSize) const;

    // The type by the file's name alone; a folder is "inode/directory". Reads no content, so a
    // FIFO or a slow disk never stalls it.
    static QMimeType fileType(const std::filesystem::path& path);

private:
    QImage contentPictureOrIcon(const std::filesystem::path& path, int pixelSize) const;
    // The content picture of the file with these facts, checked again on opening; none without one.
    std::optional<QImage> contentPicture(const std::filesystem::path& path, int pixelSize, const ThumbnailCache::SourceFacts& facts,
                                         const fileio::ExpectedIdentity& expected) const;

    std::shared_ptr<const FileIconProvider> icons_;
    ThumbnailCache cache_;
    image::DecodeLimits limits_;
};

}  // namespace quorin
