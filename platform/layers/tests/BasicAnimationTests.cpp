/*
 * Checks the values a basic animation shows: how absent ends are filled in, how additive and
 * repeated values add up, and how each kind of value is interpolated. A fixture commits known
 * model values and a start time; a test then adds an animation and samples the presentation at
 * seconds counted from that start. Replacements restart the timing, so those tests measure from
 * the time of the replacement instead.
 */
#include <gtest/gtest.h>

#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;

namespace {

// Position (10, 20) and opacity 0.5, committed.
struct BasicFixture : fixtures::OneLayer {
    BasicFixture() {
        layer->setPosition({10, 20});
        layer->setOpacity(0.5);
        // Commits the values set above, so that later tests find 0.5 both in the model and on
        // show, and counts time from here.
        restart();
    }
    // Hides the base method to give it a default key path; the qualified call is needed, since a
    // plain one would call this method again without end.
    double shownAt(double seconds, const char* keyPath = "opacity") { return OneLayer::shownAt(seconds, keyPath); }
};

}  // namespace

TEST(BasicAnimationTests, EndsResolveLikeTheirTable) {
    struct Case {
        const char* what;
        std::optional<Value> from, to, by;
        double atHalf;  // the model is 0.5 at first and becomes 0.9 when the animation is added
    };
    // With 0.5 shown and 0.9 in the model, "by and to" runs from 1.0 - 0.4 = 0.6 to 1.0 and is at
    // 0.8 halfway; "to only" runs from 0.5 to 1.0 and is at 0.75; "neither" runs from 0.5 to 0.9
    // and is at 0.7.
    const Case cases[] = {
        {"from and to", 0.0, 1.0, std::nullopt, 0.5},
        {"from and by", 0.2, std::nullopt, 0.4, 0.4},
        {"by and to", std::nullopt, 1.0, 0.4, 0.8},
        {"from only: to the model", 0.1, std::nullopt, std::nullopt, 0.5},
        {"to only: from what was shown", std::nullopt, 1.0, std::nullopt, 0.75},
        {"neither: shown to model", std::nullopt, std::nullopt, std::nullopt, 0.7},
        {"by only: from what was shown", std::nullopt, std::nullopt, 0.2, 0.6},
    };
    for (const auto& c : cases) {
        BasicFixture f;
        BasicAnimation a("opacity");
        a.from = c.from;
        a.to = c.to;
        a.by = c.by;
        a.duration = 1;
        // Set before add() with no settle() between, so the model already says 0.9 while 0.5 is
        // still shown. That gap tells the rows that use the model from those that use the shown
        // value.
        f.layer->setOpacity(0.9);
        ASSERT_TRUE(f.layer->add(a, "a"));
        EXPECT_NEAR(f.shownAt(0.5), c.atHalf, 1e-9) << c.what;
    }
}

TEST(BasicAnimationTests, AnAbsentToFollowsTheModelWhileItRuns) {
    BasicFixture f;
    BasicAnimation a("opacity");
    a.from = 0.0;
    a.duration = 1;
    f.layer->add(a, "a");
    EXPECT_NEAR(f.shownAt(0.5), 0.25, 1e-9);
    // The missing end is looked up as the animation runs, not fixed when it is added: the same
    // moment, halfway, first gives 0.25 on the way to 0.5 and then 0.5 on the way to 1.0.
    f.layer->setOpacity(1.0);
    f.t.settle();
    EXPECT_NEAR(f.shownAt(0.5), 0.5, 1e-9);
}

TEST(BasicAnimationTests, AReplacementStartsFromWhatWasShown) {
    BasicFixture f;
    BasicAnimation a("position.x");
    a.from = 0.0;
    a.to = 100.0;
    a.duration = 1;
    f.layer->add(a, "move");
    EXPECT_NEAR(f.shownAt(0.25, "position.x"), 25, 1e-9);
    BasicAnimation back("position.x");
    back.to = 0.0;
    back.duration = 1;
    // The same key replaces the first animation. With no `from`, the new one starts at the shown
    // 25 and not at the model's 10, so halfway to 0 it is at 12.5.
    f.layer->add(back, "move");
    f.t.settle();
    const double restart = f.t.animator->now() - f.start;
    EXPECT_NEAR(f.shownAt(restart, "position.x"), 25, 1e-9) << "continues from where the first one was";
    EXPECT_NEAR(f.shownAt(restart + 0.5, "position.x"), 12.5, 1e-9);
}

