/*
 * Computes animation lengths, copies animation groups and solves the motion of a damped spring. A
 * spring is handled as its relative distance from the target, 1 at the start and 0 at rest, which
 * both the progress and the settling time are derived from. The formula depends on the damping
 * ratio: below 1 it oscillates, at 1 it is critical, above 1 it creeps in.
 */
#include "platform/layers/Animation.h"

#include <algorithm>
#include <cmath>

namespace quorin::layers {

double Animation::activeDuration() const {
    // A positive repeat duration wins over the count and is not doubled by autoreverses. Otherwise
    // a duration of 0, autoreversed three times, lasts 0.25 · 2 · 3 = 1.5 s.
    if (repeatDuration > 0) return repeatDuration;
    const double cycle = effectiveDuration() * (autoreverses ? 2 : 1);
    return cycle * (repeatCount > 0 ? repeatCount : 1);
}

AnimationGroup::AnimationGroup(const AnimationGroup& other) : Animation(other) {
    // The elements are uniquely owned through the base class, so the virtual clone is what keeps
    // their real types.
    for (const auto& animation : other.animations) animations.push_back(animation->clone());
}

AnimationGroup& AnimationGroup::operator=(const AnimationGroup& other) {
    if (this != &other) {
        // Copying first leaves this group unchanged if a clone throws; the move then picks the
        // defaulted move assignment, not this operator again.
        AnimationGroup copy(other);
        *this = std::move(copy);
    }
    return *this;
}

namespace {

// The spring's distance from its target (1 at the start) after t seconds.
double displacement(const SpringAnimation& s, double t) {
    // Without mass or stiffness there is no motion to solve: the distance is 0, so progress is 1
    // at once.
    if (s.mass <= 0 || s.stiffness <= 0) return 0;
    const double w0 = std::sqrt(s.stiffness / s.mass);
    const double zeta = s.damping / (2 * std::sqrt(s.stiffness * s.mass));
    const double v0 = s.initialVelocity;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        // The weight b makes the slope at t = 0 equal −v0, as a velocity towards the target
        // shrinks the distance.
        const double b = (zeta * w0 - v0) / wd;
        return std::exp(-zeta * w0 * t) * (std::cos(wd * t) + b * std::sin(wd * t));
    }
    if (zeta == 1) return (1 + (w0 - v0) * t) * std::exp(-w0 * t);
    const double root = w0 * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * w0 + root, r2 = -zeta * w0 - root;
    const double c2 = (-v0 - r1) / (r2 - r1), c1 = 1 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

constexpr double kSettledWithin = 0.001;

}  // namespace

double SpringAnimation::progressAt(double t) const { return 1 - displacement(*this, t); }

double SpringAnimation::settlingDuration() const {
    if (mass <= 0 || stiffness <= 0) return 0;
    const double w0 = std::sqrt(stiffness / mass);
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    // Without damping the swing never dies down, so there is no finite settling time.
    if (zeta <= 0) return kRepeatForever;
    // A bound after which the motion stays inside the band for good: the envelope of the
    // oscillation, or the slower exponential of an overdamped spring, times its largest weight.
    double bound;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double b = (zeta * w0 - initialVelocity) / wd;
        // With the default spring w0 is 10, zeta 0.5 and b about 0.577, which gives a bound of
        // about 1.41 s.
        bound = std::log(std::sqrt(1 + b * b) / kSettledWithin) / (zeta * w0);
    } else if (zeta == 1) {
        // (1 + |b|t)·e^(−w0·t) ≤ e^(−w0·t/2)·(1 + 2|b|/(e·w0)).
        const double b = std::fabs(w0 - initialVelocity);
        bound = 2 * std::log((1 + 2 * b / (std::exp(1.0) * w0)) / kSettledWithin) / w0;
    } else {
        const double root = w0 * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * w0 + root, r2 = -zeta * w0 - root;
        const double c2 = (-initialVelocity - r1) / (r2 - r1), c1 = 1 - c2;
        // Both roots are negative and r1 is nearer to zero, so its term fades last and sets the
        // bound.
        bound = std::log((std::fabs(c1) + std::fabs(c2)) / kSettledWithin) / -r1;
    }
    bound = std::max(bound, 0.0);
    // Back from the bound to the last moment outside the band, then narrow it down.
    const double step = std::max(bound / 20000, 1e-4);
    double t = bound;
    while (t > 0 && std::fabs(displacement(*this, t)) <= kSettledWithin) t -= step;
    // No sample outside the band was met on the way back to the start, so one step is the finest
    // answer the walk can give.
    if (t <= 0) return std::fabs(displacement(*this, 0)) <= kSettledWithin ? 0 : step;
    double outside = t, inside = t + step;
    for (int i = 0; i < 50; ++i) {
        // The halving keeps `outside` beyond the band and `inside` within it, so the value
        // returned lies on the settled side.
        const double mid = (outside + inside) / 2;
        (std::fabs(displacement(*this, mid)) > kSettledWithin ? outside : inside) = mid;
    }
    return inside;
}

}  // namespace quorin::layers
