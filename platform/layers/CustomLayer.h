#pragma once
// CustomLayer: a layer with keys of its own, animatable like the built-in ones, drawn by a painter
// function from the values shown now (read them through the ids declareKey answers).

#include <functional>

#include "platform/layers/Layer.h"

namespace quorin::layers {

class CustomLayer : public Layer {
public:
    // Layer coordinates; `flipped` tells which way y grows.
    using Painter = std::function<void(QPainter& painter, const PresentedView& values, bool flipped)>;

    explicit CustomLayer(std::shared_ptr<Animator> animator);

    // A key of this layer with its first value; animatable keys interpolate by the value's kind.
    PropertyId declareKey(std::string name, Value initial, bool animatable = true);
    void setPainter(Painter painter);

protected:
    void drawContents(QPainter& painter, const PresentedView& values, bool flipped) const override;

private:
    Painter painter_;
};

}  // namespace quorin::layers
