// The preferences controller over a store of 1,000 ignored folders: building it (opening the store,
// five managers, their first fetches, the first extended preferences) and one rebuild of the
// extended preferences. Targets: set-up ≤ 200 ms, one rebuild ≤ 5 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZProcessIdentity.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

using quorin::PreferencesController;
using quorin::Value;

constexpr int kItems = 1000;

// Only the ignored nodes are filled, with paths from ~/folder0/ upwards; the other lists are
// present but empty. The preferences built from it thus get their bulk from the folders alone.
Value documentWithNodes(int count) {
    auto nodes = Value::array();
    for (int i = 0; i < count; ++i) {
        auto node = Value::object();
        node.set("enabled", true).set("editable", true).set("hidden", false).set("membershipMode", "Untouchable");
        node.set("path", "~/folder" + std::to_string(i) + "/").set("forceWhitelistedPaths", Value::array());
        nodes.append(std::move(node));
    }
    auto document = Value::object();
    document.set("ignored extension", Value::array()).set("ignored nodes", std::move(nodes));
    document.set("smart selection rules", Value::array()).set("always selection rules", Value::array());
    document.set("never selection rules", Value::array());
    return document;
}

// Every controller gets a new storage and data source, so none sees values changed by an earlier
// one. The document serves twice: it is restored into the data source, with each name mapped to
// itself, and it is also passed as the default values.
PreferencesController::Specification specification(const Value& document) {
    PreferencesController::Specification spec;
    spec.storage = quorin::PreferencesStorage::make();
    spec.dataSource = std::make_shared<quorin::DictionaryPreferencesDataSource>();
    spec.storage->restoreAllValues(*spec.dataSource, document, [](const std::string& name) { return name; });
    spec.defaultValuesInfo = document;
    spec.resolver = quorin::TZURLResolver::shared();
    return spec;
}

std::shared_ptr<PreferencesController> makeController(const Value& document, const std::filesystem::path& store,
                                                      PreferencesController::MigrationMode mode) {
    auto controller = PreferencesController::create(specification(document), store, mode);
    // Runs whatever creation left waiting on the main loop, so that callers get a settled
    // controller. In the set-up benchmark this work is inside the measured time.
    quorin::dispatch::MainLoop::shared().runUntilIdle();
    return controller;
}

// The member order matters: the path is taken from the folder, and the constructor body needs both
// the path and the document. The controller that fills the file is local to the constructor, so it
// is released before a benchmark opens the store.
struct Store {
    quorin::xdg::TemporaryFolder folder{"preferences-bench"};
    std::filesystem::path url = folder.path() / "permanent.db";
    Value document = documentWithNodes(kItems);
    Store() {
        auto controller = makeController(document, url, PreferencesController::MigrationMode::reset());
        // Ends the process if the 1,000 folders did not all arrive or could not be saved, since
        // both benchmarks rely on this file.
        if (controller->nodeIgnoreItems().size() != kItems || !controller->save().ok()) std::abort();
    }
};

Store& sharedStore() {
    // Built on first use and then shared by both benchmarks. That first use is inside a benchmark
    // body, so it comes after main has set the directories and the application's identity.
    static Store store;
    return store;
}

void BM_SetUpOverAThousandItemStore(benchmark::State& state) {
    // Fetched before the loop, so that filling the store is not timed.
    auto& store = sharedStore();
    for (auto _ : state) {
        auto controller = makeController(store.document, store.url, PreferencesController::MigrationMode::noMigration());
        // The store is opened without migration here, and the count confirms that its saved
        // folders came back.
        if (controller->nodeIgnoreItems().size() != kItems) state.SkipWithError("the store lost items");
        benchmark::DoNotOptimize(controller->extendedPreferences());
        state.PauseTiming();
        controller.reset();
        // Work left over from the released controller is run while the clock is stopped; otherwise
        // the next iteration would run it inside its own set-up time.
        quorin::dispatch::MainLoop::shared().runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetUpOverAThousandItemStore)->Unit(benchmark::kMillisecond);

void BM_OneRebuildWithAThousandItems(benchmark::State& state) {
    auto& store = sharedStore();
    // One controller serves all iterations, so the loop times the rebuild alone.
    auto controller = makeController(store.document, store.url, PreferencesController::MigrationMode::noMigration());
    for (auto _ : state) {
        controller->updateExtendedPreferences();
        benchmark::DoNotOptimize(controller->extendedPreferences());
    }
    // Read once after the loop, from the preferences of the last rebuild.
    state.counters["rules"] = static_cast<double>(controller->extendedPreferences()->scanRules()->exclusionRulesByPath().size());
}
BENCHMARK(BM_OneRebuildWithAThousandItems)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of the library's usual main because the directories and identity must be
// set before any benchmark runs. The temporary root is a local of main, so it outlives all the
// runs.
int main(int argc, char** argv) {
    quorin::xdg::TemporaryFolder root("preferences-bench-root");
    quorin::xdg::Directories::setCurrent(quorin::xdg::Directories::underRoot(root.path()));
    quorin::TZSetIsSiteVersion(true);
    quorin::TZSetAppName("Quorin 2");
    quorin::TZSetAppDisplayVersion("2.9.8");
    quorin::TZSetAppArrangeVersion("396");
    quorin::Globals::setBaseIdentifier("com.tervex.site.Quorin2");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
