/*
 * Keeps one process-wide assertion handler behind a mutex; a failure goes to that handler, or to
 * standard error when none is installed, and the process aborts either way.
 */
#include "base/Sources/TZAssertions.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace quorin {

namespace {

std::mutex gHandlerMutex;
TZAssertionHandler gHandler;

}  // namespace

TZAssertionHandler TZSetAssertionHandler(TZAssertionHandler handler) {
    std::lock_guard lock(gHandlerMutex);
    return std::exchange(gHandler, std::move(handler));
}

std::string TZAssertionReport(const TZAssertionFailure& failure) {
    return "*** Assertion failure in " + failure.function + ", " + failure.file + ":" + std::to_string(failure.line) +
           "\n*** " + failure.description + "\n";
}

void TZFailAssertion(const TZAssertionFailure& failure) {
    // The handler runs from a copy with the mutex released, so it may itself call
    // TZSetAssertionHandler without deadlocking.
    TZAssertionHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = gHandler;
    }
    if (handler) {
        handler(failure);
    } else {
        std::fputs(TZAssertionReport(failure).c_str(), stderr);
    }
    std::abort();
}

}  // namespace quorin
