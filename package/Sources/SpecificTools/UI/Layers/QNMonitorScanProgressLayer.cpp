/*
 * Keeps two stroked shape layers on one elliptical path: the arc, whose strokeEnd carries the
 * progress, and the track, which masks this layer's background colour. The constructor builds
 * both, and later geometry changes go through adjustLayerBounds, which needs both pointers set.
 * Progress reaches the arc through setProgress until stopProgressAnimation raises finishing_,
 * which shuts setProgress out until the transaction's completion clears it.
 */
#include "SpecificTools/UI/Layers/QNMonitorScanProgressLayer.h"

#include <algorithm>
#include <cmath>

#include "SpecificTools/UI/Controls/AnimationDurations.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

using layers::ShapeLayer;

QNMonitorScanProgressLayer::QNMonitorScanProgressLayer(std::shared_ptr<layers::Animator> animator) : Layer(std::move(animator)) {
    setName(kName);
    layers::disableActionsForKeypathes(*this, {"frame", "bounds", "position", "transform", "hidden"});

    auto track = std::make_shared<ShapeLayer>(this->animator());
    track->setLineWidth(lineWidth_);
    track->setFillColor(QColor());
    track->setStrokeColor(Qt::black);
    track->setAnchorPoint(QPointF(0, 0));
    track->setStrokeStart(0);
    track->setStrokeEnd(1);

    arc_ = std::make_shared<ShapeLayer>(this->animator());
    arc_->setLineWidth(lineWidth_);
    arc_->setFillColor(QColor());
    arc_->setStrokeStart(0);
    arc_->setStrokeEnd(0);
    arc_->setLineCap(ShapeLayer::LineCap::Round);
    // The ellipse starts at 3 o'clock and runs counter-clockwise where y grows upwards: mirrored,
    // then turned a quarter clockwise, it starts at 12 and runs clockwise.
    arc_->setTransform(layers::Transform3D::rotation(-M_PI / 2).scaled(-1, 1, 1));
    layers::embedLayerCentered(*this, arc_);

    setBackgroundLayer(std::move(track));
    setProgressForegroundColor(Qt::red);
    setProgressBackgroundColor(Qt::green);
}

void QNMonitorScanProgressLayer::setFrame(const QRectF& frame) {
    Layer::setFrame(frame);
    adjustLayerBounds();
}

void QNMonitorScanProgressLayer::setBounds(const QRectF& bounds) {
    Layer::setBounds(bounds);
    adjustLayerBounds();
}

void QNMonitorScanProgressLayer::adjustLayerBounds() {
    const QRectF b = bounds();
    // A stroke is centred on its path, so the inset keeps its outer edge within the bounds: a
    // width of 2 in 20 by 20 bounds gives an 18 by 18 ellipse.
    const double inset = lineWidth_ / 2;
    QPainterPath ring;
    ring.addEllipse(b.adjusted(inset, inset, -inset, -inset));
    for (ShapeLayer* layer : {arc_.get(), track_.get()}) {
        layer->setBounds(b);
        layer->setPath(ring);
    }
}

void QNMonitorScanProgressLayer::setProgress(double progress) {
    // NaN has to go before the clamp, since std::clamp compares and would hand it through. Other
    // values are pulled into range: 1.4 is stored as 1, -0.2 as 0.
    if (finishing_ || std::isnan(progress)) return;
    progress_ = std::clamp(progress, 0.0, 1.0);
    layers::setAnimated(*arc_, "strokeEnd", progress_);
}

void QNMonitorScanProgressLayer::setProgressForegroundColor(const QColor& color) {
    foregroundColor_ = color;
    arc_->setStrokeColor(color);
}

void QNMonitorScanProgressLayer::setProgressBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    setBackgroundColor(color);
}

void QNMonitorScanProgressLayer::setBackgroundLayer(std::shared_ptr<ShapeLayer> track) {
    track_ = std::move(track);
    setMask(track_);
}

void QNMonitorScanProgressLayer::stopProgressAnimation(std::function<void()> completion) {
    finishing_ = true;
    const auto shown = arc_->presentation();
    // The presentation is what shows now, which during an animation can differ from progress_;
    // without one the run starts at 0. From 0.25 it takes (1 - 0.25) * 2 = 1.5 seconds before
    // scaling.
    const double from = std::clamp(shown ? shown->number("strokeEnd") : 0.0, 0.0, 1.0);
    const double duration = scaledAnimationDuration((1 - from) * kFullTurnSeconds, nullptr);
    layers::Transaction transaction(*animator());
    // The completion runs even when the layer has gone meanwhile: the handler belongs to the owner.
    transaction.setCompletion([weak = std::weak_ptr<Layer>(weak_from_this()), completion = std::move(completion)] {
        if (completion) completion();
        if (auto self = std::static_pointer_cast<QNMonitorScanProgressLayer>(weak.lock())) self->finishing_ = false;
    });
    if (duration <= 0) return;
    layers::BasicAnimation run{"strokeEnd"};
    run.from = from;
    run.to = 1.0;
    run.duration = duration;
    // Only the animation runs to 1: progress_ is not written here, so the stored progress survives
    // the run.
    arc_->add(run, "");
}

}  // namespace quorin
