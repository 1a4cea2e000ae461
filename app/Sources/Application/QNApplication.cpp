/*
 * Turns Qt events and termination requests into calls on a weakly held delegate, and carries on
 * without one when it is gone. terminate() raises awaitingReply_ before it asks; an immediate
 * answer and a later reply both end in answerTermination(), which lowers the flag, so each
 * question is answered once. The notice counter decides whether an activity is begun and drops by
 * one per answer.
 */
#include "app/Sources/Application/QNApplication.h"

#include <QFile>
#include <QFileOpenEvent>

namespace quorin::app {

QNApplication::QNApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setQuitOnLastWindowClosed(false);
    exit_ = [] { QCoreApplication::quit(); };
    connect(this, &QGuiApplication::lastWindowClosed, this, [this] {
        if (auto delegate = this->delegate()) delegate->applicationLastWindowClosed(*this);
    });
    connect(this, &QGuiApplication::applicationStateChanged, this, &QNApplication::applicationStateDidChange);
}

QNApplication::~QNApplication() = default;

QNApplication* QNApplication::instance() { return qobject_cast<QNApplication*>(QCoreApplication::instance()); }

void QNApplication::setExitHandler(std::function<void()> exit) {
    // An empty handler is replaced by the default, since calling an empty std::function throws.
    exit_ = exit ? std::move(exit) : [] { QCoreApplication::quit(); };
}

void QNApplication::willShutDown() { ++manualTerminationSuppressionCounter_; }

void QNApplication::handlePowerOffNotice() {
    if (awaitingReply_) return;
    willShutDown();
    terminate();
}

void QNApplication::terminate() {
    if (awaitingReply_) return;
    // After one power-off notice the counter is 1, so no activity begins; the answer brings it
    // back to 0.
    if (manualTerminationSuppressionCounter_ == 0 && activityProvider_) {
        activity_ = activityProvider_->beginActivity(kManualTerminationReason);
    }
    // Raised before asking, so a reply given inside the question is accepted and a nested
    // terminate() is ignored.
    awaitingReply_ = true;
    const auto delegate = this->delegate();
    const auto reply = delegate ? delegate->applicationShouldTerminate(*this) : TerminateReply::now;
    // A delegate may have answered from inside the question already.
    if (!awaitingReply_ || reply == TerminateReply::later) return;
    answerTermination(reply == TerminateReply::now);
}

void QNApplication::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!awaitingReply_) return;
    answerTermination(shouldTerminate);
}

void QNApplication::answerTermination(bool shouldTerminate) {
    awaitingReply_ = false;
    if (shouldTerminate) {
        if (auto delegate = this->delegate()) delegate->applicationWillTerminate(*this);
        exit_();
    }
    if (manualTerminationSuppressionCounter_ > 0) --manualTerminationSuppressionCounter_;
    // quit() only asks the loop to finish and then returns, so with the default handler the
    // activity still ends here.
    activity_.reset();
}

bool QNApplication::event(QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        const auto* open = static_cast<QFileOpenEvent*>(event);
        // The path's bytes as the desktop named them, not its display form.
        const QByteArray bytes = open->file().isEmpty() ? open->url().toLocalFile().toLocal8Bit() : QFile::encodeName(open->file());
        if (!bytes.isEmpty()) {
            if (auto delegate = this->delegate()) {
                delegate->applicationOpenFiles(*this, {std::filesystem::path(bytes.toStdString())});
            }
        }
        return true;
    }
    return QApplication::event(event);
}

void QNApplication::applicationStateDidChange(Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    // Inactive, hidden and suspended all count as not active, so moves between them tell the
    // delegate nothing.
    if (active == active_) return;
    active_ = active;
    if (auto delegate = this->delegate()) {
        if (active) {
            delegate->applicationDidBecomeActive(*this);
        } else {
            delegate->applicationDidResignActive(*this);
        }
    }
}

}  // namespace quorin::app
