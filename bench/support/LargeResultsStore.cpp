/*
 * Makes a results store of chosen size and opens it again, so that a bench can measure work on
 * stored results instead of on a scan. The entry point reads the arguments, prepares folders and
 * archive classes, has the store written and closed, then reopens it, and each step needs the one
 * before it. The scan result is synthetic: nodes are built from counters alone and no image file
 * is read or created. The location and spec used for writing travel in the returned struct,
 * because reopening needs the same ones.
 */
#include "LargeResultsStore.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QTimeZone>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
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
#include "platform/allocator/AllocatorPolicy.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::bench {
namespace {

// Everything about a node follows from its two numbers: the name, dates and resource ID from the
// identifier, the folder and sizes from the group. Runs with the same counts therefore build the
// same nodes.
QNBaseNodePtr largeStoreFileNode(const ScanLocationPtr& location, std::int64_t identifier, std::int64_t group) {
    // Groups share 1,000 folders, so groups 5 and 1005 both land in "Folder 5". Paths still
    // differ, since the file name carries the identifier, which must be unique over the whole
    // result.
    const std::vector<std::string> relative{"Folder " + std::to_string(group % 1000), "file " + std::to_string(identifier) + ".jpg"};
    std::vector<std::string> abbreviated{"/", "Volumes", "Data"};
    abbreviated.insert(abbreviated.end(), relative.begin(), relative.end());
    NodeAttributes::Fields fields;
    fields.vnodeType = VNodeType::regular;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000 + identifier, QTimeZone::utc());
    fields.dateOfModification = fields.dateOfCreation;
    // The sizes depend on the group alone, as exact duplicates must agree in size: each copy in
    // group 7 has 4,103 bytes on disk and an exact size of 4,007.
    fields.diskSize = 4096 + group;
    fields.exactSize = 4000 + group;
    fields.numberOfHardlinks = 1;
    // The low four bytes of the identifier, lowest first: 258 becomes 2, 1, 0, 0. IDs stay
    // distinct up to 2^32 copies.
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

}  // namespace

std::filesystem::path prepareBenchEnvironment(const std::string& name, char* const argv[]) {
    // Refusals are only printed; the bench goes on with whatever part of the policy was adopted.
    for (const auto& refused : allocator::adoptAllocatorPolicy(argv)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), describe(refused).c_str());
    }
    // Held to the end of the program and removed when main returns: a store of a million copies
    // takes gigabytes, and nothing else cleans the temporary folder. A crashed run leaves it to look at.
    static const auto* root = new xdg::TemporaryFolder(name);
    // The lambda needs no capture because root is static, and only a lambda without captures
    // converts to the plain function pointer that atexit takes.
    std::atexit([] { delete root; });
    xdg::Directories::setCurrent(xdg::Directories::underRoot(root->path()));
    Globals::setBaseIdentifier("com.tervex.site.Quorin2");
    registerFileModelArchiveClasses();
    registerResultsStoreArchiveClasses();
    registerResultsStoreNodeCoder();
    registerDuplicatesDetectionWorkflowArchiveClasses();
    return root->path();
}

