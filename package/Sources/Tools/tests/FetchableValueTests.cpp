/*
 * Follows a value that is fetched at most once through its four states: not fetched, in progress,
 * succeeded and failed. A table covers the factories and accessors, and the remaining tests drive
 * the synchronous and asynchronous fetch paths with counters that show how often the fetch really
 * ran. The asynchronous path only marks the value as in progress; the outcome arrives through a
 * callback and is left for the owner to store.
 */
#include "Tools/Sources/FetchableValue.h"

#include <gtest/gtest.h>

using quorin::Error;
using quorin::FetchableValue;
using quorin::Result;
using quorin::Value;
using State = FetchableValue<int>::State;

TEST(FetchableValueTests, StatesTable) {
    struct Case {
        FetchableValue<int> value;
        State state;
        bool shouldFetch;
        std::optional<int> current;
        Value object;
    };
    // The object form keeps fewer states than the value does. Both not fetched and in progress map
    // to an empty Value, and an empty Value reads back as not fetched, so a running fetch does not
    // survive the round trip. A failed fetch maps to null, which stays distinct from empty.
    const std::vector<Case> cases = {
        {FetchableValue<int>(), State::notFetched, true, std::nullopt, Value()},
        {FetchableValue<int>::fetchInProgress(), State::fetchInProgress, false, std::nullopt, Value()},
        {FetchableValue<int>::withFetchedValue(3), State::fetchSucceeded, false, 3, Value(3)},
        {FetchableValue<int>::withFetchedValue(std::nullopt), State::fetchFailed, false, std::nullopt, Value::null()},
        {FetchableValue<int>::withFallible(Result<int>(Error("E", 1))), State::fetchFailed, false, std::nullopt, Value::null()},
        {FetchableValue<int>::withObject(Value()), State::notFetched, true, std::nullopt, Value()},
        {FetchableValue<int>::withObject(Value::null()), State::fetchFailed, false, std::nullopt, Value::null()},
        {FetchableValue<int>::withObject(Value(9)), State::fetchSucceeded, false, 9, Value(9)},
    };
    // The row index is streamed into each check so that a failure names its table row.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.value.state(), c.state) << i;
        EXPECT_EQ(c.value.shouldFetch(), c.shouldFetch) << i;
        EXPECT_EQ(c.value.value(), c.current) << i;
        EXPECT_EQ(c.value.anyObject(), c.object) << i;
    }
}

TEST(FetchableValueTests, FetchIfNeededCachesEvenNothing) {
    FetchableValue<int> value;
    int calls = 0;
    auto nothing = [&]() -> Result<std::optional<int>> {
        ++calls;
        return std::optional<int>();
    };
    // The star unwraps the Result, so what is tested for false is the optional inside: the fetch
    // itself worked but found nothing.
    EXPECT_FALSE(*value.fetchIfNeeded(nothing));
    EXPECT_FALSE(*value.fetchIfNeeded(nothing));
    // Finding nothing is a final outcome, stored as fetchFailed, so the second call is answered
    // without running the fetch.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value.state(), State::fetchFailed);
    value.reset();
    EXPECT_TRUE(value.shouldFetch());
}

TEST(FetchableValueTests, FailedFetchIsTriedAgain) {
    FetchableValue<int> value;
    int calls = 0;
    auto failing = [&]() -> Result<std::optional<int>> {
        ++calls;
        return Error("Test", 1);
    };
    // An error, unlike an empty result, leaves the state at notFetched. Both calls therefore run
    // the fetch and the count reaches 2.
    EXPECT_FALSE(value.fetchIfNeeded(failing).ok());
    EXPECT_FALSE(value.fetchIfNeeded(failing).ok());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(value.state(), State::notFetched);
    // The same object recovers as soon as a fetch succeeds.
    EXPECT_EQ(*value.fetchIfNeeded([]() -> Result<std::optional<int>> { return std::optional<int>(5); }), 5);
}

TEST(FetchableValueTests, FinishFetchKeepsFinalStates) {
    auto value = FetchableValue<int>::withFetchedValue(1);
    // The value is already final, so the late result 2 is ignored and 1 stays.
    value.finishFetch(2);
    EXPECT_EQ(value.value(), 1);
    auto running = FetchableValue<int>::fetchInProgress();
    running.finishFetch(2);
    EXPECT_EQ(running.value(), 2);
    FetchableValue<int> fresh;
    // Finishing works without a fetch having been marked as started; no value means fetchFailed.
    fresh.finishFetch(std::nullopt);
    EXPECT_EQ(fresh.state(), State::fetchFailed);
    EXPECT_EQ(value.flatMap([](int v) { return std::optional<int>(v * 10); }), 10);
    // With no value to pass on, flatMap returns an empty optional.
    EXPECT_FALSE(fresh.flatMap([](int v) { return std::optional<int>(v); }));
}

TEST(FetchableValueTests, AsyncFetchStartsOnceAndReportsTheOutcome) {
    auto owner = std::make_shared<int>(0);
    // The immediate executor runs callbacks inside succeed and fail, so the results can be checked
    // on the next line without waiting.
    const quorin::dispatch::ExecutionContext context(quorin::dispatch::immediateExecutor(), owner);
    FetchableValue<int> value;
    std::vector<FetchableValue<int>> received;
    quorin::dispatch::Promise<int> promise;
    int started = 0;
    auto start = [&] {
        ++started;
        return promise.future();
    };
    value.fetchAsyncIfNeeded(context, [&](FetchableValue<int> outcome) { received.push_back(outcome); }, start);
    EXPECT_EQ(value.state(), State::fetchInProgress);
    // While a fetch is in progress a second request does not start another, and its callback is
    // not queued either: one outcome is received in total.
    value.fetchAsyncIfNeeded(context, [&](FetchableValue<int> outcome) { received.push_back(outcome); }, start);
    EXPECT_EQ(started, 1);
    promise.succeed(8);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].value(), 8);
    EXPECT_EQ(value.state(), State::fetchInProgress);  // the owner stores what it receives

    FetchableValue<int> failing;
    quorin::dispatch::Promise<int> failed;
    failing.fetchAsyncIfNeeded(context, [&](FetchableValue<int> outcome) { received.push_back(outcome); },
                               [&] { return failed.future(); });
    failed.fail(Error("Test", 2));
    ASSERT_EQ(received.size(), 2u);
    // The error reaches the callback as an outcome in state fetchFailed, not as a separate error
    // path.
    EXPECT_EQ(received[1].state(), State::fetchFailed);
}

TEST(FetchableValueTests, AsyncCompletionSkipsADeadOwner) {
    auto owner = std::make_shared<int>(0);
    const quorin::dispatch::ExecutionContext context(quorin::dispatch::immediateExecutor(), owner);
    FetchableValue<int> value;
    quorin::dispatch::Promise<int> promise;
    bool called = false;
    value.fetchAsyncIfNeeded(context, [&](FetchableValue<int>) { called = true; }, [&] { return promise.future(); });
    // This drops the last strong reference, and the context does not keep the owner alive. The
    // completion must then be skipped, since it could touch state that went away with the owner.
    owner.reset();
    promise.succeed(1);
    EXPECT_FALSE(called);
}
