#pragma once
// QNEstimationRadarLayer: while the scan estimates its work, a large gradient sweep turns clockwise
// once every five seconds around the main circle, and small dots light up and fade on the
// concentric rings just behind it. A stop lets the sweep finish its turn quickly, then clears the
// radar and calls its handler.
//
// The sweep's angle is an animated property of this layer ("rotationAngle", radians, 0 to −2π);
// each frame that shows it changed, display() may place one dot (at most one per 15° turned), on a
// ring picked by the random source. Everything runs by the animator's clock, so the stop's handler
// (which a screen hand-over waits for) comes in a hidden window too. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dispatch/TimerService.h"
#include "platform/layers/Animation.h"
#include "platform/layers/Layer.h"

namespace quorin {

class QNEstimationRadarLayer : public layers::Layer {
public:
    // The images the layers show, by name ("EstimationGradient", "RadarDot", ...).
    using ImageSource = std::function<layers::ImageRef(std::string_view name)>;
    // Uniform 32-bit numbers; the default is seeded from the system.
    using RandomSource = std::function<std::uint32_t()>;

    static constexpr double kStartDelay = 0.5;
    static constexpr double kSweepSide = 1560;
    static constexpr double kTurnSeconds = 5.0;
    static constexpr double kDotSide = 20;
    static constexpr double kDotFadeSeconds = 2.0;
    static constexpr double kClosingDotFadeSeconds = 0.5;
    static constexpr double kClosingTurnSeconds = 1.5;

    QNEstimationRadarLayer(std::shared_ptr<layers::Animator> animator, ImageSource images, RandomSource random = {});

    // The ring diameters the dots fall on, smallest first.
    const std::vector<double>& diameters() const { return diameters_; }
    void setDiameters(std::vector<double> diameters) { diameters_ = std::move(diameters); }

    double previousAngle() const { return previousAngle_; }
    bool animationStarted() const { return animationStarted_; }
    bool animationCancelled() const { return animationCancelled_; }
    bool runningCompletionAnimation() const { return runningCompletionAnimation_; }
    // Null until the delayed start has run, and again once a stop has finished.
    const layers::LayerPtr& progressEstimationLayer() const { return sweep_; }
    // The shown angle (radians; 0 before the sweep runs).
    double shownRotationAngle() const;

    // The sweep and the dots begin after half a second.
    void startRadarAnimation();
    // `handler` runs once: at once when the sweep has not begun (the start is cancelled) or shows
    // angle 0, else when the closing turn has ended and the radar is empty again.
    void stopRadarAnimationWithCompletionHandler(std::function<void()> handler);

protected:
    void display() override;

private:
    void beginSweep();
    void placeDot(double angle);

    ImageSource images_;
    RandomSource random_;
    layers::PropertyId angleId_ = -1;
    std::vector<double> diameters_;
    double previousAngle_ = 0;
    layers::LayerPtr sweep_;
    std::unique_ptr<layers::BasicAnimation> dotOpacityAnimation_;
    dispatch::TimerHandle delayedStart_;
    bool animationStarted_ = false;
    bool animationCancelled_ = false;
    bool runningCompletionAnimation_ = false;
};

}  // namespace quorin
