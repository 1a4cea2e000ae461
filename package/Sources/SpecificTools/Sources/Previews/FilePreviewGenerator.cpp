#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"

#include <sys/stat.h>

#include <algorithm>

#include <QFile>
#include <QMimeDatabase>

#include "platform/image/ImageSource.h"

namespace quorin {

namespace {

constexpr std::int64_t timespecNanoseconds(const struct timespec& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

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
    return contentPictureOrIcon(path, std::max({points.width(), points.height(), 1}) * kScaleFactor);
}

QImage FilePreviewGenerator::generateThumbnail(const std::filesystem::path& path) const {
    return contentPictureOrIcon(path, kThumbnailPoints);
}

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

QImage FilePreviewGenerator::contentPictureOrIcon(const std::filesystem::path& path, int pixelSize) const {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return fileIcon(path, pixelSize);

    if (auto cached = cache_.lookUp({path, facts.st_mtim.tv_sec, facts.st_size}, pixelSize)) {
        return fittedInto(std::move(*cached), pixelSize);
    }
    const image::FileIdentity expected{static_cast<std::uint64_t>(facts.st_dev),
                                       static_cast<std::uint64_t>(facts.st_ino),
                                       facts.st_size,
                                       timespecNanoseconds(facts.st_mtim),
                                       timespecNanoseconds(facts.st_ctim),
                                       {}};
    if (auto source = image::ImageSource::open(path, limits_, expected)) {
        if (auto thumbnail = source->createThumbnail(pixelSize); thumbnail && !thumbnail->isNull()) {
            return *thumbnail;
        }
    }
    return fileIcon(path, pixelSize);
}

}  // namespace quorin
