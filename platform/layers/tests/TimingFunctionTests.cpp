/*
 * Checks timing curves as plain functions from time to progress, with no layer or clock involved.
 * The named curves are tested for their ends, their direction and a few known values, and a custom
 * curve for how it treats its control points.
 */
#include <gtest/gtest.h>

#include "platform/layers/TimingFunction.h"

using quorin::layers::CubicBezier;

TEST(TimingFunctionTests, CurvesRunFromNothingToEverything) {
    for (const CubicBezier& curve : {CubicBezier::linear(), CubicBezier::easeIn(), CubicBezier::easeOut(),
                                     CubicBezier::easeInEaseOut(), CubicBezier::defaultCurve()}) {
        EXPECT_DOUBLE_EQ(curve.valueAt(0), 0);
        EXPECT_DOUBLE_EQ(curve.valueAt(1), 1);
        EXPECT_DOUBLE_EQ(curve.valueAt(-1), 0) << "clamped";
        EXPECT_DOUBLE_EQ(curve.valueAt(2), 1);
        double previous = 0;
        for (int i = 1; i <= 100; ++i) {
            const double v = curve.valueAt(i / 100.0);
            // The small slack allows for rounding in the solver, not for a real step back.
            EXPECT_GE(v, previous - 1e-12) << "these curves never go back";
            previous = v;
        }
    }
}

TEST(TimingFunctionTests, ValuesOfKnownCurves) {
    struct Case {
        CubicBezier curve;
        double time, value;
    };
    // Reference values solved independently (x(s) = t by bisection on the cubic, then y(s)).
    const Case cases[] = {
        {CubicBezier::linear(), 0.3, 0.3},
        {CubicBezier::easeInEaseOut(), 0.5, 0.5},  // symmetric
        {CubicBezier::easeIn(), 0.5, 0.3153568},
        {CubicBezier::easeOut(), 0.5, 0.6846432},
        {CubicBezier::defaultCurve(), 0.5, 0.8024034},
        {CubicBezier::defaultCurve(), 0.25, 0.4085106},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.valueAt(c.time), c.value, 1e-6) << c.time;
}

// With both control times within 0 to 1 the curve's time never runs backwards, so each time has
// one value. Here -1 becomes 0 and 2 becomes 1.
TEST(TimingFunctionTests, ControlTimesOutsideTheUnitAreClamped) {
    const CubicBezier curve(-1, 0, 2, 1);
    EXPECT_DOUBLE_EQ(curve.x1(), 0);
    EXPECT_DOUBLE_EQ(curve.x2(), 1);
}
