#pragma once
// FileIconCache: file-type icons of a FileIconProvider as pixmaps for painting, one per type, size
// and pixel ratio, drawn on first use and kept until clear() (a theme or palette change). Painted
// rows ask for the same few types again and again; the provider scales a large picture on every
// request. Main thread only (pixmaps).

#include <map>
#include <memory>
#include <tuple>

#include <QPixmap>
#include <QString>

namespace quorin {

class FileIconProvider;

class FileIconCache {
public:
    explicit FileIconCache(std::shared_ptr<const FileIconProvider> provider);

    // The icon of the MIME type `typeName`, `points` on its longer side at `pixelRatio`; null when
    // the type name is empty.
    QPixmap icon(const QString& typeName, int points, double pixelRatio) const;
    void clear() { pixmaps_.clear(); }

private:
    std::shared_ptr<const FileIconProvider> provider_;
    mutable std::map<std::tuple<QString, int, int>, QPixmap> pixmaps_;  // type, points, ratio × 100
};

}  // namespace quorin
