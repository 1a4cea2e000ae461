/*
 * Draws a widget through the opacity, position and transform its motion layer presents. A change
 * in the layer refreshes the effect's bounds and asks for a repaint, and draw then reads the
 * presented values afresh. Bounds and drawing use the same transform, so the area Qt repaints
 * covers the moved picture.
 */
#include "platform/layers/widgets/WidgetAnimationEffect.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "platform/layers/Animator.h"
#include "platform/layers/detail/Geometry.h"

namespace quorin::layers {

WidgetAnimationEffect::WidgetAnimationEffect(std::shared_ptr<Animator> animator, HostFlipping flipping, QObject* parent)
    : QGraphicsEffect(parent), motion_(std::make_shared<Layer>(std::move(animator))) {
    motion_->setGeometryFlipped(flipping == HostFlipping::Flipped);
    motion_->setHostSink(this);
}

// The layer is shared and may outlive the effect, so it must drop its pointer here.
WidgetAnimationEffect::~WidgetAnimationEffect() { motion_->setHostSink(nullptr); }

QTransform WidgetAnimationEffect::shownTransform(const QRectF& source) const {
    const PresentedView v = motion_->presentedView();
    QTransform turn = detail::toQTransform(v.get<Transform3D>(LayerProperty::Transform));
    QPointF offset = v.get<QPointF>(LayerProperty::Position);
    if (!motion_->isGeometryFlipped()) {
        // Widgets have y grow downwards: mirror what was written for y growing upwards.
        const QTransform mirror(1, 0, 0, -1, 0, 0);
        // Mirroring on both sides reverses rotations but keeps scales: 30 degrees becomes -30.
        turn = mirror * turn * mirror;
        offset.setY(-offset.y());
    }
    const QPointF c = source.center();
    // Applied left to right: centre to the origin, turn, then back plus the offset.
    return QTransform::fromTranslate(-c.x(), -c.y()) * turn * QTransform::fromTranslate(c.x() + offset.x(), c.y() + offset.y());
}

// The untransformed rect stays included, so the bounds never shrink below the source.
QRectF WidgetAnimationEffect::boundingRectFor(const QRectF& rect) const { return rect | shownTransform(rect).mapRect(rect); }

void WidgetAnimationEffect::draw(QPainter* painter) {
    const double opacity = std::clamp(motion_->presentedView().number(LayerProperty::Opacity), 0.0, 1.0);
    const QTransform transform = shownTransform(sourceBoundingRect(Qt::LogicalCoordinates));
    if (opacity <= 0) return;
    if (opacity >= 1 && transform.isIdentity()) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    painter->save();
    // Multiplies with the painter's own opacity: 0.5 within 0.5 draws at 0.25.
    painter->setOpacity(painter->opacity() * opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setTransform(transform, true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

void WidgetAnimationEffect::layerTreeNeedsDisplay() {
    // Bounds come first, as a moved widget may need painting outside its old ones.
    updateBoundingRect();
    update();
}

}  // namespace quorin::layers
