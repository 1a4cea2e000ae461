// Fan-out cost of one change to many observers of the same key path.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/kv/Object.h"

namespace {

using namespace quorin::kv;

class Counter : public Object {
public:
    static const PropertyTable& table() {
        static const auto t = PropertyTableBuilder<Counter>()
                                  .stored("value", &Counter::value_)
                                  .stored("child", &Counter::child_)
                                  .build();
        return t;
    }
    const PropertyTable& propertyTable() const override { return table(); }
    std::shared_ptr<Counter> child_;

private:
    std::int64_t value_ = 0;
};

// One key, N subscribers: one set runs N handlers.
void BM_FanOutOneKey(benchmark::State& state) {
    Counter counter;
    std::int64_t calls = 0;
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < state.range(0); ++i) {
        subscriptions.push_back(counter.observe("value", 0, [&](const Change&) { ++calls; }));
    }
    std::int64_t next = 0;
    for (auto _ : state) {
        (void)counter.setValueForKey("value", ++next);
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FanOutOneKey)->Arg(1)->Arg(1000);

// A two-step key path, N subscribers: each observes "child.value" through its own link observations.
void BM_FanOutKeyPath(benchmark::State& state) {
    Counter root;
    root.child_ = std::make_shared<Counter>();
    std::int64_t calls = 0;
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < state.range(0); ++i) {
        subscriptions.push_back(root.observe("child.value", 0, [&](const Change&) { ++calls; }));
    }
    std::int64_t next = 0;
    for (auto _ : state) {
        (void)root.child_->setValueForKey("value", ++next);
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FanOutKeyPath)->Arg(1)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
