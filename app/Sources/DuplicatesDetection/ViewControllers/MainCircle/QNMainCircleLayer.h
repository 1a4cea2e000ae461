#pragma once
// QNMainCircleLayer: the filled disc in the middle of the detection window, drawn in a tree whose y
// grows upwards (shadow offsets point down on screen, a gradient's first colour is at the bottom).
// Back to front: a grey disc that only casts the drop shadow, the gradient disc with the fill (whose
// own shadow is the thin border under the disc), and a container clipped to the disc that holds the
// inner shadow, shown by the dark fill alone.
//
// The circle view sizes the disc through setBounds here (not by constraints) and animates it by
// handing a "bounds" animation to addAnimation, which runs it on every part and, as "path", on the
// inner shadow. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributeTypes.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {

enum QNMainCircleShadowType : std::int64_t {
    QNMainCircleShadowTypePressed = 0,
    QNMainCircleShadowTypeNormal = 1,
    QNMainCircleShadowTypeRaised = 2,
};

// The fill's gradient disc: 0xDADEE3 at the bottom to white at the top, with its shadow (the
// border) 0x4B4462 at 62 %, radius 2, one point down, fully on.
std::shared_ptr<layers::GradientLayer> makeMainCircleGradientLayer(std::shared_ptr<layers::Animator> animator);

class QNMainCircleLayer : public layers::Layer {
public:
    // Corners rounded, the light fill, the normal shadow, no border.
    static std::shared_ptr<QNMainCircleLayer> layer(std::shared_ptr<layers::Animator> animator);
    explicit QNMainCircleLayer(std::shared_ptr<layers::Animator> animator);

    // The disc's bounds, given to every part, with the inner shadow's frame and the shadow paths
    // rebuilt for them.
    void setBounds(const QRectF& bounds);

    std::int64_t backgroundType() const { return backgroundType_; }
    // Light, Dark and Pale set the fill; other values keep the colours. Only Dark shows the inner
    // shadow and takes the drop shadow away; every other value applies the shadow type again.
    void setBackgroundType(std::int64_t type);
    std::int64_t shadowType() const { return shadowType_; }
    // Pressed, Normal or Raised; another value is kept and changes nothing.
    void setShadowType(std::int64_t type);
    bool bordered() const { return bordered_; }
    void setBordered(bool bordered);
    bool roundsCorners() const { return roundsCorners_; }
    // Takes effect at the next setBounds.
    void setRoundsCorners(bool rounds) { roundsCorners_ = rounds; }

    // A "bounds" animation also runs on each part, and on the inner shadow as "path" under
    // "pathAnimation" (its rectangles, when it has them, become the inner shadow's paths for them);
    // any animation then runs on this layer under `key`.
    bool addAnimation(const layers::Animation& animation, const std::string& key);

    const std::shared_ptr<layers::Layer>& shadowLayer() const { return shadowLayer_; }
    const std::shared_ptr<layers::GradientLayer>& gradientLayer() const { return gradientLayer_; }
    const std::shared_ptr<layers::Layer>& innerShadowContainer() const { return container_; }
    const std::shared_ptr<layers::ShapeLayer>& innerShadowLayer() const { return innerShadowLayer_; }

    // The inner shadow's shape for a disc in `bounds`: a frame 10 points beyond them with an
    // elliptic hole `growth` points larger than the disc.
    static QPainterPath innerShadowPath(const QRectF& bounds, double growth = 1.0);

private:
    void applyShadowType();

    std::int64_t backgroundType_ = QNMainCircleBackgroundTypeLight;
    std::int64_t shadowType_ = QNMainCircleShadowTypeNormal;
    bool bordered_ = false;
    bool roundsCorners_ = true;
    std::shared_ptr<layers::Layer> shadowLayer_;
    std::shared_ptr<layers::GradientLayer> gradientLayer_;
    std::shared_ptr<layers::Layer> container_;
    std::shared_ptr<layers::ShapeLayer> innerShadowLayer_;
};

// A widget whose backing layer is a gradient 0x6A6B79 (bottom) to 0xAAAAB1 (top), opaque.
class QNGradientBackgroundView : public layers::LayerHostWidget {
public:
    QNGradientBackgroundView(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);
    const std::shared_ptr<layers::GradientLayer>& gradientLayer() const { return gradient_; }

private:
    std::shared_ptr<layers::GradientLayer> gradient_;
};

}  // namespace quorin
