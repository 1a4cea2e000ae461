// Fetching the working items of a large clean: 100,000 selected copies in 30,000 groups (each group
// with one kept original on the same device), from a results store on disk opened by a new context,
// as the cleaning task does. Each iteration fetches afresh in a new context, so every copy's node
// and note are read from the store and decoded again. The target: under 3 s.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QTimeZone>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "CleaningService/Sources/Model/CleaningItemsFetch.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

namespace {

using namespace quorin;

constexpr std::int64_t kGroups = 30'000;
constexpr std::int64_t kSelected = 100'000;
constexpr std::int64_t kCleanID = 42;

// Made in a folder of its own, which goes when the program ends: each store takes over 100 MB.
struct Store {
    std::filesystem::path folder;
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator;

    Store() = default;
    // The source's folder is emptied by exchange, because a moved-from path has no guaranteed
    // value. If it still named the folder, the destructor of the source would delete the store
    // that had just been handed over.
    Store(Store&& other) noexcept : folder(std::exchange(other.folder, {})), coordinator(std::move(other.coordinator)) {}
    // Lets go of the coordinator before deleting the folder that holds its database. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    ~Store() {
        coordinator.reset();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

std::shared_ptr<objectstore::ManagedObjectContext> newContext(const Store& store) {
    return objectstore::ManagedObjectContext::create(store.coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
}

// Builds a node from made-up attributes, with no file behind it. Group, copy and inode are what
// tell the nodes apart; the dates and sizes are the same for all of them.
QNBaseNodePtr fileNode(const ScanLocationPtr& location, std::int64_t group, std::int64_t copy, std::uint64_t inode) {
    NodeAttributes::Fields fields;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000, QTimeZone::utc());
    fields.dateOfModification = fields.dateOfCreation;
    fields.diskSize = 8192;
    fields.exactSize = 8000;
    fields.fileResourceID = FileID{64769, inode}.bytes();
    // The same moment as the dates above, counted in nanoseconds: 1,600,000,000 seconds times
    // 1,000,000,000.
    fields.modificationTime = 1'600'000'000'000'000'000;
    fields.wasWritable = true;
    const std::vector<std::string> relative = {"group" + std::to_string(group), "copy" + std::to_string(copy) + ".jpg"};
    auto abbreviated = location->url()->pathComponents();
    // The location's own components followed by the relative ones, so the first selected copy of
    // group 0 ends in scanned, group0, copy1.jpg.
    abbreviated.insert(abbreviated.end(), relative.begin(), relative.end());
    QNBaseNode::Parts parts;
    parts.location = std::make_shared<const NodeLocation>(location, relative, abbreviated);
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = NodeType::image;
    return std::make_shared<QNFileNode>(parts);
}

// The store is made once for the whole program: making it takes longer than fetching from it.
const Store& largeStore() {
    // The static's initialiser runs on the first call, and the later calls return the same store.
    // A failed set-up step aborts the program, since a partly filled store would give meaningless
    // times.
    static const Store store = [] {
        registerCleaningServiceArchiveClasses();
        Store made;
        char pattern[] = "/tmp/cleaning-items-bench-XXXXXX";
        made.folder = ::mkdtemp(pattern);
        const FileUrl scanned(made.folder / "scanned", true);
        // The folder has to exist before its bookmark is requested on the next line. If no
        // bookmark can be made, the location gets empty data and the set-up goes on.
        std::filesystem::create_directories(scanned.path());
        const auto location = std::make_shared<const ScanLocation>(
            scanned, TZBookmarkedURLTransformer::dataFromURL(scanned).value_or(archive::Bytes{}), scanned.path().string());

        made.coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
        auto specification = TZPersistentStoreSpecification::diskPeristentStore(
            made.coordinator, std::nullopt, made.folder / "duplicates.db", TZPersistentStoreSpecification::defaultOptions());
        if (!buildFileModelPersistentStore(*specification)) std::abort();
        auto context = newContext(made);
        ResultsStoreContext(*context).setScanLocations({location});

        // Counts on across the groups and is never reset, so no two nodes get the same file ID.
        std::uint64_t inode = 1;
        for (std::int64_t group = 0; group < kGroups; ++group) {
            // Spreads the remainder over the first groups. 100,000 / 30,000 is 3 with 10,000 left
            // over, so groups 0 to 9,999 select 4 copies and the other 20,000 select 3: 40,000 +
            // 60,000 = 100,000.
            const std::int64_t selectedHere = kSelected / kGroups + (group < kSelected % kGroups ? 1 : 0);
            auto equivalence = context->insertNewObject<QNEquivalence>();
            equivalence->setUniqueIdentifier(group + 1);
            setEquivalenceKind(*equivalence, EquivalenceKind::exactHash);
            std::set<std::int64_t> selected;
            // Runs one past the selected count because copy 0 is the kept original. Group 0 thus
            // gets identifiers 1 to 5, of which 2 to 5 are selected.
            for (std::int64_t copy = 0; copy <= selectedHere; ++copy) {
                auto duplicate = context->insertNewObject<QNDuplicate>();
                duplicate->setIdentifier(copy + 1);
                duplicate->setEquivalence(equivalence);
                setEquivalenceKind(*duplicate, EquivalenceKind::exactHash);
                (void)duplicate->setNode(std::const_pointer_cast<QNBaseNode>(fileNode(location, group, copy, inode++)));
                // The kept original gets no clean ID, so a fetch by clean ID passes it over and it
                // can serve as the others' original.
                if (copy > 0) {
                    duplicate->setCleanID(kCleanID);
                    selected.insert(copy + 1);
                }
            }
            // Lists the same identifiers that were given the clean ID above; the two records of
            // the selection have to agree.
            equivalence->setCurrentSelectionConfiguration(
                std::make_shared<const SelectionConfiguration>(SelectionStrategy::automatic, 1, selected));
        }
        if (!context->save()) std::abort();
        return made;
    }();
    return store;
}

void BM_FetchCleaningItems(benchmark::State& state) {
    // Called before the loop, so a first call that has to build the store is not counted in the
    // measured time.
    const auto& store = largeStore();
    std::size_t fetched = 0;
    std::size_t withTarget = 0;
    for (auto _ : state) {
        auto context = newContext(store);
        auto items = fetchCleaningItems(kCleanID, *context);
        if (!items) {
            // SkipWithError only marks the run as failed and does not leave the loop, hence the
            // return.
            state.SkipWithError("fetch failed");
            return;
        }
        fetched = items->size();
        // Set back in each iteration so that the counter shows the items of one fetch and not the
        // sum of three. The count itself is part of the measured time.
        withTarget = 0;
        for (const auto& item : *items) withTarget += item->original() ? 1 : 0;
        benchmark::DoNotOptimize(items->data());
        // Releasing the items and the context is left out of the time, so the figure covers
        // opening a context and fetching.
        state.PauseTiming();
        items->clear();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(fetched);
    state.counters["with_link_target"] = static_cast<double>(withTarget);
    // Guards the figure: a fetch that returned fewer items would look faster than it is, so it is
    // reported as an error.
    if (fetched != static_cast<std::size_t>(kSelected)) state.SkipWithError("not every selected copy became an item");
}

// The parts of it: the store fetch alone, then with every node decoded.
void BM_FetchSelectedCopies(benchmark::State& state, bool decodeNodes) {
    const auto& store = largeStore();
    for (auto _ : state) {
        auto context = newContext(store);
        objectstore::FetchRequest request;
        request.predicate = objectstore::Predicate::compare(QNDuplicate::kCleanIDKey, objectstore::ComparisonOperator::equal,
                                                            objectstore::Value(kCleanID));
        // Prefetches the equivalences although the loop never reads them, so both variants carry
        // that cost inside the fetch.
        request.relationshipKeyPathsForPrefetching = {QNDuplicate::kEquivalenceKey};
        auto copies = context->fetch<QNDuplicate>(request);
        if (!copies) {
            state.SkipWithError("fetch failed");
            return;
        }
        if (decodeNodes) {
            // DoNotOptimize uses the pointer, so the compiler cannot drop the call as having no
            // effect.
            for (const auto& copy : *copies) benchmark::DoNotOptimize(copy->node().get());
        }
        state.PauseTiming();
        copies->clear();
        context.reset();
        state.ResumeTiming();
    }
}
// Three iterations are fixed here instead of being chosen by the library, and wall time is
// reported, so time spent waiting for the disk counts too.
BENCHMARK_CAPTURE(BM_FetchSelectedCopies, store_only, false)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FetchSelectedCopies, with_nodes, true)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_FetchCleaningItems)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
