/*
 * Checks the pop-up animation of an achievement view: it grows from a hundredth of its size along
 * a spring, over a blur that covers the window, and shrinks away on dismissal. The tests move a
 * LayerTestClock by hand and read scale, pivot and visibility between steps. The dismissal test
 * first lets the growth finish, so that the shrinking starts from full size.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNAchievementsAnimator.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

struct Presenting {
    Presenting() : animator(clock.timers, clock.turns) {
        window.resize(400, 300);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(QColor(0x3C, 0x8D, 0xE8)));
        presented = new QLabel(QStringLiteral("Achievement unlocked"));
        presented->setAutoFillBackground(true);
        presented->setFixedSize(200, 120);
        window.show();
    }
    // Declared before the animator, which takes its timers and turns and must be destroyed first.
    layers::fixtures::LayerTestClock clock;
    QWidget window;
    QLabel* presented;
    QNAchievementsAnimator animator;
};

TEST(QNAchievementsAnimatorTests, GrowsWithTheSpringAndIsFullSizeAtThreeSeconds) {
    Presenting p;
    p.animator.animatePresentation(*p.presented, p.window);
    ASSERT_NE(p.animator.blurView(), nullptr);
    EXPECT_EQ(p.animator.blurView()->geometry(), p.window.rect()) << "the blur covers the window";
    EXPECT_DOUBLE_EQ(p.animator.currentScale(), 0.01) << "at 0 s";
    EXPECT_FALSE(p.presented->isVisible()) << "its picture is drawn while it grows";
    const QColor under = testkit::colorAt(testkit::renderWidget(p.window, 1), QPointF(10, 10));
    // The window colour has a lightness of about 146, so the dimmed sample must come out below
    // about 106.
    EXPECT_LT(under.lightness(), QColor(0x3C, 0x8D, 0xE8).lightness() - 40) << "the window shows darkened under it";

    const layers::SpringAnimation spring = QNAchievementsAnimator::spring();
    EXPECT_DOUBLE_EQ(spring.mass, 1.8);
    EXPECT_DOUBLE_EQ(spring.stiffness, 301.03);
    EXPECT_DOUBLE_EQ(spring.damping, 36.73);
    p.clock.advance(0.5);
    const double half = p.animator.currentScale();
    // The scale runs from 0.01 to 1, so spring progress p maps to 0.01 + 0.99 * p; a progress of
    // 0.5 would give 0.505.
    EXPECT_NEAR(half, 0.01 + 0.99 * spring.progressAt(0.5), 0.02) << "at 0.5 s, on the spring";
    EXPECT_GT(half, 0.5) << "most of the way, the spring may overshoot a little";
    // Brings the clock to 0.5 + 2.6 = 3.1 s, just past the end.
    p.clock.advance(2.6);
    EXPECT_DOUBLE_EQ(p.animator.currentScale(), 1) << "at 3.0 s";
    EXPECT_FALSE(p.animator.isAnimating());
    EXPECT_TRUE(p.presented->isVisible());
}

TEST(QNAchievementsAnimatorTests, ThePivotTwentyFiveFromTheRightAndTwentyTwoFromTheTopStaysInPlace) {
    Presenting p;
    p.animator.animatePresentation(*p.presented, p.window);
    const QPointF pivot(200 - 25, 22);
    EXPECT_EQ(p.animator.pivot(), pivot);
    for (const double t : {0.0, 0.2, 0.5}) {
        // advance takes a step, not a point in time: 0.2 first, then 0.5 - 0.2 = 0.3.
        if (t > 0) p.clock.advance(t - (t == 0.5 ? 0.2 : 0));
        SCOPED_TRACE(t);
        const QTransform transform = p.animator.currentTransform();
        EXPECT_EQ(transform.map(pivot), pivot);
        const QPointF corner = transform.map(QPointF(0, 0));
        // Scaling about the pivot moves the left edge to 175 * (1 - scale): 173.25 at scale 0.01,
        // and 0 at full size.
        EXPECT_NEAR(corner.x(), pivot.x() * (1 - p.animator.currentScale()), 1e-9) << "the rest moves towards it";
    }
    testkit::saveGallery(p.window, QStringLiteral("achievements-presenting"));
}

TEST(QNAchievementsAnimatorTests, DismissalShrinksAndRemovesTheViewsATenthOfASecondIn) {
    Presenting p;
    p.animator.animatePresentation(*p.presented, p.window);
    p.clock.advance(3.1);
    p.animator.animateDismissal(*p.presented);
    EXPECT_DOUBLE_EQ(p.animator.currentScale(), 1);
    p.clock.advance(0.05);
    EXPECT_LT(p.animator.currentScale(), 1) << "shrinking";
    EXPECT_NE(p.animator.blurView(), nullptr);
    // The two steps add up to 0.11 s, just past the removal at 0.1 s.
    p.clock.advance(0.06);
    // Delivers pending deleteLater calls, since no event loop is running here to do so.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(p.animator.blurView(), nullptr) << "gone 0.1 s in";
    EXPECT_EQ(p.presented->parentWidget(), nullptr);
    EXPECT_FALSE(p.presented->isVisible());
    // Dismissal leaves the label without a parent, so no widget deletes it for the test.
    delete p.presented;
}

TEST(QNAchievementsAnimatorTests, AnAnimatorGoneMidwayLeavesABlurViewThatStillPaints) {
    layers::fixtures::LayerTestClock clock;
    QWidget window;
    window.resize(200, 100);
    auto* presented = new QLabel(QStringLiteral("Rank reached"));
    presented->setFixedSize(100, 40);
    window.show();
    QPointer<QWidget> blur;
    {
        QNAchievementsAnimator animator(clock.timers, clock.turns);
        animator.animatePresentation(*presented, window);
        clock.advance(0.2);
        // Held in a QPointer, because the window, not the animator, has to keep the view alive
        // after this block.
        blur = animator.blurView();
    }
    ASSERT_TRUE(blur);
    // Gives timers started by the gone animator the chance to fire before the painting.
    clock.advance(1);
    const QImage image = testkit::renderWidget(window, 1);
    EXPECT_EQ(image.size(), QSize(200, 100));
}

}  // namespace
}  // namespace quorin
