/*
 * Drives the analytics debug window through its public actions and checks what reaches the notes
 * logger, the table, the tracker's test context and the error delegate. Most tests build a
 * DebugRig, whose tracker writes to a logger that the test can read cell by cell, and then a
 * window over that tracker. The last test instead lets makeAnalyticsDebugTools decide whether a
 * logger and a window exist at all, which depends on the current defaults reader.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Debug/AnalyticsNotesLoggerForOSX.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTrackingError.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "app/Sources/Analytics/AnalyticsDebugWindowController.h"
#include "base/Sources/TZDefaultsReader.h"

namespace quorin::app {
namespace {

using quorin::testing::TestConfiguration;
using quorin::testing::TrackerRig;
using Column = AnalyticsNotesLoggerForOSX::Column;

// Attaches the logger to the tracker before any window exists, so events tracked earlier are noted
// too. cell() reads the logger itself, so a test can check the notes without going through the
// table view.
struct DebugRig {
    TrackerRig rig{TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    std::shared_ptr<AnalyticsNotesLoggerForOSX> notes = AnalyticsNotesLoggerForOSX::make();
    DebugRig() { rig.tracker->setLogger(notes); }

    QString cell(int row, Column column) const { return notes->data(notes->index(row, column)).toString(); }
};

// Keeps the code and the reporting window of each error in order of arrival, so a test can compare
// the whole sequence at once.
class RecordingDelegate final : public AnalyticsDebugWindowControllerDelegate {
public:
    void presentError(const Error& error, AnalyticsDebugWindowController& controller) override {
        codes.push_back(error.code());
        windows.push_back(&controller);
    }
    std::vector<std::int64_t> codes;
    std::vector<AnalyticsDebugWindowController*> windows;
};

TEST(AnalyticsDebugWindowTests, NotesKeptWhileClosedAreAllShownWithTheNewestInView) {
    DebugRig debug;
    debug.rig.tracker->context("Main")->trackEvent({"Scan", "Start"});  // before the window exists
    AnalyticsDebugWindowController window(debug.rig.tracker);
    for (int i = 0; i < 30; ++i) window.trackTestActionEvent();
    window.trackTestTimingEvent();
    window.pushAppViewEvent();
    window.show();
    // 1 event from "Main", 30 test actions, 1 timing and 1 app view make 33 rows. They stay in the
    // order sent: row 0 is the early event, 1 to 30 the actions, 31 the timing and 32 the view.
    ASSERT_EQ(window.tableView()->model()->rowCount(), 33);

    EXPECT_EQ(debug.cell(0, Column::categoryColumn), "Scan");
    EXPECT_EQ(debug.cell(1, Column::categoryColumn), "testing");
    EXPECT_EQ(debug.cell(1, Column::eventActionColumn), "perform test action");
    // The value is not known beforehand, so the label is compared with the value in its own row:
    // 57 must give "# 57". The timing row below is checked the same way.
    EXPECT_EQ(debug.cell(1, Column::eventLabelColumn), "# " + debug.cell(1, Column::eventValueColumn));
    EXPECT_LT(debug.cell(1, Column::eventValueColumn).toInt(), 10000);
    EXPECT_EQ(debug.cell(31, Column::hitTypeColumn), "timing");
    EXPECT_EQ(debug.cell(31, Column::timingVariableColumn), "fake testing timeout");
    EXPECT_EQ(debug.cell(31, Column::timingLabelColumn), "# " + debug.cell(31, Column::timingTimingColumn));
    EXPECT_EQ(debug.cell(32, Column::hitTypeColumn), "appview");
    EXPECT_TRUE(debug.cell(32, Column::screenNameColumn).startsWith("Random Screen "));
    EXPECT_EQ(debug.cell(32, Column::screenSegueColumn), "push");
    // One push leaves two screens because the test context already has a root screen under it.
    EXPECT_EQ(debug.rig.tracker->context(AnalyticsDebugWindowController::kTestContextName)->screens().size(), 2u);

    const auto* scroll = window.tableView()->verticalScrollBar();
    // Without this check the next one would also pass for a table with nothing to scroll, where
    // value and maximum are both 0.
    EXPECT_GT(scroll->maximum(), 0) << "more rows than the window shows";
    EXPECT_EQ(scroll->value(), scroll->maximum()) << "the last row is in view";

    QPixmap shot = window.grab();
    EXPECT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("QUORIN_SCREENSHOT_DIR")) {
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/analytics-debug-window.png"));
    }
}

TEST(AnalyticsDebugWindowTests, PoppingTheTestContextUntilEmptyReportsEachErrorToTheDelegate) {
    DebugRig debug;
    AnalyticsDebugWindowController window(debug.rig.tracker);
    auto delegate = std::make_shared<RecordingDelegate>();
    window.setDelegete(delegate);
    window.pushAppViewEvent();
    window.popAppViewEvent();  // back to the root screen: no error
    window.popAppViewEvent();  // the root screen itself
    window.popAppViewEvent();  // nothing left
    // The push makes two screens. The first pop returns to the root silently, the second takes the
    // root and reports lastScreenPopped, and the third finds nothing and reports
    // screenStackIsEmpty.
    EXPECT_EQ(delegate->codes, (std::vector<std::int64_t>{AnalyticsTrackingError::lastScreenPopped,
                                                          AnalyticsTrackingError::screenStackIsEmpty}));
    for (auto* reported : delegate->windows) EXPECT_EQ(reported, &window);

    std::vector<std::string> lines;
    window.setOutput([&lines](std::string_view line) { lines.emplace_back(line); });
    // This was the test's only owning pointer, and the window is expected to fall back to its
    // output once it is dropped, so the window must not keep the delegate alive. The stack is
    // still empty, so the next pop is sure to report an error.
    delegate.reset();
    window.popAppViewEvent();
    ASSERT_EQ(lines.size(), 1u) << "without a delegate the error is printed";
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // line is left open.
    EXPECT_EQ(lines[0].rfind("Analytics Tracking error ", 0), 0u) << lines[0];
}

TEST(AnalyticsDebugWindowTests, TheTestMenuOffersEveryTestActionAndSwitchingReplacesTheTopScreen) {
    DebugRig debug;
    AnalyticsDebugWindowController window(debug.rig.tracker);
    ASSERT_EQ(window.testMenu()->actions().size(), 5);
    // Actions are reached by position, so reordering the menu breaks this line. trigger() runs the
    // action at once, and its effects can be checked right after.
    window.testMenu()->actions().at(2)->trigger();  // switch
    const auto context = debug.rig.tracker->context(AnalyticsDebugWindowController::kTestContextName);
    // A push would have left two screens here; a switch takes the root's place and leaves one.
    ASSERT_EQ(context->screens().size(), 1u);
    EXPECT_EQ(context->screens()[0].name.rfind("Random Screen ", 0), 0u);
    EXPECT_FALSE(context->screens()[0].isTest);
    ASSERT_EQ(debug.notes->rowCount(), 1);
    EXPECT_EQ(debug.cell(0, Column::screenSegueColumn), "switch");
}

TEST(AnalyticsDebugWindowTests, TheWindowStaysOnTopOnlyWhenAsked) {
    DebugRig debug;
    AnalyticsDebugWindowController window(debug.rig.tracker);
    EXPECT_FALSE(window.isWindowOnTop());
    window.show();
    // The flag is set through the check box here and through the setter below, so both directions
    // of the link between them are covered. findChild without a name returns the first check box
    // found, which is enough while the window has just one.
    window.findChild<QCheckBox*>()->setChecked(true);
    EXPECT_TRUE(window.isWindowOnTop());
    EXPECT_TRUE(window.isVisible()) << "changing the flag keeps a shown window shown";
    window.setWindowOnTop(false);
    EXPECT_FALSE(window.isWindowOnTop());
    EXPECT_FALSE(window.findChild<QCheckBox*>()->isChecked());
}

// Answers a single key and gives nullopt for others, so the debug menu switch is the only default
// that is set.
class DebugMenuSwitch final : public TZDefaultsReader {
public:
    std::optional<TZDefaultsValue> objectForKey(const std::string& key) const override {
        if (key == "ShowDebugMenu") return TZDefaultsValue(true);
        return std::nullopt;
    }
};

TEST(AnalyticsDebugWindowTests, TheToolsExistOnlyWithADebugSwitchOn) {
    // The reader is shared beyond this test, so the previous one is kept and put back at the end.
    const auto previous = TZCurrentDefaultsReader();
    TrackerRig rig(TestConfiguration::get(QUrl("https://collect.example.net/collect")));
    // Starts with no logger, so the check below shows that the call with the switch off attached
    // none.
    rig.tracker->setLogger(nullptr);
    TZSetDefaultsReader(nullptr);
    const auto off = makeAnalyticsDebugTools(rig.tracker);
    EXPECT_FALSE(off.window);
    EXPECT_EQ(rig.tracker->logger(), nullptr) << "outside debug mode nothing is recorded";

    TZSetDefaultsReader(std::make_shared<DebugMenuSwitch>());
    const auto on = makeAnalyticsDebugTools(rig.tracker);
    ASSERT_TRUE(on.window);
    // The tracker, the returned tools and the window must share one logger; otherwise the event
    // tracked next would not show up as a row in the window's table.
    EXPECT_EQ(rig.tracker->logger(), on.logger);
    EXPECT_EQ(on.window->logger(), on.logger);
    rig.tracker->context("Main")->trackEvent({"Scan", "Start"});
    EXPECT_EQ(on.window->tableView()->model()->rowCount(), 1);
    TZSetDefaultsReader(previous);
}

}  // namespace
}  // namespace quorin::app
