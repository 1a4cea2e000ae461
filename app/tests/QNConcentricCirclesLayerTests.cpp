/*
 * Checks how the concentric rings are sized, masked and placed, and how they spring from one
 * layout to another. Each test builds a layer on a clock it drives itself, sets the multiplier,
 * progress type and position, and lets the layer settle before reading it. Model values give the
 * layout the layer has been told to take, while presentation values give what is drawn partway
 * through an animation. Ring scale and mask centre are checked together, because one change of
 * position moves both.
 */
#include <gtest/gtest.h>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"
#include "app/tests/MainCircleTestKit.h"
#include "platform/layers/Animator.h"

namespace quorin {
namespace {

using maincircle_testing::modelOf;

// The rings in a 1000 × 600 layer (its middle at x 500).
struct Rings {
    Rings() {
        rings->setFrame(QRectF(0, 0, 1000, 600));
        t.settle();
    }
    // Declared before the layer, which takes the clock's animator while the members are being
    // initialised. In the other order the layer would read a clock that does not exist yet.
    layers::fixtures::LayerTestClock t;
    std::shared_ptr<QNConcentricCirclesLayer> rings = std::make_shared<QNConcentricCirclesLayer>(t.animator);

    double scale() const { return modelOf<double>(*rings->rings().front(), "transform.scale.x"); }
    QPointF centre() const { return rings->maskLayer()->frame().center(); }
};

TEST(QNConcentricCirclesLayerTests, NineRingsBeyondTheirContainerMaskAFadingGradient) {
    Rings r;
    EXPECT_EQ(QNConcentricCirclesLayer::circleDiameters(), (std::vector<double>{265, 319, 384, 460, 553, 666, 796, 958, 1150}));
    ASSERT_EQ(r.rings->rings().size(), 9u);
    // The widest ring shares its centre with the 200 × 200 mask: 100 - 1150 / 2 = -475. Its path
    // therefore reaches far outside the mask's own bounds.
    EXPECT_EQ(r.rings->rings().back()->path().boundingRect(), QRectF(-475, -475, 1150, 1150));
    EXPECT_EQ(r.rings->gradientLayer()->mask(), r.rings->maskLayer());
    EXPECT_EQ(r.rings->maskLayer()->bounds().size(), QSizeF(200, 200));
    EXPECT_EQ(r.rings->gradientLayer()->frame(), QRectF(0, 0, 1000, 600)) << "the gradient fills the layer";
    EXPECT_TRUE(r.rings->masksToBounds());
    EXPECT_DOUBLE_EQ(r.rings->gradientLayer()->opacity(), 0.264);
    EXPECT_EQ(modelOf<std::vector<double>>(*r.rings->gradientLayer(), "locations"), (std::vector<double>{0.01, 0.99}));
    const auto colors = modelOf<std::vector<QColor>>(*r.rings->gradientLayer(), "colors");
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].rgb(), 0xFF47485Bu);
    EXPECT_EQ(colors[1].rgb(), 0xFFC3C5CDu);
}

