/*
 * Paints a two-colour linear gradient along a line worked out from the view's rectangle and an
 * angle; the setters store a value and ask for a repaint.
 */
#include "SpecificTools/UI/Views/QNGradientView.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace quorin {

// For a rectangle of 100 by 50 at the origin, 0 degrees gives half = 50 and a line from (0, 25) to
// (100, 25); 90 degrees gives half = 25 and, up to rounding, a line from (50, 50) up to (50, 0).
QLineF gradientLine(const QRectF& rect, double angleDegrees) {
    const double radians = angleDegrees * std::numbers::pi / 180;
    // Upwards on screen is −y here.
    const double dx = std::cos(radians), dy = -std::sin(radians);
    // Half the rectangle's extent along the direction: the corners farthest along it lie there.
    const double half = (rect.width() * std::fabs(dx) + rect.height() * std::fabs(dy)) / 2;
    const QPointF centre = rect.center();
    return QLineF(centre - QPointF(dx, dy) * half, centre + QPointF(dx, dy) * half);
}

QNGradientView::QNGradientView(QWidget* parent) : QWidget(parent) {}

void QNGradientView::setStartColor(const QColor& color) {
    startColor_ = color;
    update();
}

void QNGradientView::setEndColor(const QColor& color) {
    endColor_ = color;
    update();
}

void QNGradientView::setGradientAngle(double degrees) {
    angle_ = degrees;
    update();
}

void QNGradientView::paintEvent(QPaintEvent*) {
    if (!startColor_.isValid() || !endColor_.isValid()) return;
    const QLineF line = gradientLine(QRectF(rect()), angle_);
    QLinearGradient gradient(line.p1(), line.p2());
    gradient.setColorAt(0, startColor_);
    gradient.setColorAt(1, endColor_);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}

}  // namespace quorin
