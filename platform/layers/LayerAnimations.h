#pragma once
// The small layer animations the application's views share. Each adds one animation to the layer
// under its key, replacing one already there.
//
// | function              | key path             | what                                                   |
// |-----------------------|----------------------|--------------------------------------------------------|
// | shake                 | position.x           | keyframes 0, 10, −10, 10, −10, 10, 0 added to the x, at |
// |                       |                      | 0, 1/6, 2/6, 1/2, 4/6, 5/6, 1 of 0.3 s; key "shake"     |
// | addWobbleAnimation    | transform.rotation.z | a group of 0.6 s + pause holding 13 cumulative linear   |
// |                       |                      | keyframes over 0.6 s: 0, −a/4, 0, a/2, 0, −a, 0, a, 0,   |
// |                       |                      | −a/2, 0, a/4, 0 (a = angle in radians)                  |
// | fadeOpacity           | opacity              | the model set to the target first; from the opacity     |
// |                       |                      | before the call                                         |
// | addCircleAnimation    | position             | along a circle of the radius centred one radius left of |
// |                       |                      | the position (so it starts and ends there), clockwise:  |
// |                       |                      | by decreasing angle; one turn a duration, paced, forever,|
// |                       |                      | holding forwards, never removed                         |
// | movePosition          | position             | the model set to the target first; ease-out             |
//
// All but the circle are removed when they end. A duration of 0 is the default 0.25 s.

#include <string>

#include "platform/layers/Layer.h"

namespace quorin::layers {

void shake(Layer& layer);
void addWobbleAnimation(Layer& layer, std::string key, double angleDegrees, double pause);
void fadeOpacity(Layer& layer, std::string key, double to, double duration);
void addCircleAnimation(Layer& layer, bool clockwise, std::string key, double duration, double radius);
void movePosition(Layer& layer, std::string key, QPointF to, double duration);

}  // namespace quorin::layers
