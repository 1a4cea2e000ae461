/*
 * Paints a round badge with a filled star, both in one ink colour picked by the appearance value.
 * Changing that value only schedules a repaint, and all the geometry is worked out from the
 * current size in each paint.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNAchievementsButtonStandIn.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributeTypes.h"

namespace quorin {

QNAchievementsButtonStandIn::QNAchievementsButtonStandIn(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("achievementNotificationButton"));
    setAccessibleName(tr("Achievements"));
}

void QNAchievementsButtonStandIn::setButtonAppearance(std::int64_t appearance) {
    if (appearance == appearance_) return;
    appearance_ = appearance;
    update();
}

void QNAchievementsButtonStandIn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = appearance_ == QNAchievementButtonAppearanceLight;
    const QColor ink = light ? QColor(0xFF, 0xFF, 0xFF, 0xE0) : QColor(0x6B, 0x6B, 0x7A);
    // The inset leaves room for the outline. At 28 x 28 the badge is 22 wide, so the star's radii
    // are 6.6 and 2.97.
    const QRectF badge = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(badge);
    // A star in the badge.
    QPainterPath star;
    const QPointF c = badge.center();
    const double outer = badge.width() * 0.3, inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        // Ten points 36 degrees apart alternate between the two radii; starting at -90 degrees
        // puts the first tip at the top, since y grows downwards.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) star.moveTo(p); else star.lineTo(p);
    }
    star.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPath(star);
}

}  // namespace quorin
