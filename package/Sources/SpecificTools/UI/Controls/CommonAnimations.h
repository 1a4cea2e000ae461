#pragma once
// The spring the detection window's layers move with when scan locations and progress rings move:
// damping 100, stiffness 400, mass 1.8, lasting as long as the spring takes to settle, or the
// backup 0.7 s (single precision, widened) when it never settles.

#include <string>

#include "platform/layers/Animation.h"

namespace quorin {

inline constexpr double kSpringSettlingBackup = double(0.7f);

layers::SpringAnimation scanLocationsAnimationForKeyPath(std::string keyPath);
// The spring's own settling duration, or `backup` when it has none (it never settles).
double settlingDurationSafe(const layers::SpringAnimation& spring, double backup);

}  // namespace quorin
