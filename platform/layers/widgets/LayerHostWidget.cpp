#include "platform/layers/widgets/LayerHostWidget.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <chrono>
#include <utility>

#include "platform/layers/Animator.h"
#include "platform/layers/LayerRenderer.h"

namespace quorin::layers {

LayerHostWidget::LayerHostWidget(std::shared_ptr<Animator> animator, HostFlipping flipping, QWidget* parent)
    : QWidget(parent), animator_(std::move(animator)), root_(std::make_shared<Layer>(animator_)) {
    root_->setGeometryFlipped(flipping == HostFlipping::Flipped);
    root_->setHostSink(this);
    fitRoot();
    // Two frames: while the tree animates, the next frame's look takes what is left over first.
    leftoverTimer_.setSingleShot(true);
    leftoverTimer_.setInterval(std::chrono::milliseconds(33));
    connect(&leftoverTimer_, &QTimer::timeout, this, [this] {
        const QRegion left = std::exchange(leftover_, QRegion());
        if (!left.isEmpty()) requestRepaint(left);
    });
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

bool LayerHostWidget::paintsOnScreen(const QPainter& painter) const {
    // A grab or a render into an image paints elsewhere: the window still needs what changed.
    QBackingStore* store = window()->backingStore();
    const QPaintEngine* engine = painter.paintEngine();
    return store && engine && engine->paintDevice() == store->paintDevice();
}

void LayerHostWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double ratio = paintPixelRatio(painter);
    // What this paint commits, it draws: the commit's request to draw again is not needed.
    painting_ = true;
    prepareToDraw(ratio);
    fitRoot();
    animator_->flush();
    root_->layoutIfNeeded();
    painting_ = false;
    // What changed since the last look (by this paint's commit, or by the clock since then: an
    // animation moves on between the frame that asked for this paint and the paint) and lies
    // outside this paint's region is painted later, with the next frame's look. Never at once: an
    // animation would have every paint ask for the next.
    QRegion unpainted = damage_.advance(*root_, QSizeF(size()));
    if (paintsOnScreen(painter)) {
        unpainted -= event->region();
        leftover_ -= event->region();  // painted now, with the look it has now
    }
    renderLayerTree(painter, *root_, QSizeF(size()), QRectF(event->region().boundingRect()));
    if (!unpainted.isEmpty()) {
        leftover_ |= unpainted;
        if (!leftoverTimer_.isActive()) leftoverTimer_.start();
    }
}

void LayerHostWidget::requestRepaint(const QRegion& region) { update(region); }

void LayerHostWidget::setLeftoverDelay(std::chrono::milliseconds delay) { leftoverTimer_.setInterval(delay); }

void LayerHostWidget::repaintChanges() {
    lookPosted_ = false;
    const QRegion changed = damage_.advance(*root_, QSizeF(size())) | std::exchange(leftover_, QRegion());
    if (!changed.isEmpty()) requestRepaint(changed);
}

void LayerHostWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitRoot();
}

void LayerHostWidget::layerTreeNeedsDisplay() {
    // Told inside a commit or a frame, before the layers that react to it have: looked at once the
    // turn is over.
    if (painting_ || lookPosted_) return;
    lookPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { repaintChanges(); }, Qt::QueuedConnection);
}

}  // namespace quorin::layers
