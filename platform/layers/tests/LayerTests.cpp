/*
 * Checks the layer model without rendering: values by key path, the tree and who keeps it alive,
 * frames, hit testing and keys declared at run time. Model values can be read back as soon as they
 * are set. Animated values are a separate, presented state, read after the clock has been settled
 * and moved, and they leave the model as it was. Every test makes its own clock and animator, so
 * nothing carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/layers/CustomLayer.h"
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;
using fixtures::LayerTestClock;

TEST(LayerTests, KeyPathsWriteAndReadParts) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    // Starting values differ from what the cases write, so a part that should stay put can be told
    // apart: writing position.x as 5 must keep the y of 2.
    layer->setPosition({1, 2});
    layer->setBounds({0, 0, 10, 20});
    struct Case {
        const char* keyPath;
        Value value;
        const char* readBack;
        Value expected;
    };
    const Case cases[] = {
        {"position.x", 5.0, "position", QPointF(5, 2)},
        {"bounds.size.width", 30.0, "bounds", QRectF(0, 0, 30, 20)},
        {"bounds.origin", QPointF(-1, -2), "bounds.origin.y", -2.0},
        {"shadowOffset.height", 4.0, "shadowOffset", QSizeF(0, 4)},
        {"transform.rotation.z", 0.5, "transform.rotation", 0.5},
        {"transform.scale", 2.0, "transform.scale.z", 2.0},
        {"transform.translation", QSizeF(3, 4), "transform.translation.y", 4.0},
        {"opacity", 1, "opacity", 1.0},  // an int stands for a number
    };
    // All cases act on one layer in table order. The scale is written after the rotation, which
    // lets the last check see whether the turn survived.
    for (const auto& c : cases) {
        ASSERT_TRUE(layer->setValue(c.keyPath, c.value)) << c.keyPath;
        auto read = layer->value(c.readBack);
        ASSERT_TRUE(read) << c.readBack;
        EXPECT_TRUE(valuesEqual(*read, c.expected)) << c.keyPath << " read as " << c.readBack;
    }
    EXPECT_NEAR(layer->transform().decompose().rotationZ, 0.5, 1e-12) << "the scale kept the turn";
}

TEST(LayerTests, KeyPathsOfTheWrongKindAreRefused) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    // Each refusal has its own cause: a colour for a number, an unknown key, a part of a plain
    // number, and a point where a size belongs.
    EXPECT_FALSE(layer->setValue("opacity", QColor(Qt::red)));
    EXPECT_FALSE(layer->setValue("nothing", 1.0));
    EXPECT_FALSE(layer->setValue("opacity.x", 1.0));
    EXPECT_FALSE(layer->setValue("bounds.size", QPointF(1, 1)));
    EXPECT_FALSE(layer->setValue("fillColor", QColor(Qt::red))) << "a plain layer has no fill";
    // The refused writes left the default opacity alone.
    EXPECT_DOUBLE_EQ(layer->opacity(), 1.0);
    auto shape = std::make_shared<ShapeLayer>(t.animator);
    EXPECT_TRUE(shape->setValue("fillColor", QColor(Qt::red)));
    EXPECT_TRUE(shape->isAnimatableKeyPath("strokeEnd"));
    EXPECT_TRUE(shape->isAnimatableKeyPath("path")) << "a disc's outline grows with its bounds";
    EXPECT_FALSE(shape->isAnimatableKeyPath("fillRule"));
}

TEST(LayerTests, ATreeMovesLayersAndRefusesCycles) {
    LayerTestClock t;
    auto a = std::make_shared<Layer>(t.animator), b = std::make_shared<Layer>(t.animator), c = std::make_shared<Layer>(t.animator);
    a->addSublayer(b);
    b->addSublayer(c);
    // This would close a ring from a through b and c back to a, so the call must leave the tree
    // unchanged.
    c->addSublayer(a);
    EXPECT_EQ(a->superlayer(), nullptr) << "a layer cannot hold its ancestor";
    a->addSublayer(c);
    EXPECT_EQ(c->superlayer(), a.get());
    EXPECT_TRUE(b->sublayers().empty()) << "adding elsewhere moves it";
    // c is already a sublayer of a, so inserting it moves it to the front. A second entry would
    // show in the count after its removal below.
    a->insertSublayer(c, 0);
    EXPECT_EQ(a->sublayers().front(), c);
    EXPECT_EQ(&c->root(), a.get());
    c->setName("c");
    EXPECT_EQ(a->sublayerNamed("c"), c);
    c->removeFromSuperlayer();
    EXPECT_EQ(a->sublayers().size(), 1u);
    // A weak pointer watches b without keeping it alive, so only the tree's hold on it is tested.
    std::weak_ptr<Layer> held = b;
    b.reset();
    EXPECT_FALSE(held.expired()) << "the tree keeps its sublayers alive";
    // a was held only by this variable, so dropping it frees the layer and with it b.
    a.reset();
    EXPECT_TRUE(held.expired());
}

TEST(LayerTests, FrameIsTheBoundsAtThePosition) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    layer->setAnchorPoint({0, 1});
    layer->setFrame({10, 20, 30, 40});
    // The anchor (0, 1) is the left end of the far y edge, so the position is x 10 + 0 × 30 = 10
    // and y 20 + 1 × 40 = 60.
    EXPECT_EQ(layer->position(), QPointF(10, 60));
    EXPECT_EQ(layer->bounds().size(), QSizeF(30, 40));
    EXPECT_EQ(layer->frame(), QRectF(10, 20, 30, 40));
}

TEST(LayerTests, HitTesting) {
    LayerTestClock t;
    auto root = std::make_shared<Layer>(t.animator);
    root->setFrame({0, 0, 200, 100});
    auto below = std::make_shared<Layer>(t.animator);
    below->setFrame({0, 0, 100, 100});
    auto above = std::make_shared<Layer>(t.animator);
    above->setFrame({50, 0, 100, 100});
    above->setZPosition(1);
    root->addSublayer(above);
    root->addSublayer(below);  // later, but lower
    auto turned = std::make_shared<Layer>(t.animator);
    turned->setBounds({0, 0, 40, 10});
    turned->setPosition({180, 50});
    // Turned about its centre (180, 50), the layer covers x 175 to 185 and y 30 to 70. That is why
    // (180, 65) hits it and (195, 50), which it would cover unturned, falls to the root.
    turned->setTransform(Transform3D::rotation(std::numbers::pi / 2));  // now 10 wide, 40 tall
    root->addSublayer(turned);
    auto clipped = std::make_shared<Layer>(t.animator);
    clipped->setFrame({0, 0, 10, 10});
    auto outside = std::make_shared<Layer>(t.animator);
    outside->setFrame({20, 0, 10, 10});
    clipped->addSublayer(outside);
    // Clipping cuts off `outside` completely, as it starts at x 20 and its parent ends at 10. The
    // point (25, 5) therefore reaches `below`.
    clipped->setMasksToBounds(true);
    below->addSublayer(clipped);
    auto hidden = std::make_shared<Layer>(t.animator);
    hidden->setFrame({160, 0, 40, 20});
    // A hidden layer takes no hits, so (170, 10) goes to the root behind it.
    hidden->setHidden(true);
    root->addSublayer(hidden);
    struct Case {
        QPointF point;
        Layer* expected;
    };
    const Case cases[] = {
        {{25, 50}, below.get()},  {{75, 50}, above.get()},   {{180, 65}, turned.get()}, {{195, 50}, root.get()},
        {{5, 5}, clipped.get()},  {{25, 5}, below.get()},    {{170, 10}, root.get()},   {{250, 50}, nullptr},
    };
    for (const auto& c : cases) {
        auto hit = root->hitTest(c.point);
        EXPECT_EQ(hit.get(), c.expected) << c.point.x() << ", " << c.point.y();
    }
}

TEST(LayerTests, HitTestingFollowsWhatIsShown) {
    LayerTestClock t;
    auto root = std::make_shared<Layer>(t.animator);
    root->setFrame({0, 0, 200, 100});
    auto moving = std::make_shared<Layer>(t.animator);
    moving->setFrame({0, 0, 20, 20});
    root->addSublayer(moving);
    t.settle();
    const double start = t.animator->now();
    BasicAnimation slide("position.x");
    slide.from = 10.0;
    slide.to = 190.0;
    slide.duration = 1;
    moving->add(slide, "slide");
    t.advanceTo(start, 0.5);
    // Halfway from 10 to 190 the centre is at x 100, so the layer shows from 90 to 110 while its
    // model frame still ends at 20.
    EXPECT_EQ(root->hitTestPresented({100, 10}), moving);
    EXPECT_EQ(root->hitTest({100, 10}), root) << "the model has not moved";
}

TEST(LayerTests, CustomKeysAnimateLikeBuiltInOnes) {
    fixtures::LayerTestClock t;
    auto layer = std::make_shared<CustomLayer>(t.animator);
    const PropertyId progress = layer->declareKey("progress", 0.0);
    // Declaring the same name again returns the first id, so the key can be declared twice without
    // making another.
    EXPECT_EQ(layer->declareKey("progress", 5.0), progress) << "declared once";
    const PropertyId tint = layer->declareKey("tint", QColor(Qt::black));
    // Sets the value on which `grow` ends, as that animation has only a `from`.
    layer->setValue("progress", 1.0);
    t.settle();
    const double start = t.animator->now();
    BasicAnimation grow("progress");
    grow.from = 0.0;
    grow.duration = 1;
    ASSERT_TRUE(layer->add(grow, "grow"));
    BasicAnimation blush("tint");
    // With only a `to`, the colour starts from the model's black. A quarter of the way to red
    // gives a red part of 0.25.
    blush.to = QColor(Qt::red);
    blush.duration = 1;
    ASSERT_TRUE(layer->add(blush, "blush"));
    t.advanceTo(start, 0.25);
    EXPECT_NEAR(layer->presentation()->number("progress"), 0.25, 1e-9);
    const PresentedView shown = layer->presentedView();
    EXPECT_NEAR(shown.number(progress), 0.25, 1e-9);
    EXPECT_NEAR(shown.get<QColor>(tint).redF(), 0.25, 0.01);
    // The model keeps 1 while 0.25 is shown.
    EXPECT_DOUBLE_EQ(std::get<double>(*layer->value("progress")), 1.0);
}
