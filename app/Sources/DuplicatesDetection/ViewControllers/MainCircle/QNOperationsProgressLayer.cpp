/*
 * Shows the progress of one operation after another around the main circle, switching between a
 * radar, a progress ring and turning gradients behind the ring. setMainCircleProgressType is the
 * entry: each type starts, finishes or replaces some of these parts. The parts are built hidden on
 * first use and dropped when their phase ends, so a later phase gets fresh ones. What must outlive
 * them, the progress value and the picture and random sources, is kept in this layer.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNOperationsProgressLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QImage>

#include "SpecificTools/UI/Controls/CommonAnimations.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleParts.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

using layers::Layer;

QNOperationsProgressLayer::QNOperationsProgressLayer(std::shared_ptr<layers::Animator> animator,
                                                     QNEstimationRadarLayer::ImageSource images,
                                                     QNEstimationRadarLayer::RandomSource random)
    : Layer(std::move(animator)), images_(std::move(images)), random_(std::move(random)) {}

// Hidden first, so a part created early, by a value or a scale, does not show before its phase
// starts. If `below` is null or not among the sublayers, the part stays where embedding put it.
void QNOperationsProgressLayer::embedPart(const layers::LayerPtr& part, const Layer* below) {
    part->setHidden(true);
    layers::embedLayerCentered(*this, part);
    if (!below) return;
    const auto& parts = sublayers();
    auto at = std::find_if(parts.begin(), parts.end(), [below](const layers::LayerPtr& l) { return l.get() == below; });
    // Inserting at the index of `below` takes its place and moves it one step to the front.
    if (at != parts.end()) insertSublayer(part, std::size_t(at - parts.begin()));
}

QNEstimationRadarLayer& QNOperationsProgressLayer::estimationRadarLayer() {
    if (!radar_) {
        // The sources are copied, not moved, since another radar may be built after this one is
        // dropped.
        radar_ = std::make_shared<QNEstimationRadarLayer>(animator(), images_, random_);
        radar_->setDiameters(QNConcentricCirclesLayer::circleDiameters());
        layers::disableActionsForKeypathes(*radar_, mainCircleFixedGeometryKeys());
        embedPart(radar_);
    }
    return *radar_;
}

// Setting a value or a scale is enough to create the ring; it then stays hidden until a scan, a
// cleanup or a result shows it.
QNProgressLayer& QNOperationsProgressLayer::determinateProgressLayer() {
    if (!ring_) {
        ring_ = QNProgressLayer::layer(animator());
        ring_->setProgressType(QNProgressRingTypeScanning);
        ring_->setRegularBounds();
        embedPart(ring_);
    }
    return *ring_;
}

Layer& QNOperationsProgressLayer::rotatingLayer() {
    if (!rotating_) {
        rotating_ = std::make_shared<Layer>(animator());
        layers::disableActionsForKeypathes(*rotating_, mainCircleFixedGeometryKeys());
        // Behind the ring, also when the ring came first (a value or a scale before the scan).
        embedPart(rotating_, ring_.get());
    }
    return *rotating_;
}

void QNOperationsProgressLayer::setMainCircleProgressType(std::int64_t type, bool animated, std::function<void()> handler) {
    (void)animated;
    // Asking for the current type again does nothing, and the handler is not called.
    if (type == progressType_) return;
    progressType_ = type;
    // For changes that are complete at once. The two finishing types move the handler away
    // instead, so they must not call this afterwards.
    auto done = [&handler] {
        if (handler) handler();
    };
    switch (type) {
        case QNMainCircleProgressTypeNone:
            // The check keeps the stop from building a radar just to stop it. The handler is not
            // passed on, because None reports at once and does not wait for the closing turn.
            if (radar_) stopEstimationAnimationWithCompletionHandler({});
            stopProgressAnimation();
            done();
            break;
        case QNMainCircleProgressTypeEstimation:
            startEstimationAnimation();
            done();
            break;
        case QNMainCircleProgressTypeEstimationFinishing:
            stopEstimationAnimationWithCompletionHandler(std::move(handler));
            break;
        case QNMainCircleProgressTypeScanning:
            startProgressAnimationOfType(QNProgressRingTypeScanning);
            done();
            break;
        case QNMainCircleProgressTypeScanningFinishing:
            // The gradients are left in place here; None or a cleanup result drops them.
            determinateProgressLayer().stopProgressAnimationWithCompletionHandler(std::move(handler));
            break;
        case QNMainCircleProgressTypeCleaning:
            startProgressAnimationOfType(QNProgressRingTypeCleaning);
            done();
            break;
        case QNMainCircleProgressTypeCleanupComplete:
            showCleanupCompleteProgress();
            done();
            break;
        case QNMainCircleProgressTypeNothingCleaned:
            // The common result look comes first because it sets the ring type to cleaning, which
            // the next call replaces.
            showCleanupCompleteProgress();
            showNothingCleanedProgress();
            done();
            break;
        case QNMainCircleProgressTypeNothingFound:
            showCleanupCompleteProgress();
            showNothingFoundProgress();
            done();
            break;
        default:
            break;
    }
}

void QNOperationsProgressLayer::setMainCircleScale(double scale, bool animated) {
    QNProgressLayer& ring = determinateProgressLayer();
    if (animated) {
        layers::SpringAnimation spring = scanLocationsAnimationForKeyPath("transform.scale");
        // Read before the model's transform changes below, so a scale that interrupts another goes
        // on from the size now on screen.
        const auto shown = ring.presentedValue("transform.scale");
        if (shown) spring.from = *shown;
        spring.to = scale;
        ring.add(spring, "scaleAnimation");
    }
    ring.setTransform(layers::Transform3D::scale(scale, scale, scale));
}

void QNOperationsProgressLayer::setProgressValue(double value) {
    // std::clamp would let NaN through, as every comparison with it is false.
    if (std::isnan(value)) return;
    // A value of 1.3 is kept as 1.0. The copy outlasts the ring, so a ring built later starts with
    // the last value set.
    progressValue_ = std::clamp(value, 0.0, 1.0);
    determinateProgressLayer().setProgressValue(progressValue_);
}

void QNOperationsProgressLayer::startEstimationAnimation() {
    QNEstimationRadarLayer& radar = estimationRadarLayer();
    radar.setHidden(false);
    // The dots land on the rings, which contract by this much while estimating.
    const double scale = QNConcentricCirclesLayer::circlesScaleForProgressType(QNMainCircleProgressTypeEstimation);
    radar.setTransform(layers::Transform3D::scale(scale, scale, scale));
    radar.startRadarAnimation();
}

void QNOperationsProgressLayer::stopEstimationAnimationWithCompletionHandler(std::function<void()> handler) {
    QNEstimationRadarLayer& radar = estimationRadarLayer();
    // Weak, so that a handler stored in the radar does not keep the radar itself alive.
    std::weak_ptr<QNEstimationRadarLayer> stopping = radar_;
    // Detached now: a start during the closing turn gets a radar of its own.
    radar_.reset();
    // The reference is still good after the reset because the layer tree owns the radar until the
    // handler removes it. The caller's handler runs first, while the radar is still in the tree.
    radar.stopRadarAnimationWithCompletionHandler([stopping, handler = std::move(handler)] {
        if (handler) handler();
        if (auto gone = stopping.lock()) gone->removeFromSuperlayer();
    });
}

void QNOperationsProgressLayer::startProgressAnimationOfType(std::int64_t kind) {
    // Fetched before the ring: when both are new, the ring is embedded later and so lies in front.
    Layer& rotating = rotatingLayer();
    rotating.setHidden(false);
    QNProgressLayer& ring = determinateProgressLayer();
    ring.setHidden(false);
    ring.setRegularBounds();
    ring.setProgressType(kind);
    ring.setProgressValue(progressValue_);
    const char* name = kind == QNProgressRingTypeScanning ? "ScanningGradients" : kind == QNProgressRingTypeCleaning ? "CleaningGradients" : nullptr;
    // Another kind has no gradients, so the ring shows without a new picture or turn.
    if (!name) return;
    layers::ImageRef image = images_ ? images_(name) : nullptr;
    if (image && !image->isNull()) {
        const double ratio = image->devicePixelRatio() > 0 ? image->devicePixelRatio() : 1.0;
        // Image sizes are in pixels and bounds in points: 600 pixels at ratio 2 make 300 points.
        // Without a usable picture the bounds stay as they were.
        rotating.setBounds(QRectF(0, 0, image->width() / ratio, image->height() / ratio));
    }
    rotating.setContents(std::move(image));
    layers::BasicAnimation fade("opacity");
    fade.from = 0.0;
    fade.to = 1.0;
    fade.duration = kGradientFadeSeconds;
    rotating.add(fade, "opacityAnimation");
    layers::BasicAnimation turn("transform.rotation.z");
    // One full turn ends at the angle it began with, so the repeats join without a jump. A
    // negative angle is clockwise where y grows upwards.
    turn.to = -2 * std::numbers::pi;
    turn.duration = kGradientTurnSeconds;
    turn.repeatCount = layers::kRepeatForever;
    rotating.add(turn, "rotationAnimation");
}

// The turn repeats forever and would not end by itself, so the animations are removed along with
// the layer. The next start builds a new one.
void QNOperationsProgressLayer::dropRotatingLayer() {
    if (!rotating_) return;
    rotating_->removeAllAnimations();
    rotating_->removeFromSuperlayer();
    rotating_.reset();
}

// Drops the ring at once, with its scale and bounds; progressValue_ stays.
void QNOperationsProgressLayer::stopProgressAnimation() {
    if (ring_) {
        ring_->removeFromSuperlayer();
        ring_.reset();
    }
    dropRotatingLayer();
}

// Also works without a scan before it, since the ring is made on demand. The ring becomes compact
// and shows the kept value, and the gradients go because nothing is running.
void QNOperationsProgressLayer::showCleanupCompleteProgress() {
    QNProgressLayer& ring = determinateProgressLayer();
    ring.setHidden(false);
    ring.setProgressType(QNProgressRingTypeCleaning);
    ring.setCompactBounds();
    ring.setProgressValue(progressValue_);
    dropRotatingLayer();
}

void QNOperationsProgressLayer::showNothingCleanedProgress() { determinateProgressLayer().setProgressType(QNProgressRingTypeNothingCleaned); }

void QNOperationsProgressLayer::showNothingFoundProgress() { determinateProgressLayer().setProgressType(QNProgressRingTypeCleaning); }

}  // namespace quorin
