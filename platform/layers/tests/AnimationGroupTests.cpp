/*
 * Plays an animation group on a layer under a hand-driven clock and compares what the layer
 * presents with values worked out beforehand.
 */
#include <gtest/gtest.h>

#include "platform/layers/Layer.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;

TEST(AnimationGroupTests, ChildrenRunOnTheGroupsTimeAndStopAtItsEnd) {
    fixtures::LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    t.settle();
    const double start = t.animator->now();
    AnimationGroup group;
    group.duration = 1;
    group.beginTime = 0.5;
    group.repeatCount = 2;
    auto& fade = group.add(BasicAnimation("opacity"));
    fade.from = 0.0;
    fade.to = 1.0;
    fade.duration = 0.5;
    fade.fillMode = FillMode::Forwards;
    auto& slide = group.add(BasicAnimation("position.x"));
    slide.from = 0.0;
    slide.to = 100.0;
    slide.duration = 4;  // longer than the group: cut off
    slide.beginTime = 0.5;
    int stops = 0;
    // A finished report adds 1 and an unfinished one 100, so a total of 1 rules out a second
    // report as well as a cancelled one.
    group.onStop = [&](bool finished) { stops += finished ? 1 : 100; };
    ASSERT_TRUE(layer->add(group, "group"));
    struct Sample {
        double time, opacity, x;
    };
    // Group time is the time less the 0.5 s begin, counted anew in each 1 s cycle. At 1.25 it is
    // 0.75, so the slide has run 0.25 of its 4 s and shows 6.25; at 1.75 it is 0.25 again, before
    // the slide's own begin.
    const Sample samples[] = {
        {0.25, 1, 0},      // not begun
        {0.75, 0.5, 0},    // fading
        {1.25, 1, 6.25},   // faded, held; sliding since 1.0
        {1.75, 0.5, 0},    // the second cycle
        {2.75, 1, 0},      // over: the model
    };
    for (const auto& s : samples) {
        t.advanceTo(start, s.time);
        EXPECT_NEAR(layer->presentation()->opacity(), s.opacity, 1e-9) << s.time;
        EXPECT_NEAR(layer->presentation()->number("position.x"), s.x, 1e-9) << s.time;
    }
    EXPECT_EQ(stops, 1) << "the group reports once, as finished";
}

// One child with an unusable key path refuses the whole group, although the opacity child alone
// would be accepted.
TEST(AnimationGroupTests, AGroupWithAKeyPathItCannotAnimateIsRefused) {
    fixtures::LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    AnimationGroup group;
    group.add(BasicAnimation("opacity"));
    group.add(BasicAnimation("string"));
    EXPECT_FALSE(layer->add(group, "group"));
}
