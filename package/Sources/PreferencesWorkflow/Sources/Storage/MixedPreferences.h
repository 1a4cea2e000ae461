#pragma once
// MixedPreferences: the application's small, flat preferences and flags (what the user has seen,
// sounds, how results are shown, the reminder period, the rating-prompt thresholds, running totals,
// the duplicates monitor's permission and limits, update switches, migration flags). A settings
// storage archived as "PreferencesWorkflow.MixedPreferences"; its JSON object has one member per
// persisted property (43, listed in metainfos()), an absent optional leaving its member out. Every
// property is readable and writable by key.
//
// A value read from JSON or an archive that is of the wrong type or out of range keeps that
// property's default (with a line in the settings log); the other members are read as usual.
// Dates are written as ISO 8601 text in UTC with seconds.
//
// make() leaves the initial values (the defaults, except a zero window size and an empty feature
// dictionary); defaultRules() and a restored object hold the defaults.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QSizeF>

#include "SpecificTools/Sources/Scheduler/SchedulePeriodOption.h"
#include "SpecificTools/Sources/TargetKind.h"
#include "SpecificTools/Sources/UserFeatures.h"
#include "Tools/Sources/StorageClass.h"

namespace quorin {

enum class DuplicatesMonitorPermission : std::int64_t { notDetermined = 0, allowed = 1, denied = 2 };
std::optional<DuplicatesMonitorPermission> duplicatesMonitorPermissionFromRawValue(std::int64_t rawValue);

// The persisted Boolean preferences: name, default.
#define QUORIN_MIXED_PREFERENCES_FLAGS(X)                 \
    X(introShown, false)                                  \
    X(didRegisterServices, false)                         \
    X(showingAchievementNotificationsEnabled, true)       \
    X(soundsEnabled, true)                                \
    X(canOpenITunesWithoutPermission, false)              \
    X(canOpenPhotosWithoutPermission, false)              \
    X(gridModeOfScanResults, false)                       \
    X(suppressPhotosCleaningScreen, false)                \
    X(suppressPhotosKitCleaningScreen, false)             \
    X(suppressOriginalSelectionWarning, false)            \
    X(didShowSimilarsTipForTheFirstTime, false)           \
    X(userSeenDifferencesTip, false)                      \
    X(achievementIntroShown, false)                       \
    X(alreadyMigratedFromQ2, false)                       \
    X(alreadyMigratedFromQ1, false)                       \
    X(didShowRestoreInfoAlert, false)                     \
    X(isBriefCleanResultsKQMPromoClosed, false)           \
    X(isBriefCleanResultsQuorinPhotosPromoClosed, false)  \
    X(userInformationProcessingConsentGiven, false)       \
    X(tervexTenYearsAnniversaryShown, false)              \
    X(isDuplicatesNotificationEnabled, true)              \
    X(isEmailSubscriptionWindowPostponed, false)          \
    X(automaticallyChecksForUpdates, true)                \
    X(automaticallyChecksForUpdatesMigrated, false)       \
    X(fallbackToPhotosAppCleaningPolicy, false)

class MixedPreferences : public StorageClass<MixedPreferences> {
public:
    static constexpr const char* kArchiveClassName = "PreferencesWorkflow.MixedPreferences";
    using FeatureStringsByVersion = std::map<std::string, std::vector<std::string>>;
    // The user-defaults key of the remote configuration's version (outside the JSON object).
    static constexpr const char* kRemoteConfigVersionKey = "RemoteConfigVersion";

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();
    // Built once from the defaults and shared: copy it before changing values.
    static const std::shared_ptr<MixedPreferences>& defaultRules();

