#include "platform/layers/widgets/LayerHostWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include "platform/layers/Animator.h"
#include "platform/layers/LayerRenderer.h"

namespace quorin::layers {

LayerHostWidget::LayerHostWidget(std::shared_ptr<Animator> animator, HostFlipping flipping, QWidget* parent)
    : QWidget(parent), animator_(std::move(animator)), root_(std::make_shared<Layer>(animator_)) {
    root_->setGeometryFlipped(flipping == HostFlipping::Flipped);
    root_->setHostSink(this);
    fitRoot();
}

LayerHostWidget::~LayerHostWidget() { root_->setHostSink(nullptr); }

void LayerHostWidget::fitRoot() const {
    // A hidden widget hears of a resize only when it is shown: drawing and hit testing check too.
    root_->setBounds(QRectF(0, 0, width(), height()));
    root_->setPosition(QPointF(width() / 2.0, height() / 2.0));
    root_->setAnchorPoint(QPointF(0.5, 0.5));
}

QPointF LayerHostWidget::toTreeCoordinates(QPointF point) const {
    return root_->isGeometryFlipped() ? point : QPointF(point.x(), height() - point.y());
}

LayerPtr LayerHostWidget::layerAt(QPointF point) const {
    fitRoot();
    animator_->flush();
    return root_->hitTestPresented(toTreeCoordinates(point));
}

void LayerHostWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // What this paint commits, it draws: the commit's request to draw again is not needed.
    painting_ = true;
    prepareToDraw(paintPixelRatio(painter));
    fitRoot();
    animator_->flush();
    root_->layoutIfNeeded();
    painting_ = false;
    renderLayerTree(painter, *root_, QSizeF(size()));
}

void LayerHostWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitRoot();
}

void LayerHostWidget::layerTreeNeedsDisplay() {
    if (!painting_) update();
}

}  // namespace quorin::layers
