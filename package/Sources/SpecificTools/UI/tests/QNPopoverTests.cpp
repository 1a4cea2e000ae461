/*
 * Checks where a popover is placed and what makes it close. The first test calls placePopover with
 * plain rectangles, without opening a window. The others open real popovers and count the signals
 * around showing and closing, using clicks, the Escape key and a hand-switched ApplicationActivity
 * as triggers. A transient popover closes on each of these, whereas a semitransient one reacts to
 * clicks in its own window and ignores the application going inactive.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "SpecificTools/UI/Application/ApplicationActivity.h"
#include "SpecificTools/UI/Popover/QNPopover.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"

namespace quorin {
namespace {

// The arrow adds 10 px on the side facing the anchor, so 200 × 100 content needs 200 × 110 above
// or below it and 210 × 100 beside it. In the first case the anchor's centre is x = 320, which
// puts the left edge at 320 − 100 = 220.
TEST(QNPopoverTests, APopoverSitsOnItsEdgeFlipsWhenItMustAndStaysOnTheScreen) {
    const QRect screen(0, 0, 800, 600);
    const QSize content(200, 100);
    struct Case {
        const char* what;
        QRect anchor;
        PopoverEdge preferred;
        // Expected frame in screen coordinates. With the anchor at y = 560 to 580, a popover below
        // would reach 690 on a 600 px screen, so it flips and starts at 560 − 110 = 450.
        QRect frame;
        PopoverEdge edge;
        // Relative to the frame, not the screen. An anchor centred at x = 20 would put the frame
        // at −80; it is moved to 0 and the tip goes to 20 to keep pointing at the anchor.
        QPoint tip;
    } cases[] = {
        {"below", QRect(300, 100, 40, 20), PopoverEdge::bottom, QRect(220, 120, 200, 110), PopoverEdge::bottom, QPoint(100, 0)},
        {"above", QRect(300, 300, 40, 20), PopoverEdge::top, QRect(220, 190, 200, 110), PopoverEdge::top, QPoint(100, 110)},
        {"right", QRect(100, 300, 20, 40), PopoverEdge::right, QRect(120, 270, 210, 100), PopoverEdge::right, QPoint(0, 50)},
        {"no room below: above", QRect(300, 560, 40, 20), PopoverEdge::bottom, QRect(220, 450, 200, 110), PopoverEdge::top, QPoint(100, 110)},
        {"at the left edge: moved in, arrow still at the anchor", QRect(0, 100, 40, 20), PopoverEdge::bottom, QRect(0, 120, 200, 110),
         PopoverEdge::bottom, QPoint(20, 0)},
        {"at the corner: the arrow stays off the rounded corner", QRect(780, 100, 20, 20), PopoverEdge::bottom,
         QRect(600, 120, 200, 110), PopoverEdge::bottom, QPoint(200 - kPopoverCornerRadius - kPopoverArrowHalfWidth, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto placement = placePopover(c.anchor, content, c.preferred, screen);
        EXPECT_EQ(placement.frame, c.frame);
        EXPECT_EQ(placement.edge, c.edge);
        EXPECT_EQ(placement.arrowTip, c.tip);
        EXPECT_TRUE(screen.contains(placement.frame));
        EXPECT_EQ(placement.bubble.size(), content);
    }
}

// Member order matters: the popover takes the addresses of activity and window, and the spies take
// the popover's. Destruction runs the other way round, so none of them outlives what it points to.
struct PopoverWindow {
    PopoverWindow() {
        window.setGeometry(100, 100, 300, 200);
        anchor->setGeometry(100, 20, 80, 24);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        popover.setContentSize(QSize(160, 80));
        popover.setBackgroundColor(Qt::yellow);
    }
    void open() { popover.showRelativeTo(*anchor, anchor->rect(), PopoverEdge::bottom); }

    ApplicationActivity activity{true};
    QWidget window;
    QPushButton* anchor = new QPushButton(QStringLiteral("Anchor"), &window);
    QNPopover popover{&window, PopoverBehavior::transient, &activity};
    QSignalSpy willShow{&popover, &QNPopover::willShow}, didShow{&popover, &QNPopover::didShow};
    QSignalSpy willClose{&popover, &QNPopover::willClose}, didClose{&popover, &QNPopover::didClose};
    // Counts from construction onwards, so a second call also proves that nothing was emitted in
    // between.
    void expectEachOnce() {
        EXPECT_EQ(willShow.count(), 1);
        EXPECT_EQ(didShow.count(), 1);
        EXPECT_EQ(willClose.count(), 1);
        EXPECT_EQ(didClose.count(), 1);
    }
};

TEST(QNPopoverTests, ItOpensAtItsAnchorAtBothScales) {
    PopoverWindow w;
    w.open();
    EXPECT_TRUE(w.popover.isVisible());
    EXPECT_EQ(w.willShow.count(), 1);
    EXPECT_EQ(w.didShow.count(), 1);
    const QPoint anchorBottom = w.anchor->mapToGlobal(QPoint(w.anchor->width() / 2, w.anchor->height()));
    // One pixel of slack covers rounding when the anchor's centre is computed.
    EXPECT_LE((w.popover.arrowTipOnScreen() - anchorBottom).manhattanLength(), 1);
    EXPECT_EQ(w.popover.geometry(), w.popover.placement().frame);
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage shot = testkit::renderWidget(w.popover, ratio);
        const QPoint tip = w.popover.placement().arrowTip;
        // Four pixels below the tip is inside the 10 px arrow; 30 px to the side at the same
        // height is past its slope and must stay transparent.
        EXPECT_EQ(testkit::colorAt(shot, QPointF(tip) + QPointF(0, 4)), QColor(Qt::yellow)) << "the arrow points at the anchor";
        EXPECT_EQ(testkit::colorAt(shot, QPointF(tip) + QPointF(30, 4)).alpha(), 0) << "beside the arrow nothing is drawn";
        EXPECT_EQ(testkit::colorAt(shot, {80, 50}), QColor(Qt::yellow));
    }
}

TEST(QNPopoverTests, AClickOutsideClosesATransientPopoverTellingEachStepOnce) {
    PopoverWindow w;
    w.open();
    // Inside the window but clear of both the anchor and the popover hanging below it.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 180));
    EXPECT_FALSE(w.popover.isVisible());
    EXPECT_FALSE(w.popover.isShown());
    w.expectEachOnce();
    // Closing a popover that is already closed must emit no further signals.
    w.popover.close();
    w.expectEachOnce();
}

TEST(QNPopoverTests, EscapeOrTheApplicationGoingInactiveClosesIt) {
    {
        // The block destroys the first window and popover before the second pair opens, so one
        // trigger cannot affect the other.
        PopoverWindow w;
        w.open();
        QTest::keyClick(&w.popover, Qt::Key_Escape);
        EXPECT_FALSE(w.popover.isVisible());
        w.expectEachOnce();
    }
    PopoverWindow w;
    w.open();
    w.activity.setActive(false);
    EXPECT_FALSE(w.popover.isVisible());
    w.expectEachOnce();
}

TEST(QNPopoverTests, ASemitransientPopoverClosesOnAClickInItsWindowOnly) {
    ApplicationActivity activity(true);
    QWidget window, other;
    window.setGeometry(100, 100, 300, 200);
    // Placed beside the first window without overlapping it, so the click below belongs to this
    // window alone.
    other.setGeometry(500, 100, 100, 100);
    window.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowExposed(&other));
    QNPopover popover(&window, PopoverBehavior::semitransient, &activity);
    QSignalSpy didClose(&popover, &QNPopover::didClose);
    popover.setContentSize(QSize(100, 50));
    popover.showRelativeTo(window, QRect(100, 20, 80, 24), PopoverEdge::bottom);
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    activity.setActive(false);
    // One check covers both steps above: neither the click in the other window nor the
    // deactivation may have closed it.
    EXPECT_TRUE(popover.isVisible());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 180));
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(didClose.count(), 1);
}

}  // namespace
}  // namespace quorin
