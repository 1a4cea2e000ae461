// Scrolling through the preview of every copy of a large result: 100,000 copies, each a small
// JPEG of its own (160 x 120), read page by page as a list shows them, each page's previews
// fetched on the shared queues and delivered on the main loop. Reports the time per preview and
// the resident memory the pictures add, which the display-image budget keeps near its cap
// however many copies were shown. The first pass also adds what reading a copy's preview keeps
// for the copy itself (its node's preview location), which the second pass finds made.
//
// The program adopts the application's allocator policy first (huge-page heap, growth policy, one
// arena a processor), so the memory it reports is what users get.
//
// Under AddressSanitizer freed buffers wait in its quarantine (256 MB by default) before they are
// reused; run with ASAN_OPTIONS=quarantine_size_mb=0 for figures close to a release build's.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayImageBudget.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/allocator/AllocatorPolicy.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/fileio/tests/TempDir.h"
#include "platform/fs/AccessRights.h"
#include "platform/image/tests/ImageFixtures.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

namespace {

using namespace quorin;

constexpr std::int64_t kCopies = 100'000;
constexpr std::int64_t kCopiesPerFolder = 1'000;
constexpr std::size_t kPage = 200;  // the copies one screen of a large list shows

class FlatIcons final : public FileIconProvider {
public:
    QImage icon(const QMimeType&, int pixelSize) const override {
        QImage image(pixelSize, pixelSize, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        return image;
    }
};

std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The copies in pairs, one file each, in a store of their own; removed when the program ends.
struct Copies {
    std::filesystem::path folder;
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::vector<std::shared_ptr<QNDuplicate>> duplicates;

