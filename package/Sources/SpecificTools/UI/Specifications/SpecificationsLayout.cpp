/*
 * Turns the sizes of a panel's rows into frames for titles, values, accessories and the guide,
 * with no widget involved. guideX fixes the column boundary first, layout then walks the rows from
 * top to bottom, and sizeHint picks a width and runs the same layout at it, so the hinted height
 * and the placed rows agree.
 */
#include "SpecificTools/UI/Specifications/SpecificationsLayout.h"

#include <algorithm>

namespace quorin {

namespace {

double widestTitle(const std::vector<SpecificationsRowSizes>& rows) {
    double widest = 0;
    for (const auto& row : rows) widest = std::max(widest, row.title.width());
    return widest;
}

double trailingWidth(const SpecificationsRowSizes& row) {
    return row.accessory ? SpecificationsLayout::kAccessorySpacing + row.accessory->width() : 0;
}

}  // namespace

// With a widest title of 100, a width of 300 gives 100, a width of 90 gives 62 and a width of 40
// gives 20.
double SpecificationsLayout::guideX(const std::vector<SpecificationsRowSizes>& rows, double width) {
    // The left margin wins when the width leaves less than both margins and the guide.
    return std::max(kEdgeMargin, std::min(widestTitle(rows), width - kEdgeMargin - kGuideWidth));
}

SpecificationsGeometry SpecificationsLayout::layout(const std::vector<SpecificationsRowSizes>& rows, double width) {
    SpecificationsGeometry geometry;
    const double guide = guideX(rows, width);
    const double valueX = guide + kGuideWidth;
    double top = kTopMargin;
    geometry.rows.reserve(rows.size());
    for (const auto& row : rows) {
        SpecificationsRowFrames frames;
        const double band = row.anchorHeight.value_or(row.title.height());
        frames.anchor = QRectF(0, top, width, band);
        const double middle = top + band / 2;
        auto centred = [middle](double x, double w, double h) { return QRectF(x, middle - h / 2, w, h); };
        frames.title = centred(0, guide, row.title.height());
        // The accessory's share is taken off before the value gets its width, so a long value
        // shrinks and not the accessory. Room never drops below 0.
        const double room = std::max(0.0, width - valueX - trailingWidth(row));
        frames.value = centred(valueX, std::min(row.value.width(), room), row.value.height());
        if (row.accessory) {
            frames.accessory = centred(frames.value.right() + kAccessorySpacing, row.accessory->width(), row.accessory->height());
        }
        geometry.rows.push_back(frames);
        top += band + kRowSpacing;
    }
    // The loop leaves one spacing too many after the last row. Two rows 16 high end with top at
    // 42, so the height is 42 - 4 + 2 = 40.
    const double height = rows.empty() ? 0 : top - kRowSpacing + kBottomMargin;
    geometry.guide = QRectF(guide, 0, kGuideWidth, height);
    geometry.size = QSizeF(width, height);
    return geometry;
}

QSizeF SpecificationsLayout::sizeHint(const std::vector<SpecificationsRowSizes>& rows) {
    double values = 0;
    for (const auto& row : rows) values = std::max(values, row.value.width() + trailingWidth(row));
    const double width = std::max(kEdgeMargin, widestTitle(rows)) + kGuideWidth + std::max(kEdgeMargin, values);
    return QSizeF(width, layout(rows, width).size.height());
}

}  // namespace quorin
