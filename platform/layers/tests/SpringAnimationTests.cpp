/*
 * Checks a spring first as a bare curve and then as an animation on a layer. progressAt runs from
 * 0 towards 1 and may pass 1 on the way, and settlingDuration gives the time after which it stays
 * within 0.001 of 1. The last test uses that time as the animation's length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/layers/Layer.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;

namespace {

SpringAnimation spring(double damping, double stiffness, double mass, double velocity = 0) {
    SpringAnimation s("position.x");
    s.damping = damping;
    s.stiffness = stiffness;
    s.mass = mass;
    s.initialVelocity = velocity;
    return s;
}

}  // namespace

TEST(SpringAnimationTests, SettlingDurationsKeepWithinATenthOfAPercent) {
    struct Case {
        SpringAnimation s;
        double settles;  // 0: only checked against the band
    };
    // The kind of spring follows from damping² against 4 · stiffness · mass: 10000 against 2880 is
    // overdamped, 256 against 1256 underdamped, 400 against 400 critical.
    const Case cases[] = {
        {spring(100, 400, 1.8), 1.6128},  // overdamped: the window's common spring
        {spring(16, 314, 1), 0},          // underdamped: overshoots and rings
        {spring(2 * std::sqrt(100.0), 100, 1), 0},  // critically damped
        {spring(36.73, 301.03, 1.8), 0},
        {spring(10, 100, 1, 20), 0},  // pushed towards the target
    };
    for (const auto& c : cases) {
        const double settle = c.s.settlingDuration();
        if (c.settles > 0) EXPECT_NEAR(settle, c.settles, 0.005);
        // A duration that is merely long enough would fail here: a millisecond earlier the spring
        // must still be about 0.001 away, with 2% of slack.
        EXPECT_GT(std::fabs(1 - c.s.progressAt(settle - 1e-3)), 0.001 * 0.98) << "still outside just before";
        for (double t = settle; t < settle + 5; t += 0.01) {
            ASSERT_LE(std::fabs(1 - c.s.progressAt(t)), 0.001 + 1e-9) << "inside from then on, at " << t;
        }
    }
}

TEST(SpringAnimationTests, StartsAtRestAndOvershootsWhenUnderdamped) {
    const SpringAnimation ringing = spring(16, 314, 1);
    EXPECT_DOUBLE_EQ(ringing.progressAt(0), 0);
    double peak = 0;
    for (double t = 0; t < 1; t += 0.001) peak = std::max(peak, ringing.progressAt(t));
    // The first swing of this spring peaks at about 1.204, roughly 0.2 seconds in.
    EXPECT_GT(peak, 1.2);
    const SpringAnimation calm = spring(100, 400, 1.8);
    for (double t = 0; t < 3; t += 0.01) EXPECT_LE(calm.progressAt(t), 1.0);
}

TEST(SpringAnimationTests, NoDampingNeverSettles) {
    EXPECT_EQ(spring(0, 100, 1).settlingDuration(), kRepeatForever);
}

TEST(SpringAnimationTests, RunsOnALayerByItsOwnTime) {
    fixtures::LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    layer->setPosition({0, 0});
    t.settle();
    const double start = t.animator->now();
    SpringAnimation s = spring(16, 314, 1);
    s.from = 0.0;
    s.to = 100.0;
    s.duration = s.settlingDuration();
    s.timingFunction = CubicBezier::easeIn();  // a spring keeps its own pace
    // The layer's own value is already the target, so it stays there once the animation is
    // removed.
    layer->setPosition({100, 0});
    layer->add(s, "spring");
    t.advanceTo(start, 0.1);
    EXPECT_NEAR(layer->presentation()->number("position.x"), 100 * s.progressAt(0.1), 1e-6);
    t.advanceTo(start, s.duration + 0.01);
    EXPECT_EQ(layer->animation("spring"), nullptr);
    EXPECT_FALSE(t.animator->isTimerArmed());
}
