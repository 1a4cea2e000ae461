/*
 * Describes the application's small preferences twice over: table() maps each key to a field or
 * accessor for access by key, and metainfos() lists the persisted keys with their defaults and
 * value checks. The two must agree on key spelling, and a key found only in table(), such as
 * userFeatures, is not persisted. The setters here keep derived state in step: writing the feature
 * strings recomputes userFeatures, and the monitor switch is a Boolean view of the stored
 * permission number. The remote configuration version lives apart, in the standard user defaults.
 */
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"

#include <QTimeZone>

#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "SpecificTools/Sources/Globals.h"
#include "Tools/Sources/DateToJSONTransformer.h"
#include "Tools/Sources/JSONValueTransformers.h"
#include "Tools/Sources/TZGeometryValueTransformer.h"
#include "base/Sources/TZProcessIdentity.h"
#include "platform/defaults/UserDefaults.h"

namespace quorin {

namespace {

// One check object serves as both transformer arguments, and it is given the property's name as
// well as the entry itself. The flags passed with copied = false include the migration markers and
// introShown.
PropertyMetainfo mixedFlag(const char* name, bool defaultValue, bool copied = true) {
    auto check = booleanCheck(name);
    return PropertyMetainfo(name, ValueClass::number(), defaultValue, check, check, copied);
}

// The arguments after the name are default, minimum, maximum: duplicatesMonitorPermission passes
// 0, 0, 2, so it starts at 0 and its highest valid value is 2.
PropertyMetainfo mixedInteger(const char* name, std::int64_t defaultValue, std::int64_t minimum, std::int64_t maximum) {
    return PropertyMetainfo::withTransformer(name, ValueClass::number(), defaultValue, integerCheck(name, minimum, maximum));
}

PropertyMetainfo mixedReal(const char* name, double defaultValue, double minimum, double maximum) {
    return PropertyMetainfo::withTransformer(name, ValueClass::number(), defaultValue, realCheck(name, minimum, maximum));
}

// Text has no transformer in either direction. The default is an AnyValue so that an optional
// property can pass an empty one, while lastPreferencesMigrationAtVersionString passes a real
// string.
PropertyMetainfo mixedText(const char* name, kv::AnyValue defaultValue, bool copied = true) {
    return PropertyMetainfo(name, ValueClass::string(), std::move(defaultValue), nullptr, nullptr, copied);
}

// The date transformer is a shared object that this entry does not own, so the shared_ptr gets a
// deleter that does nothing; the default deleter would destroy an object still in use elsewhere.
PropertyMetainfo mixedDate(const char* name, kv::AnyValue defaultValue) {
    return PropertyMetainfo::withTransformer(
        name, ValueClass::date(), std::move(defaultValue),
        loggedReverse(name, "a date", std::shared_ptr<const kv::ValueTransformer>(&DateToJSONTransformer::shared(), [](auto*) {})));
}

// Upper limits for properties that need only a lower bound; the real one is the largest finite
// double.
constexpr double kLargestMixedReal = std::numeric_limits<double>::max();
constexpr std::int64_t kLargestMixedInteger = std::numeric_limits<std::int64_t>::max();

}  // namespace

// The range is tested before the cast because casting 3 to the enum would compile and give a value
// matching no enumerator. So 2 gives denied, while 3 and -1 give none. A new enumerator needs this
// limit and the maximum in metainfos() raised together.
std::optional<DuplicatesMonitorPermission> duplicatesMonitorPermissionFromRawValue(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<DuplicatesMonitorPermission>(rawValue);
}

// lastDuplicatesNotificationDate is not optional, so this very early date stands in for "no
// notification yet" and compares earlier than any present-day date.
QDateTime MixedPreferences::distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()); }

