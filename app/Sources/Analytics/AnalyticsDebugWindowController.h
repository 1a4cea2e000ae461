#pragma once
// The analytics debug window: every note the tracker handled, one row each (the tracker's notes
// logger is the table's model), newest at the bottom and kept in view; a test menu that sends test
// events, test timings and screen changes through the context "analytics debug"; and a switch that
// keeps the window above the others.
//
// Errors of the test actions (popping the test context's last screen, or one from an empty stack)
// go to the delegate, which presents them for this window; without a delegate the line
// "Analytics Tracking error <description>" goes to the standard output. Main thread only.

#include <functional>
#include <memory>
#include <string_view>

#include <QWidget>

#include "platform/error/Error.h"

class QCheckBox;
class QMenu;
class QPushButton;
class QTableView;

namespace quorin {
class AnalyticsContext;
class AnalyticsNotesLoggerForOSX;
class AnalyticsTracker;
}  // namespace quorin

namespace quorin::app {

class AnalyticsDebugWindowController;

class AnalyticsDebugWindowControllerDelegate {
public:
    virtual ~AnalyticsDebugWindowControllerDelegate() = default;
    virtual void presentError(const Error& error, AnalyticsDebugWindowController& controller) = 0;
};

class AnalyticsDebugWindowController final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTestContextName = "analytics debug";

    // The tracker's logger must be an AnalyticsNotesLoggerForOSX for the table to show rows.
    explicit AnalyticsDebugWindowController(std::shared_ptr<AnalyticsTracker> tracker, QWidget* parent = nullptr);
    ~AnalyticsDebugWindowController() override;

    // Held weakly: the application controller that owns this window is its delegate.
    void setDelegete(const std::shared_ptr<AnalyticsDebugWindowControllerDelegate>& delegate) { delegete_ = delegate; }
    std::shared_ptr<AnalyticsDebugWindowControllerDelegate> delegete() const { return delegete_.lock(); }

    const std::shared_ptr<AnalyticsTracker>& tracker() const { return tracker_; }
    std::shared_ptr<AnalyticsNotesLoggerForOSX> logger() const;

    bool isWindowOnTop() const;
    void setWindowOnTop(bool onTop);

    QMenu* testMenu() const { return testMenu_; }
    QTableView* tableView() const { return tableView_; }

    // Always true: the error was handled, by the delegate or on the standard output.
    bool presentError(const Error& error);

    // Where the line without a delegate goes (the standard output unless replaced).
    void setOutput(std::function<void(std::string_view)> output) { output_ = std::move(output); }

public slots:
    void showTestMenu();
    void trackTestActionEvent();
    void trackTestTimingEvent();
    void switchToAppViewEvent();
    void pushAppViewEvent();
    void popAppViewEvent();

private:
    std::shared_ptr<AnalyticsContext> testContext() const;

    std::shared_ptr<AnalyticsTracker> tracker_;
    std::weak_ptr<AnalyticsDebugWindowControllerDelegate> delegete_;
    std::function<void(std::string_view)> output_;
    QTableView* tableView_ = nullptr;
    QMenu* testMenu_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QCheckBox* onTopSwitch_ = nullptr;
};

struct AnalyticsDebugTools {
    std::shared_ptr<AnalyticsNotesLoggerForOSX> logger;
    std::unique_ptr<AnalyticsDebugWindowController> window;
};

// Only in debug mode or with the debug menu switched on (TZIsDebugMode(), TZIsDebugMenuEnabled()):
// a notes logger made the tracker's logger, and the window over the tracker. Otherwise nothing,
// and the tracker keeps no notes.
AnalyticsDebugTools makeAnalyticsDebugTools(const std::shared_ptr<AnalyticsTracker>& tracker);

}  // namespace quorin::app
