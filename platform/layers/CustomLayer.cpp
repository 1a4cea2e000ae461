#include "platform/layers/CustomLayer.h"

namespace quorin::layers {

CustomLayer::CustomLayer(std::shared_ptr<Animator> animator) : Layer(std::move(animator)) {}

PropertyId CustomLayer::declareKey(std::string name, Value initial, bool animatable) {
    if (auto existing = schema().find(name)) return *existing;
    return declareProperty({std::move(name), std::move(initial), kAffectsContent | (animatable ? kAnimatable : 0u)});
}

void CustomLayer::setPainter(Painter painter) {
    painter_ = std::move(painter);
    setNeedsDisplay();
}

void CustomLayer::drawContents(QPainter& painter, const PresentedView& values, bool flipped) const {
    if (painter_) painter_(painter, values, flipped);
}

}  // namespace quorin::layers
