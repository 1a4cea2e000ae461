/*
 * Checks the twelve labels that analytics hits carry about the user's settings. Each test changes
 * the preferences, the updater or the monitor manager behind a planted locator and reads the
 * labels back from the provider, which keeps a snapshot that follows those sources. The later
 * tests cover sources that are missing, a locator that is gone, and reads on a pool thread while
 * the main thread makes changes.
 */
#include "app/Sources/Application/Providers/PreferencesAnalyticsIdentifierProviderImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "app/Sources/Application/Providers/tests/ProvidersTestSupport.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using namespace quorin::providerstest;
using Labels = PreferencesAnalyticsIdentifierProviderImpl::Labels;

namespace quorin {
// For the failure messages.
void PrintTo(const PreferencesAnalyticsIdentifierProviderImpl::Labels& labels, std::ostream* out) {
    // The order is that of the brace lists in the tests, so a printed failure can be compared with
    // them position by position; a label without a value prints as none, an empty one as a pair of
    // quotes.
    for (const auto* label : {&labels.schedulePeriod, &labels.monitorPermission, &labels.monitorNotifications, &labels.sizeThreshold,
                              &labels.similarsDetection, &labels.cleaningOption, &labels.hardLinkReplacement, &labels.betaUpdates,
                              &labels.automaticUpdateChecks, &labels.cleanedDuplicatesSize, &labels.cleanedSimilarsSize,
                              &labels.monitoredLocationsCount}) {
        *out << (*label ? "\"" + **label + "\"" : std::string("none")) << " ";
    }
}
}  // namespace quorin

namespace {

class PreferencesAnalyticsIdentifierProviderImplTests : public ::testing::Test {
protected:
    std::shared_ptr<PreferencesController> controller = makeInMemoryController();
    std::shared_ptr<PlantedServicesLocating> locator = std::make_shared<PlantedServicesLocating>(controller);
    std::shared_ptr<MixedPreferences> mixed = controller->mixedPreferences();

    // Written by key through the key-value interface. ASSERT_TRUE returns from this helper only,
    // so a failure here is recorded but the calling test goes on.
    void setCleanedSizes(double duplicates, double similars) {
        ASSERT_TRUE(mixed->setValueForKey("totalSizeOfCleanedDuplicates", duplicates).ok());
        ASSERT_TRUE(mixed->setValueForKey("totalSizeOfCleanedSimilars", similars).ok());
    }
};

}  // namespace

TEST_F(PreferencesAnalyticsIdentifierProviderImplTests, CleanedSizesAreDecimalMegabytesRoundedHalfAwayFromZero) {
    // The limits of rounding: 1,499,999 bytes are 1.499999 MB and give 1, while 1,500,000 give 2.
    // 2,500,000 give 3, where rounding half to even would give 2. The last one rounds up to a
    // million and is written without separators or exponent.
    const struct {
        double bytes;
        const char* label;
    } cases[] = {
        {0, "0"}, {1'499'999, "1"}, {1'500'000, "2"}, {2'500'000, "3"}, {2'600'000, "3"}, {999'999'999'999, "1000000"},
    };
    const auto provider = PreferencesAnalyticsIdentifierProviderImpl::make(locator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(PreferencesAnalyticsIdentifierProviderImpl::megabytesLabel(c.bytes), c.label);
        // The provider was made before the loop, so each pass also shows that a label already read
        // once is renewed when the preference changes.
        setCleanedSizes(c.bytes, c.bytes);
        EXPECT_EQ(provider->cleanedDuplicatesSizeIdentifier(), c.label) << "the snapshot follows the preferences";
        EXPECT_EQ(provider->cleanedSimilarsSizeIdentifier(), c.label);
    }
}

TEST_F(PreferencesAnalyticsIdentifierProviderImplTests, EveryLabelFollowsItsSourceAtOnce) {
    const auto updater = std::make_shared<RecordingUpdater>();
    const auto manager = std::make_shared<RecordingMonitorManager>();
    locator->setUpdater(updater);
    locator->setManager(manager);
    const auto provider = PreferencesAnalyticsIdentifierProviderImpl::make(locator);
    // The defaults of a new controller with an updater and a manager present. The second label is
    // 0 because the monitor permission has not been decided; the last is 0 because the manager has
    // no locations.
    const Labels defaults{"Monthly", "0", "Enabled", "Automatic", "1", "Move to Trash", "0", "0", "1", "0", "0", "0"};
    EXPECT_EQ(provider->labels(), defaults);

    // Every source is moved off its default, so a label that failed to follow would still show its
    // old value in the comparison below.
    mixed->setSchedulePeriodOption(SchedulePeriodOptionBox::sharedBox(SchedulePeriodOption::weekly));
    mixed->setDuplicatesMonitorPermission(1);
    mixed->set_isDuplicatesNotificationEnabled(false);
    controller->scanRules()->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(5'000'000));
    controller->scanRules()->setSimilarsDetectionEnabled(false);
    controller->cleaningRules()->setCleaningOption(FileCleaningOptionBox::removePermanentlyBox());
    controller->cleaningRules()->setShouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal(true);
    updater->setShouldCheckForBetaVersions(true);
    mixed->set_automaticallyChecksForUpdates(false);
    setCleanedSizes(7'400'000, 12'500'000);
    xdg::TemporaryFolder folder("labels");
    manager->setScanLocations({existingLocation(folder.path(), "a"), existingLocation(folder.path(), "b")});
    // Permission 1 reads Enabled, 5,000,000 bytes read 5 MB, and the cleaned sizes round to 7
    // (from 7.4) and 13 (from 12.5); the two folders made above give the final 2.
    const Labels changed{"Weekly", "Enabled", "Disabled", "5 MB", "0", "Remove Permanently", "1", "1", "0", "7", "13", "2"};
    EXPECT_EQ(provider->labels(), changed);

    mixed->setDuplicatesMonitorPermission(2);
    EXPECT_EQ(provider->monitorPermissionIdentifier(), "Disabled");
    const auto other = std::make_shared<RecordingMonitorManager>();
    locator->setManager(other);
    EXPECT_EQ(provider->monitoredLocationsCountIdentifier(), "0") << "a new manager counts its own locations";
    locator->setManager(nullptr);
    // No manager gives no label at all, which is not the same as 0, the label of a manager without
    // locations.
    EXPECT_EQ(provider->monitoredLocationsCountIdentifier(), std::nullopt);
}

