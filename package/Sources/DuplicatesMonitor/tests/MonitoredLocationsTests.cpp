/*
 * Exercises the storage behind the duplicates monitor: the monitored folders, the autoselection
 * rules, the size threshold and the folders to watch. Most changes are made inside onQueue, whose
 * block has run on the storage's private queue by the time the call returns, and the published
 * values are then read from the test's own thread. Observers count or record notices, which tells
 * a publication from a change that published nothing. Several tests call reopen() to separate what
 * reached the file from what was held in memory only.
 */
#include <gtest/gtest.h>

#include <set>

#include "DuplicatesMonitor/tests/MonitorStoreTestSupport.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

class MonitoredLocations : public StorageTest {
protected:
    // Keeps the order and the repetitions of the published list, so a comparison shows where an
    // entry stands as well as whether it is there.
    std::vector<std::string> publishedPaths() {
        std::vector<std::string> paths;
        for (const auto& location : store().scanLocations()) paths.push_back(location->abbreviatedPath());
        return paths;
    }
};

TEST_F(MonitoredLocations, ALocationAddedTwiceIsKeptTwiceAndRemovedAltogether) {
    const auto pictures = folder.location("pictures");
    const auto music = folder.location("music");
    int notices = 0;
    auto subscription = store().observe(DuplicatesMonitorStateStorage::kScanLocationsKey, 0, [&](const kv::Change&) { ++notices; });
    bool completed = false;
    onQueue(store(), [&] {
        store().addMonitoredLocations({pictures, music}, true);
        store().addMonitoredLocations({pictures}, false, [&] { completed = true; });
    });
    EXPECT_TRUE(completed);
    // One notice per call, not per location: the first call adds two folders and still counts
    // once.
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(publishedPaths(), (std::vector<std::string>{pictures->abbreviatedPath(), music->abbreviatedPath(), pictures->abbreviatedPath()}));
    const auto entries = store().monitoredLocations();
    ASSERT_EQ(entries.size(), 3u);
    // Entries 0 and 2 are the same folder, yet each keeps the flag of the call that added it: true
    // from the first call, false from the second.
    EXPECT_TRUE(entries[0]->wasAddedManually());
    EXPECT_FALSE(entries[2]->wasAddedManually());
    EXPECT_FALSE(entries[0]->wasInitiallyScanned());

    // A fresh copy of the location, not the pointer that was added, so the removal has to match by
    // value.
    onQueue(store(), [&] { store().removeMonitoredLocations({std::make_shared<const ScanLocation>(*pictures)}); });
    EXPECT_EQ(publishedPaths(), (std::vector<std::string>{music->abbreviatedPath()})) << "every entry of an equal location goes";
    reopen();
    EXPECT_EQ(publishedPaths(), (std::vector<std::string>{music->abbreviatedPath()}));
    onQueue(store(), [] {});  // the opening's last block may still be ending when its future succeeds
    // A count above 0 shows that the storage did go through the crash handler, so the 0 below is
    // the result of ended work and not of a handler left unused.
    EXPECT_GT(handler->entered.load(), 0);
    EXPECT_EQ(handler->ongoing.load(), 0);
}

