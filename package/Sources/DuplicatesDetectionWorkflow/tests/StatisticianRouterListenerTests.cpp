// The statistics a detection router's actions leave: each answered action one update (one "store"
// notice), only while active where that is the rule; scans on external drives; cleanings that
// failed, succeeded or finished in the background; counts at the int64 limits; and a listener
// that is removed or whose workflow is gone is never called.

#include <gtest/gtest.h>

#include <limits>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Statistics/StatisticianRouterListener.h"
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "Statistician/tests/StatisticianTestSupport.h"

namespace {

using namespace statisticiantest;
using Sender = RouterActionSender;
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// The existing size is stored as the size of the `all` group's total, from where the listener adds
// it to the found size. Locations and library counts are passed through, so a test sets only what
// it goes on to check.
DuplicatesDetectionStat scanStat(std::vector<ScanLocationPtr> locations, std::int64_t existingSize = 0, std::int64_t iTunes = 0,
                                 std::int64_t photos = 0) {
    GroupedStatistic all(FilteringCriterion::all);
    all.total = {3, existingSize};
    return DuplicatesDetectionStat({{FilteringCriterion::all, all}}, std::move(locations), 10, 100, iTunes, photos);
}

// Nothing creates the path on disk: which drive it belongs to is decided by the fixture's made-up
// mount table.
ScanLocationPtr locationAt(const std::string& path) {
    return std::make_shared<const ScanLocation>(FileUrl(std::filesystem::path(path), true), std::nullopt, path);
}

// One failed item is enough to make the clean count as unsuccessful; the succeeded size is added
// to the statistics either way.
CleaningResult cleaning(std::int64_t succeededSize, std::int64_t failedItems) {
    CleaningResult result;
    result.progress.sizeOfSuccededItems = succeededSize;
    result.progress.numberOfFailedItems = failedItems;
    return result;
}

// Wires the whole route a statistic takes: an action called on the router reaches the listener,
// which updates the statistician, which puts a new store in place and notifies the observer that
// counts in `notices`. Tests call the router rather than the listener, so registration is
// exercised too.
struct StatisticianRouterListenerTests : ::testing::Test, StatisticianRig {
    std::shared_ptr<QNStatistician> statistician;
    std::shared_ptr<StatisticianRouterListener> listener;
    DuplicatesDetectionRouter router;
    int notices = 0;
    // Declared last and so destroyed first: its callback captures the fixture and writes to
    // `notices`, which must still exist while the subscription does.
    kv::Subscription counting;

