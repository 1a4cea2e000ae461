#pragma once
// The termination signals, routed through the application so that saves run instead of the
// process dying mid-write: SIGTERM and SIGHUP (the session ending, a service manager stopping the
// application) are power-off notices, answered like a logout (QNApplication::handlePowerOffNotice:
// the delegate is asked, the work under way can be stored); SIGINT (Ctrl+C in a terminal) quits at
// once through the orderly quit, past the delegate.

#include <functional>
#include <memory>

namespace quorin::app {

class QNApplication;

class TerminationSignalRoute {
public:
    // The handlers run on the main thread, in a later turn of the Qt loop than the signal.
    struct Handlers {
        std::function<void()> shutdown;   // SIGTERM, SIGHUP
        std::function<void()> interrupt;  // SIGINT
    };

    // Installs the handlers for the three signals; the previous dispositions come back when the
    // route is destroyed. One route at a time; none when the wake-up channel cannot be made (the
    // signals then keep their dispositions, and the reason goes to standard error).
    static std::unique_ptr<TerminationSignalRoute> install(Handlers handlers);
    ~TerminationSignalRoute();
    TerminationSignalRoute(const TerminationSignalRoute&) = delete;
    TerminationSignalRoute& operator=(const TerminationSignalRoute&) = delete;

private:
    struct State;
    explicit TerminationSignalRoute(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// SIGTERM and SIGHUP to the application's power-off notice, SIGINT to the orderly quit. Call once,
// after the application exists.
std::unique_ptr<TerminationSignalRoute> routeTerminationSignals(QNApplication& application);

}  // namespace quorin::app