TEST_F(MonitoredLocations, OnlyASaveThatStoredSomethingIsPublished) {
    const auto a = folder.location("a");
    onQueue(store(), [&] { store().addMonitoredLocations({a}, false); });
    // Counting starts after "a" was added, so that addition is not among the notices.
    int notices = 0;
    auto subscription = store().observe(DuplicatesMonitorStateStorage::kMonitoredLocationsKey, 0, [&](const kv::Change&) { ++notices; });
    bool completed = false;
    onQueue(store(), [&] {
        // The completion still has to run when there is nothing to remove; otherwise a caller
        // waiting for it would hang.
        store().removeMonitoredLocations({folder.location("never added")}, [&] { completed = true; });
        store().markLocationsInitiallyScanned({folder.location("never added")});
        store().addMonitoredLocations({}, true);
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(notices, 0);
    // A mark that does change an entry gives one notice. It also proves the observer was
    // listening, without which the 0 above would mean nothing.
    onQueue(store(), [&] { store().markLocationsInitiallyScanned({a}); });
    EXPECT_EQ(notices, 1);
}

TEST_F(MonitoredLocations, AutoselectionRulesArePublishedAtOnceAndAppliedOnTheQueue) {
    auto rules = ExtendedAutoselectionRules::make();
    rules->setNeverSelectPaths({"~/Keep"});
    rules->setAlwaysSelectPaths({"/tmp/Drop"});
    rules->setSmartSelectionRuleInfos({std::make_shared<SmartSelectionRuleInfo>(SmartSelectionRule::simple(SmartSelectionRule::Kind::nonOldestModificationDate), true)});
    // Set from outside the queue: the same object can be read back at once, while the results
    // context holds the rules only after the queue has taken them over. The block below is queued
    // behind that work and so sees them.
    store().setAutoselectionRules(rules);
    EXPECT_EQ(store().autoselectionRules(), rules);
    onQueue(store(), [&] {
        const ResultsStoreContext results(*store().privateManagedObjectContext());
        EXPECT_EQ(results.neverSelectionRules(), (std::vector<std::string>{"~/Keep"}));
        EXPECT_EQ(results.alwaysSelectionRules(), (std::vector<std::string>{"/tmp/Drop"}));
        EXPECT_EQ(results.smartSelectionRuleInfos().size(), 1u);
        EXPECT_EQ(results.globalAutoselectionRules(), rules);
        ASSERT_TRUE(results.localAutoselectionRules());
        EXPECT_EQ(results.localAutoselectionRules()->neverSelectPaths(), (std::vector<std::string>{"~/Keep"}));
        EXPECT_EQ(results.resolver()->homeURL(), TZURLResolver::shared()->homeURL());
    });
    // Null is accepted and takes the rules away: the "~/Keep" stored above must no longer be read
    // back.
    store().setAutoselectionRules(nullptr);
    onQueue(store(), [&] {
        EXPECT_TRUE(ResultsStoreContext(*store().privateManagedObjectContext()).neverSelectionRules().empty()) << "none: the defaults";
    });
}

TEST_F(MonitoredLocations, HadScanLocationsTurnsTrueOnTheMainThreadAndStaysSo) {
    EXPECT_FALSE(store().hadScanLocations());
    onQueue(store(), [&] { store().addMonitoredLocations({}, false); });
    // The main loop gets its turn before the check, since the flag could not have changed earlier
    // and a false would prove nothing.
    runMainLoop();
    EXPECT_FALSE(store().hadScanLocations()) << "adding nothing is not having had a location";
    // Starts false, so a true at the end shows both that the observer was called and that it was
    // called on the main thread.
    bool toldOnMain = false;
    auto subscription = store().observe(DuplicatesMonitorStateStorage::kHadScanLocationsKey, 0,
                                        [&](const kv::Change&) { toldOnMain = dispatch::MainLoop::isMainThread(); });
    onQueue(store(), [&] { store().addMonitoredLocations({folder.location("a")}, false); });
    EXPECT_FALSE(store().hadScanLocations()) << "published by the main thread's next turn";
    runMainLoop();
    EXPECT_TRUE(store().hadScanLocations());
    EXPECT_TRUE(toldOnMain);
    // Takes away every location there is. After the reopening the list is empty but the flag is
    // still true, so the flag is stored by itself and not worked out from the list.
    onQueue(store(), [&] { store().removeMonitoredLocations(store().scanLocations()); });
    reopen();
    EXPECT_TRUE(store().scanLocations().empty());
    EXPECT_TRUE(store().hadScanLocations()) << "kept in the record";
}

TEST_F(MonitoredLocations, MarkingScannedChangesTheFirstEntryOnlyAndAlwaysSaves) {
    const auto a = folder.location("a");
    const auto b = folder.location("b");
    // The same location stands at 0 and 2 with another between them, so marking it has to give
    // true, false, false.
    onQueue(store(), [&] { store().addMonitoredLocations({a, b, a}, false); });
    onQueue(store(), [&] { store().markLocationsInitiallyScanned({a}); });
    auto entries = store().monitoredLocations();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0]->wasInitiallyScanned());
    EXPECT_FALSE(entries[1]->wasInitiallyScanned());
    EXPECT_FALSE(entries[2]->wasInitiallyScanned()) << "the first entry of the location only";

    // Already scanned: nothing to mark, but the threshold waiting for a save reaches the file.
    store().setAutomaticThresholdSize(4096);
    onQueue(store(), [] {});  // the record took the threshold
    onQueue(store(), [&] {
        // Checked first: without a change waiting here, the false after the call would not show
        // that the call had saved.
        EXPECT_TRUE(store().privateManagedObjectContext()->hasChanges());
        store().markLocationsInitiallyScanned({a});
        EXPECT_FALSE(store().privateManagedObjectContext()->hasChanges());
    });
    // Called with an entry and from outside the queue, unlike the calls above. The empty block
    // after it waits until the scheduled work is done.
    store().markLocationInitiallyScanned(entries[1]);  // schedules itself
    onQueue(store(), [] {});
    EXPECT_TRUE(store().monitoredLocations()[1]->wasInitiallyScanned());
    reopen();
    EXPECT_EQ(store().automaticThresholdSize(), 4096);
    EXPECT_TRUE(store().monitoredLocations()[1]->wasInitiallyScanned());
}

