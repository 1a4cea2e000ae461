// Building one group of N identical files in a results store, as the scan's result building does
// (setDuplicates with every member at once), with nobody watching and with the group's members
// observed as a shown group is. The cost per member must stay flat as N grows: a folder of
// thousands of identical files must not stall result building.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelModule.h"
#include "platform/kv/Change.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

namespace {

using namespace quorin;

void buildGroup(benchmark::State& state, bool observed) {
    const auto members = static_cast<std::int64_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
        if (!coordinator->addPersistentStore(objectstore::StoreType::inMemory, std::nullopt,
                                             objectstore::StoreOptions::defaultOptions())) {
            state.SkipWithError("no store");
            return;
        }
        auto context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
        QNEquivalence::Duplicates copies;
        copies.reserve(static_cast<std::size_t>(members));
        for (std::int64_t i = 0; i < members; ++i) {
            auto copy = context->insertNewObject<QNDuplicate>();
            copy->setIdentifier(i + 1);
            copies.push_back(std::move(copy));
        }
        auto group = context->insertNewObject<QNEquivalence>();
        kv::Subscription watching;
        if (observed) watching = group->observe(QNEquivalence::kSelectedDuplicatesKey, kv::kObserveOld, [](const kv::Change&) {});
        state.ResumeTiming();

        group->setDuplicates(copies);
        benchmark::DoNotOptimize(group.get());

        state.PauseTiming();
        watching = kv::Subscription();
        group.reset();
        copies.clear();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["per_member"] =
        benchmark::Counter(static_cast<double>(members), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildGroup(benchmark::State& state) { buildGroup(state, false); }
void BM_BuildObservedGroup(benchmark::State& state) { buildGroup(state, true); }

BENCHMARK(BM_BuildGroup)->Arg(1'000)->Arg(4'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildObservedGroup)->Arg(1'000)->Arg(4'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Figures (release, g++ 12, the shared 8-core build machine; CPU time, whole call and per member):
//                       1,000 members      4,000 members      10,000 members
//   before              137 ms / 137 µs    2.87 s / 717 µs    (not run: ~20 s)
//   one notice per set  0.89 ms / 0.89 µs  5.4 ms / 1.35 µs   23 ms / 2.3 µs
//   indexed members     1.52 ms / 1.52 µs  5.3 ms / 1.32 µs   14.5 ms / 1.45 µs  (machine under load)
// Observed (a shown group) costs the same. First, every member added announced "duplicates" and
// every announcement read the sorted members (and the dependent keys) for its old value; then the
// object store's check that a copy is not listed twice scanned the group's members.
