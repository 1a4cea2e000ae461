#pragma once
// The guard against a monitor that brings the application down again and again: monitor work is
// counted while it runs, and a launch after a crashed run that was inside monitor work counts one
// more consecutive crash; after the third the monitor's store is reset. The application shell
// tells it how the launch went and that the process ends normally.

#include <functional>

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
};

}  // namespace quorin
