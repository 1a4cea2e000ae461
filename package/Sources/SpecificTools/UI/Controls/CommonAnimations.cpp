/*
 * Builds a spring animation from fixed constants and derives its duration from them.
 */
#include "SpecificTools/UI/Controls/CommonAnimations.h"

#include <cmath>

namespace quorin {

layers::SpringAnimation scanLocationsAnimationForKeyPath(std::string keyPath) {
    layers::SpringAnimation spring(std::move(keyPath));
    spring.damping = 100;
    spring.stiffness = 400;
    spring.mass = 1.8;
    // Set after the other values, because the settling time depends on them.
    spring.duration = settlingDurationSafe(spring, kSpringSettlingBackup);
    return spring;
}

double settlingDurationSafe(const layers::SpringAnimation& spring, double backup) {
    const double settling = spring.settlingDuration();
    // Infinite, NaN, zero and negative times all give the backup.
    return std::isfinite(settling) && settling > 0 ? settling : backup;
}

}  // namespace quorin
