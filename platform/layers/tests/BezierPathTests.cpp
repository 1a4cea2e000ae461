/*
 * Builds paths element by element and checks what cgPath() makes of them: nothing for an empty
 * path, otherwise a QPainterPath whose last subpath may be closed on conversion.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/layers/BezierPath.h"

using quorin::layers::BezierPath;

TEST(BezierPathTests, AnEmptyPathConvertsToNothing) { EXPECT_FALSE(BezierPath().cgPath().has_value()); }

TEST(BezierPathTests, TheLastSubpathIsClosedUnlessSomethingClosed) {
    BezierPath open;
    open.moveTo({0, 0});
    open.lineTo({10, 0});
    open.lineTo({10, 10});
    const auto closed = open.cgPath();
    ASSERT_TRUE(closed);
    ASSERT_EQ(closed->elementCount(), 4);
    EXPECT_EQ(QPointF(closed->elementAt(3)), QPointF(0, 0)) << "a line back to the start";

    // The closePath() belongs to the first subpath, yet it switches off the automatic closing for
    // the whole path, so the second one ends at (30, 0) and gets no line back to (20, 0).
    BezierPath partly;
    partly.moveTo({0, 0});
    partly.lineTo({10, 0});
    partly.lineTo({10, 10});
    partly.closePath();
    partly.moveTo({20, 0});
    partly.lineTo({30, 0});
    const auto converted = partly.cgPath();
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->currentPosition(), QPointF(30, 0)) << "a close anywhere leaves the last subpath open";
}

TEST(BezierPathTests, ACloseAtTheEndEndsThePath) {
    BezierPath path;
    path.moveTo({0, 0});
    path.curveTo({10, 10}, {0, 10}, {5, 10});
    path.closePath();
    const auto converted = path.cgPath();
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->elementCount(), 5) << "move, curve (three elements), line back";
    // QPainterPath keeps a cubic curve as three elements, and only the first, right after the
    // move, has this type; the other two are marked as curve data.
    EXPECT_EQ(converted->elementAt(1).type, QPainterPath::CurveToElement);
}

TEST(BezierPathTests, AFullArcIsACircle) {
    for (bool clockwise : {true, false}) {
        BezierPath arc;
        arc.appendArc({48, 50}, 2, clockwise ? 360 : 0, clockwise ? 0 : 360, clockwise);
        const auto path = arc.cgPath();
        ASSERT_TRUE(path);
        EXPECT_EQ(arc.elements().size(), 5u) << "a move and four quarter curves";
        for (int i = 0; i <= 40; ++i) {
            const QPointF p = path->pointAtPercent(i / 40.0);
            // Four cubic curves only come close to a circle: at radius 2 they are off by about
            // 0.0005, well inside the tolerance.
            EXPECT_NEAR(std::hypot(p.x() - 48, p.y() - 50), 2, 2e-3) << i;
        }
        EXPECT_EQ(path->pointAtPercent(0), QPointF(50, 50));
        EXPECT_NEAR(path->pointAtPercent(0.25).y(), clockwise ? 48 : 52, 1e-3) << "clockwise runs by decreasing angle";
    }
}

TEST(BezierPathTests, AnArcAfterOtherElementsJoinsThemByALine) {
    BezierPath path;
    path.moveTo({0, 0});
    // The arc starts at 180 degrees, 5 to the left of its centre, at (5, 0); the joining line has
    // to end there.
    path.appendArc({10, 0}, 5, 180, 90, true);
    EXPECT_EQ(path.elements()[1].type, BezierPath::ElementType::LineTo);
    EXPECT_EQ(path.elements()[1].point, QPointF(5, 0));
    EXPECT_EQ(path.elements().size(), 3u) << "a quarter turn is one curve";
}

TEST(BezierPathTests, RoundedRectangles) {
    BezierPath rounded;
    rounded.appendRoundedRect({0, 0, 100, 40}, 10, 10);
    const auto path = rounded.cgPath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->contains(QPointF(50, 20)));
    EXPECT_TRUE(path->contains(QPointF(5, 20)));
    // (1, 1) is about 12.7 from the corner's centre (10, 10), beyond the radius of 10, while (5,
    // 20) lies beside the straight part of the left edge.
    EXPECT_FALSE(path->contains(QPointF(1, 1))) << "the corner is cut";
    EXPECT_NEAR(path->boundingRect().width(), 100, 1e-9);
}
