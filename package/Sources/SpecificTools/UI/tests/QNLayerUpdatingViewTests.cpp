/*
 * Checks when closures queued on a layer-updating view run: at the next paint if the view is on
 * screen, or in the animator's next turn if it is not. The test clock decides when turns happen
 * and renderWidget forces a paint, so each test can look at the queue before and after either one.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/Views/QNLayerUpdatingView.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

TEST(QNLayerUpdatingViewTests, QueuedClosuresRunInOrderAtTheNextPaintAndOnlyOnce) {
    layers::fixtures::LayerTestClock clock;
    QNLayerUpdatingView view(clock.animator);
    view.resize(20, 20);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::vector<int> ran;
    view.enqueue([&](QNLayerUpdatingView& v, layers::Layer& layer) {
        ran.push_back(1);
        EXPECT_EQ(&layer, v.rootLayer().get());
        layer.setBackgroundColor(Qt::green);
    });
    view.enqueue([&](QNLayerUpdatingView& v, layers::Layer&) {
        ran.push_back(2);
        // A pass runs just the closures that were queued when it began. Without that rule a
        // closure that enqueues itself again would keep one paint going forever.
        v.enqueue([&](QNLayerUpdatingView&, layers::Layer&) { ran.push_back(3); });
    });
    // Runs the pending turns without painting. The view is shown, so its queue has to survive this
    // and wait for the paint.
    clock.settle();
    EXPECT_TRUE(ran.empty()) << "nothing before the paint";
    const QImage shot = testkit::renderWidget(view, 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(testkit::colorAt(shot, {10, 10}), QColor(Qt::green)) << "the paint draws what the closures changed";
    testkit::renderWidget(view, 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "one enqueued during a pass runs in the next";
    testkit::renderWidget(view, 1);
    EXPECT_EQ(ran.size(), 3u);
}

TEST(QNLayerUpdatingViewTests, AViewNotShownRunsItsQueueInTheNextTurn) {
    layers::fixtures::LayerTestClock clock;
    QNLayerUpdatingView view(clock.animator);
    int ran = 0;
    // Clears turns left over from building the view, so that the count of one below comes from the
    // two enqueue calls.
    clock.settle();
    view.enqueue([&](QNLayerUpdatingView&, layers::Layer&) { ++ran; });
    view.enqueue([&](QNLayerUpdatingView&, layers::Layer&) { ++ran; });
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(clock.turns->pending(), 1u) << "one turn for the whole queue";
    clock.settle();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(view.pendingClosureCount(), 0u);
}

}  // namespace
}  // namespace quorin