// Needs at least one group, since the copies are divided by the count; the caller checks this.
// Building, writing and releasing are timed apart, so that a slow set-up does not count as
// writing. The closing wait uses a condition that never holds, so its limit of 3,500 milliseconds
// is what ends it, and that wait is in none of the figures.
Result<LargeResultsStore> writeLargeResultsStore(const std::filesystem::path& root, std::int64_t copies, std::int64_t groups) {
    auto scanRules = ExtendedScanRules::make();
    scanRules->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(0));
    auto preferences = std::make_shared<const Preferences>(TZURLResolver::shared(), scanRules, ExtendedAutoselectionRules::make(),
                                                           CleaningRules::make());
    LargeResultsStore store;
    store.location = std::make_shared<const ScanLocation>(FileUrl("/Volumes/Data", true), archive::Bytes{1}, "/Volumes/Data");
    ScanningServiceRequest request;
    request.specifications = {LocationSpecification{store.location, nullptr}};
    request.scanRules = preferences->scanRules();
    request.autoselectionRules = preferences->autoselectionRules();
    request.resolver = preferences->resolver();

    const auto setUp = BenchClock::now();
    // Made on a thread of its own, as the scanning service makes it off the main thread: its
    // millions of blocks come from that thread's allocator arena, and freeing them later leaves
    // the main thread's arena as a new launch has it (otherwise the main thread's allocations,
    // the reopened store's included, search and merge the freed blocks: seconds for 1M copies).
    std::shared_ptr<const ScanningServiceResult> result;
    // The lambda borrows locals by reference, which holds only because the thread is joined at
    // once. The join also makes the finished result visible to this thread without a lock.
    std::thread([&] {
        std::vector<ScanningServiceEquivalence> equivalences;
        equivalences.reserve(static_cast<std::size_t>(groups));
        std::int64_t identifier = 0;
        for (std::int64_t g = 0; g < groups; ++g) {
            // The remainder goes to the first groups, one copy each, so the members add up to
            // exactly the copies asked for. With 100,000 copies in 40,000 groups, the first 20,000
            // groups get 3 and the others 2.
            const std::int64_t members = copies / groups + (g < copies % groups ? 1 : 0);
            auto& equivalence = equivalences.emplace_back(ScanningServiceEquivalence{EquivalenceKind::exactHash, {}});
            for (std::int64_t m = 0; m < members; ++m) {
                // Counts on across groups and starts at 1, so no two copies share an identifier.
                ++identifier;
                equivalence.duplicates.push_back(ScanningServiceDuplicate{
                    identifier, largeStoreFileNode(store.location, identifier, g), EquivalenceKind::exactHash, std::nullopt});
            }
        }
        // The totals passed last count a flat 4,096 bytes a copy, without the group's share that
        // each node adds to its disk size.
        result = std::make_shared<const ScanningServiceResult>(buildScanningServiceResult(
            std::move(equivalences), {}, *request.scanRules, *request.autoselectionRules, request.resolver, nullptr, {copies, copies * 4096}));
    }).join();
    store.setUpSeconds = secondsSince(setUp);

    store.locator = std::make_shared<BenchServicesLocator>(preferences);
    store.spec = std::make_shared<const DuplicatesDetectionSpec>(root, nullptr, nullptr, nullptr, nullptr,
                                                                 nullptr, store.locator, std::nullopt);
    const auto writing = BenchClock::now();
    // Each step's end, heard on the writer's thread; read once the write's future completed.
    std::array<BenchClock::time_point, 5> stepEnds{};
    // Borrows stepEnds, so the write must be over before this function returns; waiting for the
    // future sees to that. The step's numeric value is the index, so it has to stay below 5.
    const auto noteStep = [&](ResultsWriteStep step) { stepEnds[static_cast<std::size_t>(step)] = BenchClock::now(); };
    auto written = runMainLoopUntilDone(writeFreshResults(store.spec, request, result, [] {}, {}, noteStep), store.longestWriteTurnSeconds);
    if (!written.ok()) return written.error();
    store.writeSeconds = secondsSince(writing);
    // Turns end times into durations, each step starting where the previous one ended: ends at 2 s
    // and 5 s after the start give 2 and 3. This relies on every step having been noted, in the
    // order of the enumeration.
    auto stepStart = writing;
    for (std::size_t step = 0; step < stepEnds.size(); ++step) {
        store.writeStepSeconds[step] = std::chrono::duration<double>(stepEnds[step] - stepStart).count();
        stepStart = stepEnds[step];
    }
    // The sixth slot has no noted end: it takes the time from the fifth step's end to now.
    store.writeStepSeconds.back() = secondsSince(stepStart);
    // Has to be read before the results are released below.
    store.storedCopies = written->second.existingCount();
    const auto lettingGo = BenchClock::now();
    written->first.reset();
    result.reset();
    store.lettingGoSeconds = secondsSince(lettingGo);
    // A restored session opens the store at a new launch: let the written results' delayed save
    // run and their store close first.
    dispatch::MainLoop::shared().runUntil([] { return false; }, std::chrono::milliseconds(3500));
    return store;
}

// Starts from a fresh state and takes only the location and spec from the writing, so the copies
// have to come from the store on disk.
Result<std::shared_ptr<DuplicatesDetectionResults>> reopenLargeResultsStore(const LargeResultsStore& store,
                                                                            double& longestTurnSeconds) {
    return runMainLoopUntilDone(
        DuplicatesDetectionResults::create(DuplicatesDetectionResultsState::make(), {store.location}, store.spec, nullptr, std::nullopt),
        longestTurnSeconds);
}

// The exit status is 2 for bad arguments, 1 for a failed write or reopening, and 0 only when
// results are returned.
std::optional<ReopenedLargeResults> reopenedLargeResultsForBench(int argc, char** argv, const std::string& program, int& exitStatus) {
    // Text that is no number reads as 0 and is turned away by the check below. A lone COPIES is
    // held against the default groups: 50,000 is refused, being less than 2 * 40,000.
    const std::int64_t copies = argc > 1 ? std::atoll(argv[1]) : 100'000;
    const std::int64_t groups = argc > 2 ? std::atoll(argv[2]) : 40'000;
    if (copies < 2 * groups || groups < 1) {
        std::fprintf(stderr, "usage: %s [COPIES [GROUPS]] with COPIES >= 2 * GROUPS >= 2\n", program.c_str());
        exitStatus = 2;
        return std::nullopt;
    }
    // Set ahead of the work, so that the failure returns below need not set it.
    exitStatus = 1;
    const auto root = prepareBenchEnvironment(program, argv);
    auto store = writeLargeResultsStore(root, copies, groups);
    if (!store.ok()) {
        std::fprintf(stderr, "writing failed: %s\n", store.error().description().c_str());
        return std::nullopt;
    }
    double longestReopenTurn = 0;
    auto reopened = reopenLargeResultsStore(*store, longestReopenTurn);
    if (!reopened.ok()) {
        std::fprintf(stderr, "reopening failed: %s\n", reopened.error().description().c_str());
        return std::nullopt;
    }
    exitStatus = 0;
    return ReopenedLargeResults{std::move(*store), std::move(*reopened)};
}

}  // namespace quorin::bench
