/*
 * Draws a progress ring by letting a stroked ellipse mask a gradient: a change of geometry
 * rebuilds the ellipse, the type picks the gradient's colours and the stroke end carries the
 * value. Values go through setProgressValue, which keeps one for later while the ring is hidden;
 * setHidden then sends it through again. The closing fill raises completing_, and values are
 * dropped until its transaction has completed.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNProgressLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ui/ColorExtensions.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

std::shared_ptr<QNProgressLayer> QNProgressLayer::layer(std::shared_ptr<layers::Animator> animator) {
    return std::make_shared<QNProgressLayer>(std::move(animator));
}

QNProgressLayer::QNProgressLayer(std::shared_ptr<layers::Animator> animator) : Layer(std::move(animator)) {
    setName(kName);
    // Its masked gradient is redrawn wherever the gradients turning behind it repaint, and between
    // progress values it is still: drawn once, then reused.
    setShouldRasterize(true);
    // It shows and hides without a fade.
    layers::disableActionsForKeypathes(*this, {"frame", "bounds", "position", "transform", "hidden"});

    shape_ = std::make_shared<layers::ShapeLayer>(this->animator());
    shape_->setLineWidth(kRingWidth);
    shape_->setFillColor(QColor());
    shape_->setStrokeColor(Qt::black);
    shape_->setAnchorPoint(QPointF(0, 0));
    shape_->setStrokeStart(0);
    shape_->setStrokeEnd(0);

    gradient_ = std::make_shared<layers::GradientLayer>(this->animator());
    gradient_->setStartPoint(QPointF(0, 1));
    gradient_->setEndPoint(QPointF(1, 1));
    // The ring's ellipse starts at 3 o'clock and runs counter-clockwise where y grows upwards:
    // mirrored, then turned a quarter clockwise, the gradient and its mask start at 12 and run
    // clockwise.
    gradient_->setTransform(layers::Transform3D::rotation(-std::numbers::pi / 2).scaled(-1, 1, 1));
    gradient_->setMask(shape_);
    addSublayer(gradient_);
}

void QNProgressLayer::setFrame(const QRectF& frame) {
    Layer::setFrame(frame);
    adjustLayerBounds();
}

void QNProgressLayer::setBounds(const QRectF& bounds) {
    Layer::setBounds(bounds);
    adjustLayerBounds();
}

void QNProgressLayer::adjustLayerBounds() {
    const QRectF b = bounds();
    QPainterPath ring;
    // With the regular side of 238 the ellipse is 238 - 30 = 208 wide, and the 28 wide stroke
    // reaches 14 to either side of it, so the ring ends 1 inside the bounds.
    ring.addEllipse(b.adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset));
    shape_->setPath(ring);
    shape_->setBounds(b);
    shape_->setPosition(b.topLeft());
    gradient_->setBounds(b);
    gradient_->setPosition(b.center());
}

void QNProgressLayer::setProgressType(std::int64_t type) {
    if (type == progressType_) return;
    progressType_ = type;
    switch (type) {
        case QNProgressRingTypeScanning:
            gradient_->setColors({colorWithDeviceRGBHex(0xA1ABFF), colorWithDeviceRGBHex(0x31DEFF)});
            break;
        case QNProgressRingTypeCleaning:
            gradient_->setColors({colorWithDeviceRGBHex(0x93FFE0), colorWithDeviceRGBHex(0xA6FF4B)});
            break;
        case QNProgressRingTypeNothingCleaned:
            gradient_->setColors({colorWithDeviceRGBHex(0xFF6C6B), colorWithDeviceRGBHex(0xFFB757)});
            break;
        default:
            gradient_->setColors({});
            break;
    }
}

void QNProgressLayer::setProgressValue(double value) {
    // NaN has to be caught here, since std::clamp would hand it through.
    if (completing_ || std::isnan(value)) return;
    value = std::clamp(value, 0.0, 1.0);
    // progressValue_ stays as it was, and a later value replaces the waiting one: 0.3 and then 0.6
    // leaves 0.6.
    if (isHidden()) {
        hiddenProgress_ = value;
        return;
    }
    progressValue_ = value;
    layers::setAnimated(*shape_, "strokeEnd", value);
}

void QNProgressLayer::setHidden(bool hidden) {
    // The base call comes first: setProgressValue asks isHidden() and would otherwise only store
    // the value again.
    Layer::setHidden(hidden);
    if (hidden || hiddenProgress_ <= 0) return;
    const double waiting = hiddenProgress_;
    hiddenProgress_ = 0;
    setProgressValue(waiting);
}

void QNProgressLayer::stopProgressAnimationWithCompletionHandler(std::function<void()> handler) {
    completing_ = true;
    // What shows can lag behind progressValue_ while a change is still animating, so the fill
    // starts from the presented value.
    const auto shown = shape_->presentedValue("strokeEnd");
    const double from = std::clamp(shown ? std::get<double>(*shown) : 0.0, 0.0, 1.0);
    layers::Transaction transaction(*animator());
    // Set before the fill is added, so that it covers it. The handler does not need the layer to
    // be alive, and it runs before completing_ falls: values it sets are still ignored.
    transaction.setCompletion([weak = weak_from_this(), handler = std::move(handler)] {
        if (handler) handler();
        if (auto self = std::static_pointer_cast<QNProgressLayer>(weak.lock())) self->completing_ = false;
    });
    // The speed is the same from any start: from 0.25 the rest takes 0.75 * 2 = 1.5 s. A full ring
    // adds no animation and leaves the transaction empty.
    const double duration = (1 - from) * kFullFillSeconds;
    if (duration <= 0) return;
    layers::BasicAnimation fill("strokeEnd");
    fill.from = from;
    fill.to = 1.0;
    fill.duration = duration;
    shape_->add(fill, "");
}

}  // namespace quorin
