#pragma once
// Moves a layer to a new position with a spring: the model takes the position at once and the
// spring runs from what shows now (so an interrupted move goes on from where it was), lasting until
// it settles (3 s when it never does), removed when it ends.

#include <string>

#include "platform/layers/Layer.h"

namespace quorin {

inline constexpr double kPositionSpringDamping = 16;
inline constexpr double kPositionSpringStiffness = 314;
inline constexpr double kPositionSpringBackupSeconds = 3.0;

void applySpringByPosition(layers::Layer& layer, QPointF position, double damping = kPositionSpringDamping,
                           double stiffness = kPositionSpringStiffness, std::string key = "position");

}  // namespace quorin