const kv::PropertyTable& MixedPreferences::table() {
    using M = MixedPreferences;
    static const auto t = [] {
        kv::PropertyTableBuilder<M> builder;
// Turns a flag name into its key and its field: soundsEnabled becomes stored("soundsEnabled",
// &M::soundsEnabled_). The default value is not used here.
#define QUORIN_FLAG_ENTRY(name, defaultValue) builder.stored(#name, &M::name##_);
        // A flag added to the header's list gets its field, accessors and table entry by itself,
        // but it is persisted only once metainfos() has a mixedFlag row for it too. In the chain
        // below, userFeatureStringsByVersionString is computed rather than stored so that a write
        // by key also runs the setter that refreshes userFeatures.
        // schedulerNumberOfCleanupsThreshold has no setter, and isDuplicatesMonitorEnabled is
        // declared dependent on duplicatesMonitorPermission because it has no field of its own.
        QUORIN_MIXED_PREFERENCES_FLAGS(QUORIN_FLAG_ENTRY)
#undef QUORIN_FLAG_ENTRY
        builder.stored("lastPreferencesMigrationAtVersionString", &M::lastPreferencesMigrationAtVersionString_)
            .stored("detailedScanResultsWindowSize", &M::detailedScanResultsWindowSize_)
            .stored("uniqueClientIdentifier", &M::uniqueClientIdentifier_)
            .computed<std::optional<FeatureStringsByVersion>>(
                "userFeatureStringsByVersionString", [](const M& m) { return m.userFeatureStringsByVersionString_; },
                [](M& m, std::optional<FeatureStringsByVersion> v) { m.setUserFeatureStringsByVersionString(std::move(v)); })
            .stored("lastIssueOccuredDate", &M::lastIssueOccuredDate_)
            .stored("lastProvidedFeedbackVersion", &M::lastProvidedFeedbackVersion_)
            .stored("iRateDaysSinceLastIssueThreshold", &M::iRateDaysSinceLastIssueThreshold_)
            .stored("iRateDaysSinceFirstLaunchThreshold", &M::iRateDaysSinceFirstLaunchThreshold_)
            .stored("iRateNumberOfCleanupsThreshold", &M::iRateNumberOfCleanupsThreshold_)
            .stored("libraryOpeningAwaitingTimeout", &M::libraryOpeningAwaitingTimeout_)
            .stored("schedulePeriodOption", &M::schedulePeriodOption_)
            .stored("statusItemIcon", &M::statusItemIcon_)
            .stored("totalSizeOfCleanedDuplicates", &M::totalSizeOfCleanedDuplicates_)
            .stored("totalSizeOfCleanedSimilars", &M::totalSizeOfCleanedSimilars_)
            .stored("lastScanDate", &M::lastScanDate_)
            .stored("lastDuplicatesNotificationDate", &M::lastDuplicatesNotificationDate_)
            .stored("duplicatesMonitorPermission", &M::duplicatesMonitorPermission_)
            .stored("duplicatesMonitorNodeLimit", &M::duplicatesMonitorNodeLimit_)
            .stored("userFeatures", &M::userFeatures_)
            .computed<std::int64_t>("schedulerNumberOfCleanupsThreshold", [](const M& m) { return m.schedulerNumberOfCleanupsThreshold_; })
            .computed<bool>("isDuplicatesMonitorEnabled", [](const M& m) { return m.isDuplicatesMonitorEnabled(); },
                            [](M& m, bool v) { m.setIsDuplicatesMonitorEnabled(v); })
            .dependent("isDuplicatesMonitorEnabled", {"duplicatesMonitorPermission"});
        return builder.build();
    }();
    return t;
}

const std::vector<PropertyMetainfo>& MixedPreferences::metainfos() {
    // The names are the persisted keys, so renaming one would leave values saved under the old
    // name unread. The defaults repeat the field initialisers in the header, so a changed default
    // has to be changed in both places, except for the window size and the feature strings, which
    // differ on purpose. An empty AnyValue is the default of an optional property with no value.
    static const std::vector<PropertyMetainfo> list{
        mixedFlag("introShown", false, false),
        mixedText("lastPreferencesMigrationAtVersionString", std::string("2.2.5")),
        mixedFlag("didRegisterServices", false, false),
        mixedFlag("showingAchievementNotificationsEnabled", true),
        mixedFlag("soundsEnabled", true),
        mixedFlag("canOpenITunesWithoutPermission", false),
        mixedFlag("canOpenPhotosWithoutPermission", false),
        mixedFlag("gridModeOfScanResults", false),
        mixedFlag("suppressPhotosCleaningScreen", false),
        mixedFlag("suppressPhotosKitCleaningScreen", false),
        mixedFlag("suppressOriginalSelectionWarning", false),
        mixedFlag("didShowSimilarsTipForTheFirstTime", false),
        mixedFlag("userSeenDifferencesTip", false),
        mixedFlag("achievementIntroShown", false),
        PropertyMetainfo::withTransformer("detailedScanResultsWindowSize", ValueClass::any(), QSizeF(1152, 675),
                                          std::make_shared<SizeValueTransformer>()),
        mixedText("uniqueClientIdentifier", kv::AnyValue(), false),
        mixedFlag("alreadyMigratedFromQ2", false, false),
        mixedFlag("alreadyMigratedFromQ1", false, false),
        mixedFlag("didShowRestoreInfoAlert", false),
        PropertyMetainfo::withTransformer("userFeatureStringsByVersionString", ValueClass::any(), kv::AnyValue(),
                                          textListMapCheck("userFeatureStringsByVersionString")),
        mixedDate("lastIssueOccuredDate", kv::AnyValue()),
        mixedText("lastProvidedFeedbackVersion", kv::AnyValue()),
        mixedInteger("iRateDaysSinceLastIssueThreshold", 7, 0, kLargestMixedInteger),
        mixedInteger("iRateDaysSinceFirstLaunchThreshold", 0, 0, kLargestMixedInteger),
        mixedInteger("iRateNumberOfCleanupsThreshold", 2, 0, kLargestMixedInteger),
        mixedReal("libraryOpeningAwaitingTimeout", 60.0, 0.0, kLargestMixedReal),
        PropertyMetainfo::withTransformer(
            "schedulePeriodOption", {SchedulePeriodOptionBox::kClassName, [](const kv::AnyValue& v) { return v.is<SchedulePeriodOptionBoxPtr>(); }},
            kv::AnyValue(SchedulePeriodOptionBox::defaultBox()),
            loggedReverse("schedulePeriodOption", "a schedule period",
                          std::make_shared<TZObjectToJSONTransformer<SchedulePeriodOptionBoxPtr>>())),
        mixedFlag("isBriefCleanResultsKQMPromoClosed", false),
        mixedFlag("isBriefCleanResultsQuorinPhotosPromoClosed", false),
        mixedFlag("userInformationProcessingConsentGiven", false),
        mixedFlag("tervexTenYearsAnniversaryShown", false),
        mixedInteger("statusItemIcon", 0, std::numeric_limits<std::int64_t>::min(), kLargestMixedInteger),
        mixedReal("totalSizeOfCleanedDuplicates", 0, 0, kLargestMixedReal),
        mixedReal("totalSizeOfCleanedSimilars", 0, 0, kLargestMixedReal),
        mixedDate("lastScanDate", kv::AnyValue()),
        mixedFlag("isDuplicatesNotificationEnabled", true),
        mixedDate("lastDuplicatesNotificationDate", distantPast()),
        mixedInteger("duplicatesMonitorPermission", 0, 0, 2),
        mixedFlag("isEmailSubscriptionWindowPostponed", false, false),
        mixedFlag("automaticallyChecksForUpdates", true),
        mixedFlag("automaticallyChecksForUpdatesMigrated", false),
        mixedFlag("fallbackToPhotosAppCleaningPolicy", false),
        mixedInteger("duplicatesMonitorNodeLimit", 100000, 0, kLargestMixedInteger),
    };
    return list;
}