    // "0" when the standard defaults hold no version; writing stores the text.
    static std::string currentRemoteConfigVersion();
    static void setCurrentRemoteConfigVersion(const std::string& version);

#define QUORIN_FLAG_ACCESSORS(name, defaultValue) \
    bool name() const { return name##_; }         \
    void set_##name(bool value) { assign(#name, name##_, value); }
    QUORIN_MIXED_PREFERENCES_FLAGS(QUORIN_FLAG_ACCESSORS)
#undef QUORIN_FLAG_ACCESSORS

    const std::string& lastPreferencesMigrationAtVersionString() const { return lastPreferencesMigrationAtVersionString_; }
    void setLastPreferencesMigrationAtVersionString(std::string v) {
        assign("lastPreferencesMigrationAtVersionString", lastPreferencesMigrationAtVersionString_, std::move(v));
    }
    const QSizeF& detailedScanResultsWindowSize() const { return detailedScanResultsWindowSize_; }
    const std::optional<std::string>& uniqueClientIdentifier() const { return uniqueClientIdentifier_; }
    void setUniqueClientIdentifier(std::optional<std::string> v) {
        assign("uniqueClientIdentifier", uniqueClientIdentifier_, std::move(v));
    }
    const std::optional<QDateTime>& lastIssueOccuredDate() const { return lastIssueOccuredDate_; }
    const std::optional<std::string>& lastProvidedFeedbackVersion() const { return lastProvidedFeedbackVersion_; }
    std::int64_t iRateDaysSinceLastIssueThreshold() const { return iRateDaysSinceLastIssueThreshold_; }
    std::int64_t iRateDaysSinceFirstLaunchThreshold() const { return iRateDaysSinceFirstLaunchThreshold_; }
    std::int64_t iRateNumberOfCleanupsThreshold() const { return iRateNumberOfCleanupsThreshold_; }
    double libraryOpeningAwaitingTimeout() const { return libraryOpeningAwaitingTimeout_; }
    const SchedulePeriodOptionBoxPtr& schedulePeriodOption() const { return schedulePeriodOption_; }
    void setSchedulePeriodOption(SchedulePeriodOptionBoxPtr v) { assign("schedulePeriodOption", schedulePeriodOption_, std::move(v)); }
    std::int64_t statusItemIcon() const { return statusItemIcon_; }
    double totalSizeOfCleanedDuplicates() const { return totalSizeOfCleanedDuplicates_; }
    double totalSizeOfCleanedSimilars() const { return totalSizeOfCleanedSimilars_; }
    const std::optional<QDateTime>& lastScanDate() const { return lastScanDate_; }
    void setLastScanDate(std::optional<QDateTime> v) { assign("lastScanDate", lastScanDate_, std::move(v)); }
    const QDateTime& lastDuplicatesNotificationDate() const { return lastDuplicatesNotificationDate_; }
    std::int64_t duplicatesMonitorNodeLimit() const { return duplicatesMonitorNodeLimit_; }

    std::int64_t duplicatesMonitorPermission() const { return duplicatesMonitorPermission_; }
    void setDuplicatesMonitorPermission(std::int64_t v) { assign("duplicatesMonitorPermission", duplicatesMonitorPermission_, v); }
    // True only for allowed (1); writing true stores allowed, false stores denied (2).
    bool isDuplicatesMonitorEnabled() const;
    void setIsDuplicatesMonitorEnabled(bool enabled);

    const std::optional<FeatureStringsByVersion>& userFeatureStringsByVersionString() const { return userFeatureStringsByVersionString_; }
    // Also recomputes userFeatures.
    void setUserFeatureStringsByVersionString(std::optional<FeatureStringsByVersion> v);

    // Not persisted.
    const UserFeaturesBox& userFeatures() const { return *userFeatures_; }
    std::int64_t schedulerNumberOfCleanupsThreshold() const { return schedulerNumberOfCleanupsThreshold_; }

    // The default of lastDuplicatesNotificationDate: 1 January of the year 1, UTC.
    static QDateTime distantPast();

private:
#define QUORIN_FLAG_FIELD(name, defaultValue) bool name##_ = defaultValue;
    QUORIN_MIXED_PREFERENCES_FLAGS(QUORIN_FLAG_FIELD)
#undef QUORIN_FLAG_FIELD
    std::string lastPreferencesMigrationAtVersionString_ = "2.2.5";
    QSizeF detailedScanResultsWindowSize_{0, 0};
    std::optional<std::string> uniqueClientIdentifier_;
    std::optional<FeatureStringsByVersion> userFeatureStringsByVersionString_ = FeatureStringsByVersion{};
    std::optional<QDateTime> lastIssueOccuredDate_;
    std::optional<std::string> lastProvidedFeedbackVersion_;
    std::int64_t iRateDaysSinceLastIssueThreshold_ = 7;
    std::int64_t iRateDaysSinceFirstLaunchThreshold_ = 0;
    std::int64_t iRateNumberOfCleanupsThreshold_ = 2;
    double libraryOpeningAwaitingTimeout_ = 60.0;
    SchedulePeriodOptionBoxPtr schedulePeriodOption_ = SchedulePeriodOptionBox::defaultBox();
    std::int64_t statusItemIcon_ = 0;
    double totalSizeOfCleanedDuplicates_ = 0;
    double totalSizeOfCleanedSimilars_ = 0;
    std::optional<QDateTime> lastScanDate_;
    QDateTime lastDuplicatesNotificationDate_ = distantPast();
    std::int64_t duplicatesMonitorPermission_ = 0;
    std::int64_t duplicatesMonitorNodeLimit_ = 100000;

    // Always holds a box (optional only because a box has no empty state to start from).
    std::optional<UserFeaturesBox> userFeatures_ = UserFeaturesBox(TargetKind::current().defaultUserFeatures());
    std::int64_t schedulerNumberOfCleanupsThreshold_ = 1;
};

}  // namespace quorin
