/*
 * Checks the ready-made layer animations: fade, wobble, circle, shake and move. Each test puts the
 * layer in a starting state, calls the helper and reads what is shown at chosen times against
 * values worked out by hand. The fade and the move set the model to the target at once and animate
 * towards it, whereas the wobble, circle and shake play over a model that stays as it was. Times
 * passed to at() and shownAt() count from the last restart(), so it follows the set-up of a
 * starting value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/layers/LayerAnimations.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;
using fixtures::OneLayer;

TEST(LayerAnimationsTests, FadeSetsTheModelFirst) {
    OneLayer f;
    f.layer->setOpacity(0.3);
    f.restart();
    fadeOpacity(*f.layer, "opacity", 1, 0.25);
    EXPECT_DOUBLE_EQ(f.layer->opacity(), 1) << "the model holds the target at once";
    // The fade is linear: halfway it shows 0.3 + 0.7 / 2 = 0.65, and after the end the model's 1
    // remains.
    const std::pair<double, double> table[] = {{0, 0.3}, {0.125, 0.65}, {0.25, 1}, {1, 1}};
    for (auto [time, opacity] : table) EXPECT_NEAR(f.shownAt(time, "opacity"), opacity, 1e-9) << time;
    EXPECT_EQ(f.layer->animation("opacity"), nullptr) << "removed on completion";
}

TEST(LayerAnimationsTests, AFadeOfDurationZeroLastsTheDefault) {
    OneLayer f;
    fadeOpacity(*f.layer, "opacity", 0, 0);
    // The default is a quarter of a second: at 0.2 s four fifths have passed and 1 − 0.8 = 0.2 is
    // left.
    EXPECT_NEAR(f.shownAt(0.125, "opacity"), 0.5, 1e-9);
    EXPECT_NEAR(f.shownAt(0.2, "opacity"), 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(f.shownAt(0.25, "opacity"), 0);
}

TEST(LayerAnimationsTests, TheWobbleSwingsToItsAngleAndEndsWhereItBegan) {
    OneLayer f;
    addWobbleAnimation(*f.layer, "wobble", 20, 1.6);
    double low = 0, high = 0;
    // Samples the 0.6 s of swinging once a millisecond, to catch both extremes wherever they fall.
    for (int i = 0; i <= 600; ++i) {
        const double r = f.shownAt(i / 1000.0, "transform.rotation.z");
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_NEAR(high, 20 * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR(low, -20 * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR(high, 0.349, 0.0005);
    EXPECT_NEAR(f.shownAt(0.25, "transform.rotation.z"), -0.349066, 1e-6) << "−a a quarter of a second in";
    EXPECT_NEAR(f.shownAt(0.6, "transform.rotation.z"), 0, 1e-9);
    EXPECT_NEAR(f.shownAt(1.5, "transform.rotation.z"), 0, 1e-9) << "still during the pause";
    EXPECT_NE(f.layer->animation("wobble"), nullptr);
    // Read for its effect on the clock: 2.21 s is just past 0.6 + 1.6 = 2.2 s, when the group is
    // over.
    f.shownAt(2.21, "opacity");
    EXPECT_EQ(f.layer->animation("wobble"), nullptr) << "the group ends after 0.6 s + pause";
}

TEST(LayerAnimationsTests, AWobbleAddedAgainRestartsUnderItsKey) {
    OneLayer f;
    addWobbleAnimation(*f.layer, "wobble", 20, 1.6);
    const double early = f.shownAt(0.1, "transform.rotation.z");
    // Moves the clock to the middle of the swing, so that the second wobble replaces a running
    // one.
    f.shownAt(0.4, "opacity");
    addWobbleAnimation(*f.layer, "wobble", 20, 1.6);
    f.restart();
    EXPECT_EQ(f.layer->animationKeys(), std::vector<std::string>{"wobble"});
    EXPECT_NEAR(f.shownAt(0.1, "transform.rotation.z"), early, 1e-12) << "from its start again";
}

TEST(LayerAnimationsTests, TheCircleReturnsEachTurnAndGoesClockwiseByAngle) {
    for (bool clockwise : {true, false}) {
        OneLayer f;
        f.layer->setPosition({50, 50});
        f.restart();
        // The layer starts at the right-hand end of a circle of radius 2, so the centre is 2 to
        // its left, at (48, 50), and half a turn later it is at x = 46.
        addCircleAnimation(*f.layer, clockwise, "circle", 1.0, 2);
        for (int turn = 0; turn <= 10; ++turn) {
            const QPointF p = f.at(turn).position();
            EXPECT_NEAR(p.x(), 50, 1e-6) << turn;
            EXPECT_NEAR(p.y(), 50, 1e-6) << turn;
        }
        // A quarter turn round the centre (48, 50): below it where y grows upwards when clockwise.
        const QPointF quarter = f.at(10.25).position();
        EXPECT_NEAR(quarter.x(), 48, 1e-3);
        EXPECT_NEAR(quarter.y(), clockwise ? 48 : 52, 1e-3);
        const QPointF half = f.at(10.5).position();
        EXPECT_NEAR(half.x(), 46, 1e-3);
        EXPECT_NEAR(half.y(), 50, 1e-3);
        EXPECT_NE(f.layer->animation("circle"), nullptr) << "never removed";
        // The animation repeats without end, so the animator must go on asking for ticks after ten
        // turns.
        EXPECT_TRUE(f.t.animator->isTimerArmed());
    }
}

TEST(LayerAnimationsTests, TheShakeIsAddedToTheXAndReturnsToIt) {
    OneLayer f;
    f.layer->setPosition({100, 7});
    f.restart();
    shake(*f.layer);
    // The offsets run in straight lines between points 0.05 s apart. At 0.125 the layer is midway
    // from −10 to +10, so at 100; the last stretch falls from +10 to 0, which leaves 10 × 0.001 /
    // 0.05 = 0.2 at 0.299.
    const std::pair<double, double> table[] = {{0, 100}, {0.05, 110}, {0.1, 90}, {0.125, 100}, {0.25, 110}, {0.275, 105}, {0.299, 100.2}};
    for (auto [time, x] : table) EXPECT_NEAR(f.shownAt(time, "position.x"), x, 1e-6) << time;
    // The shake is over at exactly 0.3 s, and the model's own x shows again.
    EXPECT_DOUBLE_EQ(f.shownAt(0.3, "position.x"), 100);
    EXPECT_EQ(f.layer->animation("shake"), nullptr);
    EXPECT_DOUBLE_EQ(f.layer->position().y(), 7);
}

TEST(LayerAnimationsTests, AMoveSetsTheModelFirstAndEasesOut) {
    OneLayer f;
    f.layer->setPosition({0, 0});
    f.restart();
    movePosition(*f.layer, "move", {100, 40}, 1);
    EXPECT_EQ(f.layer->position(), QPointF(100, 40));
    const QPointF half = f.at(0.5).position();
    // Both coordinates follow the same curve, so the layer moves along a straight line at a
    // changing speed.
    EXPECT_NEAR(half.x(), 100 * CubicBezier::easeOut().valueAt(0.5), 1e-9);
    EXPECT_NEAR(half.y(), 40 * CubicBezier::easeOut().valueAt(0.5), 1e-9);
    EXPECT_EQ(f.at(1).position(), QPointF(100, 40));
}
