/*
 * Turns process signals into calls on the Qt loop. The handler writes the signal's number to one
 * end of a socket pair; a notifier on the other end reads it back and picks the callback.
 * wakeUpSocket links the two sides, so it is set before the signal handlers go in and cleared
 * after they come out.
 */
#include "app/Sources/Application/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/Sources/Application/QNApplication.h"

namespace quorin::app {

namespace {

constexpr std::array kRoutedSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write(2): it wakes the Qt loop through a socket pair with the signal's
// number, and the loop handles it on the main thread.
std::atomic<int> wakeUpSocket{-1};

void onSignal(int signalNumber) {
    const int socket = wakeUpSocket.load(std::memory_order_relaxed);
    if (socket < 0) return;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // With a full buffer the non-blocking write drops the byte and the handler still returns.
    [[maybe_unused]] auto written = ::write(socket, &byte, 1);
}

}  // namespace

struct TerminationSignalRoute::State {
    int sockets[2] = {-1, -1};
    Handlers handlers;
    std::unique_ptr<QSocketNotifier> notifier;
    std::array<struct sigaction, kRoutedSignals.size()> previous{};
};

std::unique_ptr<TerminationSignalRoute> TerminationSignalRoute::install(Handlers handlers) {
    auto state = std::make_unique<State>();
    state->handlers = std::move(handlers);
    // Non-blocking also lets the read loop below end once the socket is empty; a blocking read
    // would hold up the main thread.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, state->sockets) != 0) {
        std::perror("Termination signals keep their default: socketpair");
        return nullptr;
    }
    state->notifier = std::make_unique<QSocketNotifier>(state->sockets[1], QSocketNotifier::Read);
    // The State moves into the route below but keeps its heap address, so the pointer holds as
    // long as the notifier does.
    State* raw = state.get();
    QObject::connect(state->notifier.get(), &QSocketNotifier::activated, state->notifier.get(), [raw] {
        unsigned char byte = 0;
        // Every signal that arrived since the last turn, in order.
        while (::read(raw->sockets[1], &byte, 1) == 1) {
            // SIGTERM (15) and SIGHUP (1) both go to shutdown, SIGINT (2) to interrupt.
            const auto& handler = byte == SIGINT ? raw->handlers.interrupt : raw->handlers.shutdown;
            if (handler) handler();
        }
    });
    wakeUpSocket.store(state->sockets[0], std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kRoutedSignals.size(); ++i) ::sigaction(kRoutedSignals[i], &action, &state->previous[i]);
    return std::unique_ptr<TerminationSignalRoute>(new TerminationSignalRoute(std::move(state)));
}

TerminationSignalRoute::TerminationSignalRoute(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminationSignalRoute::~TerminationSignalRoute() {
    // The old dispositions return before the socket is withdrawn, and the notifier goes before the
    // descriptor it watches is closed.
    for (std::size_t i = 0; i < kRoutedSignals.size(); ++i) ::sigaction(kRoutedSignals[i], &state_->previous[i], nullptr);
    wakeUpSocket.store(-1, std::memory_order_relaxed);
    state_->notifier.reset();
    ::close(state_->sockets[0]);
    ::close(state_->sockets[1]);
}

// The route keeps a reference to the application, which must outlive it.
std::unique_ptr<TerminationSignalRoute> routeTerminationSignals(QNApplication& application) {
    return TerminationSignalRoute::install({
        [&application] { application.handlePowerOffNotice(); },
        [] { QCoreApplication::quit(); },
    });
}

}  // namespace quorin::app
