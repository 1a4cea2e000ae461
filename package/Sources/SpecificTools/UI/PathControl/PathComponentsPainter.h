#pragma once
// PathComponentsPainter: where the cells of a path lie in a rectangle, how they are drawn and which
// one a point hits; one layout serves the painting and the hit test, so a click lands on the cell
// that is drawn there. The path control widget and painted rows of lists (delegates) share it.
//
// Layout: from the left, each cell is its icon (when it has one and the painter has icons), a gap
// and its title, with a chevron between cells. When the natural widths do not fit, titles shrink,
// middle cells first (then outwards, the first and last cells last): each is elided in its middle
// down to an ellipsis, then, when that is still too wide, cells with an icon drop their title. What
// still does not fit is cut off at the right edge. The layout depends on the cells, the rectangle
// and the font only. Cost: O(n log n) in the number of cells, plus one text measurement for each
// title not measured before in that font (the painter keeps the widths of the last few thousand)
// and one elision for each title that shrinks. Main thread only (the kept widths).

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "SpecificTools/UI/PathControl/PathComponentCell.h"

class QFontMetricsF;
class QPainter;

namespace quorin {

class FileIconCache;
class NamedImages;

struct PathComponentFrame {
    QRectF cell;   // icon and title, the part a click hits
    QRectF icon;   // empty without an icon
    QRectF title;  // empty when the title was dropped
    QString shownTitle;
};

struct PathComponentsLayout {
    QRectF bounds;
    std::vector<PathComponentFrame> frames;  // one per cell, in order
    std::vector<QRectF> separators;          // between cells
};

class PathComponentsPainter {
public:
    static constexpr double kIconPoints = 14;
    static constexpr double kIconGap = 3;
    static constexpr double kSeparatorWidth = 12;

    // Without icons no cell has one.
    explicit PathComponentsPainter(std::shared_ptr<FileIconCache> icons = nullptr);

    const std::shared_ptr<FileIconCache>& icons() const { return icons_; }
    // Where cells with an imageName find their image; not owned, outlives the painter. Without it
    // such cells draw their type's icon, if any.
    const NamedImages* namedImages() const { return namedImages_; }
    void setNamedImages(const NamedImages* images) { namedImages_ = images; }

    PathComponentsLayout layout(const PathComponentCells& cells, const QRectF& bounds, const QFont& font) const;
    // The natural size: every title whole, as high as the font or an icon needs.
    QSizeF sizeHint(const PathComponentCells& cells, const QFont& font) const;
    void paint(QPainter& painter, const PathComponentsLayout& layout, const PathComponentCells& cells, const QFont& font,
               const QColor& textColor) const;

    // The cell under `point`; none over a chevron, beside the cells or outside the bounds.
    static std::optional<std::size_t> componentAt(const PathComponentsLayout& layout, QPointF point);

private:
    static constexpr std::size_t kMeasuredTitlesKept = 4096;

    bool hasIcon(const PathComponentCell& cell) const;
    double titleWidth(const QString& title, const QFont& font, const QFontMetricsF& metrics) const;

    std::shared_ptr<FileIconCache> icons_;
    const NamedImages* namedImages_ = nullptr;
    mutable std::unordered_map<QString, double> widths_;  // of titles in widthsFont_
    mutable QString widthsFont_;
};

}  // namespace quorin
