#pragma once
// zip and all: wait for several futures. Both fail as soon as any input fails, with that error;
// the remaining inputs are left running (cancel them if their work should stop).

#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/dispatch/Future.h"

namespace quorin::dispatch {

// All values in input order, or the first failure. An empty input succeeds at once.
template <typename T>
Future<std::vector<T>> all(const std::vector<Future<T>>& futures) {
    struct Gather {
        std::mutex mutex;
        std::vector<std::optional<T>> values;
        std::size_t remaining;
    };
    Promise<std::vector<T>> promise;
    if (futures.empty()) {
        promise.succeed({});
        return promise.future();
    }
    auto gather = std::make_shared<Gather>();
    gather->values.resize(futures.size());
    gather->remaining = futures.size();
    for (std::size_t i = 0; i < futures.size(); ++i) {
        futures[i].onComplete(immediateExecutor(), [promise, gather, i](const Result<T>& result) {
            if (!result.ok()) {
                promise.fail(result.error());
                return;
            }
            std::vector<T> values;
            {
                std::lock_guard lock(gather->mutex);
                gather->values[i].emplace(result.value());
                if (--gather->remaining != 0) return;
                values.reserve(gather->values.size());
                for (auto& value : gather->values) values.push_back(std::move(*value));
            }
            promise.succeed(std::move(values));
        });
    }
    return promise.future();
}

// Succeeds when every input has succeeded, or fails with the first failure.
Future<void> all(const std::vector<Future<void>>& futures);

// Both values, or the first failure.
template <typename A, typename B>
Future<std::pair<A, B>> zip(const Future<A>& first, const Future<B>& second) {
    struct Gather {
        std::mutex mutex;
        std::optional<A> a;
        std::optional<B> b;
    };
    Promise<std::pair<A, B>> promise;
    auto gather = std::make_shared<Gather>();
    // A handler for one input: `store` keeps its value; the second value to arrive completes the pair.
    auto arrive = [promise, gather](auto store) {
        return [promise, gather, store](const auto& result) {
            if (!result.ok()) {
                promise.fail(result.error());
                return;
            }
            std::unique_lock lock(gather->mutex);
            store(*gather, result.value());
            if (!gather->a || !gather->b) return;
            std::pair<A, B> both(std::move(*gather->a), std::move(*gather->b));
            lock.unlock();
            promise.succeed(std::move(both));
        };
    };
    first.onComplete(immediateExecutor(), arrive([](Gather& into, const A& value) { into.a.emplace(value); }));
    second.onComplete(immediateExecutor(), arrive([](Gather& into, const B& value) { into.b.emplace(value); }));
    return promise.future();
}

}  // namespace quorin::dispatch
