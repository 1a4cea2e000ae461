/*
 * Checks the helpers that move a layer's anchor or set a property with an implicit animation. The
 * anchor tests record the outline a layer covers in its superlayer, call the helper and require
 * the same outline, because a new anchor alone would shift the layer. The setAnimated() tests look
 * at three things: whether the call was accepted, what the model holds, and whether an animation
 * is attached under the key path.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/layers/LayerHelpers.h"
#include "platform/layers/detail/Geometry.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;
using fixtures::LayerTestClock;

namespace {

// Where the layer's bounds lie in its superlayer.
QPolygonF onScreen(const Layer& layer) {
    return detail::layerToSuperlayer(layer.bounds(), layer.anchorPoint(), layer.position(), layer.transform()).map(QPolygonF(layer.bounds()));
}

// Compares corner by corner and not just the area covered, so a layer turned by half would not
// pass. The sizes are asserted first because the loop indexes both polygons.
void expectSamePlace(const QPolygonF& a, const QPolygonF& b) {
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x(), b[i].x(), 1e-9);
        EXPECT_NEAR(a[i].y(), b[i].y(), 1e-9);
    }
}

}  // namespace

TEST(LayerHelpersTests, ANewAnchorKeepsTheLayerInPlace) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    layer->setBounds({0, 0, 100, 100});
    layer->setPosition({200, 200});
    // Scaled by 2 about the middle (200, 200), the layer covers 100 to 300 each way, so its
    // corner, the new anchor, lies at (100, 100).
    layer->setTransform(Transform3D::scale(2, 2));
    const QPolygonF before = onScreen(*layer);
    setAnchorPointAndKeepPosition(*layer, {0, 0});
    EXPECT_EQ(layer->position(), QPointF(100, 100)) << "a layer scaled by 2 moves by the scaled offset";
    EXPECT_EQ(layer->anchorPoint(), QPointF(0, 0));
    expectSamePlace(onScreen(*layer), before);

    setAnchorPointAndKeepPosition(*layer, {0, 0});
    EXPECT_EQ(layer->position(), QPointF(100, 100)) << "the same anchor changes nothing";

    // A turn with unequal scales: the anchor's offset has to pass through the whole transform,
    // which one factor for both axes would not get right.
    layer->setTransform(Transform3D::rotation(0.7).scaled(1.5, 0.5));
    const QPolygonF turned = onScreen(*layer);
    setAnchorPointAndKeepPosition(*layer, {0.25, 0.9});
    expectSamePlace(onScreen(*layer), turned);
}

TEST(LayerHelpersTests, CentringTheAnchor) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    layer->setBounds({0, 0, 40, 20});
    layer->setAnchorPoint({0, 0});
    layer->setPosition({10, 10});
    centerLayerAnchor(*layer);
    EXPECT_EQ(layer->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(layer->position(), QPointF(30, 20)) << "half the bounds on from the corner";
    centerLayerAnchor(*layer);
    EXPECT_EQ(layer->position(), QPointF(30, 20)) << "already centred: nothing changes";

    // The layer now covers 60 to 100 by 80 to 100, whose middle is (80, 90).
    layer->setAnchorPoint({1, 1});
    layer->setPosition({100, 100});
    centerLayerAnchor(*layer);
    EXPECT_EQ(layer->position(), QPointF(80, 90)) << "from the far corner it stays in place too";
}

TEST(LayerHelpersTests, ATransformAnchoredToTheCentreTurnsAboutIt) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    layer->setBounds({0, 0, 40, 20});
    layer->setAnchorPoint({0, 0});
    layer->setPosition({10, 10});
    // Turned about its old anchor, the corner, the layer would land at (−30, −10) instead.
    setTransformAnchoredToCenter(*layer, Transform3D::rotation(std::numbers::pi));
    const QPolygonF placed = onScreen(*layer);
    // Half a turn about the centre covers the same rectangle.
    EXPECT_EQ(placed.boundingRect().toRect(), QRect(10, 10, 40, 20));
    // The rectangle looks the same with no turn at all, so the angle is checked as well.
    EXPECT_NEAR(layer->transform().decompose().rotationZ, std::numbers::pi, 1e-12);
}

TEST(LayerHelpersTests, SetAnimatedAnimatesFromWhatWasShown) {
    fixtures::OneLayer f;
    f.layer->setOpacity(0.2);
    f.restart();
    ASSERT_TRUE(setAnimated(*f.layer, "opacity", 1.0));
    EXPECT_DOUBLE_EQ(f.layer->opacity(), 1.0) << "the model at once";
    const auto* animation = dynamic_cast<const BasicAnimation*>(f.layer->animation("opacity"));
    ASSERT_NE(animation, nullptr);
    EXPECT_DOUBLE_EQ(animation->duration, 0.25);
    EXPECT_EQ(animation->timingFunction, CubicBezier::defaultCurve());
    // Starts from the shown 0.2 and covers the remaining 0.8 along the curve; 0.125 s is half of
    // the duration.
    EXPECT_NEAR(f.shownAt(0.125, "opacity"), 0.2 + 0.8 * CubicBezier::defaultCurve().valueAt(0.5), 1e-9);
    EXPECT_DOUBLE_EQ(f.shownAt(0.3, "opacity"), 1.0);
}

TEST(LayerHelpersTests, SetAnimatedHonoursDisabledActions) {
    struct Case {
        const char* what;
        bool disableInTransaction;
        // Key paths given to the layer. Disabling "position" covers "position.x" too, while
        // "opacity" leaves it animated.
        std::vector<std::string> disabledKeys;
        const char* keyPath;
        bool animates;
    };
    const Case cases[] = {
        {"enabled", false, {}, "position.x", true},
        {"the transaction disables actions", true, {}, "position.x", false},
        {"the layer disables the key path", false, {"position.x"}, "position.x", false},
        {"the layer disables the whole property", false, {"position"}, "position.x", false},
        {"another key path stays animated", false, {"opacity"}, "position.x", true},
    };
    for (const auto& c : cases) {
        LayerTestClock t;
        auto layer = std::make_shared<Layer>(t.animator);
        disableActionsForKeypathes(*layer, c.disabledKeys);
        t.settle();
        // Stays open while the checks run, and ends before the layer and the clock it depends on,
        // being declared after them.
        Transaction transaction(*t.animator);
        transaction.setDisableActions(c.disableInTransaction);
        ASSERT_TRUE(setAnimated(*layer, c.keyPath, 40.0)) << c.what;
        // Expected in each case: disabled actions drop the animation, not the change.
        EXPECT_DOUBLE_EQ(layer->position().x(), 40) << c.what;
        EXPECT_EQ(layer->animation(c.keyPath) != nullptr, c.animates) << c.what;
    }
}

TEST(LayerHelpersTests, SetAnimatedRefusesWhatTheLayerLacks) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    // An unknown key path and a point given for a number are both refused, and the opacity keeps
    // its 1 with no animation left behind.
    EXPECT_FALSE(setAnimated(*layer, "nothing", 1.0));
    EXPECT_FALSE(setAnimated(*layer, "opacity", QPointF(1, 1)));
    EXPECT_DOUBLE_EQ(layer->opacity(), 1.0);
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_TRUE(setAnimated(*layer, "masksToBounds", true)) << "a property that does not animate just changes";
    EXPECT_TRUE(layer->masksToBounds());
    EXPECT_TRUE(layer->animationKeys().empty());
}