TEST(QNConcentricCirclesLayerTests, PositionAndProgressTypeSetScaleLineAndCentre) {
    struct Case {
        const char* name;
        std::int64_t position;
        std::int64_t progress;
        double scale;
        double centreX;
    };
    // Written as widened floats because the layer's values match the float, not the nearest
    // double. 0.85f is about 0.85000002, which EXPECT_DOUBLE_EQ would tell apart from 0.85.
    const double estimating = double(0.85f), scanning = double(0.924f);
    const std::vector<Case> cases{
        {"regular estimating", QNMainCirclePositionRegular, QNMainCircleProgressTypeEstimation, estimating, 300},
        {"regular finishing the estimate", QNMainCirclePositionRegular, QNMainCircleProgressTypeEstimationFinishing, estimating, 300},
        {"regular scanning", QNMainCirclePositionRegular, QNMainCircleProgressTypeScanning, scanning, 300},
        {"regular cleaning", QNMainCirclePositionRegular, QNMainCircleProgressTypeCleaning, scanning, 300},
        {"regular nothing found", QNMainCirclePositionRegular, QNMainCircleProgressTypeNothingFound, 1.0, 300},
        {"regular, no progress", QNMainCirclePositionRegular, QNMainCircleProgressTypeNone, 1.0, 300},
        {"shifted left", QNMainCirclePositionShiftedLeft, QNMainCircleProgressTypeEstimation, 4.2, 500 - 542},
        {"centre", QNMainCirclePositionCenter, QNMainCircleProgressTypeEstimation, 1.0, 500},
        {"background", QNMainCirclePositionBackground, QNMainCircleProgressTypeScanning, 1.0, 500},
        {"undefined", QNMainCirclePositionUndefined, QNMainCircleProgressTypeScanning, 1.0, 500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rings r;
        // The multiplier counts in half widths and matters in the Regular rows: 0.6 × 500 = 300.
        // The other positions ignore it, so shifted left stays at 500 - 542 = -42.
        r.rings->setMainCircleXCenterMultiplier(0.6);
        r.rings->setMainCircleProgressType(k.progress, false);
        r.rings->setCirclesPosition(k.position, false);
        r.t.settle();
        for (const auto& ring : r.rings->rings()) {
            EXPECT_DOUBLE_EQ(modelOf<double>(*ring, "transform.scale.x"), k.scale);
            // The transform scales the line along with the ring, so the width is divided
            // beforehand: at 4.2 it is about 0.476, and 0.476 × 4.2 is 2 again.
            EXPECT_DOUBLE_EQ(modelOf<double>(*ring, "lineWidth"), 2 / k.scale) << "drawn 2 points wide after scaling";
        }
        EXPECT_NEAR(r.centre().x(), k.centreX, 1e-9);
        EXPECT_NEAR(r.centre().y(), 300, 1e-9);
        EXPECT_TRUE(r.rings->maskLayer()->animationKeys().empty()) << "not animated: jumps";
        EXPECT_TRUE(r.rings->rings().front()->animationKeys().empty());
    }
}

TEST(QNConcentricCirclesLayerTests, AnAnimatedMoveSpringsFromWhatShowsToTheNewLayout) {
    Rings r;
    r.rings->setMainCircleXCenterMultiplier(1.0);
    r.rings->setCirclesPosition(QNMainCirclePositionRegular, false);
    r.t.settle();
    // Taken before the move, so the 0.1 seconds below count from the request and not from whatever
    // settling did.
    const double start = r.t.animator->now();
    r.rings->setCirclesPosition(QNMainCirclePositionShiftedLeft, true);
    r.t.settle();
    for (const auto& ring : r.rings->rings()) ASSERT_NE(ring->animation("transformAnimation"), nullptr);
    ASSERT_NE(r.rings->maskLayer()->animation("positionAnimation"), nullptr);
    r.t.advanceTo(start, 0.1);
    const double midway = r.rings->rings().front()->presentation()->number("transform.scale.x");
    // Strictly between the two layouts, 1.0 to 4.2 here and 500 to -42 for the mask below. A jump
    // would land on an end value.
    EXPECT_GT(midway, 1.0);
    EXPECT_LT(midway, 4.2);
    const double shownX = r.rings->maskLayer()->presentation()->position().x();
    EXPECT_LT(shownX, 500);
    EXPECT_GT(shownX, -42);
    // Interrupted: back to Regular, from the scale shown now, without a jump.
    r.rings->setCirclesPosition(QNMainCirclePositionRegular, true);
    r.t.settle();
    // The model is already back at Regular here, so only the presentation can show a jump. 0.05
    // leaves room for the little the spring may have moved.
    EXPECT_NEAR(r.rings->rings().front()->presentation()->number("transform.scale.x"), midway, 0.05);
    // Long enough for the spring to end, after which the drawn values must equal the layout.
    r.t.advance(5);
    EXPECT_DOUBLE_EQ(r.rings->rings().front()->presentation()->number("transform.scale.x"), 1.0);
    EXPECT_NEAR(r.rings->maskLayer()->presentation()->position().x(), 500, 1e-6);
}

}  // namespace
}  // namespace quorin
