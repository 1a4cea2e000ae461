/*
 * Builds each shared animation as a local value and hands it to Layer::add, which copies it, so
 * nothing here has to outlive the call.
 */
#include "platform/layers/LayerAnimations.h"

#include <numbers>

#include "platform/layers/BezierPath.h"

namespace quorin::layers {

void shake(Layer& layer) {
    KeyframeAnimation animation("position.x");
    animation.values = {0.0, 10.0, -10.0, 10.0, -10.0, 10.0, 0.0};
    animation.keyTimes = {0.0, 1.0 / 6, 2.0 / 6, 1.0 / 2, 4.0 / 6, 5.0 / 6, 1.0};
    animation.duration = 0.3;
    animation.additive = true;
    layer.add(animation, "shake");
}

void addWobbleAnimation(Layer& layer, std::string key, double angleDegrees, double pause) {
    const double a = angleDegrees * std::numbers::pi / 180;
    KeyframeAnimation wobble("transform.rotation.z");
    wobble.values = {0.0, -a / 4, 0.0, a / 2, 0.0, -a, 0.0, a, 0.0, -a / 2, 0.0, a / 4, 0.0};
    wobble.duration = 0.6;
    wobble.cumulative = true;
    wobble.timingFunction = CubicBezier::linear();
    AnimationGroup group;
    group.add(std::move(wobble));
    // The keyframes end after 0.6 s, so the rest of the group is the still pause: with a pause of
    // 0.4 it lasts 1 s, and the twelve steps take 0.05 s each.
    group.duration = 0.6 + pause;
    layer.add(group, std::move(key));
}

void fadeOpacity(Layer& layer, std::string key, double to, double duration) {
    BasicAnimation animation("opacity");
    // Read before setOpacity, which changes the model at once; read after it, the fade would run
    // from the target to itself.
    animation.from = layer.opacity();
    layer.setOpacity(to);
    animation.duration = duration;
    layer.add(animation, std::move(key));
}

void addCircleAnimation(Layer& layer, bool clockwise, std::string key, double duration, double radius) {
    const QPointF position = layer.position();
    BezierPath circle;
    // For a position of (100, 50) and a radius of 20 the centre is (80, 50), and angles 0 and 360
    // both fall on the position, so one turn joins the next without a jump.
    circle.appendArc(QPointF(position.x() - radius, position.y()), radius, clockwise ? 360 : 0, clockwise ? 0 : 360, clockwise);
    KeyframeAnimation animation("position");
    animation.path = circle.cgPath();
    animation.duration = duration;
    animation.timingFunction = CubicBezier::linear();
    animation.repeatCount = kRepeatForever;
    animation.calculationMode = CalculationMode::CubicPaced;
    animation.fillMode = FillMode::Forwards;
    animation.removedOnCompletion = false;
    layer.add(animation, std::move(key));
}

void movePosition(Layer& layer, std::string key, QPointF to, double duration) {
    BasicAnimation animation("position");
    animation.from = layer.position();
    layer.setPosition(to);
    animation.duration = duration;
    animation.timingFunction = CubicBezier::easeOut();
    layer.add(animation, std::move(key));
}

}  // namespace quorin::layers
