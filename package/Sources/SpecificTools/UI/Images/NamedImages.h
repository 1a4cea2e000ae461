#pragma once
// NamedImages: the interface's images by name, each at a size in points with its cap insets (the
// edges that keep their size when the image stretches), listed in a manifest that ships with this
// library (every name the windows and the workflow use). An image comes, in this order, from:
// 1. the icon theme (QIcon::fromTheme), for the names that stand for a standard icon;
// 2. a module bundle folder given to the collection: "<name>.png" and "<name>@2x.png";
// 3. a stand-in drawn for the name (simple vector shapes), at any pixel ratio.
// A name the manifest does not list is found in the bundle folders only.
//
// Images are drawn for a pixel ratio (their devicePixelRatio is set to it) and cached per name and
// ratio until clearCache() (a theme or palette change). Main thread only (icons and pixmaps).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QMargins>
#include <QString>

namespace quorin {

struct NamedImageEntry {
    std::string name;
    std::string module;  // whose image it is
    std::string kind;    // how its stand-in is drawn
    QSize size;          // points
    QColor color, endColor;
    QString text;
    QMargins capInsets;  // points
    QString themeName;   // a standard icon
    bool isTemplate = false;
    bool bundled = false;  // its module ships it
};

struct NamedImage {
    QImage image;       // device pixels; devicePixelRatio set
    QSize pointSize;
    QMargins capInsets;
    bool isTemplate = false;
    enum class Source { theme, bundle, standIn } source = Source::standIn;
};

class NamedImages {
public:
    static QString defaultManifestPath();

    explicit NamedImages(std::vector<QString> bundleFolders = {}, const QString& manifestPath = defaultManifestPath());

    const std::vector<NamedImageEntry>& entries() const { return entries_; }
    const NamedImageEntry* entry(std::string_view name) const;
    std::optional<NamedImage> image(std::string_view name, double pixelRatio = 1) const;
    // The image at ratios 1 and 2; null when there is none.
    QIcon icon(std::string_view name) const;
    void clearCache() { cache_.clear(); }

private:
    std::optional<NamedImage> find(std::string_view name, double pixelRatio) const;

    std::vector<QString> bundleFolders_;
    std::vector<NamedImageEntry> entries_;
    mutable std::map<std::pair<std::string, double>, std::optional<NamedImage>, std::less<>> cache_;
};

// The stand-in of a manifest entry at a pixel ratio.
QImage drawStandInImage(const NamedImageEntry& entry, double pixelRatio);

}  // namespace quorin
