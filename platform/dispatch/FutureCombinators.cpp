/*
 * Joins futures that carry no value by counting successes down in a shared atomic, so no lock is
 * needed.
 */
#include "platform/dispatch/FutureCombinators.h"

#include <atomic>

namespace quorin::dispatch {

Future<void> all(const std::vector<Future<void>>& futures) {
    Promise<void> promise;
    auto remaining = std::make_shared<std::atomic<std::size_t>>(futures.size());
    if (futures.empty()) promise.succeed();
    for (const auto& future : futures) {
        future.onComplete(immediateExecutor(), [promise, remaining](const Result<void>& result) {
            if (!result.ok()) {
                // A failed input never decrements, so the count cannot reach zero and succeed()
                // cannot follow a failure.
                promise.fail(result.error());
            } else if (remaining->fetch_sub(1) == 1) {
                promise.succeed();
            }
        });
    }
    return promise.future();
}

}  // namespace quorin::dispatch
