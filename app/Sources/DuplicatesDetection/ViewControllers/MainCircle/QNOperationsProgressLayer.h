#pragma once
// QNOperationsProgressLayer: what the main circle shows of the running operation. A radar while the
// amount of work is not known yet, a ring that fills with the progress while scanning or cleaning
// over a large gradient image that fades in and turns behind it, and a closed ring in the colours
// of the outcome when a cleaning ends or nothing was found. The main circle view passes its
// progress type on and is called back when a closing animation has ended.
//
// Its parts come and go: each is made hidden on first use and centred here. A stop of the
// estimation detaches the radar at once (the next estimation starts on a fresh one) and removes
// only that radar when it has finished its closing turn. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNEstimationRadarLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNProgressLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributeTypes.h"
#include "platform/layers/Layer.h"

namespace quorin {

class QNOperationsProgressLayer : public layers::Layer {
public:
    static constexpr double kGradientFadeSeconds = 5.0;
    static constexpr double kGradientTurnSeconds = 5.0;

    QNOperationsProgressLayer(std::shared_ptr<layers::Animator> animator, QNEstimationRadarLayer::ImageSource images,
                              QNEstimationRadarLayer::RandomSource random = {});

    std::int64_t progressType() const { return progressType_; }
    // Runs what the type asks for. The same type again, Undefined or an unknown type runs nothing
    // and never calls `handler`; EstimationFinishing and ScanningFinishing call it when their closing
    // animation has ended, every other type at once. `animated` is not used.
    void setMainCircleProgressType(std::int64_t type, bool animated, std::function<void()> handler);
    // Only the ring follows the circle's scale, springing from the scale it shows.
    void setMainCircleScale(double scale, bool animated);
    double progressValue() const { return progressValue_; }
    // Clamped to 0…1, NaN ignored; passed to the ring.
    void setProgressValue(double value);

    void startEstimationAnimation();
    void stopEstimationAnimationWithCompletionHandler(std::function<void()> handler);
    // 0 scanning, 1 cleaning.
    void startProgressAnimationOfType(std::int64_t kind);
    void stopProgressAnimation();
    void showCleanupCompleteProgress();
    void showNothingCleanedProgress();
    void showNothingFoundProgress();

    // The parts as they are now (null when absent); the accessors without "current" make them.
    const std::shared_ptr<QNEstimationRadarLayer>& currentRadar() const { return radar_; }
    const std::shared_ptr<QNProgressLayer>& currentRing() const { return ring_; }
    const layers::LayerPtr& currentRotatingLayer() const { return rotating_; }
    QNEstimationRadarLayer& estimationRadarLayer();
    QNProgressLayer& determinateProgressLayer();
    layers::Layer& rotatingLayer();

private:
    void embedPart(const layers::LayerPtr& part, const layers::Layer* below = nullptr);
    void dropRotatingLayer();

    QNEstimationRadarLayer::ImageSource images_;
    QNEstimationRadarLayer::RandomSource random_;
    std::int64_t progressType_ = QNMainCircleProgressTypeUndefined;
    double progressValue_ = 0;
    std::shared_ptr<QNEstimationRadarLayer> radar_;
    std::shared_ptr<QNProgressLayer> ring_;
    layers::LayerPtr rotating_;
};

}  // namespace quorin
