#pragma once
// The guard against a monitor that brings the application down again and again: monitor work is
// counted while it runs, and a launch after a crashed run that was inside monitor work counts one
// more consecutive crash; after the third the monitor's store is reset. The application shell
// tells it how the launch went and that the process ends normally.
//
// Counting starts once the launch has been processed (hasProcessedCrash); work begun before that
// is not counted, neither on entry nor on exit, so an operation that straddles the launch
// processing never takes the count below what the work still running holds.

#include <functional>
#include <utility>

#include "platform/dispatch/Future.h"

namespace quorin {

class DuplicatesMonitorCrashHandler {
public:
    virtual ~DuplicatesMonitorCrashHandler() = default;

    // The previous run crashed. `resetHandler` runs when the consecutive crashes inside monitor
    // work exceed two (the count then starts again).
    virtual void handleLaunchAfterCrash(std::function<void()> resetHandler) = 0;
    // The previous run ended normally: both counts start again.
    virtual void handleRegularLaunch() = 0;
    // The process ends normally: no monitor work is left running.
    virtual void resetOngoingOperationsCount() = 0;

    // Completes once one of the two launch calls has settled the counts.
    virtual dispatch::Future<void> hasProcessedCrash() const = 0;

    // One more monitor operation runs; false when it was not counted (the launch is not processed
    // yet). Only a counted operation may be ended with decrementOngoingOperationsCount().
    [[nodiscard]] virtual bool incrementOngoingOperationsCount() = 0;
    // A counted operation has ended. Before the launch is processed it does nothing.
    virtual void decrementOngoingOperationsCount() = 0;

    // A monitor operation for as long as it lives: counted on construction when counting has
    // started, and uncounted on destruction only then. The handler outlives it.
    class OngoingOperation {
    public:
        explicit OngoingOperation(DuplicatesMonitorCrashHandler& handler)
            : handler_(handler.incrementOngoingOperationsCount() ? &handler : nullptr) {}
        ~OngoingOperation() {
            if (handler_) handler_->decrementOngoingOperationsCount();
        }
        OngoingOperation(const OngoingOperation&) = delete;
        OngoingOperation& operator=(const OngoingOperation&) = delete;

        bool isCounted() const { return handler_ != nullptr; }

    private:
        DuplicatesMonitorCrashHandler* handler_;
    };

    // Runs `body` on the calling thread as one monitor operation and answers what it answers. The
    // count is changed on the handler's own queue, never while `body` runs, so bodies on several
    // queues overlap and the count then exceeds 1.
    template <typename Body>
    decltype(auto) performOngoingOperation(Body&& body) {
        OngoingOperation operation(*this);
        return std::forward<Body>(body)();
    }
};

}  // namespace quorin
