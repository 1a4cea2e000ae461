/*
 * Measures, lays out and paints a control of one or two text values as free functions that keep no
 * state between calls. Label widths add up to a fitting width, the layout shares out what the
 * bounds have beyond it, and painting draws exactly the rectangles the layout filled in. Measuring
 * and painting must be given the same font, or the text no longer matches its rectangle.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/SegmentedPopUpPainter.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "SpecificTools/UI/Controls/QNFonts.h"

namespace quorin {

namespace {

constexpr double kLabelPadding = 2;
constexpr double kSeparatorWidth = 1;
constexpr double kLabelLift = 0.5;

bool showsLeft(SegmentVisibility v) { return v != SegmentVisibility::rightOnly; }
bool showsRight(SegmentVisibility v) { return v != SegmentVisibility::leftOnly; }

// Centres a box of the font's rounded-up height on the bounds, then lifts it. In bounds from 0 to
// 20 with a font 16 high, the top is 10 - 0.5 - 8 = 1.5.
QRectF labelRect(double x, double width, const QRectF& bounds, const QFont& font) {
    const double height = std::ceil(QFontMetricsF(font).height());
    return QRectF(x, bounds.center().y() - kLabelLift - height / 2, width, height);
}

}  // namespace

QFont segmentedPopUpFont() {
    QFont font = systemFont(13, FontWeight::regular);
    // Replaces the size systemFont set by one in pixels, so the text does not grow with the
    // screen's DPI while the margins stay in pixels.
    font.setPixelSize(13);
    return font;
}

double segmentLabelWidth(const QString& text, const QFont& font) {
    // An advance of 7.3 becomes 8, plus 2 on each side: 12. Rounding up before padding keeps the
    // text from being clipped.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 2 * kLabelPadding;
}

double segmentedPopUpFittingWidth(const SegmentedPopUpState& state, const QFont& font) {
    switch (state.visibility) {
        case SegmentVisibility::leftOnly: return 2 * kSegmentMargin + segmentLabelWidth(state.left, font);
        case SegmentVisibility::rightOnly: return 2 * kSegmentMargin + segmentLabelWidth(state.right, font);
        case SegmentVisibility::both: break;
    }
    // The four margins are the two outer edges and the two sides of the separator. Labels of 12
    // and 12 need 16 + 1 + 24 = 41.
    return 4 * kSegmentMargin + kSeparatorWidth + segmentLabelWidth(state.left, font) + segmentLabelWidth(state.right, font);
}

SegmentedPopUpLayout segmentedPopUpLayout(const QRectF& bounds, const SegmentedPopUpState& state, const QFont& font) {
    SegmentedPopUpLayout layout;
    layout.background = bounds;
    // Bounds narrower than the fitting width count as no spare space: labels keep their full width
    // and run past the right edge instead of shrinking.
    const double spare = std::max(0.0, bounds.width() - segmentedPopUpFittingWidth(state, font));
    const SegmentVisibility v = state.visibility;
    if (v != SegmentVisibility::both) {
        const QString& text = v == SegmentVisibility::leftOnly ? state.left : state.right;
        const QRectF rect = labelRect(bounds.left() + kSegmentMargin, segmentLabelWidth(text, font) + spare, bounds, font);
        (v == SegmentVisibility::leftOnly ? layout.left : layout.right) = rect;
        // The other label and the separator stay empty optionals, which is how painting knows to
        // skip them.
        return layout;
    }
    // With labels of 12 and 12 in a width of 51, spare is 10 and both labels become 17 wide: left
    // at 4, separator at 25, right at 30, ending at 47 with the last margin of 4 intact.
    double x = bounds.left() + kSegmentMargin;
    const double leftWidth = segmentLabelWidth(state.left, font) + spare / 2;
    layout.left = labelRect(x, leftWidth, bounds, font);
    x += leftWidth + kSegmentMargin;
    layout.separator = QRectF(x, bounds.top() + 4, kSeparatorWidth, bounds.height() - 8);
    x += kSeparatorWidth + kSegmentMargin;
    layout.right = labelRect(x, segmentLabelWidth(state.right, font) + spare / 2, bounds, font);
    return layout;
}

void paintSegmentedPopUp(QPainter& painter, const QRectF& bounds, const SegmentedPopUpState& state, const QFont& font) {
    const SegmentedPopUpLayout layout = segmentedPopUpLayout(bounds, state, font);
    // The caller's pen, font and render hints come back at restore(), so no early return may be
    // put between the two.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.background.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(layout.background, kSegmentedPopUpCornerRadius, kSegmentedPopUpCornerRadius);
        painter.fillPath(shape, state.background);
    }
    const QColor white(0xFF, 0xFF, 0xFF);
    if (layout.separator) painter.fillRect(*layout.separator, state.highlighted ? white : SegmentedPopUpColors::separator());
    painter.setFont(font);
    if (layout.left) {
        painter.setPen(state.highlighted ? white : SegmentedPopUpColors::left());
        painter.drawText(*layout.left, Qt::AlignCenter | Qt::TextSingleLine, state.left);
    }
    if (layout.right) {
        painter.setPen(state.highlighted ? white : SegmentedPopUpColors::right());
        painter.drawText(*layout.right, Qt::AlignCenter | Qt::TextSingleLine, state.right);
    }
    painter.restore();
}

QString segmentedPopUpAccessibleName(const SegmentedPopUpState& state) {
    switch (state.visibility) {
        case SegmentVisibility::leftOnly: return state.left;
        case SegmentVisibility::rightOnly: return state.right;
        case SegmentVisibility::both: break;
    }
    return state.left + QStringLiteral(" | ") + state.right;
}

}  // namespace quorin
