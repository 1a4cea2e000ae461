/*
 * Checks how the typed preferences survive JSON, key-value access and migration. On import a
 * member that is missing or has a bad value takes its default, so one bad member does not spoil
 * the rest. Some properties are computed from others: the monitor switch from the permission, the
 * user features from the strings stored for the running version. Reads, writes and observers of
 * the computed ones must stay in step with what is stored.
 */
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "platform/defaults/UserDefaults.h"

using quorin::MixedPreferences;
using quorin::Value;

namespace {

// The text must be valid JSON, as the parse result is dereferenced at once. EXPECT stands here
// because ASSERT needs a function that returns void.
std::shared_ptr<MixedPreferences> fromJSON(const char* text) {
    auto restored = MixedPreferences::fromJSON(*Value::parse(text));
    EXPECT_TRUE(restored.ok());
    return restored.ok() ? *restored : nullptr;
}

}  // namespace

TEST(MixedPreferencesTests, ListsFortyThreePersistedPropertiesAndMissingKeysTakeTheirDefaults) {
    EXPECT_EQ(MixedPreferences::metainfos().size(), 43u);
    auto restored = fromJSON("{}");
    EXPECT_EQ(restored->duplicatesMonitorNodeLimit(), 100000);
    EXPECT_EQ(restored->detailedScanResultsWindowSize(), QSizeF(1152, 675));
    EXPECT_EQ(restored->lastPreferencesMigrationAtVersionString(), "2.2.5");
    EXPECT_EQ(restored->lastDuplicatesNotificationDate(), MixedPreferences::distantPast());
    EXPECT_EQ(restored->schedulePeriodOption(), quorin::SchedulePeriodOptionBox::monthlyBox());
    // The 1152 by 675 default belongs to the import: an object from make() starts with a zero
    // size.
    EXPECT_EQ(MixedPreferences::make()->detailedScanResultsWindowSize(), QSizeF(0, 0));
}

TEST(MixedPreferencesTests, BadlyTypedMemberKeepsItsOwnDefaultAlone) {
    // Four kinds of bad value: a string for a flag, a fraction for an integer, a permission
    // outside 0 to 2, a number for a date. The three good neighbours must still be read, and 5.5
    // falls back to 100000 instead of being cut to 5.
    auto restored = fromJSON(R"({"soundsEnabled": "yes", "duplicatesMonitorNodeLimit": 5.5, "statusItemIcon": 2,
                                 "introShown": true, "duplicatesMonitorPermission": 7, "lastScanDate": 12,
                                 "schedulePeriodOption": {"kind": "weekly"}})");
    EXPECT_TRUE(restored->soundsEnabled());
    EXPECT_EQ(restored->duplicatesMonitorNodeLimit(), 100000);
    EXPECT_EQ(restored->duplicatesMonitorPermission(), 0);
    EXPECT_FALSE(restored->lastScanDate());
    EXPECT_EQ(restored->statusItemIcon(), 2);
    EXPECT_TRUE(restored->introShown());
    EXPECT_EQ(restored->schedulePeriodOption()->boxed(), quorin::SchedulePeriodOption::weekly);
}

TEST(MixedPreferencesTests, DatesAreWrittenAsISO8601WithSecondsAndReadBack) {
    auto preferences = MixedPreferences::make();
    const QDateTime when(QDate(2026, 12, 13), QTime(15, 4, 5), QTimeZone::utc());
    ASSERT_TRUE(preferences->setValueForKey("lastScanDate", when).ok());
    auto json = preferences->exportJSON();
    ASSERT_TRUE(json.ok());
    EXPECT_EQ((*json)["lastScanDate"].stringValue(), "2026-12-13T15:04:05Z");
    EXPECT_FALSE((*json).contains("lastIssueOccuredDate"));  // an absent optional leaves its key out
    auto back = MixedPreferences::fromJSON(*json);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ((*back)->lastScanDate(), when);
}

