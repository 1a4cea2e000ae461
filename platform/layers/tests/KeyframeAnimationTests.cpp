/*
 * Checks the values a keyframe animation shows at given times, for lists of values and for paths.
 * Each test adds an animation to the single layer of a OneLayer, then moves the clock with at()
 * and reads the presented value. The durations are 1 second where a time is sampled, so a time is
 * also the fraction of the animation that has passed. The last test covers an animation the layer
 * must refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/layers/BezierPath.h"
#include "platform/layers/Layer.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;

namespace {

using fixtures::OneLayer;

// The cases share one property and a duration of 1, so they differ in values, mode, key times and
// curves alone.
KeyframeAnimation xThrough(std::vector<Value> values, CalculationMode mode) {
    KeyframeAnimation a("position.x");
    a.values = std::move(values);
    a.calculationMode = mode;
    a.duration = 1;
    return a;
}

}  // namespace

TEST(KeyframeAnimationTests, ModesTable) {
    struct Case {
        const char* what;
        KeyframeAnimation animation;
        double time, x;
    };
    KeyframeAnimation timed = xThrough({0.0, 10.0, 30.0}, CalculationMode::Linear);
    timed.keyTimes = {0, 0.8, 1};
    KeyframeAnimation eased = xThrough({0.0, 10.0}, CalculationMode::Linear);
    eased.timingFunctions = {CubicBezier::easeIn()};
    KeyframeAnimation discreteTimed = xThrough({1.0, 2.0, 3.0}, CalculationMode::Discrete);
    discreteTimed.keyTimes = {0, 0.1, 0.9};
    // Three values make two segments, so 0.75 is halfway from 10 to 30. With key times 0, 0.8, 1
    // the time 0.4 is half of the first segment. Discrete without key times gives each of three
    // values a third, and 0.7 is past 2/3. Paced shares time by distance: half of the total 40 is
    // 20.
    const Case cases[] = {
        {"evenly spaced", xThrough({0.0, 10.0, 30.0}, CalculationMode::Linear), 0.75, 20},
        {"key times", timed, 0.4, 5},
        {"key times, last segment", timed, 0.9, 20},
        {"a segment's own curve", eased, 0.5, 3.153568},
        {"discrete", xThrough({1.0, 2.0, 3.0}, CalculationMode::Discrete), 0.7, 3},
        {"discrete at key times", discreteTimed, 0.5, 2},
        {"paced moves at one speed", xThrough({0.0, 10.0, 40.0}, CalculationMode::Paced), 0.5, 20},
        {"cubic passes through its values", xThrough({0.0, 10.0, 0.0, 10.0}, CalculationMode::Cubic), 1.0 / 3, 10},
        {"one value holds", xThrough({7.0}, CalculationMode::Linear), 0.3, 7},
    };
    for (const auto& c : cases) {
        // A new layer and clock for each case, since time has already moved on in the one before.
        OneLayer f;
        ASSERT_TRUE(f.layer->add(c.animation, "k")) << c.what;
        EXPECT_NEAR(f.at(c.time).number("position.x"), c.x, 1e-5) << c.what;
    }
}

// The two stretches are about 100 and 10 long. Equal time for each would make the steps differ
// about tenfold; pacing by length keeps them nearly equal.
TEST(KeyframeAnimationTests, CubicPacedValuesMoveAtOneSpeedAlongTheCurve) {
    OneLayer f;
    KeyframeAnimation a("position");
    a.values = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 10)};
    a.calculationMode = CalculationMode::CubicPaced;
    a.duration = 1;
    // The last sample falls on the end time 1. Filling forwards and staying attached keep the
    // final value showing there instead of the model's position.
    a.fillMode = FillMode::Forwards;
    a.removedOnCompletion = false;
    f.layer->add(a, "k");
    double previous = 0;
    QPointF last(0, 0);
    std::vector<double> steps;
    for (int i = 1; i <= 20; ++i) {
        const QPointF p = f.at(i / 20.0).position();
        // The straight distance between samples stands in for the length along the curve; it is a
        // little shorter round the corner, which the bound of 1.25 allows for.
        steps.push_back(std::hypot(p.x() - last.x(), p.y() - last.y()));
        last = p;
        previous = p.x();
    }
    EXPECT_NEAR(previous, 100, 1e-6);
    EXPECT_NEAR(last.y(), 10, 1e-6);
    const auto [shortest, longest] = std::minmax_element(steps.begin(), steps.end());
    EXPECT_LT(*longest / *shortest, 1.25) << "equal steps of time cover nearly equal lengths";
}

// The path is 30 + 10 = 40 long. Half the time is 20 along, still on the first line; 0.875 is 35
// along, 5 up the second.
TEST(KeyframeAnimationTests, AlongAPathByItsLength) {
    OneLayer f;
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(30, 0);
    path.lineTo(30, 10);
    KeyframeAnimation a("position");
    a.path = path;
    a.duration = 1;
    f.layer->add(a, "k");
    EXPECT_EQ(f.at(0.0).position(), QPointF(0, 0));
    const QPointF half = f.at(0.5).position();
    EXPECT_NEAR(half.x(), 20, 1e-9);
    EXPECT_NEAR(half.y(), 0, 1e-9);
    const QPointF late = f.at(0.875).position();
    EXPECT_NEAR(late.x(), 30, 1e-9);
    EXPECT_NEAR(late.y(), 5, 1e-9);
}

TEST(KeyframeAnimationTests, AlongACurvedPathStaysOnIt) {
    OneLayer f;
    BezierPath arc;
    arc.appendArc({0, 0}, 50, 0, 180, false);
    KeyframeAnimation a("position");
    a.path = arc.cgPath();
    a.calculationMode = CalculationMode::CubicPaced;
    a.duration = 1;
    f.layer->add(a, "k");
    // The half circle takes the first 157/257 of the time; the closing line the rest.
    for (double time : {0.1, 0.25, 0.5, 0.6}) {
        const QPointF p = f.at(time).position();
        // The sampled times stay below 157/257 ≈ 0.61, so the points lie on the arc and not on the
        // closing line; the tolerance leaves room for curves that approximate a circle.
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 50, 0.05) << time;
    }
    // The path is closed by the conversion, so half the time is the far end of the half circle.
    const QPointF half = f.at(0.5 * std::numbers::pi * 50 / (std::numbers::pi * 50 + 100)).position();
    EXPECT_NEAR(half.x(), 0, 0.1);
    EXPECT_NEAR(half.y(), 50, 0.1);
}

TEST(KeyframeAnimationTests, APathOnlyAnimatesPoints) {
    OneLayer f;
    KeyframeAnimation a("opacity");
    QPainterPath path;
    path.lineTo(1, 1);
    a.path = path;
    // A path yields points while opacity takes a number, so add() answers false.
    EXPECT_FALSE(f.layer->add(a, "k"));
}
