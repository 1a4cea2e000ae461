/*
 * Runs a rotating sweep and drops fading dots on the rings as it turns. A start waits for a short
 * delay, then beginSweep gives the same endless turn to the sweep picture and to this layer's
 * rotationAngle property. Changes of that property lead to display(), which reads the shown angle
 * and lets placeDot add a dot once the turn has gone far enough. A stop either cancels the waiting
 * start or replaces the endless turn with a closing one, whose completion empties the layer.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNEstimationRadarLayer.h"

#include <cmath>
#include <numbers>
#include <random>

#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

using layers::Layer;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// One dot per this much turn, at most.
constexpr double kDotSpacing = std::numbers::pi / 12;
// Within 75° of 3 o'clock the dots may reach the eight smallest rings, elsewhere the five smallest
// (the window's edges cut the larger rings there).
constexpr double kWideBandLow = 75 * std::numbers::pi / 180;
constexpr double kWideBandHigh = 300 * std::numbers::pi / 180;

QNEstimationRadarLayer::RandomSource systemRandom() {
    // The engine is shared, so copies of the returned function continue one sequence instead of
    // each repeating it.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] { return std::uint32_t((*engine)()); };
}

}  // namespace

QNEstimationRadarLayer::QNEstimationRadarLayer(std::shared_ptr<layers::Animator> animator, ImageSource images, RandomSource random)
    : Layer(std::move(animator)), images_(std::move(images)), random_(random ? std::move(random) : systemRandom()) {
    // Marked as needing display, so the animated angle drives display() although nothing is drawn
    // from it directly.
    angleId_ = declareProperty({"rotationAngle", 0.0, layers::kAnimatable | layers::kNeedsDisplay});
}

double QNEstimationRadarLayer::shownRotationAngle() const {
    auto shown = presentedValue("rotationAngle");
    return shown ? std::get<double>(*shown) : 0.0;
}

void QNEstimationRadarLayer::startRadarAnimation() {
    previousAngle_ = 0;
    runningCompletionAnimation_ = false;
    animationCancelled_ = false;
    animationStarted_ = false;
    // A second start during the delay replaces the first one instead of adding another sweep.
    delayedStart_.cancel();
    // Held weakly: a radar dropped before its start begins nothing.
    delayedStart_ = animator()->after(kStartDelay, [weak = weak_from_this()] {
        auto self = std::static_pointer_cast<QNEstimationRadarLayer>(weak.lock());
        if (self && !self->animationCancelled_) self->beginSweep();
    });
}

void QNEstimationRadarLayer::beginSweep() {
    animationStarted_ = true;
    sweep_ = std::make_shared<Layer>(animator());
    sweep_->setBounds(QRectF(0, 0, kSweepSide, kSweepSide));
    if (images_) sweep_->setContents(images_("EstimationGradient"));
    sweep_->setMagnificationFilter(layers::ContentsFilter::Nearest);
    layers::embedLayerCentered(*this, sweep_);
    layers::BasicAnimation turn("rotationAngle");
    turn.to = -kTwoPi;
    turn.duration = kTurnSeconds;
    turn.repeatCount = layers::kRepeatForever;
    add(turn, "rotationAnimation");
    // The same animation is reused with another key path, so the picture and the angle that places
    // the dots turn in step.
    turn.keyPath = "transform.rotation.z";
    sweep_->add(turn, "rotationAnimation");
}

void QNEstimationRadarLayer::stopRadarAnimationWithCompletionHandler(std::function<void()> handler) {
    if (!animationStarted_) {
        // The flag backs up the cancelled timer: the delayed callback checks it before starting
        // the sweep.
        animationCancelled_ = true;
        delayedStart_.cancel();
        if (handler) handler();
        return;
    }
    // Must be read before the animation is removed, since the shown value comes from it.
    const double angle = shownRotationAngle();
    if (angle == 0) {
        if (handler) handler();
        return;
    }
    removeAnimation("rotationAnimation");
    layers::Transaction transaction(*animator());
    transaction.setCompletion([weak = weak_from_this(), handler = std::move(handler)] {
        if (handler) handler();
        auto self = std::static_pointer_cast<QNEstimationRadarLayer>(weak.lock());
        if (!self) return;
        self->animationStarted_ = false;
        if (self->sweep_) self->sweep_->removeFromSuperlayer();
        self->sweep_.reset();
        while (!self->sublayers().empty()) self->sublayers().back()->removeFromSuperlayer();
    });
    layers::BasicAnimation closing("transform.rotation.z");
    closing.from = angle;
    closing.to = -kTwoPi;
    // The time is in proportion to the turn left: stopped after a quarter turn, the sweep has
    // three quarters to go and takes 0.75 × 1.5 = 1.125 seconds.
    closing.duration = (kTwoPi - std::abs(angle)) / kTwoPi * kClosingTurnSeconds;
    closing.timingFunction = layers::CubicBezier(0.31, 0.15, 0.67, 0.2);
    if (sweep_) {
        // Added under its own key before the endless turn is removed, so the sweep is not left
        // without a rotation in between.
        sweep_->add(closing, "fastFWAnimation");
        sweep_->removeAnimation("rotationAnimation");
    }
    runningCompletionAnimation_ = true;
    closing.keyPath = "rotationAngle";
    add(closing, "rotationAnimation");
}

void QNEstimationRadarLayer::display() {
    const double angle = shownRotationAngle();
    const double turned = std::abs(angle - previousAngle_);
    // Takes the shorter way round, because the angle jumps from −2π to 0 when the turn repeats:
    // from −355° to −2° is 7°, not 353°, so no dot is placed. Returning on an empty ring list also
    // keeps placeDot from dividing by zero.
    if (std::min(turned, kTwoPi - turned) <= kDotSpacing || diameters_.empty()) return;
    // Updated only when a dot is placed, so small steps add up until they pass 15°.
    previousAngle_ = angle;
    placeDot(angle);
}

void QNEstimationRadarLayer::placeDot(double angle) {
    // Moves the zero angle from 3 o'clock to 12 o'clock: angle 0 gives the offset (0, radius) and
    // −90° gives (radius, 0).
    const double theta = angle + std::numbers::pi / 2;
    const double magnitude = std::abs(theta);
    std::size_t rings = magnitude > kWideBandLow && magnitude < kWideBandHigh ? 5 : 8;
    rings = std::min(rings, diameters_.size());
    // The remainder picks among the smallest rings: with five allowed, 13 gives index 3, the
    // fourth smallest.
    const double diameter = diameters_[random_() % rings];
    const double radius = double(float(diameter) / 2);

    auto dot = std::make_shared<Layer>(animator());
    dot->setBounds(QRectF(0, 0, kDotSide, kDotSide));
    if (images_) dot->setContents(images_("RadarDot"));
    dot->setContentsGravity(layers::ContentsGravity::ResizeAspectFill);
    // The layer's own opacity is zero and only the fade shows it, so the dot does not flash up
    // again between the fade's end and its removal.
    dot->setOpacity(0);
    layers::embedLayerCentered(*this, dot, QSizeF(std::cos(theta) * radius, std::sin(theta) * radius));

    if (!dotOpacityAnimation_) {
        dotOpacityAnimation_ = std::make_unique<layers::BasicAnimation>("opacity");
        dotOpacityAnimation_->from = 1.0;
        dotOpacityAnimation_->to = 0.0;
        dotOpacityAnimation_->duration = runningCompletionAnimation_ ? kClosingDotFadeSeconds : kDotFadeSeconds;
    }
    // Each dot has its own transaction, so it is removed when its own fade ends. The weak pointer
    // covers a dot that a finished stop has already cleared away.
    layers::Transaction transaction(*animator());
    transaction.setCompletion([weak = std::weak_ptr<Layer>(dot)] {
        if (auto faded = weak.lock()) faded->removeFromSuperlayer();
    });
    dot->add(*dotOpacityAnimation_, "opacity");
}

}  // namespace quorin