    void SetUp() override {
        // A USB stick at /media/usb, a share at /mnt/share, the rest on the internal disk.
        fs::MountEntry root{.mountId = 1, .mountPoint = "/", .fsType = "ext4"};
        fs::MountEntry stick{.mountId = 2, .parentId = 1, .mountPoint = "/media/usb", .fsType = "vfat"};
        fs::MountEntry share{.mountId = 3, .parentId = 1, .mountPoint = "/mnt/share", .fsType = "nfs4"};
        fs::VolumeSurvey survey{fs::MountTable({root, stick, share}), {}};
        // The disk classes are stated outright, so the outcome does not depend on the drives of
        // the machine running the tests.
        survey.volumes = {{.mount = root, .diskClass = fs::DiskClass::solidState},
                          {.mount = stick, .diskClass = fs::DiskClass::external},
                          {.mount = share, .diskClass = fs::DiskClass::network}};
        volumes = MountedVolumeClasses::fixed(std::move(survey));
        statistician = start();
        listener = std::make_shared<StatisticianRouterListener>(statistician);
        router.addListner(listener);
        // Subscribing after the start keeps any store changes made while starting out of the
        // count.
        counting = statistician->observe(QNStatistician::kStoreKey, kv::kObserveNew, [this](const kv::Change&) { ++notices; });
    }
    // Looks the store up on each call, because an update replaces the object: a reference kept
    // from before an action would show the old values.
    const StatisticianStore& store() const { return *statistician->store(); }
};

TEST_F(StatisticianRouterListenerTests, EachAnsweredActionIsOneUpdateAndTheActiveOnesWaitForTheApplication) {
    struct Case {
        const char* action;
        std::function<void(DuplicatesDetectionRouter&)> call;
        bool onlyWhileActive;
        std::function<bool(const StatisticianStore&)> changed;
    };
    // In each entry the flag says whether the action must be ignored in the background, and the
    // last function recognises the action's own mark in a freshly reset store.
    const std::vector<Case> cases = {
        {"startScan", [](auto& r) { r.startScan(Sender::button); }, true,
         [](const StatisticianStore& s) { return s.detectionProgressScreenViewed(); }},
        {"didStartScan", [](auto& r) { r.didStartScan({}); }, false,
         [](const StatisticianStore& s) { return !s.lastCleanupCompleteSuccessfully(); }},
        {"didFinishScan", [](auto& r) { r.didFinishScan(1.5, true, scanStat({})); }, false,
         [](const StatisticianStore& s) { return s.numberOfFinishedScans() == 1; }},
        {"showScanResults detailed", [](auto& r) { r.showScanResults(Sender::button, true, nullptr); }, true,
         [](const StatisticianStore& s) { return s.reviewDetectionResultsScreenViewed() && !s.reviewDetailedDetectionResultsScreenViewed(); }},
        {"showScanResults brief", [](auto& r) { r.showScanResults(Sender::button, false, nullptr); }, true,
         [](const StatisticianStore& s) { return s.reviewDetailedDetectionResultsScreenViewed() && !s.reviewDetectionResultsScreenViewed(); }},
        {"filterScanResultsWithString", [](auto& r) { r.filterScanResultsWithString("", false); }, false,
         [](const StatisticianStore& s) { return s.searchUsed(); }},
        {"startClean", [](auto& r) { r.startClean(Sender::button); }, true,
         [](const StatisticianStore& s) { return s.cleanProgressScreenViewed(); }},
        {"didFinishClean", [](auto& r) { r.didFinishClean(cleaning(10, 0), DuplicatesDetectionStat{}); }, false,
         [](const StatisticianStore& s) { return s.numberOfFinishedCleans() == 1 && s.cleanedSize() == 10; }},
        {"showRemainingScanResults", [](auto& r) { r.showRemainingScanResults(Sender::button); }, true,
         [](const StatisticianStore& s) { return s.reviewDetectionResultsScreenViewed(); }},
        {"didResolveSuggestionOfSmartSelectionRule",
         [](auto& r) {
             // Even the weakest answer, a suggestion ignored for now, must set the flag.
             r.didResolveSuggestionOfSmartSelectionRule(SmartSelectionRule::simple(SmartSelectionRule::Kind::nonFavorite),
                                                        SmartSelectionRuleSuggestionResolution::ignore, false);
         },
         false, [](const StatisticianStore& s) { return s.algorithmTought(); }},
    };
    // Ten actions run in both states. Five of them count only while active, so 15 of the 20 runs
    // expect an update and the other five expect no notice, no new store and no file write.
    for (const bool isActive : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.action) + (isActive ? " while active" : " in the background"));
            // A fresh record for each: the flags start false, except the one didStartScan clears.
            statistician->updateStatisticsWithBlock([](StatisticianStore& s) {
                // Read before takeValuesOf() overwrites every value with those of a new store,
                // then put back, so that the reset leaves the launch count as it was.
                const auto launches = s.numberOfLaunches();
                s.takeValuesOf(*StatisticianStore::make());
                s.setNumberOfLaunches(launches);
                s.setLastCleanupCompleteSuccessfully(true);
            });
            // The reset is itself an update: it queues a file write and sends a notice. Both are
            // cleared away before the action, or the counts below would include them.
            queue->runAll();
            active->active = isActive;
            notices = 0;
            const auto before = statistician->store();
            c.call(router);
            const bool counts = isActive || !c.onlyWhileActive;
            EXPECT_EQ(notices, counts ? 1 : 0);
            // Compares which store object is current, not its contents, so even an update that
            // wrote identical values would be noticed.
            EXPECT_EQ(statistician->store() != before, counts);
            EXPECT_EQ(queue->pending(), counts ? 1u : 0u) << "the file is rewritten once per action";
            if (counts) EXPECT_TRUE(c.changed(store()));
        }
    }
}

TEST_F(StatisticianRouterListenerTests, ActionsItDoesNotAnswerChangeNothing) {
    router.stopScan(Sender::button);
    router.rescan(Sender::button);
    router.showCleanResults(Sender::button);
    router.didStartClean(Sender::button, DuplicatesDetectionStat{}, false);
    router.stopClean(Sender::button);
    router.shareCleanResults(Sender::button, 100);
    router.putBackAll(Sender::button);
    // With the detail left open the call is neither the detailed nor the brief view, so no screen
    // is marked as viewed.
    router.showScanResults(Sender::button, std::nullopt, nullptr);
    EXPECT_EQ(notices, 0);
}

