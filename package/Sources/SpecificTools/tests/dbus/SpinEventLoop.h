#pragma once
// D-Bus tests wait for replies and signals that arrive through the Qt event loop.

#include <QCoreApplication>

#include <functional>

#include "platform/dispatch/tests/Eventually.h"

namespace quorin::testing {

// Runs the event loop until `done` holds; false when it still does not after a generous while.
inline bool spinEventLoopUntil(const std::function<bool()>& done) {
    return eventually(done, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

}  // namespace quorin::testing
