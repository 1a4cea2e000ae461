#pragma once
// FetchableValue<T>: a cached value that is expensive to get and may legitimately be absent. It
// records whether the fetch was tried, so a fetch that found nothing is cached too and not repeated
// until reset(). A plain value: the owner keeps it and reads and changes it on its own queue.
//
// States: notFetched → fetchInProgress → fetchSucceeded(value) | fetchFailed; reset() → notFetched.
// Object form (for archives and bindings): none = notFetched, null = fetchFailed, anything else =
// fetchSucceeded with that value; fetchInProgress has no object form and reads back as notFetched.

#include <optional>
#include <utility>
#include <variant>

#include "Tools/Sources/JSON.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Future.h"
#include "platform/error/Result.h"

namespace quorin {

template <typename T>
class FetchableValue {
public:
    enum class State { notFetched, fetchInProgress, fetchSucceeded, fetchFailed };

    FetchableValue() = default;  // notFetched
    static FetchableValue notFetched() { return FetchableValue(State::notFetched); }
    static FetchableValue fetchInProgress() { return FetchableValue(State::fetchInProgress); }
    static FetchableValue fetchFailed() { return FetchableValue(State::fetchFailed); }
    static FetchableValue fetchSucceeded(T value) {
        FetchableValue result(State::fetchSucceeded);
        result.value_ = std::move(value);
        return result;
    }
    // A value gives fetchSucceeded, none gives fetchFailed.
    static FetchableValue withFetchedValue(std::optional<T> value) {
        return value ? fetchSucceeded(std::move(*value)) : fetchFailed();
    }
    // Success gives fetchSucceeded; failure gives fetchFailed, and the error is dropped.
    static FetchableValue withFallible(const Result<T>& result) {
        return result ? fetchSucceeded(*result) : fetchFailed();
    }
    // From the object form; an object that is not a T reads as fetchFailed.
    static FetchableValue withObject(const Value& object)
        requires requires(const Value& v) { valueCast<T>(v); }
    {
        if (object.isNone()) return notFetched();
        if (object.isNull()) return fetchFailed();
        return withFetchedValue(valueCast<T>(object));
    }
    Value anyObject() const
        requires JSONExportable<T>
    {
        if (state_ == State::fetchFailed) return Value::null();
        if (state_ != State::fetchSucceeded) return Value();
        auto exported = exportJSON(*value_);
        return exported ? *exported : Value();
    }

    State state() const { return state_; }
    bool shouldFetch() const { return state_ == State::notFetched; }
    const std::optional<T>& value() const { return value_; }

    template <typename F>
    auto flatMap(F&& transform) const -> decltype(transform(std::declval<const T&>())) {
        if (state_ != State::fetchSucceeded) return {};
        return transform(*value_);
    }

    void reset() { *this = FetchableValue(); }

    // From notFetched or fetchInProgress: the value, or fetchFailed without one. Final states stay.
    void finishFetch(std::optional<T> value) {
        if (state_ == State::fetchSucceeded || state_ == State::fetchFailed) return;
        *this = withFetchedValue(std::move(value));
    }

    // The cached value; otherwise calls fetch (Result<std::optional<T>>) on this thread. An error
    // passes to the caller and leaves the state as it was, so the next call tries again.
    template <typename Fetch>
    Result<std::optional<T>> fetchIfNeeded(Fetch&& fetch) {
        if (state_ == State::fetchSucceeded) return value_;
        if (state_ == State::fetchFailed) return std::optional<T>();
        Result<std::optional<T>> fetched = std::forward<Fetch>(fetch)();
        if (!fetched) return fetched.error();
        *this = withFetchedValue(*fetched);
        return value_;
    }

    void markInProgress() { *this = fetchInProgress(); }

    // When a fetch is due (notFetched only): marks the value in progress, calls makeFuture() for a
    // dispatch::Future<T>, and when it completes calls completion with the outcome (a value gives
    // fetchSucceeded, a failure fetchFailed) on the context's executor, only while the context's
    // owner lives. The completion does not touch this value: the owner stores what it receives.
    template <typename Completion, typename MakeFuture>
    void fetchAsyncIfNeeded(const dispatch::ExecutionContext& context, Completion completion, MakeFuture&& makeFuture) {
        if (!shouldFetch()) return;
        markInProgress();
        dispatch::Future<T> future = std::forward<MakeFuture>(makeFuture)();
        future.onComplete(context, [completion = std::move(completion)](const Result<T>& outcome) mutable {
            completion(withFallible(outcome));
        });
    }

    friend bool operator==(const FetchableValue& a, const FetchableValue& b) {
        return a.state_ == b.state_ && a.value_ == b.value_;
    }

private:
    explicit FetchableValue(State state) : state_(state) {}

    State state_ = State::notFetched;
    std::optional<T> value_;
};

}  // namespace quorin
