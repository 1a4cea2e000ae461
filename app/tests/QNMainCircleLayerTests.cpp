/*
 * Checks how the main circle turns its few settings into the properties of its parts: a shadow
 * disc, a gradient fill and a container for the inner shadow. Background type, shadow type, border
 * flag and bounds are set on the circle, and the results are read from the parts. Background and
 * shadow type both write the drop shadow, so the order of those calls matters. The last test
 * follows a bounds animation from the circle down to its parts.
 */
#include <gtest/gtest.h>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleLayer.h"
#include "app/tests/MainCircleTestKit.h"
#include "platform/layers/Animator.h"

namespace quorin {
namespace {

using maincircle_testing::modelOf;
using maincircle_testing::rgbs;
using maincircle_testing::shownOf;

// The clock is declared first because the circle is built on its animator. Setting the bounds here
// gives the parts a size before a test reads them.
struct Circle {
    Circle() { circle->setBounds(QRectF(0, 0, 220, 220)); }
    layers::fixtures::LayerTestClock t;
    std::shared_ptr<QNMainCircleLayer> circle = QNMainCircleLayer::layer(t.animator);

    std::vector<QRgb> colors() const { return rgbs(modelOf<std::vector<QColor>>(*circle->gradientLayer(), "colors")); }
    QSizeF shadowOffset() const { return modelOf<QSizeF>(*circle->shadowLayer(), "shadowOffset"); }
    double shadowRadius() const { return modelOf<double>(*circle->shadowLayer(), "shadowRadius"); }
};

constexpr QRgb kWhite = 0xFFFFFFFF;

TEST(QNMainCircleLayerTests, StartsLightWithTheNormalShadowAndNoBorder) {
    Circle c;
    EXPECT_EQ(c.circle->backgroundType(), QNMainCircleBackgroundTypeLight);
    EXPECT_EQ(c.colors(), (std::vector<QRgb>{0xFFDADEE3, kWhite}));
    EXPECT_EQ(modelOf<std::vector<double>>(*c.circle->gradientLayer(), "locations"), (std::vector<double>{0, 1}));
    EXPECT_EQ(c.shadowOffset(), QSizeF(0, -10));
    EXPECT_EQ(c.shadowRadius(), 20);
    EXPECT_EQ(modelOf<QColor>(*c.circle->shadowLayer(), "shadowColor").rgba(), qRgba(0x64, 0x5D, 0x7A, 99));
    EXPECT_FALSE(c.circle->bordered());
    // The border is drawn as a shadow of the fill layer, so an opacity of 0 means no border.
    EXPECT_EQ(modelOf<double>(*c.circle->gradientLayer(), "shadowOpacity"), 0);
    EXPECT_TRUE(c.circle->innerShadowLayer()->isHidden());
    // Back to front: the shadow disc, the fill, the inner shadow's container.
    ASSERT_EQ(c.circle->sublayers().size(), 3u);
    EXPECT_EQ(c.circle->sublayers()[0], c.circle->shadowLayer());
    EXPECT_EQ(c.circle->sublayers()[1], c.circle->gradientLayer());
    EXPECT_EQ(c.circle->sublayers()[2], c.circle->innerShadowContainer());
}

TEST(QNMainCircleLayerTests, BackgroundTypesSetFillInnerShadowAndDropShadow) {
    struct Case {
        const char* name;
        std::int64_t type;
        std::vector<QRgb> colors;  // empty: the pale colours set before stay
        bool innerShadowShown;
        QSizeF offset;
        double radius;
    };
    const std::vector<Case> cases{
        {"light", QNMainCircleBackgroundTypeLight, {0xFFDADEE3, kWhite}, false, {0, -3}, 3},
        {"dark", QNMainCircleBackgroundTypeDark, {0xFF727280, 0xFF9A9AA3}, true, {0, 0}, 0},
        {"two keeps the colours", 2, {}, false, {0, -3}, 3},
        {"pale", QNMainCircleBackgroundTypePale, {0xFFE4E7EB, kWhite}, false, {0, -3}, 3},
        {"unknown keeps the colours", 7, {}, false, {0, -3}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Circle c;
        // Raised differs from the shadow of a new circle, so the offset of -3 expected below shows
        // that leaving dark restores the chosen type and not the default.
        c.circle->setShadowType(QNMainCircleShadowTypeRaised);
        c.circle->setBackgroundType(QNMainCircleBackgroundTypePale);
        c.circle->setBackgroundType(QNMainCircleBackgroundTypeDark);  // takes the shadow away first
        // Pale is set again so that a type which keeps the colours keeps something other than the
        // initial light fill or the dark one.
        c.circle->setBackgroundType(QNMainCircleBackgroundTypePale);
        c.circle->setBackgroundType(k.type);
        EXPECT_EQ(c.circle->backgroundType(), k.type);
        // An empty list stands for the pale fill just set: types 2 and 7 are stored but leave the
        // fill alone.
        EXPECT_EQ(c.colors(), k.colors.empty() ? (std::vector<QRgb>{0xFFE4E7EB, kWhite}) : k.colors);
        EXPECT_EQ(!c.circle->innerShadowLayer()->isHidden(), k.innerShadowShown);
        EXPECT_EQ(c.shadowOffset(), k.offset);
        EXPECT_EQ(c.shadowRadius(), k.radius);
    }
}

TEST(QNMainCircleLayerTests, ShadowTypesAndDarkZeroingThemUntilTheNextShadowType) {
    struct Case {
        std::int64_t type;
        QSizeF offset;
        double radius;
    };
    for (const Case& k : std::vector<Case>{{QNMainCircleShadowTypePressed, {0, -2}, 2},
                                           {QNMainCircleShadowTypeNormal, {0, -10}, 20},
                                           {QNMainCircleShadowTypeRaised, {0, -3}, 3}}) {
        SCOPED_TRACE(k.type);
        Circle c;
        c.circle->setShadowType(QNMainCircleShadowTypePressed);
        c.circle->setShadowType(k.type);
        EXPECT_EQ(c.shadowOffset(), k.offset);
        EXPECT_EQ(c.shadowRadius(), k.radius);
        c.circle->setShadowType(9);
        EXPECT_EQ(c.circle->shadowType(), 9) << "kept";
        EXPECT_EQ(c.shadowOffset(), k.offset) << "and changes nothing";
    }
    Circle c;
    c.circle->setBackgroundType(QNMainCircleBackgroundTypeDark);
    EXPECT_EQ(c.shadowOffset(), QSizeF(0, 0));
    EXPECT_EQ(c.shadowRadius(), 0);
    // A new circle already has the normal shadow, so a setter that skipped an unchanged type would
    // leave it at zero here. The background is still dark, which does not hold the shadow back.
    c.circle->setShadowType(QNMainCircleShadowTypeNormal);
    EXPECT_EQ(c.shadowOffset(), QSizeF(0, -10)) << "the next shadow type brings it back";
    EXPECT_EQ(c.shadowRadius(), 20);
}

TEST(QNMainCircleLayerTests, BoundsReachEveryPartAndTheBorderFollowsItsFlag) {
    Circle c;
    c.circle->setBounds(QRectF(0, 0, 100, 100));
    // Each part takes the circle's bounds, and a corner radius of half the width, 100 / 2 = 50,
    // makes it a disc.
    for (const layers::Layer* part : std::vector<const layers::Layer*>{c.circle->shadowLayer().get(), c.circle->gradientLayer().get(),
                                                                       c.circle->innerShadowContainer().get()}) {
        EXPECT_EQ(part->bounds(), QRectF(0, 0, 100, 100));
        EXPECT_EQ(part->cornerRadius(), 50);
        EXPECT_EQ(part->anchorPoint(), QPointF(0, 0));
    }
    EXPECT_EQ(c.circle->innerShadowLayer()->bounds(), QRectF(0, 0, 100, 100)) << "given the disc's bounds, so it shows";
    const QPainterPath frame = c.circle->innerShadowLayer()->path();
    // The frame reaches 10 points past the disc on each side, so it runs from -10 to 110.
    EXPECT_EQ(frame.boundingRect(), QRectF(-10, -10, 120, 120));
    EXPECT_FALSE(frame.contains(QPointF(50, 50))) << "even-odd: the disc is the hole";
    // At mid-height the hole's edge lies at x = -1, so -0.6 falls in the hole and -1.4 on the
    // frame.
    EXPECT_FALSE(frame.contains(QPointF(-0.6, 50))) << "the hole is a point larger than the disc";
    EXPECT_TRUE(frame.contains(QPointF(-1.4, 50)));
    EXPECT_EQ(modelOf<QPainterPath>(*c.circle->shadowLayer(), "shadowPath").boundingRect(), QRectF(0, 0, 100, 100));

    c.circle->setRoundsCorners(false);
    EXPECT_EQ(c.circle->gradientLayer()->cornerRadius(), 50) << "only at the next bounds";
    // The flag takes effect when bounds are set; with rounding still on, a width of 80 would give
    // a radius of 40.
    c.circle->setBounds(QRectF(0, 0, 80, 80));
    EXPECT_EQ(c.circle->gradientLayer()->cornerRadius(), 0);

    c.circle->setBordered(true);
    EXPECT_EQ(modelOf<double>(*c.circle->gradientLayer(), "shadowOpacity"), 1.0);
    EXPECT_EQ(modelOf<QSizeF>(*c.circle->gradientLayer(), "shadowOffset"), QSizeF(0, -1));
    EXPECT_EQ(modelOf<QColor>(*c.circle->gradientLayer(), "shadowColor").rgba(), qRgba(0x4B, 0x44, 0x62, 158));
    c.circle->setBordered(false);
    EXPECT_EQ(modelOf<double>(*c.circle->gradientLayer(), "shadowOpacity"), 0.0);
}

TEST(QNMainCircleLayerTests, ABoundsAnimationRunsOnEveryPartAndAsAPathOnTheInnerShadow) {
    Circle c;
    c.t.settle();
    const double start = c.t.animator->now();
    layers::BasicAnimation grow("bounds");
    grow.from = QRectF(0, 0, 220, 220);
    grow.to = QRectF(0, 0, 420, 420);
    grow.duration = 1;
    // The model gets the final bounds too, because an animation changes only what is shown and the
    // layer falls back to its model afterwards.
    c.circle->setBounds(QRectF(0, 0, 420, 420));
    ASSERT_TRUE(c.circle->addAnimation(grow, "bounds"));
    layers::BasicAnimation fade("opacity");
    // Without an end value the fade runs to the layer's own opacity of 1, so it shows 0.5 halfway.
    fade.from = 0.0;
    fade.duration = 1;
    ASSERT_TRUE(c.circle->addAnimation(fade, "fade"));
    c.t.advanceTo(start, 0.5);
    for (const layers::Layer* part : std::vector<const layers::Layer*>{c.circle.get(), c.circle->shadowLayer().get(), c.circle->gradientLayer().get(),
                                                                       c.circle->innerShadowContainer().get(), c.circle->innerShadowLayer().get()}) {
        // Halfway from 220 to 420 is 320, on the circle and its parts alike, so they stay aligned
        // while growing.
        EXPECT_NEAR(shownOf<QRectF>(*part, "bounds").width(), 320, 1e-9);
    }
    // A path does not stretch with its layer's bounds, so the inner shadow needs a second
    // animation, on its path, beside the one on its bounds.
    ASSERT_NE(c.circle->innerShadowLayer()->animation("pathAnimation"), nullptr);
    EXPECT_EQ(static_cast<const layers::PropertyAnimation*>(c.circle->innerShadowLayer()->animation("pathAnimation"))->keyPath, "path");
    EXPECT_EQ(static_cast<const layers::PropertyAnimation*>(c.circle->innerShadowLayer()->animation("bounds"))->keyPath, "bounds");
    // The disc's 320 plus 10 points on each side gives 340.
    EXPECT_NEAR(shownOf<QPainterPath>(*c.circle->innerShadowLayer(), "path").boundingRect().width(), 340, 1e-6)
        << "the frame grows with the disc";
    EXPECT_EQ(c.circle->gradientLayer()->animation("fade"), nullptr) << "only bounds reach the parts";
    EXPECT_NEAR(c.circle->presentation()->opacity(), 0.5, 1e-9);
}

}  // namespace
}  // namespace quorin
