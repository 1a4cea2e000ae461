// Object store at scan-result scale: saving 30k groups with 100k duplicates (about 1 KB of node
// data each) in one transaction, and reading every group back with its duplicates prefetched.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/objectstore/ManagedObjectContext.h"

namespace {

using namespace quorin::objectstore;

constexpr int kGroups = 30'000;
constexpr int kDuplicates = 100'000;
constexpr std::size_t kNodeDataBytes = 1024;

class InlineQueue : public ContextQueue {
public:
    bool isMainQueue() const override { return false; }
    bool isCurrent() const override { return true; }
    void async(std::function<void()> work) override { work(); }
    void sync(const std::function<void()>& work) override { work(); }
    void atEndOfTurn(std::function<void()> work) override { work(); }
};

std::shared_ptr<const Model> makeModel() {
    auto model = std::make_shared<Model>("FileModel");
    model->entity("Duplicate")
        .attribute("identifier", AttributeType::integer64)
        .attribute("nodeData", AttributeType::binary)
        .attribute("cleanID", AttributeType::integer64, std::int64_t(0))
        .attribute("ignored", AttributeType::boolean, false)
        .toOne("equivalence", "Equivalence", "duplicates");
    model->entity("Equivalence")
        .attribute("uniqueIdentifier", AttributeType::integer64)
        .attribute("expanded", AttributeType::boolean, false)
        .attribute("lastResortName", AttributeType::string)
        .toMany("duplicates", "Duplicate", "equivalence", DeleteRule::cascade);
    if (!model->finish()) std::abort();
    return model;
}

std::filesystem::path freshStorePath() {
    auto dir = std::filesystem::temp_directory_path() / "quorin-objectstore-bench";
    std::filesystem::create_directories(dir);
    auto url = dir / "duplicates.db";
    if (!PersistentStoreCoordinator::destroyPersistentStore(url)) std::abort();
    return url;
}

std::shared_ptr<ManagedObjectContext> openContext(const std::shared_ptr<const Model>& model, const std::filesystem::path& url) {
    auto coordinator = PersistentStoreCoordinator::create(model);
    if (!coordinator->addPersistentStore(StoreType::sqlite, url, StoreOptions::defaultOptions())) std::abort();
    return ManagedObjectContext::create(coordinator, std::make_shared<InlineQueue>());
}

void insertScanResult(ManagedObjectContext& context) {
    Bytes nodeData(kNodeDataBytes);
    std::vector<std::shared_ptr<ManagedObject>> groups;
    groups.reserve(kGroups);
    for (int g = 0; g < kGroups; ++g) {
        auto group = context.insertNewObject("Equivalence");
        group->setValue("uniqueIdentifier", std::int64_t(g));
        group->setValue("lastResortName", std::string("group ") + std::to_string(g));
        groups.push_back(std::move(group));
    }
    for (int d = 0; d < kDuplicates; ++d) {
        auto duplicate = context.insertNewObject("Duplicate");
        duplicate->setValue("identifier", std::int64_t(d));
        nodeData[0] = static_cast<std::uint8_t>(d);
        duplicate->setValue("nodeData", nodeData);
        duplicate->setToOne("equivalence", groups[static_cast<std::size_t>(d % kGroups)]);
    }
}

void BM_SaveScanResultInOneTransaction(benchmark::State& state) {
    auto model = makeModel();
    for (auto _ : state) {
        state.PauseTiming();
        auto url = freshStorePath();
        auto context = openContext(model, url);
        insertScanResult(*context);
        state.ResumeTiming();
        if (!context->save()) state.SkipWithError("save failed");
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveScanResultInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FetchGroupsWithDuplicatesPrefetched(benchmark::State& state) {
    auto model = makeModel();
    auto url = freshStorePath();
    {
        auto writer = openContext(model, url);
        insertScanResult(*writer);
        if (!writer->save()) std::abort();
    }
    for (auto _ : state) {
        auto context = openContext(model, url);
        FetchRequest request;
        request.entityName = "Equivalence";
        request.sortDescriptors = {{"uniqueIdentifier", true}};
        request.relationshipKeyPathsForPrefetching = {"duplicates"};
        auto groups = context->execute(request);
        if (!groups) {
            state.SkipWithError("fetch failed");
            break;
        }
        std::size_t duplicates = 0;
        for (const auto& group : *groups) {
            for (const auto& duplicate : group->toMany("duplicates")) duplicates += duplicate->isFault() ? 0 : 1;
        }
        if (duplicates != kDuplicates) state.SkipWithError("duplicates missing or not loaded");
        benchmark::DoNotOptimize(duplicates);
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FetchGroupsWithDuplicatesPrefetched)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