TEST_F(PreferencesAnalyticsIdentifierProviderImplTests, MissingSourcesGiveTheirFallbacks) {
    // Sizes and the update check are set to values that would show as 9, 9 and 1, so the zeros
    // expected below can only be the fallbacks.
    setCleanedSizes(9'000'000, 9'000'000);
    mixed->set_automaticallyChecksForUpdates(true);
    locator->hideMixedPreferences();
    const auto provider = PreferencesAnalyticsIdentifierProviderImpl::make(locator);
    // Period, permission and location count have no label. Notifications fall back to Disabled
    // although their default is Enabled; the scan and cleaning rules still come from the
    // controller and keep their defaults.
    const Labels fallbacks{std::nullopt, std::nullopt, "Disabled", "Automatic", "1", "Move to Trash", "0",
                           "0",          "0",          "0",        "0",         std::nullopt};
    EXPECT_EQ(provider->labels(), fallbacks) << "no mixed preferences, no updater, no monitor manager";
}

TEST_F(PreferencesAnalyticsIdentifierProviderImplTests, AProviderWhoseLocatorIsGoneKeepsItsLastLabels) {
    const auto provider = PreferencesAnalyticsIdentifierProviderImpl::make(locator);
    setCleanedSizes(3'000'000, 0);
    // Drops the fixture's reference to the locator. The fixture still holds the controller and its
    // preferences, so the 8,000,000 set next is a real change that the provider must no longer
    // take up: the label stays at 3.
    locator.reset();
    setCleanedSizes(8'000'000, 0);
    EXPECT_EQ(provider->cleanedDuplicatesSizeIdentifier(), "3");
}

// Hits are built on the senders' threads (pool workers) while the user changes settings on the main thread.
TEST_F(PreferencesAnalyticsIdentifierProviderImplTests, LabelsReadOnAnotherThreadWhileTheMainThreadChangesThePreferences) {
    const auto provider = PreferencesAnalyticsIdentifierProviderImpl::make(locator);
    const auto previous = CustomDimensionsHolder::preferencesProvider();
    CustomDimensionsHolder::setPreferencesProvider(provider);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // Shared with the worker by value, so the flag outlives the test body even if the worker is
    // still returning from its last store; the other two are captured by reference and are not
    // touched after that store.
    const auto finished = std::make_shared<std::atomic<bool>>(false);
    dispatch::backgroundExecutor()->execute([&, finished] {
        while (!done.load()) {
            // The ranges name 2 + 6 + 3 + 1 = 12 dimensions, and only a read that returns all of
            // them counts.
            const auto dimensions = CustomDimensionsHolder::customDimensions("cd14-15, cd17-22, cd25-27, cd30");
            if (dimensions.size() == 12) reads.fetch_add(1);
        }
        finished->store(true);
    });
    constexpr int kChanges = 24;
    for (int i = 1; i <= kChanges; ++i) {
        mixed->set_isDuplicatesNotificationEnabled(i % 2 == 0);
        mixed->setDuplicatesMonitorPermission(i % 3);
        setCleanedSizes(i * 1'000'000.0, i * 2'000'000.0);
        controller->scanRules()->setSimilarsDetectionEnabled(i % 2 == 1);
    }
    while (reads.load() == 0) std::this_thread::yield();
    // Set only after at least one full read has been counted, so the worker cannot be stopped
    // before it has read anything.
    done = true;
    while (!finished->load()) std::this_thread::yield();
    // The holder is shared by the whole process, so the former provider is put back for the tests
    // that follow, once the worker has finished reading.
    CustomDimensionsHolder::setPreferencesProvider(previous);
    // The last round, i = 24, leaves 24 and 48 million bytes and, 24 being even, notifications
    // enabled.
    EXPECT_EQ(provider->cleanedDuplicatesSizeIdentifier(), std::to_string(kChanges));
    EXPECT_EQ(provider->cleanedSimilarsSizeIdentifier(), std::to_string(2 * kChanges));
    EXPECT_EQ(provider->monitorNotificationsIdentifier(), "Enabled");
}
