#pragma once
// The small layer animations the application's views share. Each adds one animation to the layer
// under its key, replacing one already there; all but the circle are removed when they end.
//
// - shake: "position.x", keyframes 0, 10, −10, 10, −10, 10, 0 added to the layer's x, at 0, 1/6,
//   2/6, 1/2, 4/6, 5/6 and 1 of 0.3 s, under the key "shake".
// - addWobbleAnimation: a group lasting 0.6 s + pause that holds 13 evenly spaced, linear,
//   cumulative keyframes of "transform.rotation.z" over 0.6 s: 0, −a/4, 0, a/2, 0, −a, 0, a, 0,
//   −a/2, 0, a/4, 0, with a the angle in radians.
// - fadeOpacity: "opacity" from the opacity before the call; the model holds the target first.
// - addCircleAnimation: "position" along a circle of the radius centred one radius left of the
//   position, so it starts and ends there; clockwise runs by decreasing angle (clockwise on screen
//   where y grows upwards). One turn per duration, paced, repeating forever, holding forwards.
// - movePosition: "position" from the position before the call, easing out; the model holds the
//   target first.
//
// A duration of 0 is the default 0.25 s.

#include <string>

#include "platform/layers/Layer.h"

namespace quorin::layers {

void shake(Layer& layer);
void addWobbleAnimation(Layer& layer, std::string key, double angleDegrees, double pause);
void fadeOpacity(Layer& layer, std::string key, double to, double duration);
void addCircleAnimation(Layer& layer, bool clockwise, std::string key, double duration, double radius);
void movePosition(Layer& layer, std::string key, QPointF to, double duration);

}  // namespace quorin::layers
