/*
 * Checks the geometry of a linear gradient for a given angle and then the pixels a gradient view
 * paints from it. The first test calls gradientLine directly; the second renders the view to
 * images and samples colours near its edges.
 */
#include <gtest/gtest.h>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/Views/QNGradientView.h"

namespace quorin {
namespace {

using testkit::colorAt;
using testkit::renderWidget;

TEST(QNGradientViewTests, TheAngleRunsCounterClockwiseFromLeftToRightSpanningTheCorners) {
    // Twice as wide as high, so mixing up width and height would show. Screen y grows downwards,
    // which is why 90° runs from y = 100 to y = 0.
    const QRectF rect(0, 0, 200, 100);
    struct Case {
        double angle;
        QLineF line;
    } cases[] = {
        {0, QLineF(0, 50, 200, 50)},
        {90, QLineF(100, 100, 100, 0)},  // bottom to top
        {180, QLineF(200, 50, 0, 50)},
        {270, QLineF(100, 0, 100, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const QLineF line = gradientLine(rect, c.angle);
        EXPECT_NEAR(line.x1(), c.line.x1(), 1e-9);
        EXPECT_NEAR(line.y1(), c.line.y1(), 1e-9);
        EXPECT_NEAR(line.x2(), c.line.x2(), 1e-9);
        EXPECT_NEAR(line.y2(), c.line.y2(), 1e-9);
    }
    // At 45° the bottom left corner and the top right corner lie on the ends' perpendiculars.
    const QLineF diagonal = gradientLine(rect, 45);
    const QPointF direction = (diagonal.p2() - diagonal.p1()) / diagonal.length();
    // Signed distance of p along the gradient, measured from its start. At 45° the two corners are
    // (200 + 100) / √2 ≈ 212.1 apart in this direction, which is the length of the line.
    auto along = [&](QPointF p) { return QPointF::dotProduct(p - diagonal.p1(), direction); };
    EXPECT_NEAR(along(rect.bottomLeft()), 0, 1e-9);
    EXPECT_NEAR(along(rect.topRight()), diagonal.length(), 1e-9);
}

TEST(QNGradientViewTests, ClearColoursDrawNothingAndAnAngleChangeTurnsTheGradient) {
    QNGradientView view;
    view.resize(100, 50);
    // Rendered before any colour is set: the defaults are fully transparent.
    const QImage clear = renderWidget(view, 1);
    EXPECT_EQ(colorAt(clear, {1, 1}).alpha(), 0);
    EXPECT_EQ(colorAt(clear, {99, 49}).alpha(), 0);

    view.setStartColor(Qt::black);
    view.setEndColor(Qt::white);
    for (double ratio : {1.0, 2.0}) {
        const QImage across = renderWidget(view, ratio);
        // One pixel in from the left of 100 the ramp has reached about 1% of 255, so the limits of
        // 20 and 235 leave room for rounding.
        EXPECT_LT(colorAt(across, {1, 25}).red(), 20);
        EXPECT_GT(colorAt(across, {98, 25}).red(), 235);
    }
    view.setGradientAngle(90);
    const QImage up = renderWidget(view, 1);
    EXPECT_LT(colorAt(up, {50, 49}).red(), 20) << "the start colour at the bottom";
    EXPECT_GT(colorAt(up, {50, 0}).red(), 235);
    EXPECT_NEAR(colorAt(up, {2, 25}).red(), colorAt(up, {97, 25}).red(), 2) << "no change from left to right";
}

}  // namespace
}  // namespace quorin
