/*
 * Keeps scaled file-type icons in a map, asking the provider just for those not yet in it. A null
 * result is stored too, so it is not asked for again until clear().
 */
#include "SpecificTools/UI/Images/FileIconCache.h"

#include <QMimeDatabase>

#include <cmath>

#include "SpecificTools/Sources/Previews/FileIconProvider.h"

namespace quorin {

FileIconCache::FileIconCache(std::shared_ptr<const FileIconProvider> provider) : provider_(std::move(provider)) {}

QPixmap FileIconCache::icon(const QString& typeName, int points, double pixelRatio) const {
    if (typeName.isEmpty() || !provider_ || points <= 0) return {};
    pixelRatio = pixelRatio > 0 ? pixelRatio : 1;
    // A whole-number ratio makes keys compare exactly: 16 points at 1.5 give the key ratio 150 and
    // a 24-pixel icon.
    const auto key = std::make_tuple(typeName, points, int(std::lround(pixelRatio * 100)));
    if (auto found = pixmaps_.find(key); found != pixmaps_.end()) return found->second;
    const int pixels = int(std::lround(points * pixelRatio));
    QImage image = provider_->icon(QMimeDatabase().mimeTypeForName(typeName), pixels);
    // A larger picture is shrunk to fit; a smaller one is left as it is, not blown up.
    if (image.width() > pixels || image.height() > pixels) {
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmaps_.emplace(key, pixmap);
    return pixmap;
}

}  // namespace quorin
