#pragma once
// WidgetAnimationEffect: shows a whole widget faded, scaled, turned or moved by the values of a
// motion layer that the animator drives like any other. Its opacity fades the widget, its position
// moves it (an offset from where the widget lies) and its transform turns and scales it about the
// widget's centre, in the host's direction of y (rotation signs and offsets as for layers).
// Install it with QWidget::setGraphicsEffect; it repaints only while the motion layer changes.

#include <QGraphicsEffect>

#include <memory>

#include "platform/layers/Layer.h"
#include "platform/layers/widgets/HostFlipping.h"

namespace quorin::layers {

class WidgetAnimationEffect : public QGraphicsEffect, private LayerHostSink {
public:
    WidgetAnimationEffect(std::shared_ptr<Animator> animator, HostFlipping flipping, QObject* parent = nullptr);
    ~WidgetAnimationEffect() override;

    Layer& motion() const { return *motion_; }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    void layerTreeNeedsDisplay() override;
    QTransform shownTransform(const QRectF& source) const;

    LayerPtr motion_;
};

}  // namespace quorin::layers
