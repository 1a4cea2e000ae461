#pragma once
// The application object. It runs termination: a quit the user asked for is marked with a process
// activity while it is answered, and the delegate is asked whether the application may end (at
// once, or later through replyToApplicationShouldTerminate; no nested loop waits for the answer).
// A termination asked for while an answer is pending is ignored. A power-off notice (the session's
// shutdown, SIGTERM, SIGHUP) is counted, so the termination that follows begins no activity and
// its reply consumes the notice.
//
// It also forwards the platform's events to its delegate: activation, the last window closing
// (the toolkit's own quit on the last window is off), files to open. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include <QApplication>

#include "app/Sources/Application/ApplicationDelegate.h"
#include "app/Sources/Application/ProcessActivity.h"

namespace quorin::app {

class QNApplication final : public QApplication {
    Q_OBJECT
public:
    static constexpr const char* kManualTerminationReason = "trying to detect manual termination";

    QNApplication(int& argc, char** argv);
    ~QNApplication() override;

    // The running application object; none when the QApplication is of another class.
    static QNApplication* instance();

    // Held weakly: the delegate lives for the process and owns what it holds.
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    // Where activities come from; none: no activity is begun.
    void setActivityProvider(std::shared_ptr<ProcessActivityProvider> provider) { activityProvider_ = std::move(provider); }
    // What ends the process once termination is answered yes; by default the main loop's orderly
    // quit (termination saves run on the way out).
    void setExitHandler(std::function<void()> exit);

    // Power-off notices not yet consumed by a termination reply.
    std::int64_t manualTerminationSuppressionCounter() const { return manualTerminationSuppressionCounter_; }
    bool isAwaitingTerminationReply() const { return awaitingReply_; }
    bool hasActivity() const { return activity_ != nullptr; }

    // The machine powers off: counts one notice.
    void willShutDown();
    // The session's power-off notice: one notice, then termination; nothing while an answer to an
    // earlier termination is pending (that answer decides).
    void handlePowerOffNotice();
    void terminate();
    // The delegate's answer to a termination it answered `later`; ignored when none is pending.
    void replyToApplicationShouldTerminate(bool shouldTerminate);

protected:
    bool event(QEvent* event) override;

private:
    void answerTermination(bool shouldTerminate);
    void applicationStateDidChange(Qt::ApplicationState state);

    std::weak_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<ProcessActivityProvider> activityProvider_;
    std::function<void()> exit_;
    std::int64_t manualTerminationSuppressionCounter_ = 0;
    bool awaitingReply_ = false;
    std::unique_ptr<ProcessActivity> activity_;
    bool active_ = false;
};

}  // namespace quorin::app