TEST_F(StatisticianRouterListenerTests, AScanOnAnExternalDriveIsRememberedAndStaysRemembered) {
    struct Case {
        const char* name;
        std::vector<ScanLocationPtr> locations;
        bool external;
    };
    // Being on another mount is not enough: a network share does not count as external.
    // /media/usb2 must not match the mount point /media/usb merely because the text begins alike,
    // and the null location beside it must be passed over. The last case puts the stick second, so
    // looking at the first location alone would miss it.
    const std::vector<Case> cases = {
        {"no locations", {}, false},
        {"the internal disk", {locationAt("/home/user/Pictures")}, false},
        {"a share", {locationAt("/mnt/share/photos")}, false},
        {"beside the stick", {locationAt("/media/usb2/photos"), nullptr}, false},
        {"the stick after the internal disk", {locationAt("/home/user"), locationAt("/media/usb/DCIM")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listener->scanTouchedExternalDrive(scanStat(c.locations)), c.external);
    }
    router.didFinishScan(1, false, scanStat({locationAt("/mnt/share")}));
    EXPECT_FALSE(store().scannedExternalDrives());
    router.didFinishScan(1, false, scanStat({locationAt("/media/usb")}));
    EXPECT_TRUE(store().scannedExternalDrives());
    router.didFinishScan(1, false, scanStat({locationAt("/home/user")}));
    EXPECT_TRUE(store().scannedExternalDrives()) << "once set it stays set";
}

TEST_F(StatisticianRouterListenerTests, AFinishedScanAddsItsLibrariesAndFoundSizeStoppedOrNot) {
    statistician->updateStatisticsWithBlock([](StatisticianStore& s) {
        s.setScannedSize(600);  // a found size of at least 100
        s.setNumberOfFinishedScans(4);
    });
    // From 4 finished scans the count goes to 5 although this one was stopped. The library counts
    // 1 and 2 differ so that a mix-up between them would show, and the found size is 100 + 50 =
    // 150.
    router.didFinishScan(2, /*stopped=*/true, scanStat({}, 50, 1, 2));
    EXPECT_EQ(store().numberOfFinishedScans(), 5);
    EXPECT_EQ(store().numberOfITunesLibrariesScanned(), 1);
    EXPECT_EQ(store().numberOfPhotoLibrariesScanned(), 2);
    EXPECT_EQ(store().foundSize(), 150) << "the computed found size plus the existing size";
    EXPECT_EQ(store().storedFoundSize(), 150);
    EXPECT_EQ(CustomDimensionsHolder::scanCount(), 5) << "the count itself, without the launch's + 1";
}

TEST_F(StatisticianRouterListenerTests, AFailedCleanThenACleanOneThenAScanStart) {
    active->active = true;
    // What was cleaned counts despite the failed item, so the sizes add up to 100 + 50 = 150 over
    // both cleans. The success flag instead follows the latest event: the failure leaves it false,
    // the next clean sets it, and a scan start clears it again.
    router.didFinishClean(cleaning(100, 1), DuplicatesDetectionStat{});
    EXPECT_FALSE(store().lastCleanupCompleteSuccessfully());
    EXPECT_EQ(store().cleanedSize(), 100);
    router.didFinishClean(cleaning(50, 0), DuplicatesDetectionStat{});
    EXPECT_TRUE(store().lastCleanupCompleteSuccessfully());
    EXPECT_EQ(store().cleanedSize(), 150);
    EXPECT_EQ(store().numberOfFinishedCleans(), 2);
    EXPECT_EQ(CustomDimensionsHolder::cleanCount(), 2);
    router.didStartScan({});
    EXPECT_FALSE(store().lastCleanupCompleteSuccessfully());
}

TEST_F(StatisticianRouterListenerTests, ACleanFinishedInTheBackgroundCountsButIsNotAReview) {
    active->active = false;
    router.didFinishClean(cleaning(70, 0), DuplicatesDetectionStat{});
    EXPECT_EQ(store().numberOfFinishedCleans(), 1);
    EXPECT_EQ(store().cleanedSize(), 70);
    EXPECT_FALSE(store().reviewCleanResultsScreenViewed());
    active->active = true;
    // A clean of size zero is enough here: what sets the review flag is finishing while active,
    // not the amount cleaned.
    router.didFinishClean(cleaning(0, 0), DuplicatesDetectionStat{});
    EXPECT_TRUE(store().reviewCleanResultsScreenViewed());
}

// Adding 1 to the largest int64 value would be signed overflow, which is undefined behaviour in
// C++, so each sum has to stop at the limit instead of wrapping to a negative count.
TEST_F(StatisticianRouterListenerTests, CountsFromAHostileFileHoldAtTheLimits) {
    statistician->updateStatisticsWithBlock([](StatisticianStore& s) {
        s.setCleanedSize(kMax);
        s.setScannedSize(kMax);
        s.setNumberOfFinishedScans(kMax);
        s.setNumberOfFinishedCleans(kMax);
        s.setNumberOfPhotoLibrariesScanned(kMax);
    });
    router.didFinishClean(cleaning(1, 0), DuplicatesDetectionStat{});
    EXPECT_EQ(store().cleanedSize(), kMax);
    EXPECT_EQ(store().numberOfFinishedCleans(), kMax);
    // The existing size is at the limit as well, so adding it to a found size above zero must also
    // stop there.
    router.didFinishScan(1, false, scanStat({}, kMax, 0, 1));
    EXPECT_EQ(store().foundSize(), kMax);
    EXPECT_EQ(store().numberOfFinishedScans(), kMax);
    EXPECT_EQ(store().numberOfPhotoLibrariesScanned(), kMax);
}

TEST_F(StatisticianRouterListenerTests, ARemovedListenerIsNeverCalled) {
    // The fixture still owns the listener, so the silence that follows comes from the removal and
    // not from the listener having been destroyed.
    router.removeListner(listener);
    router.startScan(Sender::button);
    router.didFinishScan(1, false, scanStat({}));
    router.didFinishClean(cleaning(5, 0), DuplicatesDetectionStat{});
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(store().numberOfFinishedScans(), 0);
}

}  // namespace
