#pragma once
// SpecificationsLayout: where the rows of a facts panel lie, from the sizes of their views alone
// (no widgets), so the panel widget and the painted grid details place facts alike.
//
// Columns: an 8-wide guide runs between titles and values, at x = the widest title, kept at least
// 20 from each edge (x within [20, width - 28]; 20 when the width is narrower). Every title starts
// at the left edge and is as wide as the guide's x (titles align right against it); every value
// starts after the guide, as wide as it wants up to what the width leaves; an accessory follows its
// value 2 further on.
// Rows: each row has an anchor, its height view while that lives, else its title. The first
// anchor lies 2 below the top, each next one 4 below the one before, and the last ends 2 above the
// bottom; title, value and accessory are centred on the anchor's middle, so title and value are
// centred on each other. With no rows the panel has no height.

#include <optional>
#include <vector>

#include <QRectF>
#include <QSizeF>

namespace quorin {

struct SpecificationsRowSizes {
    QSizeF title;
    QSizeF value;
    std::optional<QSizeF> accessory;
    std::optional<double> anchorHeight;  // the height view's; none: the title's
};

struct SpecificationsRowFrames {
    QRectF title;
    QRectF value;
    QRectF accessory;  // empty without one
    QRectF anchor;     // the band the row's views are centred in
};

struct SpecificationsGeometry {
    QRectF guide;
    std::vector<SpecificationsRowFrames> rows;
    QSizeF size;  // the width it was laid out in (or wants, for sizeHint) and the height it needs
};

class SpecificationsLayout {
public:
    static constexpr double kEdgeMargin = 20;
    static constexpr double kGuideWidth = 8;
    static constexpr double kAccessorySpacing = 2;
    static constexpr double kTopMargin = 2;
    static constexpr double kRowSpacing = 4;
    static constexpr double kBottomMargin = 2;

    static double guideX(const std::vector<SpecificationsRowSizes>& rows, double width);
    static SpecificationsGeometry layout(const std::vector<SpecificationsRowSizes>& rows, double width);
    // The width every view shows whole in, and the height of the rows.
    static QSizeF sizeHint(const std::vector<SpecificationsRowSizes>& rows);
    // The highlight around a value: 2 beyond it on every side.
    static QRectF highlightFrame(const QRectF& value) { return value.adjusted(-2, -2, 2, 2); }
};

}  // namespace quorin
