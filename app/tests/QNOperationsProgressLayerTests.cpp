/*
 * Checks how a progress layer swaps its parts (a radar, a ring and a rotating image) as its type
 * changes, and when the handler passed with each change runs. Time comes from a test clock, so
 * animations are stepped to exact moments and shown values can be compared with model values. Most
 * tests set a type, let the turn settle, then read the current parts. Others follow values that
 * wait for a hidden ring, a closing fill, and a radar that is still finishing while its successor
 * starts. The last one covers the position spring helper on a bare layer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNLayerSpring.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNOperationsProgressLayer.h"
#include "app/tests/MainCircleTestKit.h"
#include "platform/layers/Animator.h"

namespace quorin {
namespace {

using maincircle_testing::modelOf;
using maincircle_testing::rgbs;
using maincircle_testing::shownOf;
using maincircle_testing::tinyImages;

// The layer is placed under a root and settled before the test body runs, so later changes start
// from a finished first state.
struct Operations {
    Operations() {
        ops->setBounds(QRectF(0, 0, 2400, 2400));
        root->addSublayer(ops);
        t.settle();
    }
    // Sets the type and answers how often its handler ran before this turn ended.
    int set(std::int64_t type) {
        // The count runs on over all calls, so a caller subtracts an earlier reading: 2 before and
        // 3 after means one call. The handler captures this fixture, which therefore has to live
        // as long as the layer can still call it.
        ops->setMainCircleProgressType(type, true, [this] { ++handled; });
        const int now = handled;
        return now;
    }
    double since(double origin) const { return t.animator->now() - origin; }

    // Declared first because the root and the progress layer are both built with its animator.
    layers::fixtures::LayerTestClock t;
    layers::LayerPtr root = std::make_shared<layers::Layer>(t.animator);
    std::shared_ptr<QNOperationsProgressLayer> ops = std::make_shared<QNOperationsProgressLayer>(t.animator, tinyImages());
    int handled = 0;
};

// Packs the gradient's colours as alpha, red, green, blue, so an opaque colour starts with 0xFF in
// the expectations.
std::vector<QRgb> ringColors(const QNProgressLayer& ring) { return rgbs(modelOf<std::vector<QColor>>(*ring.gradientLayer(), "colors")); }

TEST(QNOperationsProgressLayerTests, EachTypeShowsItsPartsAndCallsItsHandlerOnce) {
    struct Case {
        const char* name;
        // Types set beforehand, in order, to bring the layer into the state the row starts from.
        std::vector<std::int64_t> before;
        std::int64_t type;
        // Counts the calls made during the set itself. A finishing type that has to wait for its
        // animation has 0 here and gets its call later.
        int handlerCallsAtOnce;
        bool radar, ring, rotating;
        std::int64_t ringType;  // when there is a ring
        double ringSide;
    };
    // Rings next to a rotating image are 238 wide and those without one 226. Undefined, the
    // unknown 42 and a repeated type call no handler and leave the earlier parts in place. The
    // finishing of an estimation is immediate here because no sweep has begun yet.
    const std::vector<Case> cases{
        {"none", {}, QNMainCircleProgressTypeNone, 1, false, false, false, 0, 0},
        {"estimation", {}, QNMainCircleProgressTypeEstimation, 1, true, false, false, 0, 0},
        {"estimation finishing before the sweep", {QNMainCircleProgressTypeEstimation}, QNMainCircleProgressTypeEstimationFinishing, 1, false,
         false, false, 0, 0},
        {"scanning", {}, QNMainCircleProgressTypeScanning, 1, false, true, true, QNProgressRingTypeScanning, 238},
        {"scanning finishing", {QNMainCircleProgressTypeScanning}, QNMainCircleProgressTypeScanningFinishing, 0, false, true, true,
         QNProgressRingTypeScanning, 238},
        {"cleaning", {}, QNMainCircleProgressTypeCleaning, 1, false, true, true, QNProgressRingTypeCleaning, 238},
        {"cleanup complete", {QNMainCircleProgressTypeCleaning}, QNMainCircleProgressTypeCleanupComplete, 1, false, true, false,
         QNProgressRingTypeCleaning, 226},
        {"nothing cleaned", {QNMainCircleProgressTypeCleaning}, QNMainCircleProgressTypeNothingCleaned, 1, false, true, false,
         QNProgressRingTypeNothingCleaned, 226},
        {"nothing found", {}, QNMainCircleProgressTypeNothingFound, 1, false, true, false, QNProgressRingTypeCleaning, 226},
        {"none after scanning", {QNMainCircleProgressTypeScanning}, QNMainCircleProgressTypeNone, 1, false, false, false, 0, 0},
        {"undefined runs nothing", {QNMainCircleProgressTypeScanning}, QNMainCircleProgressTypeUndefined, 0, false, true, true,
         QNProgressRingTypeScanning, 238},
        {"an unknown type runs nothing", {QNMainCircleProgressTypeScanning}, 42, 0, false, true, true, QNProgressRingTypeScanning, 238},
        {"the same type twice", {QNMainCircleProgressTypeCleaning}, QNMainCircleProgressTypeCleaning, 0, false, true, true,
         QNProgressRingTypeCleaning, 238},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Operations o;
        for (std::int64_t type : k.before) o.set(type);
        o.t.settle();
        // Read after the preparing types have settled, so their handler calls are not counted for
        // the type under test.
        const int before = o.handled;
        EXPECT_EQ(o.set(k.type) - before, k.handlerCallsAtOnce);
        o.t.settle();
        EXPECT_EQ(o.ops->currentRadar() != nullptr, k.radar);
        EXPECT_EQ(o.ops->currentRing() != nullptr, k.ring);
        EXPECT_EQ(o.ops->currentRotatingLayer() != nullptr, k.rotating);
        for (const auto& sublayer : o.ops->sublayers()) {
            EXPECT_TRUE(sublayer == o.ops->currentRadar() || sublayer == o.ops->currentRing() || sublayer == o.ops->currentRotatingLayer())
                << "nothing dropped stays in the tree";
        }
        if (k.radar) {
            EXPECT_FALSE(o.ops->currentRadar()->isHidden());
            // The scale is a single-precision 0.85 widened to double, about 0.8500000238.
            // Comparing with a plain 0.85 would fail.
            EXPECT_DOUBLE_EQ(modelOf<double>(*o.ops->currentRadar(), "transform.scale.x"), double(0.85f));
        }
        if (k.ring) {
            const QNProgressLayer& ring = *o.ops->currentRing();
            EXPECT_FALSE(ring.isHidden());
            EXPECT_EQ(ring.progressType(), k.ringType);
            EXPECT_EQ(ring.bounds().size(), QSizeF(k.ringSide, k.ringSide));
            // The last pair belongs to the nothing-cleaned ring. The nothing-found row uses the
            // cleaning ring type and so expects the cleaning colours.
            const std::vector<QRgb> colours = k.ringType == QNProgressRingTypeScanning  ? std::vector<QRgb>{0xFFA1ABFF, 0xFF31DEFF}
                                              : k.ringType == QNProgressRingTypeCleaning ? std::vector<QRgb>{0xFF93FFE0, 0xFFA6FF4B}
                                                                                         : std::vector<QRgb>{0xFFFF6C6B, 0xFFFFB757};
            EXPECT_EQ(ringColors(ring), colours);
        }
        if (k.rotating) {
            const layers::Layer& rotating = *o.ops->currentRotatingLayer();
            EXPECT_NE(rotating.animation("opacityAnimation"), nullptr);
            EXPECT_NE(rotating.animation("rotationAnimation"), nullptr);
            EXPECT_NE(rotating.contents(), nullptr);
        }
        // Long enough for the closing fill to end. From an empty ring at 0.5 a second it needs 2
        // seconds.
        o.t.advance(10);
        // Only the scanning-finishing row still has a call to come. In the other rows a later call
        // would be one too many.
        const int later = k.type == QNMainCircleProgressTypeScanningFinishing ? 1 : 0;
        EXPECT_EQ(o.handled - before, k.handlerCallsAtOnce + later) << "once in all";
    }
}

TEST(QNOperationsProgressLayerTests, AHiddenRingKeepsOneWaitingValueAndZeroIsNone) {
    Operations o;
    // No type has been set yet, so the value creates the ring but leaves it hidden, and the number
    // waits in hiddenProgress.
    o.ops->setProgressValue(0.3);
    QNProgressLayer& ring = *o.ops->currentRing();
    EXPECT_TRUE(ring.isHidden());
    EXPECT_DOUBLE_EQ(ring.hiddenProgress(), 0.3);
    EXPECT_DOUBLE_EQ(ring.maskLayer()->strokeEnd(), 0) << "not shown while hidden";
    // Showing the ring moves the waiting value to the mask and resets the store to 0.
    o.set(QNMainCircleProgressTypeScanning);
    EXPECT_DOUBLE_EQ(ring.maskLayer()->strokeEnd(), 0.3);
    EXPECT_DOUBLE_EQ(ring.hiddenProgress(), 0);
    // The gradient image turns behind the ring even though the ring came first.
    const auto& parts = o.ops->sublayers();
    // Sublayers later in the list are drawn in front, so a smaller index means further back.
    const auto at = [&](const layers::LayerPtr& l) { return std::find(parts.begin(), parts.end(), l) - parts.begin(); };
    EXPECT_LT(at(o.ops->currentRotatingLayer()), at(o.ops->currentRing()));

    ring.setHidden(true);
    // The 0.6 waits while the ring is hidden, then the 0 replaces it. As 0 stands for nothing
    // waiting, showing the ring applies neither and it keeps 0.3.
    ring.setProgressValue(0.6);
    ring.setProgressValue(0);
    ring.setHidden(false);
    EXPECT_DOUBLE_EQ(ring.maskLayer()->strokeEnd(), 0.3) << "a waiting 0 is no value";
    EXPECT_DOUBLE_EQ(ring.progressValue(), 0.3);
}

TEST(QNOperationsProgressLayerTests, ProgressValuesAreClampedAndNaNIgnored) {
    struct Case {
        double value, expected;
    };
    Operations o;
    o.set(QNMainCircleProgressTypeScanning);
    // The rows share one layer and run in order. The NaN row expects 0.0 because that is what the
    // clamped -0.2 left behind.
    for (const Case& k : std::vector<Case>{{0.5, 0.5}, {1.7, 1.0}, {-0.2, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
        SCOPED_TRACE(k.value);
        o.ops->setProgressValue(k.value);
        EXPECT_DOUBLE_EQ(o.ops->progressValue(), k.expected);
        EXPECT_DOUBLE_EQ(o.ops->currentRing()->maskLayer()->strokeEnd(), k.expected);
    }
}

TEST(QNOperationsProgressLayerTests, TheClosingFillFromPointFourLastsOnePointTwoSecondsAndIgnoresValues) {
    Operations o;
    o.set(QNMainCircleProgressTypeScanning);
    o.ops->setProgressValue(0.4);
    // Gives the ring time to reach 0.4 on screen, because the closing fill is measured from the
    // shown value.
    o.t.advance(1);
    const QNProgressLayer& ring = *o.ops->currentRing();
    ASSERT_DOUBLE_EQ(shownOf<double>(*ring.maskLayer(), "strokeEnd"), 0.4);
    const double start = o.t.animator->now();
    EXPECT_EQ(o.set(QNMainCircleProgressTypeScanningFinishing), 1) << "only Scanning's so far";
    EXPECT_TRUE(ring.completionAnimationInProgress());
    // The remaining 0.6 at 0.5 a second takes 1.2 seconds. After 0.6 seconds the ring shows 0.4 +
    // 0.6 * 0.5 = 0.7.
    o.t.advanceTo(start, 0.6);
    EXPECT_NEAR(shownOf<double>(*ring.maskLayer(), "strokeEnd"), 0.7, 1e-6) << "linear, 0.5 a second";
    o.ops->setProgressValue(0.9);
    EXPECT_DOUBLE_EQ(ring.progressValue(), 0.4) << "ignored while closing";
    // The two checks at 1.19 and 1.21 enclose the end at 1.2 seconds, so a handler that runs early
    // or late fails one of them.
    o.t.advanceTo(start, 1.19);
    EXPECT_EQ(o.handled, 1) << "only Scanning's";
    o.t.advanceTo(start, 1.21);
    EXPECT_EQ(o.handled, 2);
    EXPECT_FALSE(ring.completionAnimationInProgress());
    // The fill is an animation on top of an unchanged model, so once it is gone the ring shows 0.4
    // again.
    EXPECT_DOUBLE_EQ(shownOf<double>(*ring.maskLayer(), "strokeEnd"), 0.4) << "the model never changed";
}

TEST(QNOperationsProgressLayerTests, AStopAndARestartWithinTheClosingTurnShowAFreshRadar) {
    Operations o;
    o.set(QNMainCircleProgressTypeEstimation);
    // Held weakly, so the test does not keep the radar alive and can check at the end that it was
    // released.
    std::weak_ptr<QNEstimationRadarLayer> first = o.ops->currentRadar();
    maincircle_testing::advanceInFrames(o.t, 3.0);  // 2.5 s of sweep: half a turn
    const int before = o.handled;
    // The sweep is under way, so the radar stops being the current one at once but stays in the
    // tree until its turn closes.
    o.set(QNMainCircleProgressTypeEstimationFinishing);
    EXPECT_EQ(o.ops->currentRadar(), nullptr) << "detached at once";
    maincircle_testing::advanceInFrames(o.t, 0.2);
    o.set(QNMainCircleProgressTypeEstimation);
    const auto second = o.ops->currentRadar();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.lock()) << "never the dying one";
    // The old and the new radar are in the tree together. The old one must later take out itself
    // and not whichever radar is current by then.
    EXPECT_EQ(o.ops->sublayers().size(), 2u) << "the first still finishes its turn";
    maincircle_testing::advanceInFrames(o.t, 0.6);
    // Counted from before the stop: one call for the finishing type, held back until the closing
    // turn ended, and one for the restart.
    EXPECT_EQ(o.handled - before, 2) << "the finishing handler when the closing turn ended, and the restart's";
    ASSERT_EQ(o.ops->sublayers().size(), 1u);
    EXPECT_EQ(o.ops->sublayers().front(), second) << "the first stop removed only its own radar";
    EXPECT_TRUE(first.expired());
    maincircle_testing::advanceInFrames(o.t, 0.5);
    EXPECT_NE(second->progressEstimationLayer(), nullptr) << "the new radar sweeps";
}

TEST(QNOperationsProgressLayerTests, OnlyTheRingFollowsTheCircleScaleFromTheScaleItShows) {
    Operations o;
    // Three types are set without settling in between, so the ring and the rotating image have to
    // come out right after a radar dropped in the same turn.
    o.set(QNMainCircleProgressTypeEstimation);
    o.set(QNMainCircleProgressTypeEstimationFinishing);
    o.set(QNMainCircleProgressTypeScanning);
    o.t.settle();
    // Without animation the scale is simply the model value, which gives the spring below a known
    // start of 0.5.
    o.ops->setMainCircleScale(0.5, false);
    o.t.settle();
    EXPECT_DOUBLE_EQ(modelOf<double>(*o.ops->currentRing(), "transform.scale.x"), 0.5);
    EXPECT_DOUBLE_EQ(modelOf<double>(*o.ops->currentRotatingLayer(), "transform.scale.x"), 1.0);
    const double start = o.t.animator->now();
    o.ops->setMainCircleScale(2.0, true);
    o.t.settle();
    // The cast gives null if the animation under this key is missing or is not a spring, and the
    // assertion then stops the test before it is read.
    const auto* spring = dynamic_cast<const layers::SpringAnimation*>(o.ops->currentRing()->animation("scaleAnimation"));
    ASSERT_NE(spring, nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(*spring->from), 0.5);
    o.t.advanceTo(start, 0.1);
    const double between = o.ops->currentRing()->presentation()->number("transform.scale.x");
    EXPECT_GT(between, 0.5);
    EXPECT_LT(between, 2.0);
    // The model already stands at 2.0 while the ring shows something smaller. Starting from the
    // model would make the ring jump, so the new spring has to start from the shown value.
    o.ops->setMainCircleScale(1.0, true);
    const auto* again = dynamic_cast<const layers::SpringAnimation*>(o.ops->currentRing()->animation("scaleAnimation"));
    EXPECT_NEAR(std::get<double>(*again->from), between, 1e-9) << "an interrupted scale goes on from where it shows";
}

TEST(QNOperationsProgressLayerTests, ASpringByPositionSettlesAtTheNewPositionFromTheShownOne) {
    layers::fixtures::LayerTestClock t;
    auto layer = std::make_shared<layers::Layer>(t.animator);
    t.settle();
    const double start = t.animator->now();
    // Called without spring settings, so the damping of 16 and stiffness of 314 checked below are
    // the defaults.
    applySpringByPosition(*layer, QPointF(100, 0));
    EXPECT_EQ(layer->position(), QPointF(100, 0)) << "the model moves at once";
    const auto* spring = dynamic_cast<const layers::SpringAnimation*>(layer->animation("position"));
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->damping, 16);
    EXPECT_EQ(spring->stiffness, 314);
    // A shorter duration would cut the spring off before it came to rest.
    EXPECT_DOUBLE_EQ(spring->duration, spring->settlingDuration());
    t.advanceTo(start, 0.05);
    const double x = layer->presentation()->position().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 100);
    // The model is at 100 when this spring is added, but the layer still shows x. The key "back"
    // differs from the first spring's "position".
    applySpringByPosition(*layer, QPointF(0, 0), 16, 314, "back");
    t.settle();
    EXPECT_NEAR(layer->presentation()->position().x(), x, 1.0) << "the second spring starts where the first showed";
    t.advance(5);
    // After 5 more seconds both springs have ended, and the shown position is the model's again.
    EXPECT_TRUE(layer->animationKeys().empty()) << "removed when settled";
    EXPECT_EQ(layer->presentation()->position(), QPointF(0, 0));
}

}  // namespace
}  // namespace quorin
