#pragma once
// Waiting in a test for what other threads bring about in their own time.

#include <chrono>
#include <functional>
#include <thread>

namespace quorin::testing {

// Waits for `condition`, failing the test instead of hanging when it does not come within 20 s.
inline bool eventually(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quorin::testing
