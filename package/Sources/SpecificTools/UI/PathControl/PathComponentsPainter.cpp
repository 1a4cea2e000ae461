/*
 * Fits a row of path cells into a rectangle, draws it and finds the cell under a point. layout()
 * measures the titles, takes width away until the row fits or nothing more can give, then places
 * the frames from left to right. paint() and componentAt() read those rectangles and decide no
 * widths of their own. The layout does not hold the icon names, so paint() needs the same cell
 * list the layout was made from. Measured widths live in mutable members that layout() and
 * sizeHint() share, so these const methods do write state.
 */
#include "SpecificTools/UI/PathControl/PathComponentsPainter.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "SpecificTools/UI/Images/FileIconCache.h"
#include "SpecificTools/UI/Images/NamedImages.h"
#include "platform/layers/LayerRenderer.h"

namespace quorin {

PathComponentsPainter::PathComponentsPainter(std::shared_ptr<FileIconCache> icons) : icons_(std::move(icons)) {}

// layout() and sizeHint() reserve icon room on this answer alone, before a picture is looked up.
// An image that turns out to be missing leaves its room blank and moves no title.
bool PathComponentsPainter::hasIcon(const PathComponentCell& cell) const {
    return (icons_ && !cell.iconType.isEmpty()) || (namedImages_ && !cell.imageName.isEmpty());
}

PathComponentsLayout PathComponentsPainter::layout(const PathComponentCells& cells, const QRectF& bounds, const QFont& font) const {
    PathComponentsLayout result;
    result.bounds = bounds;
    const std::size_t n = cells.size();
    // Leaving here also keeps the unsigned n - 1 below from wrapping round.
    if (n == 0) return result;
    const QFontMetricsF metrics(font);
    const double ellipsis = titleWidth(QStringLiteral("\u2026"), font, metrics);

    std::vector<double> naturalWidths(n), titleWidths(n), fixedWidths(n);
    for (std::size_t i = 0; i < n; ++i) {
        naturalWidths[i] = titleWidths[i] = titleWidth(cells[i].title, font, metrics);
        // The part that eliding cannot shrink: 14 + 3 = 17 for an icon with a title, 14 for an
        // icon with an empty title, 0 without an icon.
        fixedWidths[i] = hasIcon(cells[i]) ? kIconPoints + (titleWidths[i] > 0 ? kIconGap : 0) : 0;
    }
    const double separators = kSeparatorWidth * double(n - 1);
    auto total = [&] {
        return std::accumulate(titleWidths.begin(), titleWidths.end(), 0.0) + std::accumulate(fixedWidths.begin(), fixedWidths.end(), 0.0) +
               separators;
    };

    // Middle cells give way first, then those further out; the ends last.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t(0));
    const double middle = double(n - 1) / 2;
    // Sorts by distance from the middle; being stable, it puts the left one of two equally distant
    // cells first. Five cells have their middle at 2 and give way as 2, 1, 3, 0, 4; four have it
    // at 1.5 and go 1, 2, 0, 3.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::abs(double(a) - middle) < std::abs(double(b) - middle);
    });
    double excess = total() - bounds.width();
    for (std::size_t i : order) {
        if (excess <= 0) break;
        // The inner max keeps a title already narrower than an ellipsis from getting a negative
        // cut, which would widen it. With titles of 50, 80 and 40, an ellipsis of 10 and an excess
        // of 90, the middle one loses 70, the first loses 20 and the last stays whole.
        const double cut = std::min(excess, std::max(0.0, titleWidths[i] - ellipsis));
        titleWidths[i] -= cut;
        excess -= cut;
    }
    for (std::size_t i : order) {
        if (excess <= 0) break;
        // Excess is left here only once no title is wider than an ellipsis. A cell without an icon
        // keeps its title, as nothing would be left of it otherwise.
        if (!hasIcon(cells[i]) || titleWidths[i] <= 0) continue;
        // The gap goes with the title, so dropping one shrunk to 10 frees 13.
        excess -= titleWidths[i] + kIconGap;
        titleWidths[i] = 0;
        fixedWidths[i] = kIconPoints;
    }

    result.frames.reserve(n);
    result.separators.reserve(n - 1);
    double x = bounds.left();
    const double top = bounds.top(), height = bounds.height();
    for (std::size_t i = 0; i < n; ++i) {
        PathComponentFrame frame;
        const double start = x;
        if (hasIcon(cells[i])) {
            frame.icon = QRectF(x, top + (height - kIconPoints) / 2, kIconPoints, kIconPoints);
            x += kIconPoints + (titleWidths[i] > 0 ? kIconGap : 0);
        }
        if (titleWidths[i] > 0) {
            double shown = titleWidths[i];
            if (titleWidths[i] < naturalWidths[i]) {
                // The half point is slack for the text engine only; the min below keeps the frame
                // within the width the cell was granted.
                frame.shownTitle = metrics.elidedText(cells[i].title, Qt::ElideMiddle, titleWidths[i] + 0.5);
                // An elided title is often narrower than the room it was given: the cells after
                // it move up rather than leave a gap.
                shown = std::min(shown, std::ceil(metrics.horizontalAdvance(frame.shownTitle)));
            } else {
                frame.shownTitle = cells[i].title;
            }
            frame.title = QRectF(x, top, shown, height);
            x += shown;
        }
        // A cell with neither icon nor title still gets a frame, of zero width, so that frames and
        // cells keep the same indexes.
        frame.cell = QRectF(start, top, x - start, height);
        result.frames.push_back(std::move(frame));
        if (i + 1 < n) {
            result.separators.emplace_back(x, top, kSeparatorWidth, height);
            x += kSeparatorWidth;
        }
    }
    return result;
}

