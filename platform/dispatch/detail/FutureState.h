/*
 * One mutex guards a result pointer and a list of waiting callbacks, and whether that pointer is
 * null is the whole state. complete() stores the result and takes the list in one locked step, and
 * subscribe() checks and appends under the same lock, so a callback is either in the list taken or
 * finds the result itself, never both or neither. Blocking waiters sleep on the condition variable
 * until the pointer is set.
 */
#pragma once
// Shared state of a future: completed once, then immutable; callbacks registered before completion
// run on the completing thread, later ones on the registering thread (each callback only posts to
// its executor, so neither runs user code inline).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/Task.h"
#include "platform/error/Result.h"

namespace quorin::dispatch::detail {

template <typename T>
class FutureState {
public:
    using ResultPtr = std::shared_ptr<const Result<T>>;
    using Callback = UniqueFunction<void(const ResultPtr&)>;

    bool complete(Result<T> result) {
        auto shared = std::make_shared<const Result<T>>(std::move(result));
        std::vector<Callback> callbacks;
        {
            std::lock_guard lock(mutex_);
            // A later completion loses here: its result is discarded, and neither waiters nor
            // callbacks hear of it.
            if (result_) return false;
            result_ = shared;
            callbacks.swap(callbacks_);
        }
        completed_.notify_all();
        // Called with the mutex released, so a callback that calls back into this state does not
        // deadlock on it.
        for (auto& callback : callbacks) callback(shared);
        return true;
    }

    void subscribe(Callback callback) {
        ResultPtr ready;
        {
            std::lock_guard lock(mutex_);
            if (!result_) {
                callbacks_.push_back(std::move(callback));
                return;
            }
            ready = result_;
        }
        callback(ready);
    }

    ResultPtr result() const {
        std::lock_guard lock(mutex_);
        return result_;
    }

    bool isCompleted() const {
        std::lock_guard lock(mutex_);
        return result_ != nullptr;
    }

    ResultPtr wait() const {
        std::unique_lock lock(mutex_);
        completed_.wait(lock, [&] { return result_ != nullptr; });
        return result_;
    }

    template <typename Rep, typename Period>
    ResultPtr waitFor(std::chrono::duration<Rep, Period> timeout) const {
        std::unique_lock lock(mutex_);
        // The returned bool is not needed: after a timeout the pointer is still null, which tells
        // the caller.
        completed_.wait_for(lock, timeout, [&] { return result_ != nullptr; });
        return result_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable completed_;
    ResultPtr result_;
    std::vector<Callback> callbacks_;
};

}  // namespace quorin::dispatch::detail
