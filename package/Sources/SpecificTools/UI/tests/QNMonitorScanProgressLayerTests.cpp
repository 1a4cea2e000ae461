/*
 * Checks the ring that shows scan progress: its geometry, its drawn arc, the clamping of its
 * progress and the closing animation with its handler. RingHost puts the ring into a 40 × 40 layer
 * host driven by a test clock, so animations move only when a test advances the time. Most checks
 * compare the stored progress, which changes at once, with the presented stroke end, which follows
 * over time. stopProgressAnimation starts a finishing phase during which new progress is ignored
 * until the handler has run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SpecificTools/UI/Layers/QNMonitorScanProgressLayer.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {
namespace {

using layers::fixtures::LayerTestClock;

const QColor kArc(0x20, 0x60, 0xF0), kTrack(0xC0, 0xC0, 0xC0);

// The monitor's progress view: an unflipped 40 × 40 host whose ring fills it from its corner.
struct RingHost {
    explicit RingHost(LayerTestClock& clock) : host(clock.animator, layers::HostFlipping::Unflipped) {
        host.resize(40, 40);
        ring->setAnchorPoint(QPointF(0, 0));
        ring->setFrame(QRectF(0, 0, 40, 40));
        ring->setProgressForegroundColor(kArc);
        ring->setProgressBackgroundColor(kTrack);
        host.rootLayer()->addSublayer(ring);
    }
    // Declared before the ring, whose initialiser takes the animator from this host's root layer.
    layers::LayerHostWidget host;
    std::shared_ptr<QNMonitorScanProgressLayer> ring = std::make_shared<QNMonitorScanProgressLayer>(host.rootLayer()->animator());
};

// The value on screen at the clock's current time; strokeEnd() gives the target already while this
// one is still moving.
double shownEnd(const QNMonitorScanProgressLayer& ring) { return ring.foregroundLayer()->presentation()->number("strokeEnd"); }

// A point of the ring's middle line, on screen (y down), at `degrees` counted clockwise from 12.
QPointF onRing(double degrees) {
    // The radius is 19 because a 2 px line in a 40 px box has its middle 1 px inside the edge. For
    // example, 45° gives about (33.4, 6.6), in the upper right.
    const double a = degrees * M_PI / 180;
    return {20 + 19 * std::sin(a), 20 - 19 * std::cos(a)};
}

bool looksLike(const QColor& seen, const QColor& expected) {
    // Allows for antialiasing on the thin line. The alpha limit keeps an almost transparent pixel
    // from passing on its colour channels alone.
    return seen.alpha() > 150 && std::abs(seen.red() - expected.red()) < 50 && std::abs(seen.green() - expected.green()) < 50 &&
           std::abs(seen.blue() - expected.blue()) < 50;
}

TEST(QNMonitorScanProgressLayerTests, TheRingIsInsetByHalfTheLineWidthAndOnlyANewGeometryMovesIt) {
    LayerTestClock clock;
    RingHost h(clock);
    auto& ring = *h.ring;
    EXPECT_EQ(ring.name(), "mainLayer");
    EXPECT_EQ(ring.mask(), ring.backgroundLayer()) << "the track cuts the background to the ring";
    for (const auto& shape : {ring.backgroundLayer(), ring.foregroundLayer()}) {
        EXPECT_EQ(shape->path().boundingRect(), QRectF(1, 1, 38, 38)) << "a 38 px circle";
        EXPECT_EQ(shape->bounds(), QRectF(0, 0, 40, 40));
    }
    ring.setLineWidth(4);
    EXPECT_EQ(ring.foregroundLayer()->path().boundingRect(), QRectF(1, 1, 38, 38)) << "the width alone rebuilds nothing";
    // Setting the same bounds again is what rebuilds the paths. They now use the new width, inset
    // by 4 / 2 = 2, which leaves a 36 px circle, while the stroke width itself stays at 2.
    ring.setBounds(QRectF(0, 0, 40, 40));
    for (const auto& shape : {ring.backgroundLayer(), ring.foregroundLayer()}) {
        EXPECT_EQ(shape->path().boundingRect(), QRectF(2, 2, 36, 36));
        EXPECT_EQ(shape->value("lineWidth"), layers::Value(2.0)) << "the strokes keep the width they were made with";
    }
}

TEST(QNMonitorScanProgressLayerTests, AQuarterArcCoversTheTopRightQuadrantOnScreen) {
    LayerTestClock clock;
    RingHost h(clock);
    h.ring->setProgress(0.25);
    // Long enough for the progress animation to end; another test finds it complete after 0.3 s.
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(shownEnd(*h.ring), 0.25);
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage shot = testkit::renderWidget(h.host, ratio);
        // The samples keep 10° away from the arc's ends at 0° and 90°, where arc and track colours
        // blend.
        for (double degrees : {10.0, 45.0, 80.0}) {
            EXPECT_TRUE(looksLike(testkit::colorAt(shot, onRing(degrees)), kArc)) << degrees << "° is on the arc";
        }
        for (double degrees : {-10.0, 100.0, 180.0, 270.0}) {
            EXPECT_TRUE(looksLike(testkit::colorAt(shot, onRing(degrees)), kTrack)) << degrees << "° shows the track";
        }
        EXPECT_EQ(testkit::colorAt(shot, {20, 20}).alpha(), 0) << "nothing inside the ring";
        // The line covers radii 18 to 20, and (2, 2) is about 25.5 from the centre.
        EXPECT_EQ(testkit::colorAt(shot, {2, 2}).alpha(), 0) << "nor outside it";
    }
}

TEST(QNMonitorScanProgressLayerTests, ProgressIsClampedAndNaNIsIgnored) {
    LayerTestClock clock;
    RingHost h(clock);
    auto& ring = *h.ring;
    const struct {
        double given, kept;
    } cases[] = {{0.4, 0.4}, {1.5, 1.0}, {-0.2, 0.0}, {0.7, 0.7}, {std::numeric_limits<double>::quiet_NaN(), 0.7}};
    // The cases share one ring and their order matters: NaN is expected to leave the 0.7 set just
    // before it.
    for (const auto& c : cases) {
        ring.setProgress(c.given);
        EXPECT_EQ(ring.progress(), c.kept) << c.given;
        EXPECT_EQ(ring.foregroundLayer()->strokeEnd(), c.kept);
    }
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(shownEnd(ring), 0.7);
    // Taken before the change, so that both advanceTo calls measure from the moment the animation
    // is requested.
    const double start = clock.animator->now();
    ring.setProgress(0.1);
    clock.advanceTo(start, 0.125);
    EXPECT_GT(shownEnd(ring), 0.1) << "a change animates";
    EXPECT_LT(shownEnd(ring), 0.7);
    clock.advanceTo(start, 0.3);
    EXPECT_DOUBLE_EQ(shownEnd(ring), 0.1);
}

TEST(QNMonitorScanProgressLayerTests, FinishingRunsTheRestOfTheTurnAtTwoSecondsAWholeTurnThenCallsTheHandler) {
    // The expected time is 2 × (1 − progress) seconds: a half needs 1 s, an empty ring 2 s and a
    // full one none.
    struct Case {
        const char* what;
        std::optional<double> progress;  // none: finished before the layer was ever shown
        double seconds;                   // 0: nothing runs
    } cases[] = {{"from a half", 0.5, 1.0}, {"never shown", std::nullopt, 2.0}, {"from empty", 0.0, 2.0}, {"already full", 1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerTestClock clock;
        RingHost h(clock);
        auto& ring = *h.ring;
        if (c.progress) {
            ring.setProgress(*c.progress);
            // Lets the ordinary progress animation end first, so the finishing run starts from a
            // ring at rest.
            clock.advance(0.5);
        }
        int handled = 0;
        ring.stopProgressAnimation([&] {
            ++handled;
            EXPECT_TRUE(ring.completionAnimationInProgress()) << "the handler runs before the flag is cleared";
        });
        EXPECT_TRUE(ring.completionAnimationInProgress());
        ring.setProgress(0.2);
        EXPECT_EQ(ring.progress(), c.progress.value_or(0)) << "ignored while finishing";
        // Carries out the pending turn. For a full ring that already calls the handler; otherwise
        // the closing animation is under way and is timed from here.
        clock.settle();
        const double start = clock.animator->now();
        if (c.seconds == 0) {
            EXPECT_EQ(handled, 1) << "nothing to run: done in the next turn";
            EXPECT_TRUE(ring.foregroundLayer()->animationKeys().empty());
        } else {
            const double from = c.progress.value_or(0);
            clock.advanceTo(start, c.seconds / 2);
            // From 0.5 the run lasts 1 s, so after 0.5 s the ring shows 0.5 + 0.5 / 2 = 0.75.
            EXPECT_NEAR(shownEnd(ring), from + (1 - from) / 2, 1e-6) << "linear, halfway";
            // Looking 0.05 s before and after the end pins down the duration without relying on
            // the exact last frame.
            clock.advanceTo(start, c.seconds - 0.05);
            EXPECT_EQ(handled, 0);
            EXPECT_TRUE(ring.completionAnimationInProgress());
            clock.advanceTo(start, c.seconds + 0.05);
            EXPECT_EQ(handled, 1);
        }
        EXPECT_FALSE(ring.completionAnimationInProgress());
        // The closing run changes what is shown, not the stored value, so a ring finished from 0.5
        // falls back to 0.5 afterwards.
        EXPECT_DOUBLE_EQ(shownEnd(ring), c.progress.value_or(0)) << "the stored progress shows again";
        ring.setProgress(0.3);
        EXPECT_EQ(ring.progress(), 0.3) << "progress counts again";
    }
}

TEST(QNMonitorScanProgressLayerTests, AHandlerStillRunsWhenTheRingIsGoneAndAMissingOneIsFine) {
    LayerTestClock clock;
    int handled = 0;
    {
        RingHost h(clock);
        h.ring->stopProgressAnimation([&] { ++handled; });
        clock.settle();
        // This ring belongs to no layer tree and has no handler, and its finishing run has to cope
        // with both.
        auto second = std::make_shared<QNMonitorScanProgressLayer>(clock.animator);
        second->stopProgressAnimation(nullptr);
        clock.advance(0.5);
    }
    // Ring and host are gone by now. Three more seconds pass the end of the 2 s run, and the
    // handler must have been called exactly once; its counter lives outside the block for that
    // reason.
    clock.advance(3);
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace quorin
