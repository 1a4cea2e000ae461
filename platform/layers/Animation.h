#pragma once
// Animations of layer properties, described as values: build one, then add it to a layer
// (Layer::add copies it, so the same description may be added again elsewhere).
//
// Timing (every kind): the animation starts `beginTime` seconds after the commit that starts it
// (inside a group: after the group's own start); one cycle lasts `duration` seconds (≤ 0: 0.25 s);
// it runs `repeatCount` cycles (0: one; infinity: forever) or for `repeatDuration` seconds when
// that is positive; `autoreverses` plays each cycle forwards and back. Before its start and after
// its end it has no effect unless `fillMode` holds its first or last value. `timingFunction`
// paces each cycle; none runs it linearly. An animation that ends is taken off its layer when
// `removedOnCompletion`, and kept (holding its last value under a forwards fill) otherwise.
// `onStop` runs once, in a later turn, with true when the animation ran to its end and false when
// it was removed, replaced or its layer went away.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/layers/TimingFunction.h"
#include "platform/layers/Value.h"

namespace quorin::layers {

enum class FillMode { Removed, Forwards, Backwards, Both };

inline constexpr double kRepeatForever = std::numeric_limits<double>::infinity();
// What a duration of 0 or less means, and what implicit animations last.
inline constexpr double kDefaultAnimationDuration = 0.25;

class Animation {
public:
    virtual ~Animation() = default;
    virtual std::unique_ptr<Animation> clone() const = 0;

    double beginTime = 0;
    double duration = 0;
    double repeatCount = 0;
    double repeatDuration = 0;
    bool autoreverses = false;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    std::optional<CubicBezier> timingFunction;
    std::function<void(bool finished)> onStop;

    // The duration one cycle really lasts.
    double effectiveDuration() const { return duration > 0 ? duration : kDefaultAnimationDuration; }
    // From the start to the end, repeats included; infinity when it repeats forever.
    double activeDuration() const;
};

// An animation of one key path ("opacity", "position.x", "transform.rotation.z", ...). Additive:
// its value is added to what the layer would show without it. Cumulative: each repeat starts
// where the previous one ended.
class PropertyAnimation : public Animation {
public:
    explicit PropertyAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}
    std::string keyPath;
    bool additive = false;
    bool cumulative = false;
};

// From one value to another. An absent `from` is the value shown when the animation is added; an
// absent `to` is the layer's model value (read as the animation runs); `by` stands for the missing
// end relative to the other one.
class BasicAnimation : public PropertyAnimation {
public:
    using PropertyAnimation::PropertyAnimation;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<BasicAnimation>(*this); }

    std::optional<Value> from;
    std::optional<Value> to;
    std::optional<Value> by;
};

// A damped spring from `from` to `to` (same absent-value rules as BasicAnimation), run on its own
// physical time: the timing function is not used. The initial velocity is in distances per second
// towards the target.
class SpringAnimation : public BasicAnimation {
public:
    using BasicAnimation::BasicAnimation;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<SpringAnimation>(*this); }

    double mass = 1;
    double stiffness = 100;
    double damping = 10;
    double initialVelocity = 0;

    // How far along (0 at the start, 1 at the target; overshoot above 1) the spring is after `t`
    // seconds.
    double progressAt(double t) const;
    // The time after which the spring stays within 0.1 % of the distance from its target.
    double settlingDuration() const;
};

enum class CalculationMode { Linear, Discrete, Paced, Cubic, CubicPaced };

// Through a list of values at key times (fractions of the cycle; evenly spaced when not given, and
// ignored by the paced modes, which move at a constant rate), or, for a point property, along
// `path` (at a constant rate along its length; discrete jumps between its element ends).
// `timingFunctions` pace each segment between two key values.
class KeyframeAnimation : public PropertyAnimation {
public:
    using PropertyAnimation::PropertyAnimation;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<KeyframeAnimation>(*this); }

    std::vector<Value> values;
    std::optional<QPainterPath> path;
    std::vector<double> keyTimes;
    std::vector<CubicBezier> timingFunctions;
    CalculationMode calculationMode = CalculationMode::Linear;
};

// Runs its animations on its own timeline; they are cut off where the group ends.
class AnimationGroup : public Animation {
public:
    AnimationGroup() = default;
    AnimationGroup(const AnimationGroup& other);
    AnimationGroup& operator=(const AnimationGroup& other);
    AnimationGroup(AnimationGroup&&) = default;
    AnimationGroup& operator=(AnimationGroup&&) = default;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<AnimationGroup>(*this); }

    template <class A>
    A& add(A animation) {
        auto owned = std::make_unique<A>(std::move(animation));
        A& ref = *owned;
        animations.push_back(std::move(owned));
        return ref;
    }
    std::vector<std::unique_ptr<Animation>> animations;
};

}  // namespace quorin::layers