const std::shared_ptr<MixedPreferences>& MixedPreferences::defaultRules() {
    static const auto rules = buildStorageOfDefaultValues();
    return rules;
}

std::string MixedPreferences::currentRemoteConfigVersion() {
    // The fallback "0" is only returned, not written back.
    return defaults::UserDefaults::standard()->value<std::string>(kRemoteConfigVersionKey).value_or("0");
}

void MixedPreferences::setCurrentRemoteConfigVersion(const std::string& version) {
    // The method returns nothing, so a failed write shows up only as a log line and the caller
    // cannot tell.
    if (auto stored = defaults::UserDefaults::standard()->setValue(kRemoteConfigVersionKey, version); !stored.ok()) {
        logRuleProblem("Did fail to store the remote configuration version: " + stored.error().description());
    }
}

// Both notDetermined (0) and denied (2) give false; a caller that must tell them apart has to read
// duplicatesMonitorPermission().
bool MixedPreferences::isDuplicatesMonitorEnabled() const {
    return duplicatesMonitorPermission_ == static_cast<std::int64_t>(DuplicatesMonitorPermission::allowed);
}

// Neither branch stores notDetermined, so even writing false to an undecided permission turns 0
// into 2 and records a refusal.
void MixedPreferences::setIsDuplicatesMonitorEnabled(bool enabled) {
    setDuplicatesMonitorPermission(static_cast<std::int64_t>(enabled ? DuplicatesMonitorPermission::allowed : DuplicatesMonitorPermission::denied));
}

// The strings are assigned first because the lookup below reads the field, v having been moved
// from. They are kept even when end-user features are disabled; only the derived userFeatures is
// then emptied.
void MixedPreferences::setUserFeatureStringsByVersionString(std::optional<FeatureStringsByVersion> v) {
    assign("userFeatureStringsByVersionString", userFeatureStringsByVersionString_, std::move(v));
    if (!Globals::isEndUserFeaturesEnabled()) {
        assign("userFeatures", userFeatures_, UserFeaturesBox::emptyUserFeaturesBox());
        return;
    }
    std::optional<UserFeatures> suggestion;
    if (userFeatureStringsByVersionString_) {
        // The version must match a key exactly: with an entry for "3.1" only, an application
        // showing "3.2" finds nothing and suggestion stays empty.
        if (auto entry = userFeatureStringsByVersionString_->find(TZAppDisplayVersion()); entry != userFeatureStringsByVersionString_->end()) {
            std::vector<Value> names(entry->second.begin(), entry->second.end());
            // A list that cannot be parsed leaves suggestion empty, the same outcome as a missing
            // entry.
            if (auto parsed = UserFeatures::importJSON(Value::array(std::move(names)))) suggestion = *parsed;
        }
    }
    // The strings are only a suggestion: the current target kind returns the final features, and
    // it is asked even when there is no suggestion.
    assign("userFeatures", userFeatures_, UserFeaturesBox(TargetKind::current().userFeatures(suggestion)));
}

}  // namespace quorin
