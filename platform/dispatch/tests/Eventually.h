#pragma once
// Waiting in a test for what other threads bring about in their own time.

#include <chrono>
#include <functional>
#include <thread>

namespace quorin::testing {

// Waits for `condition`, running `meanwhile` (when given) between tries, say to deliver an event
// loop's events; false when it still does not hold after a generous while (a safety net against a
// hang, not a measure of speed).
inline bool eventually(const std::function<bool()>& condition, const std::function<void()>& meanwhile = {}) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quorin::testing
