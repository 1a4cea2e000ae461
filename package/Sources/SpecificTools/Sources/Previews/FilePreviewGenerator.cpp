/*
 * Makes the picture shown for a file: its content where that can be decoded, otherwise the icon of
 * its type. Each request first establishes which file is at the path, then tries the thumbnail
 * cache, then decodes the image, and falls back to the icon when a step gives nothing. One path
 * takes the file's identity from lstat; the other is given the identity seen during a walk and
 * opens the file to check it.
 */
#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"

#include <sys/stat.h>

#include <algorithm>

#include <QFile>
#include <QMimeDatabase>

#include "SpecificTools/Sources/Previews/BitmapImage.h"
#include "platform/fs/EntryStat.h"
#include "platform/image/ImageSource.h"

namespace quorin {

namespace {

std::int64_t timespecNanoseconds(const struct timespec& time) { return fs::nanosecondsSinceEpoch(fs::timestampOf(time)); }

// Only ever shrinks, keeping the proportions: 400 by 100 fitted into 200 becomes 200 by 50, and a
// smaller image is returned unchanged.
QImage fittedInto(QImage image, int pixelSize) {
    if (image.width() > pixelSize || image.height() > pixelSize) {
        return image.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

FilePreviewGenerator::FilePreviewGenerator(std::shared_ptr<const FileIconProvider> icons,
                                           std::filesystem::path thumbnailCache, image::DecodeLimits limits)
    : icons_(std::move(icons)), cache_(std::move(thumbnailCache), limits), limits_(limits) {}

QImage FilePreviewGenerator::generatePreview(const std::filesystem::path& path, QSize points) const {
    // The 1 keeps the size positive for an empty or invalid QSize, whose sides are 0 or -1.
    return contentPictureOrIcon(path, std::max({points.width(), points.height(), 1}) * kScaleFactor);
}

QImage FilePreviewGenerator::generateThumbnail(const std::filesystem::path& path) const {
    return contentPictureOrIcon(path, kThumbnailPoints);
}

// lstat does not follow links, so a link to a folder is typed by its name and not as a folder. The
// name alone decides for everything but folders, without reading contents.
QMimeType FilePreviewGenerator::fileType(const std::filesystem::path& path) {
    QMimeDatabase types;
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
        return types.mimeTypeForName(QStringLiteral("inode/directory"));
    }
    return types.mimeTypeForFile(QFile::decodeName(path.filename().native().c_str()), QMimeDatabase::MatchExtension);
}

QImage FilePreviewGenerator::fileIcon(const std::filesystem::path& path, int pixelSize) const {
    return fittedInto(icons_->icon(fileType(path), pixelSize), pixelSize);
}

QImage FilePreviewGenerator::generatePreview(const std::filesystem::path& path, QSize points,
                                             const fileio::ExpectedIdentity& walked) const {
    const int pixelSize = std::max({points.width(), points.height(), 1}) * kScaleFactor;
    // Opening proves the file at the path is the one walked before the cache is trusted for it: a
    // cache entry is matched by path and times only.
    auto opened = fileio::ReadOnlyFile::open(path, walked);
    if (!opened) return fileIcon(path, pixelSize);
    const auto& identity = opened->identity();
    // The cache is asked in whole seconds, as the lstat path does with tv_sec: 1,500,000,000 ns
    // becomes 1.
    const ThumbnailCache::SourceFacts facts{path, identity.modificationTimeNs / 1'000'000'000, identity.size};
    // The decoder opens the path again, so it is given the identity of the file just opened, with
    // the scan root carried over from the walk.
    auto expected = fileio::ExpectedIdentity::of(identity);
    expected.scanRoot = walked.scanRoot;
    if (auto picture = contentPicture(path, pixelSize, facts, expected)) return std::move(*picture);
    return fileIcon(path, pixelSize);
}

QImage FilePreviewGenerator::contentPictureOrIcon(const std::filesystem::path& path, int pixelSize) const {
    struct stat facts {};
    // Links, folders, devices and pipes get an icon here, before anything tries to open them.
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return fileIcon(path, pixelSize);

    const image::FileIdentity expected{static_cast<std::uint64_t>(facts.st_dev),
                                       static_cast<std::uint64_t>(facts.st_ino),
                                       facts.st_size,
                                       timespecNanoseconds(facts.st_mtim),
                                       timespecNanoseconds(facts.st_ctim),
                                       {}};
    if (auto picture = contentPicture(path, pixelSize, {path, facts.st_mtim.tv_sec, facts.st_size}, expected)) {
        return std::move(*picture);
    }
    return fileIcon(path, pixelSize);
}

std::optional<QImage> FilePreviewGenerator::contentPicture(const std::filesystem::path& path, int pixelSize,
                                                           const ThumbnailCache::SourceFacts& facts,
                                                           const fileio::ExpectedIdentity& expected) const {
    // A cached picture may be larger than asked for, so it is fitted before it is returned.
    if (auto cached = cache_.lookUp(facts, pixelSize)) return fittedInto(std::move(*cached), pixelSize);
    if (auto source = image::ImageSource::open(path, limits_, expected)) {
        // A file that does not open as an image and one that yields no thumbnail both end in none,
        // which the callers answer with the icon.
        if (auto thumbnail = source->createThumbnail(pixelSize); thumbnail && !thumbnail->isNull()) return imageOf(*thumbnail);
    }
    return std::nullopt;
}

}  // namespace quorin
