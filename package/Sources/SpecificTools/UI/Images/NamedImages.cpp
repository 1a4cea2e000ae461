#include "SpecificTools/UI/Images/NamedImages.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace quorin {

namespace {

// QMargins takes left, top, right, bottom, so the array is reordered: [1, 2, 3, 4] becomes left 2,
// top 1, right 4, bottom 3. An array of any other length gives no caps.
QMargins marginsFrom(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    if (a.size() != 4) return {};
    // The manifest writes them top, left, bottom, right.
    return QMargins(a[1].toInt(), a[0].toInt(), a[3].toInt(), a[2].toInt());
}

// A manifest that cannot be opened or parsed gives an empty list, which leaves the bundle folders
// as the one source of images.
std::vector<NamedImageEntry> readManifest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonArray images = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("images")).toArray();
    std::vector<NamedImageEntry> entries;
    entries.reserve(std::size_t(images.size()));
    for (const QJsonValue& value : images) {
        const QJsonObject o = value.toObject();
        NamedImageEntry entry;
        entry.name = o.value(QStringLiteral("name")).toString().toStdString();
        if (entry.name.empty()) continue;
        entry.module = o.value(QStringLiteral("module")).toString().toStdString();
        entry.kind = o.value(QStringLiteral("kind")).toString().toStdString();
        const QJsonArray size = o.value(QStringLiteral("size")).toArray();
        // A missing number becomes 16, and zero or a negative one becomes 1, so an entry's size
        // can be divided by.
        entry.size = QSize(std::max(1, size.at(0).toInt(16)), std::max(1, size.at(1).toInt(16)));
        entry.color = QColor(o.value(QStringLiteral("color")).toString(QStringLiteral("#808080")));
        // Stays invalid when the manifest gives no end colour; drawGradient and drawGlow test for
        // that and choose their own.
        entry.endColor = QColor(o.value(QStringLiteral("endColor")).toString());
        entry.text = o.value(QStringLiteral("text")).toString();
        entry.capInsets = marginsFrom(o.value(QStringLiteral("capInsets")));
        entry.themeName = o.value(QStringLiteral("theme")).toString();
        entry.isTemplate = o.value(QStringLiteral("template")).toBool();
        entry.bundled = o.value(QStringLiteral("bundled")).toBool();
        entries.push_back(std::move(entry));
    }
    return entries;
}

QImage scaledTo(QImage image, QSize pixels, double pixelRatio) {
    if (image.size() != pixels) image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Set after the scaling, which works in plain pixels; from here on the image measures itself
    // in points.
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

}  // namespace

QString NamedImages::defaultManifestPath() { return QStringLiteral(":/quorin-package_SpecificToolsUI.bundle/NamedImages.json"); }

NamedImages::NamedImages(std::vector<QString> bundleFolders, const QString& manifestPath)
    : bundleFolders_(std::move(bundleFolders)), entries_(readManifest(manifestPath)) {}

// The first entry wins when a name is listed twice. The pointer leads into entries_, which is
// filled at construction and not changed by the methods here, so it lasts as long as the
// collection.
const NamedImageEntry* NamedImages::entry(std::string_view name) const {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const NamedImageEntry& s) { return s.name == name; });
    return found == entries_.end() ? nullptr : &*found;
}

std::optional<NamedImage> NamedImages::image(std::string_view name, double pixelRatio) const {
    pixelRatio = pixelRatio > 0 ? pixelRatio : 1;
    const auto key = std::make_pair(std::string(name), pixelRatio);
    if (auto cached = cache_.find(key); cached != cache_.end()) return cached->second;
    auto found = find(name, pixelRatio);
    // A name without an image is remembered too, so a file added to a bundle folder later is not
    // seen before clearCache().
    cache_.emplace(key, found);
    return found;
}

std::optional<NamedImage> NamedImages::find(std::string_view name, double pixelRatio) const {
    const NamedImageEntry* entry = this->entry(name);
    const QString fileName = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // Names are resource names, never paths.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.'))) return std::nullopt;

    if (entry && !entry->themeName.isEmpty()) {
        const QIcon themed = QIcon::fromTheme(entry->themeName);
        if (!themed.isNull()) {
            const QImage image = themed.pixmap(entry->size, pixelRatio).toImage();
            if (!image.isNull()) return NamedImage{image, entry->size, entry->capInsets, entry->isTemplate, NamedImage::Source::theme};
        }
    }
    for (const QString& folder : bundleFolders_) {
        const QString base = folder + QLatin1Char('/') + fileName;
        const bool wantsDouble = pixelRatio > 1;
        QImage image;
        double fileRatio = 1;
        // Any ratio above 1 starts from the double-size file, so at 1.5 it is scaled down rather
        // than the single-size file up.
        if (wantsDouble && QFileInfo::exists(base + QStringLiteral("@2x.png"))) {
            image = QImageReader(base + QStringLiteral("@2x.png")).read();
            fileRatio = 2;
        }
        // Reached when the double-size file was not wanted, is missing or could not be read; the
        // ratio goes back to 1 to match this file.
        if (image.isNull()) {
            image = QImageReader(base + QStringLiteral(".png")).read();
            fileRatio = 1;
        }
        if (image.isNull()) continue;
        // A listed image takes the manifest's size whatever its file measures. An unlisted one
        // takes it from the file: 64 pixels in a double-size file are 32 points, which at ratio
        // 1.5 become 48 pixels.
        const QSize points = entry ? entry->size : (QSizeF(image.size()) / fileRatio).toSize();
        const QSize pixels = (QSizeF(points) * pixelRatio).toSize();
        return NamedImage{scaledTo(std::move(image), pixels, pixelRatio), points, entry ? entry->capInsets : QMargins(),
                          entry && entry->isTemplate, NamedImage::Source::bundle};
    }
    if (!entry) return std::nullopt;
    return NamedImage{drawStandInImage(*entry, pixelRatio), entry->size, entry->capInsets, entry->isTemplate, NamedImage::Source::standIn};
}

QIcon NamedImages::icon(std::string_view name) const {
    QIcon icon;
    for (double ratio : {1.0, 2.0}) {
        // Each pixmap carries its own pixel ratio, which lets QIcon choose the fitting one.
        if (auto found = image(name, ratio)) icon.addPixmap(QPixmap::fromImage(found->image));
    }
    return icon;
}

}  // namespace quorin
