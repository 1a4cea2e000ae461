/*
 * Turns the main window's Qt events and menu commands into calls on its controller, which takes
 * the decisions. A close asks the controller first, unless it was already approved, and tells it
 * once when the window goes; showing the window again starts a new round. Once the controller is
 * absent, events are no longer reported and commands get neutral answers.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindow.h"

#include <QCloseEvent>
#include <QWindow>

#include "SpecificTools/Sources/Globals.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindowController.h"

namespace quorin {

QNDuplicatesDetectionWindow::QNDuplicatesDetectionWindow(QNDuplicatesDetectionWindowController& controller) : controller_(&controller) {
    setObjectName(QStringLiteral("duplicatesDetectionWindow"));
    keepApplicationTitle();
}

QNDuplicatesDetectionWindow::~QNDuplicatesDetectionWindow() = default;

// Setting the title raises another title change, which comes back here through changeEvent; the
// comparison ends that round, as the names then match.
void QNDuplicatesDetectionWindow::keepApplicationTitle() {
    const QString name = QString::fromStdString(Globals::applicationName());
    if (windowTitle() != name) setWindowTitle(name);
}

// close() delivers its close event before returning, so the approval holds for this one close and
// a later one asks the controller again.
void QNDuplicatesDetectionWindow::closeApproved() {
    if (closed_) return;
    approved_ = true;
    close();
    approved_ = false;
}

void QNDuplicatesDetectionWindow::closeEvent(QCloseEvent* event) {
    // Qt sends a close event for every close(), also for a window that is no longer shown.
    if (closed_ || !controller_) {
        event->ignore();
        return;
    }
    if (!approved_ && !controller_->windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before the controller is told, so a close() made from windowWillClose is ignored by the
    // first test.
    closed_ = true;
    controller_->windowWillClose();
}

void QNDuplicatesDetectionWindow::showEvent(QShowEvent* event) {
    closed_ = false;
    QMainWindow::showEvent(event);
    // The native window handle may not exist before the first show, so the filter is installed
    // here, and only once.
    if (!watchesExposure_ && windowHandle()) {
        windowHandle()->installEventFilter(this);
        watchesExposure_ = true;
    }
}

void QNDuplicatesDetectionWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange) keepApplicationTitle();
    if (event->type() == QEvent::ActivationChange && controller_) {
        if (isActiveWindow()) {
            controller_->windowDidBecomeKey();
        } else {
            controller_->windowDidResignKey();
        }
    }
}

// Only observes: every event still goes on to the base class.
bool QNDuplicatesDetectionWindow::eventFilter(QObject* watched, QEvent* event) {
    // Exposure is what this platform offers of the occlusion state: the window came into view.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed() && controller_) {
        controller_->windowDidBecomeExposed();
    }
    return QMainWindow::eventFilter(watched, event);
}

void QNDuplicatesDetectionWindow::openSpecificationLabelInfo(QObject* sender) {
    if (!sender || !controller_) return;
    // A sender without this property yields an empty name, and nothing is opened.
    const QString name = sender->property("tdsLinkName").toString();
    if (!name.isEmpty()) controller_->openSpecificationLabelInfo(name.toStdString());
}

// Without a controller each command is hidden.
RouterValidationResult QNDuplicatesDetectionWindow::validateMenuCommand(app::DetectionMenuCommand command) const {
    return controller_ ? controller_->validateMenuCommand(command) : RouterValidationResult::hidden;
}

void QNDuplicatesDetectionWindow::performMenuCommand(app::DetectionMenuCommand command) {
    performMenuCommand(command, RouterActionSender::menuItem);
}

void QNDuplicatesDetectionWindow::performMenuCommand(app::DetectionMenuCommand command, RouterActionSender sender) {
    if (controller_) controller_->performMenuCommand(command, sender);
}

std::optional<QString> QNDuplicatesDetectionWindow::titleOfMenuCommand(app::DetectionMenuCommand command) const {
    return controller_ ? controller_->titleOfMenuCommand(command) : std::nullopt;
}

bool QNDuplicatesDetectionWindow::canUndo() const { return controller_ && controller_->contentViewController().canUndo(); }
bool QNDuplicatesDetectionWindow::canRedo() const { return controller_ && controller_->contentViewController().canRedo(); }
void QNDuplicatesDetectionWindow::undo() {
    if (controller_) controller_->contentViewController().undo();
}
void QNDuplicatesDetectionWindow::redo() {
    if (controller_) controller_->contentViewController().redo();
}

}  // namespace quorin