TEST_F(MonitoredLocations, TheThresholdIsPublishedAtOnceAndWaitsForTheNextSave) {
    std::vector<std::int64_t> told;
    auto subscription = store().observe(DuplicatesMonitorStateStorage::kAutomaticThresholdSizeKey, 0, [&](const kv::Change& change) {
        // A notice without a 64-bit integer value would be recorded as -1 and fail the comparison,
        // where skipping it would hide it.
        told.push_back(change.newValue.as<std::int64_t>().value_or(-1));
    });
    store().setAutomaticThresholdSize(1'000'000);
    EXPECT_EQ(store().automaticThresholdSize(), 1'000'000);
    // Checked with no wait in between: the observer is called before the setter returns.
    EXPECT_EQ(told, (std::vector<std::int64_t>{1'000'000}));
    onQueue(store(), [&] {
        // By now the queue has copied the value into the stored record, but the context is still
        // unsaved.
        EXPECT_EQ(store().managedState()->automaticThresholdSize(), 1'000'000);
        EXPECT_TRUE(store().privateManagedObjectContext()->hasChanges()) << "no save of its own";
    });
    reopen();  // the last save at closing writes it
    EXPECT_EQ(store().automaticThresholdSize(), 1'000'000);
}

TEST_F(MonitoredLocations, TheFoldersToWatchAreEmptyUntilSetAndSavedWhenSet) {
    onQueue(store(), [&] { EXPECT_TRUE(store().urlsToMonitor().empty()); });
    const std::vector<FileUrl> urls = {FileUrl(folder.filesFolder("a"), true), FileUrl(folder.filesFolder("b"), true)};
    onQueue(store(), [&] {
        store().setURLsToMonitor(urls);
        // Unlike the threshold, this setter saves by itself, so nothing is left waiting in the
        // context when it returns.
        EXPECT_FALSE(store().privateManagedObjectContext()->hasChanges());
    });
    reopen();
    onQueue(store(), [&] {
        // Gathered in a set, so the order in which the folders come back is not part of the check.
        std::set<std::string> paths;
        for (const auto& url : store().urlsToMonitor()) paths.insert(url.path().string());
        EXPECT_EQ(paths, (std::set<std::string>{urls[0].path().string(), urls[1].path().string()}));
    });
}

