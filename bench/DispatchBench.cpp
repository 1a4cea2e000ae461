// Serial-queue throughput and the cost of future continuations.

#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/dispatch/Future.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

// Tasks posted from one thread and drained by the queue; one sync per batch to wait for the drain.
void BM_SerialQueueThroughput(benchmark::State& state) {
    auto queue = SerialQueue::create("bench.throughput");
    const auto batch = state.range(0);
    std::int64_t counter = 0;  // touched only on the queue
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batch; ++i) queue->async([&counter] { ++counter; });
        if (!queue->sync([] {}).ok()) state.SkipWithError("sync refused");
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SerialQueueThroughput)->Arg(1000)->Arg(100000)->UseRealTime();

// Tasks posted from four threads at once onto one queue.
void BM_SerialQueueContendedThroughput(benchmark::State& state) {
    static std::shared_ptr<SerialQueue> queue = SerialQueue::create("bench.contended");
    static std::atomic<std::int64_t> counter{0};
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) queue->async([] { counter.fetch_add(1, std::memory_order_relaxed); });
        if (!queue->sync([] {}).ok()) state.SkipWithError("sync refused");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SerialQueueContendedThroughput)->Threads(4)->UseRealTime();

// One sync round trip onto an idle queue.
void BM_SerialQueueSyncRoundTrip(benchmark::State& state) {
    auto queue = SerialQueue::create("bench.sync");
    for (auto _ : state) {
        auto result = queue->sync([] { return 1; });
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SerialQueueSyncRoundTrip)->UseRealTime();

// A chain of map continuations on the immediate executor: the bookkeeping cost of one step.
void BM_FutureContinuationImmediate(benchmark::State& state) {
    const auto depth = state.range(0);
    for (auto _ : state) {
        Promise<int> promise;
        Future<int> future = promise.future();
        for (std::int64_t i = 0; i < depth; ++i) future = future.map(immediateExecutor(), [](int v) { return v + 1; });
        promise.succeed(0);
        benchmark::DoNotOptimize(future.result());
    }
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_FutureContinuationImmediate)->Arg(1)->Arg(100);

// The same chain hopping onto a serial queue at each step, waited for at the end.
void BM_FutureContinuationOnSerialQueue(benchmark::State& state) {
    auto queue = SerialQueue::create("bench.continuation");
    const auto depth = state.range(0);
    for (auto _ : state) {
        Promise<int> promise;
        Future<int> future = promise.future();
        for (std::int64_t i = 0; i < depth; ++i) future = future.map(queue, [](int v) { return v + 1; });
        promise.succeed(0);
        auto result = future.wait();
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_FutureContinuationOnSerialQueue)->Arg(1)->Arg(100)->UseRealTime();

// A task round trip through the background pool: async() plus wait().
void BM_PoolAsyncRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        auto result = async(backgroundExecutor(), [] { return 1; }).wait();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PoolAsyncRoundTrip)->UseRealTime();

}  // namespace
}  // namespace quorin::dispatch

BENCHMARK_MAIN();