// The kept widths belong to one font at a time, and another font empties them. Widths are rounded
// up, 41.2 to 42, so a title given its own width is not short by a fraction.
double PathComponentsPainter::titleWidth(const QString& title, const QFont& font, const QFontMetricsF& metrics) const {
    // Rows repeat the same folder names page after page: measuring a title shapes its text.
    if (const QString key = font.key(); key != widthsFont_) {
        widths_.clear();
        widthsFont_ = key;
    }
    if (auto found = widths_.find(title); found != widths_.end()) return found->second;
    // Emptying the whole map bounds its size without tracking which titles are in use.
    if (widths_.size() >= kMeasuredTitlesKept) widths_.clear();
    const double width = std::ceil(metrics.horizontalAdvance(title));
    widths_.emplace(title, width);
    return width;
}

// Adds up the same parts as layout(), so a rectangle of this width leaves no excess and shrinks
// nothing; change the two together. Two cells with icons and titles of 30 and 50 need 12 + 47 + 67
// = 126.
QSizeF PathComponentsPainter::sizeHint(const PathComponentCells& cells, const QFont& font) const {
    const QFontMetricsF metrics(font);
    double width = cells.empty() ? 0 : kSeparatorWidth * double(cells.size() - 1);
    bool icons = false;
    for (const auto& cell : cells) {
        const double title = titleWidth(cell.title, font, metrics);
        width += title;
        if (hasIcon(cell)) {
            width += kIconPoints + (title > 0 ? kIconGap : 0);
            icons = true;
        }
    }
    return QSizeF(width, std::ceil(std::max(metrics.height(), icons ? kIconPoints : 0.0)));
}

void PathComponentsPainter::paint(QPainter& painter, const PathComponentsLayout& layout, const PathComponentCells& cells,
                                  const QFont& font, const QColor& textColor) const {
    painter.save();
    // Cells that could not shrink enough run past the right edge of the bounds. Intersecting keeps
    // a clip the caller has already set.
    painter.setClipRect(layout.bounds, Qt::IntersectClip);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ratio = layers::paintPixelRatio(painter);
    const QFontMetricsF metrics(font);
    // With an ascent of 12, a descent of 4 and a centre at 10 the baseline is 14, and the text
    // reaches from 2 to 18.
    const double baseline = layout.bounds.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    const std::size_t n = std::min(cells.size(), layout.frames.size());
    for (std::size_t i = 0; i < n; ++i) {
        const PathComponentFrame& frame = layout.frames[i];
        // Frames run from left to right, so the first one past the edge ends the loop.
        if (frame.cell.left() >= layout.bounds.right()) break;
        if (!frame.icon.isEmpty() && namedImages_ && !cells[i].imageName.isEmpty()) {
            if (auto image = namedImages_->image(cells[i].imageName.toStdString(), ratio); image && !image->image.isNull()) {
                // Scaled to fit the icon square with its proportions kept: 28 by 14 becomes 14 by
                // 7, centred.
                QSizeF shown = QSizeF(image->pointSize).scaled(QSizeF(kIconPoints, kIconPoints), Qt::KeepAspectRatio);
                QRectF target(QPointF(), shown);
                target.moveCenter(frame.icon.center());
                painter.drawImage(target, image->image);
            }
        } else if (!frame.icon.isEmpty() && icons_) {
            const QPixmap icon = icons_->icon(cells[i].iconType, int(kIconPoints), ratio);
            if (!icon.isNull()) {
                // The size in points, not pixels: a 28 pixel pixmap with a pixel ratio of 2 covers
                // 14.
                const QSizeF shown = icon.deviceIndependentSize();
                QRectF target(QPointF(), shown);
                target.moveCenter(frame.icon.center());
                painter.drawPixmap(target, icon, QRectF(icon.rect()));
            }
        }
        if (!frame.title.isEmpty()) {
            painter.setPen(textColor);
            // On the baseline of a line centred in the bounds: cheaper than laying out a rectangle.
            painter.drawText(QPointF(frame.title.left(), baseline), frame.shownTitle);
        }
    }
    QColor chevronColor = textColor;
    // Multiplied by the text's own alpha, so chevrons stay fainter than text that is itself
    // translucent.
    chevronColor.setAlphaF(textColor.alphaF() * 0.45f);
    painter.setPen(QPen(chevronColor, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& separator : layout.separators) {
        if (separator.left() >= layout.bounds.right()) break;
        const QPointF c = separator.center();
        const QPointF chevron[3] = {{c.x() - 1.5, c.y() - 3.5}, {c.x() + 2, c.y()}, {c.x() - 1.5, c.y() + 3.5}};
        painter.drawPolyline(chevron, 3);
    }
    painter.restore();
}

std::optional<std::size_t> PathComponentsPainter::componentAt(const PathComponentsLayout& layout, QPointF point) {
    if (!layout.bounds.contains(point)) return std::nullopt;
    for (std::size_t i = 0; i < layout.frames.size(); ++i) {
        const QRectF& cell = layout.frames[i].cell;
        // The right edge is exclusive, so a cell of zero width is never hit.
        if (point.x() >= cell.left() && point.x() < cell.right()) return i;
    }
    return std::nullopt;
}

}  // namespace quorin
