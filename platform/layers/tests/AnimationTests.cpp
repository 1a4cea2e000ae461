// The timing every kind of animation shares: begin, duration, repeats, reversal and fills.

#include <gtest/gtest.h>

#include <functional>

#include "platform/layers/Animation.h"
#include "platform/layers/detail/AnimationState.h"

using namespace quorin::layers;
using detail::timingAt;

namespace {

// One row of the timing table: setUp changes a default animation, and the remaining fields are
// what timingAt must return for it at `time`, in seconds.
struct Case {
    const char* what;
    std::function<void(BasicAnimation&)> setUp;
    double time;
    bool hasEffect;
    double fraction;
    // Completed cycles before the current one; rows that stay in the first cycle leave it at 0.
    double iteration = 0;
};

}  // namespace

TEST(AnimationTests, TimingTable) {
    // The active time includes its begin but not its end: at exactly 1.0 a 1 s animation has no
    // effect unless it fills forwards. A forward fill holds the point where the repeats stopped,
    // so 1.5 repeats hold fraction 0.5 of iteration 1. An autoreversed cycle lasts twice the
    // duration, so 1.25 s is 0.25 into the way back, fraction 0.75, and still iteration 0.
    const Case cases[] = {
        {"a duration of 0 lasts 0.25 s", [](auto& a) { a.duration = 0; }, 0.125, true, 0.5},
        {"a negative duration too", [](auto& a) { a.duration = -3; }, 0.2, true, 0.8},
        {"ended without a fill", [](auto& a) { a.duration = 1; }, 1.0, false, 0},
        {"ended holding forwards", [](auto& a) { a.duration = 1; a.fillMode = FillMode::Forwards; }, 7, true, 1},
        {"not begun without a fill", [](auto& a) { a.beginTime = 0.5; }, 0.2, false, 0},
        {"not begun holding backwards", [](auto& a) { a.beginTime = 0.5; a.fillMode = FillMode::Backwards; }, 0.2, true, 0},
        {"both fills before", [](auto& a) { a.beginTime = 0.5; a.fillMode = FillMode::Both; }, 0.0, true, 0},
        {"begin time shifts", [](auto& a) { a.beginTime = 0.5; a.duration = 1; }, 0.75, true, 0.25},
        {"second repeat", [](auto& a) { a.duration = 1; a.repeatCount = 3; }, 1.25, true, 0.25, 1},
        {"forever", [](auto& a) { a.duration = 1; a.repeatCount = kRepeatForever; }, 1000.5, true, 0.5, 1000},
        {"part of a repeat", [](auto& a) { a.duration = 1; a.repeatCount = 1.5; }, 1.6, false, 0},
        {"part of a repeat, held",
         [](auto& a) { a.duration = 1; a.repeatCount = 1.5; a.fillMode = FillMode::Forwards; }, 9, true, 0.5, 1},
        {"repeat duration", [](auto& a) { a.duration = 1; a.repeatDuration = 2.5; }, 2.25, true, 0.25, 2},
        {"autoreverse on the way back", [](auto& a) { a.duration = 1; a.autoreverses = true; }, 1.25, true, 0.75},
        {"autoreverse ends where it began",
         [](auto& a) { a.duration = 1; a.autoreverses = true; a.fillMode = FillMode::Forwards; }, 5, true, 0},
        {"timing function", [](auto& a) { a.duration = 1; a.timingFunction = CubicBezier::easeIn(); }, 0.5, true, 0.3153568},
    };
    for (const auto& c : cases) {
        BasicAnimation animation("opacity");
        c.setUp(animation);
        const auto ts = timingAt(animation, c.time);
        EXPECT_EQ(ts.hasEffect, c.hasEffect) << c.what;
        // Without an effect the fraction and iteration mean nothing, so the zeros in those rows
        // are not compared.
        if (!c.hasEffect) continue;
        EXPECT_NEAR(ts.fraction, c.fraction, 1e-6) << c.what;
        EXPECT_DOUBLE_EQ(ts.iteration, c.iteration) << c.what;
    }
}

// The duration is doubled by the reversal and then multiplied by the repeats: 2 * 2 * 3 = 12. An
// endless repeat gives kRepeatForever itself, which callers can compare for equality.
TEST(AnimationTests, ActiveDurationCountsRepeatsAndReversal) {
    BasicAnimation a("opacity");
    EXPECT_DOUBLE_EQ(a.activeDuration(), 0.25);
    a.duration = 2;
    a.repeatCount = 3;
    a.autoreverses = true;
    EXPECT_DOUBLE_EQ(a.activeDuration(), 12);
    a.repeatCount = kRepeatForever;
    EXPECT_EQ(a.activeDuration(), kRepeatForever);
}

TEST(AnimationTests, AGroupCopiesItsAnimations) {
    AnimationGroup group;
    group.add(BasicAnimation("opacity")).duration = 2;
    AnimationGroup copy = group;
    // The cast holds because the element was added as a BasicAnimation. The write must reach only
    // the copy; if the copy shared its children, the original's duration would read 5 too.
    static_cast<BasicAnimation&>(*copy.animations[0]).duration = 5;
    EXPECT_DOUBLE_EQ(group.animations[0]->duration, 2) << "a copy owns its own animations";
    auto clone = group.clone();
    EXPECT_EQ(static_cast<AnimationGroup&>(*clone).animations.size(), 1u);
}
