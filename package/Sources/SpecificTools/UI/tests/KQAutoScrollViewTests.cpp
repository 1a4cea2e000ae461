/*
 * Tests a view that scrolls its content by itself, using a test clock in place of real time.
 * Credits builds the view on the clock's timers, moves time on in ticks and sends wheel events to
 * the viewport; the tests then read the scroll bar. Scrolling starts with setupAutoScroller, is
 * interrupted by the wheel or a gesture, and resumes by different rules for each. The last test
 * leaves scrolling aside and checks the fade at the edges.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/Views/KQAutoScrollView.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

using layers::fixtures::LayerTestClock;

// Credits 130 high in a view 100 high: 30 pixels to scroll.
struct Credits {
    Credits() : view(clock.timers, clock.turns) {
        view.resize(120, 100);
        auto* content = new QWidget;
        content->setMinimumHeight(130);
        view.setWidget(content);
        view.show();
        // The height is set outright so that the range is certain: 130 of content less the 100 of
        // the view leaves 30.
        view.widget()->resize(view.viewport()->width(), 130);
    }
    // The view ticks 30 times a second. The extra millisecond keeps rounding from losing the last
    // tick: 10 ticks advance 0.334 s, past the tenth at 0.333 and well short of the eleventh at
    // 0.367.
    void ticks(int n) { clock.advance(n / 30.0 + 0.001); }
    // Each event carries an angle delta of -120, one notch down. The phase and the pixel delta are
    // what tell a classic wheel from a touchpad.
    void wheel(Qt::ScrollPhase phase, QPoint pixels = {}) {
        const QPointF at(10, 10);
        QWheelEvent event(at, view.mapToGlobal(at), pixels, QPoint(0, -120), Qt::NoButton, {}, phase, false);
        QApplication::sendEvent(view.viewport(), &event);
    }
    int shown() const { return view.verticalScrollBar()->value(); }

    // The clock must stay declared before the view, whose constructor is given its timers and
    // turns.
    LayerTestClock clock;
    KQAutoScrollView view;
};

TEST(KQAutoScrollViewTests, ScrollsAPixelATickAndStartsOverAfterTheEnd) {
    Credits c;
    c.view.setupAutoScroller();
    ASSERT_EQ(c.view.maxScroll(), 30);
    c.ticks(10);
    EXPECT_EQ(c.shown(), 10);
    c.ticks(20);
    EXPECT_EQ(c.shown(), 30) << "the end is shown";
    c.ticks(1);
    EXPECT_EQ(c.shown(), 0) << "past the end: the top";
    c.ticks(2);
    EXPECT_EQ(c.shown(), 2);
    c.view.setupAutoScroller();
    c.ticks(1);
    EXPECT_EQ(c.shown(), 3) << "a second set-up does not add a second timer";

    c.view.disableAutoScroller();
    c.ticks(5);
    EXPECT_EQ(c.shown(), 3);
    EXPECT_TRUE(c.view.isScrollingManually());
}

TEST(KQAutoScrollViewTests, AClassicWheelRestartsOneSecondAfterItsLastEvent) {
    Credits c;
    c.view.setupAutoScroller();
    c.ticks(5);
    c.wheel(Qt::NoScrollPhase);
    EXPECT_FALSE(c.view.isAutoScrolling());
    // How far a notch scrolls is left to the view, so the position is read and not assumed.
    const int afterWheel = c.shown();
    EXPECT_GT(afterWheel, 5) << "the wheel scrolled the credits";
    // The second event comes at 0.6 s. After another 0.9 s, 1.5 s have passed since the first
    // event but only 0.9 s since the second, so there is no restart yet; 0.11 s more makes 1.01 s.
    c.clock.advance(0.6);
    c.wheel(Qt::NoScrollPhase);  // a later event pushes the restart back
    c.clock.advance(0.9);
    EXPECT_FALSE(c.view.isAutoScrolling());
    c.clock.advance(0.11);
    EXPECT_TRUE(c.view.isAutoScrolling()) << "1.0 s after the last event";
    const int restartedAt = c.shown();
    c.ticks(2);
    // Positions 0 to 30 make a cycle of 31, hence the remainder: from 30, two ticks go to 0 and
    // then 1, and (30 + 2) % 31 is 1.
    EXPECT_EQ(c.shown(), (restartedAt + 2) % 31) << "from where the user left them";

    c.wheel(Qt::NoScrollPhase, QPoint(0, -4));
    EXPECT_TRUE(c.view.isAutoScrolling()) << "phase-less pixel deltas are ignored";
}

TEST(KQAutoScrollViewTests, ATouchpadGestureStopsTheScrollUntilItEnds) {
    Credits c;
    c.view.setupAutoScroller();
    c.ticks(3);
    c.wheel(Qt::ScrollBegin, QPoint(0, -2));
    EXPECT_FALSE(c.view.isAutoScrolling());
    c.wheel(Qt::ScrollUpdate, QPoint(0, -2));
    // Three seconds is well beyond the one-second restart of a classic wheel.
    c.clock.advance(3);
    EXPECT_FALSE(c.view.isAutoScrolling()) << "no timed restart during a gesture";
    const int held = c.shown();
    c.wheel(Qt::ScrollEnd);
    EXPECT_TRUE(c.view.isAutoScrolling()) << "at once at the end";
    c.ticks(1);
    EXPECT_EQ(c.shown(), (held + 1) % 31) << "from where the gesture left them";
}

TEST(KQAutoScrollViewTests, TheEdgesFadeOutAndTheMiddleIsOpaque) {
    Credits c;
    const auto stops = KQAutoScrollView::edgeFadeStops();
    // Pairs of position and opacity. In a view 100 high, 0.07 makes a fade of 7 pixels at each
    // edge.
    const double expected[4][2] = {{0, 0}, {0.07, 1}, {0.93, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(stops[i].first, expected[i][0]);
        EXPECT_DOUBLE_EQ(stops[i].second, expected[i][1]);
    }
    // An opaque background leaves the fade as the only source of transparency in the picture.
    c.view.widget()->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    c.view.widget()->setPalette(palette);
    c.view.setupLayers();
    EXPECT_TRUE(c.view.fadesEdges());
    const QImage image = testkit::renderWidget(c.view, 1);
    // The middle of the first pixel row lies 0.5 into the 7 pixel fade, so its alpha is about 255
    // * 0.5 / 7 = 18, below the limit of 40.
    EXPECT_LT(testkit::colorAt(image, QPointF(60, 0.5)).alpha(), 40) << "top edge";
    EXPECT_EQ(testkit::colorAt(image, QPointF(60, 50)).alpha(), 255) << "middle";
    EXPECT_LT(testkit::colorAt(image, QPointF(60, 99.5)).alpha(), 40) << "bottom edge";
    testkit::saveGallery(c.view, QStringLiteral("auto-scroll-view"));
}

}  // namespace
}  // namespace quorin
