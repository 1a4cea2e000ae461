// The monitor's scan service: its filters, where a changed file belongs, which changed files it
// takes, the debounced save, overlapping scans, imports, evictions and rule changes.

#include <sys/stat.h>

#include "DuplicatesMonitor/tests/ScanServiceTestSupport.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"
#include "FileModel/Sources/Preferences/ExclusionRule.h"
#include "FileModel/Sources/Preferences/SizeThresholdOption.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "platform/fs/AccessRights.h"

namespace quorin::scanservicetest {
namespace {

using Priority = DuplicatesMonitorScanService::Priority;
using UrlSet = DuplicatesMonitorScanService::UrlSet;

// The item carries a path and nothing else, so a filter tested through here can judge by the path
// alone.
bool passes(const EnumerationFilterPredicate& filter, const std::string& path) {
    const std::filesystem::path item(path);
    return filter(EnumeratedItem{item, nullptr, std::nullopt});
}

// A set lets through the listed folder itself and its direct children, not deeper items:
// "/A/b/c.txt" passes and "/A/b/c/d.txt" does not. "/A/bc" shares the leading characters but is
// another name, so it fails too. No set and an empty set mean the same here: no restriction.
TEST(ScanServiceFilters, ChangedUrlFilter) {
    const auto withFolder = DuplicatesMonitorScanService::changedURLFilter(UrlSet{FileUrl("/A/b", true)});
    const auto withoutSet = DuplicatesMonitorScanService::changedURLFilter(std::nullopt);
    const auto withEmptySet = DuplicatesMonitorScanService::changedURLFilter(UrlSet{});
    struct Case {
        std::string path;
        bool withFolder;
    };
    for (const auto& [path, expected] : std::vector<Case>{
             {"/A/b", true}, {"/A/b/c.txt", true}, {"/A/c.txt", false}, {"/A/b/c/d.txt", false}, {"/A/bc", false}}) {
        EXPECT_EQ(passes(withFolder, path), expected) << path;
        EXPECT_TRUE(passes(withoutSet, path)) << path;
        EXPECT_TRUE(passes(withEmptySet, path)) << path;
    }
}

// A member of a group, of the given disk size.
class SizedMember final : public DuplicateCandidateInfo {
public:
    // Both sizes get the same number, so a case's outcome does not depend on which of the two the
    // filter reads.
    explicit SizedMember(std::int64_t diskSize) {
        NodeAttributes::Fields fields;
        fields.diskSize = diskSize;
        fields.exactSize = diskSize;
        attributes_ = std::make_shared<NodeAttributes>(fields);
    }
    // With no criterion, node or location to offer, a member leaves the size filter only its
    // attributes and the kind the filter was made for.
    std::optional<MatchCriterion> matchCriterion() const override { return std::nullopt; }
    QNBaseNodePtr buildStorableNode() const override { return nullptr; }
    NodeLocationPtr nodeLocation() const override { return nullptr; }
    NodeAttributesPtr nodeAttributes() const override { return attributes_; }

private:
    NodeAttributesPtr attributes_;
};

// A size equal to the threshold passes and one byte less fails. Zero bytes fail even when the
// threshold is 0, where a plain "at least" comparison would let them in. The exactApp kind is let
// through whatever its size: 0 bytes against a fixed 100 still passes.
TEST_F(ScanServiceTest, SizeFilterReadsTheThresholdWhenMade) {
    struct Case {
        std::string name;
        SizeThresholdOption option;
        // The store's automatic threshold, which counts only when the option is automatic: with
        // the fixed option of 100, a size of 100 passes although this is 5000.
        std::int64_t automatic;
        EquivalenceKind kind;
        std::int64_t diskSize;
        bool passes;
    };
    const auto fixed = SizeThresholdOption::makeSize(100);
    const auto automatic = SizeThresholdOption::automatic();
    for (const auto& c : std::vector<Case>{
             {"0 bytes, no threshold", fixed, 0, EquivalenceKind::exactHash, 0, false},
             {"0 bytes, automatic 0", automatic, 0, EquivalenceKind::exactHash, 0, false},
             {"below the fixed threshold", fixed, 5000, EquivalenceKind::exactHash, 99, false},
             {"at the fixed threshold", fixed, 5000, EquivalenceKind::exactHash, 100, true},
             {"below the automatic threshold", automatic, 5000, EquivalenceKind::exactHash, 4999, false},
             {"at the automatic threshold", automatic, 5000, EquivalenceKind::exactSize, 5000, true},
             {"an application below any threshold", fixed, 0, EquivalenceKind::exactApp, 0, true},
         }) {
        auto rules = ExtendedScanRules::make();
        rules->setSizeThresholdOption(std::make_shared<SizeThresholdOptionBox>(c.option));
        service->setScanRules(rules);
        store->setAutomaticThresholdSize(c.automatic);
        // Rules and threshold must both be in place before this call, because the filter keeps the
        // threshold it finds now.
        const auto filter = service->allowedMatchingFilter(c.kind);
        // Made before the change: the threshold it read stays.
        store->setAutomaticThresholdSize(c.automatic == 0 ? 1'000'000 : 0);
        // The row with 4999 bytes shows that the threshold was kept: by now the store says 0
        // instead of 5000, and a filter reading it late would let the member pass.
        EXPECT_EQ(filter(SizedMember(c.diskSize)), c.passes) << c.name;
    }
}

// "/Users/u/Docs/report.txt" also starts with the characters of "/Users/u/Doc", and that location
// comes first in the list, so a plain prefix test would return the wrong one. A location contains
// its own path as well; a path outside both gives null.
TEST_F(ScanServiceTest, ContainmentIsComponentWise) {
    const auto doc = std::make_shared<const ScanLocation>(FileUrl("/Users/u/Doc", true), std::nullopt, "/Users/u/Doc");
    const auto docs = std::make_shared<const ScanLocation>(FileUrl("/Users/u/Docs", true), std::nullopt, "/Users/u/Docs");
    store->setScanLocations({doc, docs});
    struct Case {
        std::string path;
        ScanLocationPtr expected;
    };
    for (const auto& [path, expected] : std::vector<Case>{{"/Users/u/Docs/report.txt", docs},
                                                          {"/Users/u/Doc/report.txt", doc},
                                                          {"/Users/u/Doc", doc},
                                                          {"/Users/u/Documents/x", nullptr},
                                                          {"/Users/u/Do", nullptr}}) {
        // Pointers are compared, so the answer has to be the very object handed to the store, not
        // an equal one.
        EXPECT_EQ(service->scanLocationContaining(FileUrl(path)), expected) << path;
    }
    // The same rule without a service or store: the match must end at a separator, so neither
    // "/x/Photos" nor anything inside it belongs to "/x/Photo".
    EXPECT_TRUE(DuplicatesMonitorScanService::pathContains("/x/Photo", "/x/Photo/a.jpg"));
    EXPECT_FALSE(DuplicatesMonitorScanService::pathContains("/x/Photo", "/x/Photos/a.jpg"));
    EXPECT_FALSE(DuplicatesMonitorScanService::pathContains("/x/Photo", "/x/Photos"));
}

// Four verdicts are kept apart. A file can be taken, be ruled out by a filter, be known to be
// gone, or be unreadable, which leaves open whether it still exists. A missing name alone does not
// settle it: it means gone below the existing root, but unreadable below a location that is itself
// absent.
TEST_F(ScanServiceTest, RescanAdmission) {
    write("plain.txt", "x");
    write(".dotfile", "x");
    write(".dotfolder/file.txt", "x");
    write("X.app/Contents/Info.plist", "x");
    write("ignored/file.txt", "x");
    write("Photos/file.txt", "x");
    write("file.skipme", "x");
    // A named pipe can be stated without trouble but is no regular file, so it must come out as
    // excluded. The assertion keeps a failed mkfifo from turning that row into one about a missing
    // file.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    // A link to itself: stating anything below it fails with a loop, which says nothing of a file.
    std::filesystem::create_symlink("loop", root / "loop");
    // Nothing is ever written here, yet the expected verdict for "outside.txt" is excluded and not
    // gone: lying outside every scan location outweighs the file's absence.
    xdg::TemporaryFolder outside{"quorin-monitor-outside"};
    // A location on a drive that is not mounted: every name below it is missing.
    const auto unmounted = folder.path() / "unmounted";
    store->setScanLocations({location, std::make_shared<const ScanLocation>(FileUrl(unmounted, true), std::nullopt, unmounted.string())});

    auto rules = ExtendedScanRules::make();
    // The key is the extension without its dot, so this rule is the one that catches
    // "file.skipme".
    rules->setExclusionRulesByPathExtension(
        {{"skipme", std::make_shared<const ExclusionRule>(false, ContainerMembershipMode::regular, std::vector<std::string>{})}});
    DuplicatesMonitorScanService::Options options;
    options.timers = &timers;
    // The ignored folder is handed over when a service is made, so this test makes its own,
    // sharing the fixture's store and queue.
    const auto admitting = DuplicatesMonitorScanService::make(store, queue, rules, UrlSet{FileUrl(root / "ignored", true)}, options);
    using Verdict = DuplicatesMonitorScanService::RescanVerdict;
    struct Case {
        std::filesystem::path path;
        Verdict verdict;
    };
    for (const auto& [path, verdict] : std::vector<Case>{
             {root / "plain.txt", Verdict::allowed},
             {root / "Photos/file.txt", Verdict::allowed},  // not in the ignored folder "Photo..." is named like
             {root / ".dotfile", Verdict::excluded},
             {root / ".dotfolder/file.txt", Verdict::excluded},
             {root / "X.app/Contents/Info.plist", Verdict::excluded},
             {root / "ignored/file.txt", Verdict::excluded},
             {root / "vanished.txt", Verdict::gone},
             {root / "plain.txt/below", Verdict::gone},  // a part of the path is a file now
             {root / "loop/file.txt", Verdict::unreadable},
             {unmounted / "file.txt", Verdict::unreadable},
             {root / "fifo", Verdict::excluded},
             {outside.path() / "outside.txt", Verdict::excluded},
             {root / "file.skipme", Verdict::excluded},
         }) {
        // Two rows rest on how the path lookup fails. Below "plain.txt" a parent is not a
        // directory, which proves that no such file exists; below "loop" the links never resolve,
        // which proves nothing.
        EXPECT_EQ(admitting->rescanVerdict(FileUrl(path)), verdict) << path;
        // The yes-or-no form must agree with the verdict: gone, unreadable and excluded all mean
        // no.
        EXPECT_EQ(admitting->isRescanAllowed(FileUrl(path)), verdict == Verdict::allowed) << path;
    }
}

TEST_F(ScanServiceTest, TenChangesLeadToOneSaveTwoSecondsAfterTheLast) {
    for (int change = 0; change < 10; ++change) {
        if (change > 0) clock->advance(std::chrono::milliseconds(1500));
        queue->execute([service = service] { service->scheduleChangedCandidatesSave(); });
        // The request has to be handled before the clock moves on; otherwise its two seconds would
        // be counted from a later time.
        drain();
    }
    // One millisecond short of the delay nothing may be saved; the next millisecond makes it due.
    clock->advance(std::chrono::milliseconds(1999));
    drain();
    EXPECT_TRUE(store->saves().empty());
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(store->waitForSaves(1));
    // Ten more seconds without a change show that the timer fires once and does not repeat.
    clock->advance(std::chrono::seconds(10));
    drain();
    EXPECT_EQ(store->saves().size(), 1u);
}

// Two scans of one location are two entries in its table, and a stop has to reach both, not just
// the latest.
TEST_F(ScanServiceTest, StopScanningStopsOverlappingScansOfOneLocation) {
    write("a.txt", "x");
    // With the scan queue held, neither scan can finish by itself, so the completions seen below
    // come from the stop.
    QueueGate gate(*queue);
    const auto first = service->scan({location}, std::nullopt, true, true, Priority::userInitiated);
    const auto second = service->scan({location}, std::nullopt, true, true, Priority::userInitiated);
    EXPECT_EQ(service->tasks(*location).size(), 2u);
    EXPECT_TRUE(service->isScanning());
    const auto oldRescanTask = service->rescanTask();
    service->stopScanning();
    for (const auto& scanned : {first, second}) {
        // The queue is still held, so the futures must have failed inside stopScanning itself, on
        // the calling thread.
        ASSERT_TRUE(scanned.isCompleted());
        EXPECT_EQ(scanned.result()->error(), dispatch::cancellationError());
    }
    EXPECT_TRUE(service->tasks(*location).empty());
    EXPECT_FALSE(service->isScanning());
    // A stop takes the rescan task too. A stopped task cannot be started again, so the service
    // needs a fresh one in the ready state for later file changes.
    EXPECT_NE(service->rescanTask(), oldRescanTask);
    EXPECT_EQ(service->rescanTask()->status(), DuplicatesMonitorScanTask::Status::ready);
}

// When a scan ends, it may remove only its own entry from the location's table. Clearing the whole
// location would leave the second scan out of reach of a later cancel.
TEST_F(ScanServiceTest, TheFirstOfTwoOverlappingScansLeavesTheSecondRegistered) {
    write("a.txt", "x");
    // Placeholders only: the futures must outlive the block that holds the queue, and both are
    // replaced inside it.
    dispatch::Future<void> first = dispatch::makeSucceededFuture();
    dispatch::Future<void> second = dispatch::makeSucceededFuture();
    {
        QueueGate gate(*queue);
        first = service->scan({location}, std::nullopt, true, true, Priority::userInitiated);
        second = service->scan({location}, std::nullopt, true, true, Priority::userInitiated);
        // The last entry is the scan registered last. Pausing it before the queue is let go keeps
        // it from ending, so only the first can complete.
        service->tasks(*location).back()->setStatus(DuplicatesMonitorScanTask::Status::paused);
    }
    ASSERT_TRUE(finishes(first));
    // A task leaves the table on the scan queue after its completion has come, so the count is
    // right only after this.
    drain();
    ASSERT_EQ(service->tasks(*location).size(), 1u);
    // Removing the location still reaches the second.
    service->cancelScanning({location});
    ASSERT_TRUE(second.isCompleted());
    EXPECT_EQ(second.result()->error(), dispatch::cancellationError());
}

// No locations means nothing to do, which counts as success and not as a cancellation. The future
// is already completed on return, and no task is registered.
TEST_F(ScanServiceTest, AScanWithoutAcceptableLocationsSucceedsAtOnce) {
    const auto scanned = service->scan({}, std::nullopt, true, true, Priority::userInitiated);
    ASSERT_TRUE(scanned.isCompleted());
    EXPECT_TRUE(scanned.result()->ok());
    EXPECT_TRUE(service->tasks(*location).empty());
}

// Three equal files are found by one service and imported by another. Leaving out c.txt shrinks
// the group to two members, which is still enough for a group to be saved.
TEST_F(ScanServiceTest, AnImportSkipsTheCleanedUrls) {
    write("a.txt", "main scan copies");
    write("b.txt", "main scan copies");
    write("c.txt", "main scan copies");
    // The other service's provider stands for a finished main scan's storage.
    auto mainStore = std::make_shared<RecordingStore>();
    mainStore->setScanLocations({location});
    DuplicatesMonitorScanService::Options options;
    options.timers = &timers;
    // The main scan gets its own queue and store, so the only thing passed between the two
    // services is the candidates provider.
    const auto mainQueue = dispatch::SerialQueue::create("main scan test");
    const auto mainScan = DuplicatesMonitorScanService::make(mainStore, mainQueue, ExtendedScanRules::make(), {}, options);
    ASSERT_TRUE(finishes(mainScan->scan({location}, std::nullopt, true, false, Priority::userInitiated)));

    const auto imported = service->importCandidates(mainScan->equivalenceCandidatesProvider(), UrlSet{FileUrl(root / "c.txt")});
    ASSERT_TRUE(finishes(imported));
    // No clock is advanced before this: the import saves by itself rather than through the
    // two-second delay, and its save has arrived by the time its future completes.
    ASSERT_EQ(store->saves().size(), 1u);
    const auto save = store->saves().front();
    EXPECT_FALSE(save.canGenerateRecentDuplicates);
    ASSERT_EQ(save.candidates.size(), 1u);
    EXPECT_EQ(memberNames(*save.candidates.front()), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Stop first, then run an empty block through the main queue, so that work already waiting
    // there is done before the test's objects go away.
    mainScan->stopScanning();
    (void)mainQueue->sync([] {});
}

// Both calls take a file out of the candidates, but only removeNodes tells the store. Three copies
// are needed so that two remain after the eviction.
TEST_F(ScanServiceTest, EvictionSparesTheStoreWhileADeletionReachesIt) {
    write("a.txt", "three copies");
    write("b.txt", "three copies");
    write("c.txt", "three copies");
    ASSERT_TRUE(finishes(service->scan({location}, std::nullopt, true, true, Priority::userInitiated)));
    settle();
    // The scan itself must have removed nothing, or the checks below could not tell whose removal
    // they see.
    ASSERT_TRUE(store->removed().empty());

    service->evictNodes(UrlSet{FileUrl(root / "a.txt")});
    settle();
    EXPECT_TRUE(store->removed().empty());

    service->equivalenceCandidatesProvider()->removeNodes({(root / "b.txt").string()});
    settle();
    // Only b.txt is listed: the earlier eviction of a.txt is not reported late along with it.
    EXPECT_EQ(store->removed(), std::vector<std::string>{(root / "b.txt").string()});
}

// The service shows new rules at once, while its node factory takes them over on the scan queue.
// Two updates queued in a row must end with the later one.
TEST_F(ScanServiceTest, TwoQuickRuleChangesLeaveTheFactoryWithTheSecond) {
    auto first = ExtendedScanRules::make();
    auto second = ExtendedScanRules::make();
    const auto before = service->matchingNodesFactory()->scanRules();
    {
        QueueGate gate(*queue);
        service->setScanRules(first);
        service->setScanRules(second);
        EXPECT_EQ(service->scanRules(), second);
        // Still the old rules while the queue is held: the factory is not changed from the calling
        // thread.
        EXPECT_EQ(service->matchingNodesFactory()->scanRules(), before);
    }
    drain();
    EXPECT_EQ(service->matchingNodesFactory()->scanRules(), second);
}

// Two scans of one location see the same files, but their group is recorded once, with the task
// registered last. The first save is therefore empty and the second holds the pair.
TEST_F(ScanServiceTest, ChangesDuringOverlappingScansGoToTheNewestTask) {
    write("a.txt", "copies");
    write("b.txt", "copies");
    dispatch::Future<void> first = dispatch::makeSucceededFuture();
    dispatch::Future<void> second = dispatch::makeSucceededFuture();
    {
        QueueGate gate(*queue);
        first = service->scan({location}, std::nullopt, true, true, Priority::userInitiated);
        second = service->scan({location}, std::nullopt, true, true, Priority::userInitiated);
    }
    ASSERT_TRUE(finishes(first));
    ASSERT_TRUE(finishes(second));
    // Both tasks save, even the one with nothing to hand over, so two saves are awaited before the
    // list is read.
    ASSERT_TRUE(store->waitForSaves(2));
    const auto saves = store->saves();
    // The older task ends first and had nothing recorded.
    EXPECT_TRUE(saves[0].candidates.empty());
    ASSERT_EQ(saves[1].candidates.size(), 1u);
    EXPECT_EQ(memberNames(*saves[1].candidates.front()), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The changes went to a scan's task, so nothing is left waiting in the rescan task.
    EXPECT_EQ(service->rescanTask()->changedCandidatesCount(), 0u);
}

// A background scan leaves the flag false although it is registered. Pausing clears the flag
// without removing the user's scan, so resuming is enough to set it again.
TEST_F(ScanServiceTest, OnlyRunningUserInitiatedScansCountAsScanning) {
    write("a.txt", "x");
    QueueGate gate(*queue);
    (void)service->scan({location}, std::nullopt, false, true, Priority::background);
    EXPECT_FALSE(service->isScanning());
    (void)service->scan({location}, std::nullopt, true, true, Priority::userInitiated);
    EXPECT_TRUE(service->isScanning());
    service->pauseScanning();
    EXPECT_FALSE(service->isScanning());
    service->resumeScanning();
    EXPECT_TRUE(service->isScanning());
}

// The workflow takes every notice of "isScanning" for a change of its own state: a table change
// that leaves the value as it was must stay silent.
TEST_F(ScanServiceTest, IsScanningIsAnnouncedOnlyWhenItFlips) {
    write("a.txt", "x");
    // Cancelling a location that has no tasks still goes through the cancel path, which must not
    // announce anything.
    const auto elsewhere = std::make_shared<const ScanLocation>(FileUrl(root / "elsewhere", true), std::nullopt, "elsewhere");
    ScanningNotices notices(*service, *queue);
    using Notice = ScanningNotices::Notice;
    // A notice holds the old value, then the new one.
    const Notice started{false, true};
    const Notice ended{true, false};
    struct Step {
        std::string what;
        std::function<void()> change;
        std::vector<Notice> expected;
    };
    // Held through all steps, so no scan can end on its own and add a notice between two of them.
    QueueGate gate(*queue);
    const auto scanWatched = [&](Priority priority) { (void)service->scan({location}, std::nullopt, true, true, priority); };
    // The steps build on each other. Two user's scans are running by the third step, so the first
    // pause flips the flag once for both, and the first stop finds them resumed and flips it
    // again.
    for (const auto& step : std::vector<Step>{
             {"a background scan", [&] { scanWatched(Priority::background); }, {}},
             {"a user's scan", [&] { scanWatched(Priority::userInitiated); }, {started}},
             {"a second user's scan", [&] { scanWatched(Priority::userInitiated); }, {}},
             {"a pause", [&] { service->pauseScanning(); }, {ended}},
             {"a second pause", [&] { service->pauseScanning(); }, {}},
             {"a resume", [&] { service->resumeScanning(); }, {started}},
             {"a second resume", [&] { service->resumeScanning(); }, {}},
             {"cancelling a location without scans", [&] { service->cancelScanning({elsewhere}); }, {}},
             {"a stop", [&] { service->stopScanning(); }, {ended}},
             {"a second stop", [&] { service->stopScanning(); }, {}},
         }) {
        step.change();
        // Taking the notices also empties the list, so each step is judged only by what it caused
        // itself.
        EXPECT_EQ(notices.take(), step.expected) << step.what;
        // Whoever reads the value by key must get the same answer as the direct getter, also after
        // the steps that stay silent.
        EXPECT_EQ(service->valueForKey(DuplicatesMonitorScanService::kIsScanningKey).as<bool>(), service->isScanning())
            << step.what;
    }
}

// The start is announced on the thread that called scan, but the end on the scan queue, so an
// observer has to expect notices from either side.
TEST_F(ScanServiceTest, TheEndOfAScanIsAnnouncedFromTheScanQueue) {
    write("a.txt", "x");
    ScanningNotices notices(*service, *queue);
    dispatch::Future<void> scanned = dispatch::makeSucceededFuture();
    {
        QueueGate gate(*queue);
        scanned = service->scan({location}, std::nullopt, true, true, Priority::userInitiated);
        // Read while the queue is held, so the end of the scan cannot be among these notices yet.
        const auto start = notices.take();
        ASSERT_EQ(start.size(), 1u);
        EXPECT_FALSE(start.front().onScanQueue);
    }
    ASSERT_TRUE(finishes(scanned));
    drain();
    const auto end = notices.take();
    // Comparing notices ignores the queue they came from, which is why onScanQueue gets a check of
    // its own.
    ASSERT_EQ(end, (std::vector<ScanningNotices::Notice>{{true, false}}));
    EXPECT_TRUE(end.front().onScanQueue);
    EXPECT_FALSE(service->isScanning());
}

// The node is built while the file exists and hashed after it is gone, so the request has no
// member left to read. It must fail at once instead of leaving its future open.
TEST_F(ScanServiceTest, AHashRequestWithoutAReadableMemberFails) {
    write("gone.txt", "x");
    const auto url = FileUrl(root / "gone.txt", false);
    auto attributes = readNodeAttributes(url.path(), fs::ProcessCredentials::current());
    // Two things are checked: that reading succeeded, and that it returned attributes, since a
    // successful read may still hold none.
    ASSERT_TRUE(attributes.ok() && *attributes);
    const auto node = service->makeMatchingNode(service->nodeLocation(url), *attributes);
    ASSERT_TRUE(node);
    std::filesystem::remove(url.path());
    const auto hashed = service->calculateHash(node, HashKind::exact, *service->equivalenceCandidatesProvider());
    ASSERT_TRUE(hashed.isCompleted());
    EXPECT_EQ(hashed.result()->error(), scanServiceError(ScanServiceError::failedHashCalculation));
    // The link match answers for the same node with a cancellation, not with the hash error, and
    // its result is there without waiting.
    EXPECT_TRUE(service->matchSymLink(node, *service->equivalenceCandidatesProvider()).result()->error() ==
                dispatch::cancellationError());
}

}  // namespace
}  // namespace quorin::scanservicetest