TEST(MixedPreferencesTests, MonitorSwitchWritesAllowedOrDeniedAndIsHeardThroughThePermission) {
    auto preferences = MixedPreferences::make();
    std::vector<bool> heard;
    auto subscription = preferences->observe("isDuplicatesMonitorEnabled", 0,
                                             [&](const quorin::kv::Change& change) { heard.push_back(*change.newValue.as<bool>()); });
    ASSERT_TRUE(preferences->setValueForKey("isDuplicatesMonitorEnabled", false).ok());
    EXPECT_EQ(preferences->duplicatesMonitorPermission(), 2);
    EXPECT_FALSE(preferences->isDuplicatesMonitorEnabled());
    preferences->setIsDuplicatesMonitorEnabled(true);
    EXPECT_EQ(preferences->duplicatesMonitorPermission(), 1);
    // This writes the permission, not the switch, and the switch's observer still hears false.
    // Three writes give three entries, so nothing is reported on subscribing.
    preferences->setDuplicatesMonitorPermission(0);
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(quorin::duplicatesMonitorPermissionFromRawValue(3));
}

TEST(MixedPreferencesTests, UserFeaturesFollowTheEntryOfTheRunningVersion) {
    auto preferences = MixedPreferences::make();
    using Map = MixedPreferences::FeatureStringsByVersion;
    const auto siteDefaults = quorin::TargetKind::current().userFeatures(std::nullopt);
    ASSERT_TRUE(preferences->setValueForKeyPath("userFeatureStringsByVersionString", Map{{"2.9.8", {"clean-results-promo"}}}).ok());
    EXPECT_TRUE(preferences->userFeatures().boxed().contains(quorin::UserFeatures::cleanResultsPromo));
    EXPECT_TRUE(preferences->userFeatures().boxed().contains(quorin::UserFeatures::sharing));
    // An entry for another version is ignored, which leaves the target's own features.
    preferences->setUserFeatureStringsByVersionString(Map{{"1.0", {"clean-results-promo"}}});
    EXPECT_EQ(preferences->userFeatures().boxed(), siteDefaults);
}

TEST(MixedPreferencesTests, MigrationCopiesOnlyFlaggedProperties) {
    auto source = MixedPreferences::make();
    // Of the five properties set here, soundsEnabled alone is expected to carry over. The four
    // others get values that a fresh target does not have, so a copy would show.
    source->set_soundsEnabled(false);
    source->set_introShown(true);
    source->set_alreadyMigratedFromQ1(true);
    source->set_isEmailSubscriptionWindowPostponed(true);
    ASSERT_TRUE(source->setValueForKey("uniqueClientIdentifier", std::string("client")).ok());
    auto target = MixedPreferences::make();
    target->migrate(*source);
    EXPECT_FALSE(target->soundsEnabled());
    EXPECT_FALSE(target->introShown());
    EXPECT_FALSE(target->alreadyMigratedFromQ1());
    EXPECT_FALSE(target->isEmailSubscriptionWindowPostponed());
    EXPECT_FALSE(target->uniqueClientIdentifier());
}

TEST(MixedPreferencesTests, RemoteConfigVersionReadsZeroUntilWritten) {
    auto previous = quorin::defaults::UserDefaults::standard();
    // The standard defaults are shared by the process, so the test swaps in a store in memory and
    // puts the old one back at the end. EXPECT rather than ASSERT keeps that last step from being
    // skipped.
    quorin::defaults::UserDefaults::setStandard(quorin::defaults::UserDefaults::inMemory());
    EXPECT_EQ(MixedPreferences::currentRemoteConfigVersion(), "0");
    MixedPreferences::setCurrentRemoteConfigVersion("2026.12.1");
    EXPECT_EQ(MixedPreferences::currentRemoteConfigVersion(), "2026.12.1");
    quorin::defaults::UserDefaults::setStandard(previous);
}
