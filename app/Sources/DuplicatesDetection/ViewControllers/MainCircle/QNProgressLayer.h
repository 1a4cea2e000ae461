#pragma once
// QNProgressLayer: the determinate ring of the scan and the cleaning. A gradient masked by a thick
// ring shape whose stroke end is the progress, filling clockwise from 12 o'clock in a tree whose y
// grows upwards; its colours tell the kind of work or the outcome.
//
// A value that comes while the ring is hidden waits (one value; 0 is none) and shows when it is
// shown. The closing fill (stopProgressAnimationWithCompletionHandler) runs from what shows to the
// full ring, two seconds for a whole turn, ignoring values meanwhile, without changing the model:
// afterwards the ring shows its last accepted value again. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/layers/GradientLayer.h"
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"

namespace quorin {

enum QNProgressRingType : std::int64_t {
    QNProgressRingTypeNone = -1,
    QNProgressRingTypeScanning = 0,
    QNProgressRingTypeCleaning = 1,
    QNProgressRingTypeNothingCleaned = 2,
};

class QNProgressLayer : public layers::Layer {
public:
    static constexpr const char* kName = "mainLayer";
    static constexpr double kRegularSide = 238;
    static constexpr double kCompactSide = 226;
    static constexpr double kRingInset = 15;
    static constexpr double kRingWidth = 28;
    static constexpr double kFullFillSeconds = 2.0;

    static std::shared_ptr<QNProgressLayer> layer(std::shared_ptr<layers::Animator> animator);
    explicit QNProgressLayer(std::shared_ptr<layers::Animator> animator);

    // The platform's geometry, then the ring rebuilt for it.
    void setFrame(const QRectF& frame);
    void setBounds(const QRectF& bounds);
    void setCompactBounds() { setBounds(QRectF(0, 0, kCompactSide, kCompactSide)); }
    void setRegularBounds() { setBounds(QRectF(0, 0, kRegularSide, kRegularSide)); }

    std::int64_t progressType() const { return progressType_; }
    // Sets the colours of a known type; None and unknown types leave the gradient without colours.
    void setProgressType(std::int64_t type);
    double progressValue() const { return progressValue_; }
    double hiddenProgress() const { return hiddenProgress_; }
    // Clamped to 0…1; NaN, and any value during the closing fill, is ignored. Animated (0.25 s).
    void setProgressValue(double value);
    // Showing applies the value that waited.
    void setHidden(bool hidden);
    bool completionAnimationInProgress() const { return completing_; }
    // `handler` may be empty; it runs when the ring has filled (in a later turn even when it was
    // full already).
    void stopProgressAnimationWithCompletionHandler(std::function<void()> handler);

    const std::shared_ptr<layers::ShapeLayer>& maskLayer() const { return shape_; }
    const std::shared_ptr<layers::GradientLayer>& gradientLayer() const { return gradient_; }

private:
    void adjustLayerBounds();

    std::int64_t progressType_ = QNProgressRingTypeNone;
    double progressValue_ = 0;
    double hiddenProgress_ = 0;
    bool completing_ = false;
    std::shared_ptr<layers::ShapeLayer> shape_;
    std::shared_ptr<layers::GradientLayer> gradient_;
};

}  // namespace quorin
