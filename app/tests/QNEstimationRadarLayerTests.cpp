/*
 * Drives the radar layer on a simulated clock through its life: a delayed start, a sweep that
 * turns once in five seconds, dots that fade along the rings, and the closing turn after a stop.
 * Tests build a Radar, start it, move time with at() and read the layer tree between steps. Where
 * the choice of ring matters, a scripted random source makes the radii predictable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNEstimationRadarLayer.h"
#include "app/tests/MainCircleTestKit.h"
#include "platform/layers/Animator.h"

namespace quorin {
namespace {

using maincircle_testing::scriptedRandom;
using maincircle_testing::tinyImages;

constexpr double kPi = std::numbers::pi;

// Start is read only after the layers have settled, so the times in the tests do not include the
// work of attaching the radar.
struct Radar {
    explicit Radar(QNEstimationRadarLayer::RandomSource random = {}) {
        radar = std::make_shared<QNEstimationRadarLayer>(t.animator, tinyImages(), std::move(random));
        radar->setDiameters(QNConcentricCirclesLayer::circleDiameters());
        root->addSublayer(radar);
        t.settle();
        start = t.animator->now();
    }
    // Takes a time since start and advances by the difference, so calls must come in rising order:
    // after at(0.5), at(1.75) moves on 1.25 s.
    void at(double seconds) { maincircle_testing::advanceInFrames(t, start + seconds - t.animator->now()); }
    // The dots now, by the layers that are not the sweep.
    std::vector<layers::LayerPtr> dots() const {
        std::vector<layers::LayerPtr> out;
        for (const auto& sublayer : radar->sublayers()) {
            if (sublayer != radar->progressEstimationLayer()) out.push_back(sublayer);
        }
        return out;
    }

    // Declared before root because root's initializer already uses its animator; it is also
    // destroyed after the layers.
    layers::fixtures::LayerTestClock t;
    layers::LayerPtr root = std::make_shared<layers::Layer>(t.animator);
    std::shared_ptr<QNEstimationRadarLayer> radar;
    double start = 0;
    int completions = 0;
    std::function<void()> count() {
        return [this] { ++completions; };
    }
};

TEST(QNEstimationRadarLayerTests, TheSweepAndTheAngleTurnTogetherAfterHalfASecond) {
    Radar r;
    r.radar->startRadarAnimation();
    r.at(0.49);
    EXPECT_EQ(r.radar->progressEstimationLayer(), nullptr);
    r.at(0.5);
    ASSERT_NE(r.radar->progressEstimationLayer(), nullptr);
    EXPECT_TRUE(r.radar->animationStarted());
    EXPECT_EQ(r.radar->progressEstimationLayer()->bounds().size(), QSizeF(1560, 1560));
    r.at(0.5 + 1.25);
    EXPECT_NEAR(r.radar->shownRotationAngle(), -kPi / 2, 1e-6) << "a quarter turn clockwise in 1.25 s";
    EXPECT_NEAR(r.radar->progressEstimationLayer()->presentation()->number("transform.rotation.z"), -kPi / 2, 1e-6);
    // 6.25 s is one turn of 5 s plus 1.25 s; the angle begins again at 0, so it is not -5π/2.
    r.at(0.5 + 6.25);
    EXPECT_NEAR(r.radar->shownRotationAngle(), -kPi / 2, 1e-6) << "and again every turn";
}

TEST(QNEstimationRadarLayerTests, EveryStopCompletesOnce) {
    struct Case {
        const char* name;
        double stopAt;         // seconds after the start
        // A whole closing turn takes 1.5 s and a partial one its share: half a turn left gives 0.5
        // * 1.5 = 0.75, three quarters give 1.125. At angle 0 nothing is left to close, so the
        // handler runs inside the stop call.
        double closingTurn;    // 0: the handler runs at once
        bool sweepEverShown;
    };
    const std::vector<Case> cases{
        {"while waiting for the start", 0.3, 0, false},
        {"at angle 0, as the sweep begins", 0.5, 0, true},
        {"half a turn in", 0.5 + 2.5, 0.75, true},
        {"a quarter turn in", 0.5 + 1.25, 1.125, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Radar r;
        r.radar->startRadarAnimation();
        r.at(k.stopAt);
        EXPECT_EQ(r.radar->progressEstimationLayer() != nullptr, k.sweepEverShown);
        r.radar->stopRadarAnimationWithCompletionHandler(r.count());
        if (k.closingTurn == 0) {
            EXPECT_EQ(r.completions, 1) << "at once";
        } else {
            EXPECT_EQ(r.completions, 0);
            EXPECT_TRUE(r.radar->runningCompletionAnimation());
            r.at(k.stopAt + k.closingTurn - 0.01);
            EXPECT_EQ(r.completions, 0);
            EXPECT_LT(r.radar->shownRotationAngle(), -1.8 * kPi) << "nearly round";
            r.at(k.stopAt + k.closingTurn + 0.01);
            EXPECT_EQ(r.completions, 1) << "when the closing turn ends";
            EXPECT_TRUE(r.radar->sublayers().empty()) << "sweep and dots are gone";
            EXPECT_EQ(r.radar->progressEstimationLayer(), nullptr);
            EXPECT_FALSE(r.radar->animationStarted());
        }
        // In the waiting case this passes the 0.5 s mark, so a start that survived the stop would
        // show here.
        r.at(k.stopAt + 5);
        EXPECT_EQ(r.completions, 1) << "never twice";
        if (!k.sweepEverShown) EXPECT_EQ(r.radar->progressEstimationLayer(), nullptr) << "the cancelled start did nothing";
    }
}

TEST(QNEstimationRadarLayerTests, DotsComeOncePer15DegreesOnTheRingsOfTheirBand) {
    // The n-th dot draws n: its ring is n modulo the band's ring count.
    std::vector<std::uint32_t> counter(64);
    for (std::uint32_t i = 0; i < counter.size(); ++i) counter[i] = i;
    Radar r(scriptedRandom(counter));
    const auto& diameters = QNConcentricCirclesLayer::circleDiameters();
    r.radar->startRadarAnimation();
    // Shared pointers keep faded dots alive, so no new dot can reuse an address and be missed, and
    // their frames stay readable below.
    std::vector<layers::LayerPtr> seen;
    for (int frame = 0; frame <= 330; ++frame) {
        r.at(0.5 + frame / 60.0);
        for (const auto& dot : r.dots()) {
            if (std::find(seen.begin(), seen.end(), dot) == seen.end()) seen.push_back(dot);
        }
    }
    ASSERT_GE(seen.size(), 20u);
    // 330 frames are 5.5 s, or 396 degrees. At 1.2 degrees a frame, the first one past 15 degrees
    // is at 15.6, so about 25 dots fit.
    EXPECT_LE(seen.size(), 25u) << "one turn and a little: at most one dot per 15 degrees";
    double previousTheta = kPi / 2;
    for (std::size_t n = 0; n < seen.size(); ++n) {
        SCOPED_TRACE(n);
        const QPointF centre = seen[n]->frame().center();
        const double radius = std::hypot(centre.x(), centre.y());
        // The dot's direction, as the angle turned from 12 o'clock clockwise (θ = a + π/2).
        double theta = std::atan2(centre.y(), centre.x());
        // The sweep runs from π/2 down to -3π/2 but atan2 goes up to π, so the upper left quadrant
        // moves down a turn: 135 degrees becomes -225.
        if (theta > kPi / 2 + 1e-9) theta -= 2 * kPi;
        const double magnitude = std::abs(theta);
        // Dot 11 comes near θ = -97 degrees, in the band with five rings, so it sits on ring 11 %
        // 5 = 1; elsewhere the divisor is 8.
        const std::size_t rings = magnitude > 75 * kPi / 180 && magnitude < 300 * kPi / 180 ? 5 : 8;
        EXPECT_NEAR(radius, double(float(diameters[n % rings]) / 2), 1e-6);
        EXPECT_LT(radius, 1150.0 / 2) << "never on the largest ring";
        if (n > 0 && n < seen.size() - 1) {
            double step = previousTheta - theta;
            // From -268.8 to 75.6 degrees the difference is -344.4; adding 360 gives the step of
            // 15.6.
            if (step < 0) step += 2 * kPi;  // the next turn began
            EXPECT_GT(step, kPi / 12 - 1e-9) << "more than 15 degrees after the last dot";
            EXPECT_LT(step, kPi / 12 + 0.05) << "within a frame of it";
        }
        previousTheta = theta;
        EXPECT_EQ(seen[n]->bounds().size(), QSizeF(20, 20));
    }
    EXPECT_LT(r.dots().size(), 12u) << "dots fade away in 2 s and are removed";
}

TEST(QNEstimationRadarLayerTests, DotsKeepComingDuringTheClosingTurnAndFadeQuickerWhenFirstMadeThen) {
    Radar r;
    r.radar->startRadarAnimation();
    r.at(0.5 + 0.1);
    EXPECT_TRUE(r.dots().empty()) << "7 degrees: no dot yet";
    r.radar->stopRadarAnimationWithCompletionHandler(r.count());
    // 0.1 s of sweep is 2 percent of a turn, so the closing turn takes 0.98 * 1.5 = 1.47 s.
    const double closing = (2 * kPi - 0.1 / 5 * 2 * kPi) / (2 * kPi) * 1.5;
    std::set<layers::Layer*> seen;
    // Ends before the closing turn does, because the dots are then removed with the sweep.
    for (int frame = 1; frame * 0.02 < closing - 0.02; ++frame) {
        r.at(0.6 + frame * 0.02);
        for (const auto& dot : r.dots()) {
            seen.insert(dot.get());
            ASSERT_NE(dot->animation("opacity"), nullptr);
            EXPECT_DOUBLE_EQ(dot->animation("opacity")->duration, 0.5);
        }
    }
    EXPECT_GE(seen.size(), 10u);
    r.at(0.6 + closing + 0.02);
    EXPECT_EQ(r.completions, 1);
    EXPECT_TRUE(r.radar->sublayers().empty());
}

TEST(QNEstimationRadarLayerTests, ARadarDroppedBeforeItsStartStartsNothing) {
    Radar r;
    std::weak_ptr<QNEstimationRadarLayer> weak = r.radar;
    r.radar->startRadarAnimation();
    r.radar->removeFromSuperlayer();
    r.radar.reset();
    EXPECT_TRUE(weak.expired()) << "the delayed start does not hold it";
    r.at(1);
    EXPECT_TRUE(r.root->sublayers().empty());
}

TEST(QNEstimationRadarLayerTests, FewerRingsThanABandAllowsKeepEveryDotOnARing) {
    Radar r(scriptedRandom({7, 6, 5, 4, 3, 2, 1, 0}));
    // Two rings are fewer than the five or eight of a band, so draws up to 7 must still land on
    // one of them. The frames cover a full turn and so both bands.
    r.radar->setDiameters({265, 319});
    r.radar->startRadarAnimation();
    std::set<double> radii;
    for (int frame = 0; frame <= 300; ++frame) {
        r.at(0.5 + frame / 60.0);
        for (const auto& dot : r.dots()) radii.insert(std::round(std::hypot(dot->frame().center().x(), dot->frame().center().y()) * 2));
    }
    EXPECT_EQ(radii, (std::set<double>{265, 319}));
}

}  // namespace
}  // namespace quorin
