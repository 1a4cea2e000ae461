#pragma once
// Future<T> / Promise<T>: a result (quorin::Result<T>) delivered once. Handlers run on the executor
// named at registration (or through an ExecutionContext, only while its owner lives); one
// registered after completion runs once, on its executor, like any other. Continuations (map,
// flatMap, recover) return new futures; a failure passes through map and flatMap unchanged.
// A promise dropped without completing completes its future with the cancellation error, so no
// waiter hangs on abandoned work. Future::cancel() completes a pending future with that error;
// the producer sees it through Promise::isCompleted().

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/detail/FutureState.h"
#include "platform/error/Result.h"

namespace quorin::dispatch {

template <typename T>
class Future;
template <typename T>
class Promise;

namespace detail {

template <typename X>
struct Unwrap {
    using type = X;
    static constexpr bool isResult = false;
    static constexpr bool isFuture = false;
};
template <typename X>
struct Unwrap<Result<X>> {
    using type = X;
    static constexpr bool isResult = true;
    static constexpr bool isFuture = false;
};
template <typename X>
struct Unwrap<Future<X>> {
    using type = X;
    static constexpr bool isResult = false;
    static constexpr bool isFuture = true;
};

// Calls `f` with the value of a successful result; a void result gives no argument.
template <typename T, typename F>
decltype(auto) callWithValue(F& f, const Result<T>& result) {
    if constexpr (std::is_void_v<T>) {
        return f();
    } else {
        return f(result.value());
    }
}

template <typename T, typename F>
using ValueCallResult = decltype(callWithValue<T>(std::declval<F&>(), std::declval<const Result<T>&>()));

// Completes `promise` with what `produce()` gives: a plain value, nothing (void), a Result or a Future.
template <typename U, typename Produce>
void completeWith(const Promise<U>& promise, Produce&& produce);

}  // namespace detail

template <typename T>
class Future {
public:
    using ValueType = T;

    bool isCompleted() const { return state_->result() != nullptr; }
    // Whether both are the same future (one promise's), not merely two with equal results.
    bool isSameFuture(const Future& other) const { return state_ == other.state_; }
    // The result once completed, else null.
    std::shared_ptr<const Result<T>> result() const { return state_->result(); }
    // Blocks the calling thread until completion. Never call it on the executor the producer needs.
    Result<T> wait() const { return *state_->wait(); }
    // The result if it arrives within `timeout`, else DispatchErrorCode::timedOut.
    template <typename Rep, typename Period>
    Result<T> waitFor(std::chrono::duration<Rep, Period> timeout) const {
        if (auto ready = state_->waitFor(timeout)) return *ready;
        return dispatchError(DispatchErrorCode::timedOut);
    }

    // Completes a pending future with the cancellation error; false when it had completed already.
    bool cancel() const { return state_->complete(cancellationError()); }

    template <typename F>
    void onComplete(ExecutorPtr executor, F handler) const {
        state_->subscribe([executor = std::move(executor), handler = std::move(handler)](
                              const std::shared_ptr<const Result<T>>& result) mutable {
            executor->execute([handler = std::move(handler), result]() mutable { handler(*result); });
        });
    }
    template <typename F>
    void onComplete(const ExecutionContext& context, F handler) const {
        onComplete(context.executor(), context.bind(std::move(handler)));
    }

    template <typename Target, typename F>
    void onSuccess(Target&& where, F handler) const {
        onComplete(std::forward<Target>(where), [handler = std::move(handler)](const Result<T>& result) mutable {
            if (result.ok()) detail::callWithValue<T>(handler, result);
        });
    }
    template <typename Target, typename F>
    void onFailure(Target&& where, F handler) const {
        onComplete(std::forward<Target>(where), [handler = std::move(handler)](const Result<T>& result) mutable {
            if (!result.ok()) handler(result.error());
        });
    }

