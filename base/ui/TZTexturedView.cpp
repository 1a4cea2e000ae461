/*
 * Keeps a fill colour and paints it when Qt asks the widget to redraw.
 */
#include "base/ui/TZTexturedView.h"

#include <QPainter>

namespace quorin {

TZTexturedView::TZTexturedView(QWidget* parent) : QWidget(parent) {}

void TZTexturedView::setTzBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    // Only schedules a paint event, so several changes in a row can end in one repaint.
    update();
}

void TZTexturedView::paintEvent(QPaintEvent*) {
    // A default-constructed QColor is invalid, so nothing is painted until a colour has been set.
    if (!backgroundColor_.isValid()) return;
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor_);
}

}  // namespace quorin
