#pragma once
// Ends the process with a message when the scope it guards has not finished within its allowance.
// A test of "this never deadlocks" would otherwise hang the run, and a deadlocked thread pool
// cannot even be destroyed; the allowance is far above any healthy run, so it is no timing check.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/dispatch/detail/Signal.h"

namespace quorin::dispatch::testing {

class DeadlockWatchdog {
public:
    explicit DeadlockWatchdog(std::string what, std::chrono::seconds allowance = std::chrono::seconds(60))
        : thread_([this, what = std::move(what), allowance] {
              if (finished_.waitFor(allowance)) return;
              std::fprintf(stderr, "DEADLOCK: %s did not finish within %llds\n", what.c_str(),
                           static_cast<long long>(allowance.count()));
              std::abort();
          }) {}
    ~DeadlockWatchdog() {
        finished_.notify();
        thread_.join();
    }
    DeadlockWatchdog(const DeadlockWatchdog&) = delete;
    DeadlockWatchdog& operator=(const DeadlockWatchdog&) = delete;

private:
    detail::Signal finished_;
    std::thread thread_;
};

}  // namespace quorin::dispatch::testing