TEST_F(MonitoredLocations, DuplicatePathsMatchPrefixesByWholeComponents) {
    const auto b = folder.location("b");
    const auto bc = folder.location("bc");
    onQueue(store(), [&] {
        store().addMonitoredLocations({b, bc}, false);
        // The copies carry different flags, yet all four names are expected when no prefix is
        // given: the flags do not keep a path out of the answer.
        insertGroup(store(), b, {{"one"}, {"two", true}}, "d1", 0);
        insertGroup(store(), bc, {{"three"}, {"four", false, true}}, "d1", 2);
        EXPECT_TRUE(store().saveChanges());
        // The groups were put in by the test helper, so the lookup by path is rebuilt before it is
        // asked.
        store().rebuildDuplicatesByPath();
    });
    struct Case {
        // With no value, the paths are not filtered at all.
        std::optional<std::filesystem::path> prefix;
        std::set<std::string> names;
    };
    // The folder "b" must not bring in "bc", though its text begins the same way. Likewise
    // "bc/thr" is the beginning of the text "bc/three" but not a whole component of it, so it
    // finds nothing. A trailing slash makes no difference, and a full file path finds that one
    // file.
    const Case cases[] = {
        {std::nullopt, {"one", "two", "three", "four"}},
        {folder.filesFolder("b"), {"one", "two"}},
        {folder.filesFolder("b") / "", {"one", "two"}},
        {folder.filesFolder("b") / "one", {"one"}},
        {folder.filesFolder("bc"), {"three", "four"}},
        {folder.filesFolder("b").string() + "c/thr", {}},
        {folder.path() / "files", {"one", "two", "three", "four"}},
    };
    for (const auto& c : cases) {
        std::vector<std::filesystem::path> paths;
        bool called = false;
        store().duplicatePaths(c.prefix, [&](std::vector<std::filesystem::path> found) {
            // Holds the answer of the queue check, so one expectation covers both that the
            // callback ran and that it ran on the private queue.
            called = store().isOnPrivateQueue();
            paths = std::move(found);
        });
        // The answer comes later, on the queue; this empty block waits for it before the locals
        // are read.
        onQueue(store(), [] {});
        EXPECT_TRUE(called);
        std::set<std::string> names;
        for (const auto& path : paths) names.insert(path.filename().string());
        EXPECT_EQ(names, c.names) << (c.prefix ? c.prefix->string() : "no prefix");
    }
}

TEST_F(MonitoredLocations, ACopyWhoseFolderLeftTheMonitorStillDecodesAfterAReopen) {
    const auto kept = folder.location("kept");
    const auto dropped = folder.location("dropped");
    onQueue(store(), [&] {
        // The folder to be removed stands first, so its removal moves the other one up. Copies in
        // both folders must still find their own folder afterwards.
        store().addMonitoredLocations({dropped, kept}, false);
        insertGroup(store(), dropped, {{"x"}, {"y"}}, "dd", 0);
        insertGroup(store(), kept, {{"z"}, {"w"}}, "dk", 2);
        EXPECT_TRUE(store().saveChanges());
    });
    onQueue(store(), [&] { store().removeMonitoredLocations({dropped}); });
    reopen();
    EXPECT_EQ(store().scanLocations().size(), 1u);
    onQueue(store(), [&] {
        // Taking a folder out of the monitor leaves its copies stored: two from each folder,
        // although only one folder is still monitored.
        EXPECT_EQ(store().duplicatesByPath().size(), 4u);
        for (const auto& [path, duplicate] : store().duplicatesByPath()) {
            duplicate->privateNode().reset();  // decoded anew, not from the opening's cache
            auto node = duplicate->node();
            ASSERT_TRUE(node) << path;
            EXPECT_EQ(node->location().path(), path);
        }
        // This list is longer than the monitored one, 2 against 1, because the nodes are decoded
        // against it.
        const auto decoding = ResultsStoreContext(*store().privateManagedObjectContext()).scanLocations();
        EXPECT_EQ(decoding.size(), 2u) << "the removed folder stays in the list its copies name";
    });
}

}  // namespace
