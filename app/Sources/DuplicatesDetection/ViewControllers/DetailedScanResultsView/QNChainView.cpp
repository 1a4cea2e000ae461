/*
 * Draws the hard-link mark from three rectangles worked out once, from the size given at
 * construction. The view stores a row's position and background style; each paint hands the
 * position to the painter, which picks the parts to show. Colour takes a separate path: the view
 * passes its style on, and the painter keeps the resulting colour until the next change. Changes
 * of position or colour schedule a repaint.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/QNChainView.h"

#include <QPainter>
#include <QPainterPath>

namespace quorin::app {

ChainMarkPainter::ChainMarkPainter(QSizeF size) {
    const double w = size.width(), h = size.height();
    const double lx = w / 2 - kLineWidth / 2;
    // Worked out from the bottom edge up, then turned into top-left coordinates.
    auto fromBottom = [h](double x, double y, double width, double height) { return QRectF(x, h - y - height, width, height); };
    // The three parts must meet without gaps in both layouts. Measured from the top, h = 100 gives
    // a top line from -2.5 to 17.5, a circle from 17.5 to 22.5 and a bottom line from 22.5 to 100;
    // h = 40 gives 0 to 17.5, 17.5 to 22.5 and 22.5 to 40.
    const bool tall = h >= kTallRowHeight;
    const double circleY = tall ? h - 22.5 : h / 2 - kCircleRadius;
    topLine_ = tall ? fromBottom(lx, h - 17.5, kLineWidth, 20) : fromBottom(lx, h / 2 + kCircleRadius, kLineWidth, h / 2 - kCircleRadius);
    bottomLine_ = fromBottom(lx, 0, kLineWidth, tall ? h - 22.5 : h / 2 - kCircleRadius);
    circle_ = fromBottom(w / 2 - kCircleRadius, circleY, kCircleSize, kCircleSize);
}

ChainMarkPainter::Visibility ChainMarkPainter::visibility(std::optional<InEquivalencePosition> position) {
    switch (position.value_or(InEquivalencePosition::none)) {
        case InEquivalencePosition::first: return {false, true, true};
        case InEquivalencePosition::middle: return {true, true, true};
        case InEquivalencePosition::last: return {true, true, false};
        case InEquivalencePosition::single: return {false, true, false};
        // A missing position and none both end here, with nothing drawn.
        default: return {};
    }
}

void ChainMarkPainter::changeColor(RowBackgroundStyle style) {
    if (style == RowBackgroundStyle::emphasized) color_ = Qt::white;
    if (style == RowBackgroundStyle::normal) color_ = QColor::fromRgb(kGrey);
}

void ChainMarkPainter::paint(QPainter& painter, std::optional<InEquivalencePosition> position) const {
    const Visibility shown = visibility(position);
    painter.save();
    // Lines snap to whole device pixels: at a ratio of 1 a half-pixel origin would blur them.
    if (shown.topLine) painter.fillRect(topLine_, color_);
    if (shown.bottomLine) painter.fillRect(bottomLine_, color_);
    // Switched on only after the lines are filled, since it would soften their edges at fractional
    // coordinates.
    painter.setRenderHint(QPainter::Antialiasing);
    if (shown.circle) {
        QPainterPath path;
        // The stroke is 1 wide and centred on the path, as the circle's outline is.
        path.addRoundedRect(circle_, kCircleRadius, kCircleRadius);
        painter.setPen(QPen(color_, kLineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

QNChainView::QNChainView(QSize size, QWidget* parent) : QWidget(parent), size_(size), painter_(QSizeF(size)) {
    resize(size);
    // Mouse events go to the widget beneath, as if the mark were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QNChainView::setInEquivalencePosition(std::optional<InEquivalencePosition> position) {
    position_ = position;
    update();
}

void QNChainView::setBackgroundStyle(RowBackgroundStyle style) {
    // Kept even outside the list, so that a later changeChainColor can apply it.
    backgroundStyle_ = style;
    if (onListView_) changeChainColor();
}

void QNChainView::changeChainColor() {
    painter_.changeColor(backgroundStyle_);
    update();
}

void QNChainView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_.paint(painter, position_);
}

}  // namespace quorin::app
