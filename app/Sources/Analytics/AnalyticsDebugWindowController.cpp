/*
 * Builds the debug window over a tracker and drives that tracker from a test menu. The table reads
 * its rows straight from the tracker's notes logger, so the window itself stores no notes and
 * follows the logger through the model's rowsInserted signal. The test actions go the other way:
 * each fetches the test context from the tracker and sends an event, a timing or a screen change
 * through it. The logger has to be installed before the window is constructed, because the
 * constructor is where the table gets its model; makeAnalyticsDebugTools keeps that order.
 */
#include "app/Sources/Analytics/AnalyticsDebugWindowController.h"

#include <cstdio>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QVBoxLayout>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Debug/AnalyticsNotesLoggerForOSX.h"
#include "AnalyticsTracking/Sources/Notes/TimingAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"
#include "base/Sources/GCD+Extensions.h"

namespace quorin::app {

namespace {

// bounded(256) yields 0 to 255, so the names run from "Random Screen 1" to "Random Screen 256",
// and a name can repeat.
std::string randomScreenName() {
    return "Random Screen " + std::to_string(QRandomGenerator::global()->bounded(256) + 1);
}

}  // namespace

AnalyticsDebugWindowController::AnalyticsDebugWindowController(std::shared_ptr<AnalyticsTracker> tracker, QWidget* parent)
    : QWidget(parent, Qt::Window), tracker_(std::move(tracker)) {
    setWindowTitle(QStringLiteral("Analytics Debug"));
    setObjectName(QStringLiteral("AnalyticsDebugWindowController"));
    resize(1100, 420);

    tableView_ = new QTableView(this);
    tableView_->setObjectName(QStringLiteral("notes"));
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->verticalHeader()->setVisible(false);
    tableView_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tableView_->setWordWrap(false);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    // With no tracker, or with a logger of another type, the table stays without a model and the
    // rest of the window is still built.
    if (auto notes = logger()) {
        // The view does not take ownership of the model, so other holders of the shared pointer
        // must keep the logger alive while rows are to be shown.
        tableView_->setModel(notes.get());
        // Widths are set after the model because the header has no sections to resize before it
        // has one.
        for (const auto& [column, width] : {std::pair{AnalyticsNotesLoggerForOSX::hitTypeColumn, 70},
                                            {AnalyticsNotesLoggerForOSX::dateColumn, 140},
                                            {AnalyticsNotesLoggerForOSX::screenNameColumn, 130},
                                            {AnalyticsNotesLoggerForOSX::eventActionColumn, 150},
                                            {AnalyticsNotesLoggerForOSX::timingVariableColumn, 140}}) {
            tableView_->setColumnWidth(column, width);
        }
        // New notes come at the bottom; keep the newest in view.
        connect(notes.get(), &QAbstractItemModel::rowsInserted, tableView_, [this] { tableView_->scrollToBottom(); });
    }

    testMenu_ = new QMenu(this);
    testMenu_->addAction(QStringLiteral("Track Test Action"), this, &AnalyticsDebugWindowController::trackTestActionEvent);
    testMenu_->addAction(QStringLiteral("Track Test Timing"), this, &AnalyticsDebugWindowController::trackTestTimingEvent);
    testMenu_->addAction(QStringLiteral("Switch to Random Screen"), this,
                         &AnalyticsDebugWindowController::switchToAppViewEvent);
    testMenu_->addAction(QStringLiteral("Push Random Screen"), this, &AnalyticsDebugWindowController::pushAppViewEvent);
    testMenu_->addAction(QStringLiteral("Pop Screen"), this, &AnalyticsDebugWindowController::popAppViewEvent);

    testButton_ = new QPushButton(QStringLiteral("Test"), this);
    connect(testButton_, &QPushButton::clicked, this, &AnalyticsDebugWindowController::showTestMenu);
    onTopSwitch_ = new QCheckBox(QStringLiteral("Window on Top"), this);
    connect(onTopSwitch_, &QCheckBox::toggled, this, &AnalyticsDebugWindowController::setWindowOnTop);

    auto* bar = new QHBoxLayout;
    bar->addWidget(testButton_);
    bar->addStretch();
    bar->addWidget(onTopSwitch_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tableView_);
    layout->addLayout(bar);
    // The rowsInserted connection reports later notes only; this call covers the notes the logger
    // already held when the window was built.
    tableView_->scrollToBottom();
}

AnalyticsDebugWindowController::~AnalyticsDebugWindowController() = default;

std::shared_ptr<AnalyticsNotesLoggerForOSX> AnalyticsDebugWindowController::logger() const {
    return tracker_ ? std::dynamic_pointer_cast<AnalyticsNotesLoggerForOSX>(tracker_->logger()) : nullptr;
}

bool AnalyticsDebugWindowController::isWindowOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void AnalyticsDebugWindowController::setWindowOnTop(bool onTop) {
    if (onTop == isWindowOnTop()) return;
    // Read before the flag changes, since the change hides the window and the answer would be
    // lost. A window that was not yet shown stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) show();  // changing the flags hides a shown window
    // Brings the check box in line when the call came from code. The toggled signal this emits
    // calls setWindowOnTop again, which returns at its first check because the flag already
    // matches.
    onTopSwitch_->setChecked(onTop);
}

bool AnalyticsDebugWindowController::presentError(const Error& error) {
    // Locking the weak pointer keeps the delegate alive for the whole call.
    if (auto delegate = delegete()) {
        delegate->presentError(error, *this);
        return true;
    }
    const std::string line = "Analytics Tracking error " + error.description();
    if (output_) {
        output_(line);
    } else {
        std::printf("%s\n", line.c_str());
        // Flushed so that the line appears at once even when the standard output is a pipe or a
        // file and therefore buffered.
        std::fflush(stdout);
    }
    return true;
}

// Needs a non-null tracker, unlike logger(), which accepts none.
std::shared_ptr<AnalyticsContext> AnalyticsDebugWindowController::testContext() const {
    return tracker_->context(kTestContextName);
}

void AnalyticsDebugWindowController::showTestMenu() {
    testMenu_->popup(testButton_->mapToGlobal(QPoint(0, testButton_->height())));
}

void AnalyticsDebugWindowController::trackTestActionEvent() {
    // A number from 0 to 9999 is sent twice, as text and as a value: 4821 goes out as "# 4821" and
    // 4821.
    const auto n = static_cast<std::int64_t>(QRandomGenerator::global()->generate() % 10000);
    testContext()->trackEvent({"testing", "perform test action", "# " + std::to_string(n), n, std::nullopt, {}, {}, true, true});
}

void AnalyticsDebugWindowController::trackTestTimingEvent() {
    // Whole tenths from 0.0 to 9.9: a remainder of 37 gives 3.7 seconds and the text "# 3.7".
    const double seconds = static_cast<double>(QRandomGenerator::global()->generate() % 100) / 10;
    testContext()->trackTiming({"testing", "fake testing timeout", seconds, "# " + shortestDecimalText(seconds), {}, {}, true});
}

void AnalyticsDebugWindowController::switchToAppViewEvent() {
    const auto context = testContext();
    context->replaceTopScreen(AnalyticsScreen{randomScreenName(), context->identity(), context, false}, true);
}

void AnalyticsDebugWindowController::pushAppViewEvent() {
    testContext()->pushScreen(randomScreenName(), true);
}

void AnalyticsDebugWindowController::popAppViewEvent() {
    // Popping can fail, and the failure comes back as a result, which is passed on to
    // presentError.
    auto popped = testContext()->popScreen();
    if (!popped.ok()) presentError(popped.error());
}

AnalyticsDebugTools makeAnalyticsDebugTools(const std::shared_ptr<AnalyticsTracker>& tracker) {
    if (!tracker || !(TZIsDebugMode() || TZIsDebugMenuEnabled())) return {};
    AnalyticsDebugTools tools;
    tools.logger = AnalyticsNotesLoggerForOSX::make();
    // Must come before the window is made: its constructor asks the tracker for this logger and
    // would otherwise leave the table without a model.
    tracker->setLogger(tools.logger);
    tools.window = std::make_unique<AnalyticsDebugWindowController>(tracker);
    return tools;
}

}  // namespace quorin::app