TEST(BasicAnimationTests, AdditiveAndCumulativeValues) {
    BasicFixture f;
    BasicAnimation additive("position.y");
    additive.from = 0.0;
    additive.to = 10.0;
    additive.additive = true;
    additive.duration = 1;
    f.layer->add(additive, "nudge");
    BasicAnimation cumulative("opacity");
    cumulative.from = 0.0;
    cumulative.to = 0.25;
    cumulative.cumulative = true;
    cumulative.duration = 1;
    cumulative.repeatCount = 3;
    f.layer->add(cumulative, "steps");
    EXPECT_NEAR(f.shownAt(0.5, "position.y"), 25, 1e-9) << "added to the model's 20";
    // Two finished cycles give 2 * 0.25, and half of the third adds 0.125, which makes 0.625.
    EXPECT_NEAR(f.shownAt(2.5), 0.625, 1e-9) << "the third cycle starts where the second ended";
}

TEST(BasicAnimationTests, KindsInterpolateByTheirComponents) {
    BasicFixture f;
    f.layer->setBounds({0, 0, 10, 10});
    f.t.settle();
    auto animate = [&](const char* keyPath, Value from, Value to) {
        // The key path also serves as the animation's key, so the four animations run side by side
        // and do not replace each other.
        BasicAnimation a(keyPath);
        a.from = std::move(from);
        a.to = std::move(to);
        a.duration = 1;
        EXPECT_TRUE(f.layer->add(a, keyPath)) << keyPath;
    };
    animate("position", QPointF(0, 0), QPointF(10, 20));
    animate("bounds.size", QSizeF(10, 10), QSizeF(30, 50));
    animate("backgroundColor", QColor(0, 0, 0, 0), QColor(255, 255, 255, 255));
    animate("transform", Transform3D::identity(), Transform3D::rotation(1.0).scaled(3, 3));
    f.t.advanceTo(f.start, 0.5);
    const auto shown = *f.layer->presentation();
    EXPECT_EQ(shown.position(), QPointF(5, 10));
    EXPECT_EQ(shown.bounds().size(), QSizeF(20, 30));
    const QColor color = std::get<QColor>(*shown.value("backgroundColor"));
    EXPECT_NEAR(color.alphaF(), 0.5, 0.01);
    // Red is halfway by itself, not weighted by alpha; mixing premultiplied colours would give
    // full red here.
    EXPECT_NEAR(color.redF(), 0.5, 0.01);
    EXPECT_NEAR(shown.number("transform.rotation.z"), 0.5, 1e-9) << "turns through its angle, not by its elements";
    EXPECT_NEAR(shown.number("transform.scale.x"), 2, 1e-9);
}

// The three fail for different reasons: no such property, a property that does not animate, and a
// number that has no x part. A refused animation must leave no key behind.
TEST(BasicAnimationTests, KeyPathsThatDoNotAnimateAreRefused) {
    BasicFixture f;
    BasicAnimation unknown("nonsense");
    EXPECT_FALSE(f.layer->add(unknown, "a"));
    BasicAnimation notAnimatable("masksToBounds");
    EXPECT_FALSE(f.layer->add(notAnimatable, "b"));
    BasicAnimation noSuchPart("opacity.x");
    EXPECT_FALSE(f.layer->add(noSuchPart, "c"));
    EXPECT_TRUE(f.layer->animationKeys().empty());
}

TEST(BasicAnimationTests, PathsOfTheSameElementsBlendAndOthersSwitchHalfway) {
    fixtures::OneLayer f;
    auto shape = std::make_shared<ShapeLayer>(f.t.animator);
    f.layer->addSublayer(shape);
    f.restart();
    QPainterPath small, large, square;
    small.addEllipse(QRectF(0, 0, 10, 10));
    large.addEllipse(QRectF(-10, -10, 30, 30));
    square.addRect(QRectF(0, 0, 40, 40));
    BasicAnimation grow("path");
    grow.from = small;
    grow.to = large;
    grow.duration = 1;
    ASSERT_TRUE(shape->add(grow, "grow"));
    BasicAnimation other("path");
    other.from = small;
    other.to = square;
    other.duration = 1;
    f.t.advanceTo(f.start, 0.25);
    const auto blended = std::get<QPainterPath>(*shape->presentedValue("path"));
    // A quarter of the way from width 10 to 30 is 15, and from left edge 0 to -10 is -2.5.
    EXPECT_NEAR(blended.boundingRect().width(), 15, 1e-6);
    EXPECT_NEAR(blended.boundingRect().left(), -2.5, 1e-6);
    ASSERT_TRUE(shape->add(other, "grow"));
    f.t.settle();
    // The replacement has its own start, so 0.4 and 0.6 are counted from here to fall on either
    // side of its halfway point.
    const double replaced = f.t.animator->now();
    f.t.advanceTo(replaced, 0.4);
    EXPECT_NEAR(std::get<QPainterPath>(*shape->presentedValue("path")).boundingRect().width(), 10, 1e-6)
        << "an ellipse does not blend into a rectangle: it stays until halfway";
    f.t.advanceTo(replaced, 0.6);
    EXPECT_EQ(std::get<QPainterPath>(*shape->presentedValue("path")).boundingRect(), QRectF(0, 0, 40, 40));
}
