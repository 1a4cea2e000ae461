/*
 * Paints a vertical fade over the bottom of the widget and leaves mouse events to what lies
 * beneath.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/KQEULAGradientView.h"

#include <QLinearGradient>
#include <QPainter>

#include "SpecificTools/UI/Views/QNGradientView.h"

namespace quorin {

KQEULAGradientView::KQEULAGradientView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void KQEULAGradientView::setGradientColor(const QColor& color) {
    color_ = color;
    update();
}

void KQEULAGradientView::paintEvent(QPaintEvent*) {
    // In a view 100 px high the strip starts at y = 36.
    const QRectF strip(0, height() - kStripHeight, width(), kStripHeight);
    const QLineF line = gradientLine(strip, 90);
    QLinearGradient gradient(line.p1(), line.p2());
    // Same colour with zero alpha, so the fade changes opacity and not hue.
    QColor clear = color_;
    clear.setAlphaF(0);
    gradient.setColorAt(0, color_);
    gradient.setColorAt(1, clear);
    QPainter painter(this);
    painter.fillRect(strip, gradient);
}

}  // namespace quorin