    ~Copies() {
        duplicates.clear();
        context.reset();
        coordinator.reset();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

QNBaseNodePtr walkedFileNode(const ScanLocationPtr& location, const std::vector<std::string>& relative) {
    const auto path = location->url()->path() / relative[0] / relative[1];
    auto attributes = readNodeAttributes(path, fs::ProcessCredentials::current());
    if (!attributes.ok() || !*attributes) std::abort();
    auto abbreviated = location->url()->pathComponents();
    abbreviated.insert(abbreviated.end(), relative.begin(), relative.end());
    QNBaseNode::Parts parts;
    parts.location = std::make_shared<const NodeLocation>(location, relative, abbreviated);
    parts.attributes = *attributes;
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = NodeType::image;
    return std::make_shared<QNFileNode>(parts);
}

Copies& copies() {
    static Copies made = [] {
        registerCleaningServiceArchiveClasses();
        registerResultsStoreNodeCoder();
        registerDuplicatesDetectionWorkflowArchiveClasses();
        Copies built;
        char pattern[] = "/tmp/display-values-bench-XXXXXX";
        built.folder = ::mkdtemp(pattern);
        const FileUrl scanned(built.folder / "scanned", true);
        const auto jpeg = image::fixtures::encodeJpeg(image::fixtures::pattern(160, 120, 7), 85);
        for (std::int64_t copy = 0; copy < kCopies; ++copy) {
            const auto folder = scanned.path() / ("f" + std::to_string(copy / kCopiesPerFolder));
            if (copy % kCopiesPerFolder == 0) std::filesystem::create_directories(folder);
            std::ofstream(folder / ("c" + std::to_string(copy) + ".jpg"), std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        }
        const auto location = std::make_shared<const ScanLocation>(
            scanned, TZBookmarkedURLTransformer::dataFromURL(scanned).value_or(archive::Bytes{}), scanned.path().string());

        built.coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
        auto specification = TZPersistentStoreSpecification::diskPeristentStore(
            built.coordinator, std::nullopt, built.folder / "duplicates.db", TZPersistentStoreSpecification::defaultOptions());
        if (!buildFileModelPersistentStore(*specification)) std::abort();
        built.context =
            objectstore::ManagedObjectContext::create(built.coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
        ResultsStoreContext(*built.context).setScanLocations({location});
        std::shared_ptr<QNEquivalence> equivalence;
        for (std::int64_t copy = 0; copy < kCopies; ++copy) {
            if (copy % 2 == 0) {
                equivalence = built.context->insertNewObject<QNEquivalence>();
                equivalence->setUniqueIdentifier(copy / 2 + 1);
                setEquivalenceKind(*equivalence, EquivalenceKind::exactHash);
            }
            auto duplicate = built.context->insertNewObject<QNDuplicate>();
            duplicate->setIdentifier(copy % 2 + 1);
            duplicate->setEquivalence(equivalence);
            setEquivalenceKind(*duplicate, EquivalenceKind::exactHash);
            const std::vector<std::string> relative = {"f" + std::to_string(copy / kCopiesPerFolder), "c" + std::to_string(copy) + ".jpg"};
            (void)duplicate->setNode(std::const_pointer_cast<QNBaseNode>(walkedFileNode(location, relative)));
            built.duplicates.push_back(std::move(duplicate));
        }
        if (!built.context->save()) std::abort();
        return built;
    }();
    return made;
}

void BM_ScrollThroughEveryPreview(benchmark::State& state) {
    auto& made = copies();
    static quorin::testing::TempDir* const noThumbnails = new quorin::testing::TempDir();
    installDisplayPreviewGenerator(std::make_shared<FilePreviewGenerator>(std::make_shared<FlatIcons>(), noThumbnails->path()));
    DuplicatesDetectionRouter router;
    auto& loop = dispatch::MainLoop::shared();
    auto& budget = DisplayImageBudget::shared();
    const auto defaultCap = budget.capBytes();
    budget.setCapBytes(state.range(0) << 20);
    for (auto _ : state) {
        std::vector<DuplicateViewModelPtr> viewModels;
        viewModels.reserve(made.duplicates.size());
        for (const auto& duplicate : made.duplicates) {
            viewModels.push_back(std::make_shared<DuplicateViewModel>(duplicate, router, nullptr, nullptr, nullptr, nullptr));
        }
        loop.runUntilIdle();
        const std::int64_t baseline = residentBytes();
        std::int64_t peak = baseline;
        std::int64_t previews = 0;
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t first = 0; first < viewModels.size(); first += kPage) {
            const std::size_t last = std::min(viewModels.size(), first + kPage);
            const auto shown = [&] {
                for (std::size_t i = first; i < last; ++i) {
                    if (!viewModels[i]->image()) return false;
                }
                return true;
            };
            if (!loop.runUntil(shown, std::chrono::minutes(5))) {
                state.SkipWithError("previews did not arrive");
                return;
            }
            previews += static_cast<std::int64_t>(last - first);
            peak = std::max(peak, residentBytes());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.counters["copies"] = static_cast<double>(previews);
        state.counters["us_per_preview"] = seconds * 1e6 / static_cast<double>(previews);
        state.counters["budget_cap_MB"] = static_cast<double>(DisplayImageBudget::shared().capBytes()) / 1e6;
        state.counters["budget_used_MB"] = static_cast<double>(DisplayImageBudget::shared().usedBytes()) / 1e6;
        state.counters["rss_baseline_MB"] = static_cast<double>(baseline) / 1e6;
        state.counters["rss_peak_MB"] = static_cast<double>(peak) / 1e6;
        state.counters["rss_added_MB"] = static_cast<double>(peak - baseline) / 1e6;
        state.counters["all_images_MB"] = static_cast<double>(previews) * 160 * 120 * 4 / 1e6;
    }
    budget.setCapBytes(defaultCap);
    installDisplayPreviewGenerator(nullptr);
}

// The budget's cap in MiB: the default, then a quarter of it. The second pass finds the copies'
// preview locations already worked out by the first, so what it adds is the pictures alone.
BENCHMARK(BM_ScrollThroughEveryPreview)->Arg(DisplayImageBudget::kDefaultCapBytes >> 20)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the policy may start the program again with its arguments.
    for (const auto& refused : allocator::adoptAllocatorPolicy(argv)) {
        std::fprintf(stderr, "bench_display_values: %s\n", describe(refused).c_str());
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
