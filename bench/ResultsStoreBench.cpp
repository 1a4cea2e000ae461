// quorin-results-store-bench: a scan result of many copies written into a results store the way
// a finished scan is (a new file put in place of the store, reopened), then the store reopened
// as a restored session does and every group and copy fetched on the main thread, a slice of
// groups per main-loop turn.
//
//   quorin-results-store-bench [COPIES [GROUPS]]     (default 1000000 copies in 400000 groups)
//
// Standard output: one line per measure: the write (scan result to results object), the longest
// main-loop turn while the write ran (what the main thread was kept from the user for), the
// reopening and the fetch of every group with its copies, with the longest turn of each. Building the scan result itself (nodes,
// differences, automatic selection) is set-up and not measured. Logs and stores go below a private
// temporary folder.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QTimeZone>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/FreshResultsStore.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/NodeContent.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/Sources/Preferences/SizeThresholdOption.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "ScanningService/Sources/Results/DetectionResultsBuilding.h"
#include "SpecificTools/Sources/Globals.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

using namespace quorin;
using Clock = std::chrono::steady_clock;
// Groups read per main-loop turn: a few thousand copies, well inside a turn the user does not notice.
constexpr std::size_t kGroupsPerSlice = 1000;

class BenchServicesLocator final : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    explicit BenchServicesLocator(PreferencesPtr preferences) : preferences_(std::move(preferences)) {}
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return preferences_; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return nullptr; }
    bool developerMode() const override { return false; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }

private:
    PreferencesPtr preferences_;
};

QNBaseNodePtr fileNode(const ScanLocationPtr& location, std::int64_t identifier, std::int64_t group) {
    const std::vector<std::string> relative{"Folder " + std::to_string(group % 1000), "file " + std::to_string(identifier) + ".jpg"};
    std::vector<std::string> abbreviated{"/", "Volumes", "Data"};
    abbreviated.insert(abbreviated.end(), relative.begin(), relative.end());
    NodeAttributes::Fields fields;
    fields.vnodeType = VNodeType::regular;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000 + identifier, QTimeZone::utc());
    fields.dateOfModification = fields.dateOfCreation;
    fields.diskSize = 4096 + group;
    fields.exactSize = 4000 + group;
    fields.numberOfHardlinks = 1;
    fields.fileResourceID = archive::Bytes{static_cast<std::uint8_t>(identifier), static_cast<std::uint8_t>(identifier >> 8),
                                           static_cast<std::uint8_t>(identifier >> 16), static_cast<std::uint8_t>(identifier >> 24)};
    fields.UTIType = "public.jpeg";
    fields.wasWritable = true;
    QNBaseNode::Parts parts;
    parts.location = std::make_shared<const NodeLocation>(location, relative, abbreviated);
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = NodeType::image;
    return std::make_shared<QNFileNode>(parts);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

