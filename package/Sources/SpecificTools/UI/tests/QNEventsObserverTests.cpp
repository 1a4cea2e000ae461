/*
 * Checks that an events observer reports the chosen event types to a callback without consuming
 * them, and that it also reports the application going inactive. Clicks and keys are sent to a
 * real window, while an ApplicationActivity object lets the tests switch the application's state
 * by hand. Reports arrive between startObservations and stopObservations, or until the observer is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "SpecificTools/UI/Application/ApplicationActivity.h"
#include "SpecificTools/UI/Views/QNEventsObserver.h"

namespace quorin {
namespace {

// The button fills the window, so a click at (50, 25) lands on it.
struct ObservedWindow {
    ObservedWindow() {
        window.resize(100, 50);
        button->setGeometry(0, 0, 100, 50);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void click() { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25)); }

    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Target"), &window);
};

TEST(QNEventsObserverTests, EachClickIsReportedOnceAndStillReachesItsTarget) {
    ObservedWindow w;
    ApplicationActivity activity(true);
    QNEventsObserver observer({QEvent::MouseButtonPress}, &activity);
    std::vector<std::pair<QObject*, QEvent::Type>> reports;
    auto record = [&](QObject* receiver, QEvent& event) { reports.emplace_back(receiver, event.type()); };
    observer.startObservations(record);
    observer.startObservations(record);  // again: still one observation
    QSignalSpy clicks(w.button, &QPushButton::clicked);
    w.click();
    ASSERT_EQ(reports.size(), 1u);
    // Qt delivers a press to the native window and then to the widget under it. Reporting the
    // delivery to the window alone gives one report per click.
    EXPECT_EQ(reports[0].first, w.window.windowHandle());
    EXPECT_EQ(reports[0].second, QEvent::MouseButtonPress);
    EXPECT_EQ(clicks.count(), 1);

    observer.stopObservations();
    w.click();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(QNEventsObserverTests, TheApplicationGoingInactiveStandsInForClicksElsewhere) {
    ApplicationActivity activity(true);
    // Outlives the observer, so the check after the inner block can still read it.
    std::vector<std::pair<QObject*, QEvent::Type>> reports;
    {
        QNEventsObserver observer({QEvent::MouseButtonPress}, &activity);
        observer.startObservations([&](QObject* receiver, QEvent& event) { reports.emplace_back(receiver, event.type()); });
        activity.setActive(false);
        activity.setActive(true);
        // Only the change to inactive counts; becoming active again adds no report. The report
        // comes although the mask names just mouse presses, and its null receiver tells it from a
        // real event.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, nullptr);
        EXPECT_EQ(reports[0].second, QEvent::ApplicationDeactivate);
    }
    activity.setActive(false);
    EXPECT_EQ(reports.size(), 1u) << "a destroyed observer reports nothing";
}

TEST(QNEventsObserverTests, EventsOutsideTheMaskAreNotReported) {
    ObservedWindow w;
    ApplicationActivity activity(true);
    QNEventsObserver observer({QEvent::KeyPress}, &activity);
    int reports = 0;
    observer.startObservations([&](QObject*, QEvent&) { ++reports; });
    w.click();
    EXPECT_EQ(reports, 0);
    // Shows that the observer was running while it ignored the click. A key click is a press and a
    // release, and the mask holds only the press, hence one report.
    QTest::keyClick(w.window.windowHandle(), Qt::Key_A);
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace quorin