    // fn(value) -> U, Result<U> or void, run on `executor`; a failure skips fn.
    template <typename F>
    auto map(ExecutorPtr executor, F fn) const {
        using U = typename detail::Unwrap<detail::ValueCallResult<T, F>>::type;
        Promise<U> promise;
        onComplete(std::move(executor), [promise, fn = std::move(fn)](const Result<T>& result) mutable {
            if (!result.ok()) {
                promise.fail(result.error());
                return;
            }
            detail::completeWith(promise, [&]() -> decltype(auto) { return detail::callWithValue<T>(fn, result); });
        });
        return promise.future();
    }

    // fn(value) -> Future<U>, run on `executor`; the returned future follows the inner one.
    template <typename F>
    auto flatMap(ExecutorPtr executor, F fn) const {
        static_assert(detail::Unwrap<detail::ValueCallResult<T, F>>::isFuture, "flatMap needs a function returning a Future");
        return map(std::move(executor), std::move(fn));
    }

    // fn(error) -> T or Result<T>, run on `executor` for a failure; a success passes through.
    template <typename F>
    Future<T> recover(ExecutorPtr executor, F fn) const {
        Promise<T> promise;
        onComplete(std::move(executor), [promise, fn = std::move(fn)](const Result<T>& result) mutable {
            if (result.ok()) {
                promise.complete(result);
                return;
            }
            detail::completeWith(promise, [&]() -> decltype(auto) { return fn(result.error()); });
        });
        return promise.future();
    }

private:
    friend class Promise<T>;
    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::FutureState<T>> state_;
};

template <typename T>
class Promise {
public:
    Promise() : core_(std::make_shared<Core>()) {}

    Future<T> future() const { return Future<T>(core_->state); }

    // Each returns false, changing nothing, when the promise has completed already.
    bool complete(Result<T> result) const { return core_->state->complete(std::move(result)); }
    bool fail(Error error) const { return complete(Result<T>(std::move(error))); }
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    bool succeed(U value) const {
        return complete(Result<T>(std::move(value)));
    }
    template <typename U = T, typename = std::enable_if_t<std::is_void_v<U>>>
    bool succeed() const {
        return complete(Result<void>());
    }

    bool isCompleted() const { return core_->state->isCompleted(); }
    bool isCancelled() const {
        auto result = core_->state->result();
        return result && !result->ok() && isCancellation(result->error());
    }

private:
    struct Core {
        std::shared_ptr<detail::FutureState<T>> state = std::make_shared<detail::FutureState<T>>();
        // Only the last promise can still complete the state, so nothing completes it between the
        // check and the cancellation; most promises have completed, and need no error made.
        ~Core() {
            if (!state->isCompleted()) state->complete(cancellationError());
        }
    };
    std::shared_ptr<Core> core_;
};

template <typename T>
Future<std::decay_t<T>> makeSucceededFuture(T&& value) {
    Promise<std::decay_t<T>> promise;
    promise.succeed(std::forward<T>(value));
    return promise.future();
}
inline Future<void> makeSucceededFuture() {
    Promise<void> promise;
    promise.succeed();
    return promise.future();
}
template <typename T>
Future<T> makeFailedFuture(Error error) {
    Promise<T> promise;
    promise.fail(std::move(error));
    return promise.future();
}

// Runs fn() on `executor`; the future gets what it returns (a value, void, a Result or a Future).
template <typename F>
auto async(ExecutorPtr executor, F fn) {
    using U = typename detail::Unwrap<std::invoke_result_t<F&>>::type;
    Promise<U> promise;
    auto future = promise.future();
    executor->execute([promise = std::move(promise), fn = std::move(fn)]() mutable { detail::completeWith(promise, fn); });
    return future;
}

namespace detail {

template <typename U, typename Produce>
void completeWith(const Promise<U>& promise, Produce&& produce) {
    using Raw = std::decay_t<decltype(produce())>;
    if constexpr (std::is_void_v<Raw>) {
        produce();
        promise.complete(Result<void>());
    } else if constexpr (Unwrap<Raw>::isFuture) {
        produce().onComplete(immediateExecutor(), [promise](const Result<U>& inner) { promise.complete(inner); });
    } else {
        promise.complete(Result<U>(produce()));
    }
}

}  // namespace detail

}  // namespace quorin::dispatch