template <typename T>
Result<T> runMainLoopUntilDone(const dispatch::Future<T>& future, double& longestTurnSeconds) {
    auto& loop = dispatch::MainLoop::shared();
    while (!future.isCompleted()) {
        const auto turn = Clock::now();
        const auto ran = loop.runOnce();
        if (ran > 0) longestTurnSeconds = std::max(longestTurnSeconds, secondsSince(turn));
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return *future.result();
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t copies = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const std::int64_t groups = argc > 2 ? std::atoll(argv[2]) : 400'000;
    if (copies < 2 * groups || groups < 1) {
        std::fprintf(stderr, "usage: quorin-results-store-bench [COPIES [GROUPS]] with COPIES >= 2 * GROUPS >= 2\n");
        return 2;
    }
    const auto* root = new xdg::TemporaryFolder("quorin-results-store-bench");  // left for the system to clean
    xdg::Directories::setCurrent(xdg::Directories::underRoot(root->path()));
    Globals::setBaseIdentifier("com.tervex.site.Quorin2");
    registerFileModelArchiveClasses();
    registerResultsStoreArchiveClasses();
    registerResultsStoreNodeCoder();
    registerDuplicatesDetectionWorkflowArchiveClasses();

    auto scanRules = ExtendedScanRules::make();
    scanRules->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(0));
    auto preferences = std::make_shared<const Preferences>(TZURLResolver::shared(), scanRules, ExtendedAutoselectionRules::make(),
                                                           CleaningRules::make());
    const auto location = std::make_shared<const ScanLocation>(FileUrl("/Volumes/Data", true), archive::Bytes{1}, "/Volumes/Data");
    ScanningServiceRequest request;
    request.specifications = {LocationSpecification{location, nullptr}};
    request.scanRules = preferences->scanRules();
    request.autoselectionRules = preferences->autoselectionRules();
    request.resolver = preferences->resolver();

    const auto setUp = Clock::now();
    // Made on a thread of its own, as the scanning service makes it off the main thread: its
    // millions of blocks come from that thread's allocator arena, and freeing them later leaves
    // the main thread's arena as a new launch has it (otherwise the main thread's allocations,
    // the reopened store's included, search and merge the freed blocks: seconds for 1M copies).
    std::shared_ptr<const ScanningServiceResult> result;
    std::thread([&] {
        std::vector<ScanningServiceEquivalence> equivalences;
        equivalences.reserve(static_cast<std::size_t>(groups));
        std::int64_t identifier = 0;
        for (std::int64_t g = 0; g < groups; ++g) {
            const std::int64_t members = copies / groups + (g < copies % groups ? 1 : 0);
            auto& equivalence = equivalences.emplace_back(ScanningServiceEquivalence{EquivalenceKind::exactHash, {}});
            for (std::int64_t m = 0; m < members; ++m) {
                ++identifier;
                equivalence.duplicates.push_back(ScanningServiceDuplicate{identifier, fileNode(location, identifier, g),
                                                                          EquivalenceKind::exactHash, std::nullopt});
            }
        }
        result = std::make_shared<const ScanningServiceResult>(buildScanningServiceResult(
            std::move(equivalences), {}, *request.scanRules, *request.autoselectionRules, request.resolver, nullptr, {copies, copies * 4096}));
    }).join();
    std::printf("set-up (scan result of %lld copies in %zu groups): %.2f s\n", static_cast<long long>(copies),
                result->detectionResults.size(), secondsSince(setUp));

    auto locator = std::make_shared<BenchServicesLocator>(preferences);
    auto spec = std::make_shared<const DuplicatesDetectionSpec>(root->path(), nullptr, nullptr, nullptr, nullptr, nullptr, locator,
                                                                std::nullopt);
    double longestTurn = 0;
    const auto writing = Clock::now();
    auto written = runMainLoopUntilDone(writeFreshResults(spec, request, result, [] {}), longestTurn);
    if (!written.ok()) {
        std::fprintf(stderr, "writing failed: %s\n", written.error().description().c_str());
        return 1;
    }
    std::printf("write into a fresh store and open the results: %.2f s (goal 20 s)\n", secondsSince(writing));
    std::printf("longest main-loop turn while writing: %.1f ms (goal 100 ms)\n", longestTurn * 1000);
    std::printf("stored copies counted: %lld\n", static_cast<long long>(written->second.existingCount()));
    written->first.reset();
    result.reset();
    // A restored session opens the store at a new launch: let the written results' delayed save
    // run and their store close first.
    dispatch::MainLoop::shared().runUntil([] { return false; }, std::chrono::milliseconds(3500));

    const auto reopening = Clock::now();
    double longestReopenTurn = 0;
    auto reopened = runMainLoopUntilDone(
        DuplicatesDetectionResults::create(DuplicatesDetectionResultsState::make(), {location}, spec, nullptr, std::nullopt),
        longestReopenTurn);
    if (!reopened.ok()) {
        std::fprintf(stderr, "reopening failed: %s\n", reopened.error().description().c_str());
        return 1;
    }
    const double reopenSeconds = secondsSince(reopening);
    const auto fetching = Clock::now();
    double longestFetchTurn = 0;
    std::size_t fetchedGroups = 0;
    std::size_t fetchedCopies = 0;
    auto fetched = runMainLoopUntilDone((*reopened)->fetchGroupsInSlices(kGroupsPerSlice,
                                                                         [&](GroupsSlice slice) {
                                                                             fetchedGroups += slice.size();
                                                                             for (const auto& group : slice) fetchedCopies += group->duplicates().size();
                                                                         }),
                                        longestFetchTurn);
    if (!fetched.ok()) {
        std::fprintf(stderr, "fetching failed: %s\n", fetched.error().description().c_str());
        return 1;
    }
    const double fetchSeconds = secondsSince(fetching);
    std::printf("reopen: %.2f s (longest main-loop turn %.1f ms); fetch of %zu groups and %zu copies in slices of %zu groups: %.2f s "
                "(longest main-loop turn %.1f ms); together %.2f s (goal 5 s, turns 100 ms)\n",
                reopenSeconds, longestReopenTurn * 1000, fetchedGroups, fetchedCopies, kGroupsPerSlice, fetchSeconds, longestFetchTurn * 1000,
                reopenSeconds + fetchSeconds);
    return fetchedCopies == static_cast<std::size_t>(copies) ? 0 : 1;
}
