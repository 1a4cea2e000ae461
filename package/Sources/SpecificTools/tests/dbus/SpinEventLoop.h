#pragma once
// D-Bus tests wait for replies and signals that arrive through the Qt event loop.

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

namespace quorin::testing {

// Runs the event loop until `done` holds; false when it still does not after a generous while
// (a safety net against a hang, not a measure of speed).
inline bool spinEventLoopUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace quorin::testing
