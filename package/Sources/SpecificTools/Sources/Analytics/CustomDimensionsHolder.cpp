/*
 * Keeps one process-wide set of values and turns a template into a map of dimension texts.
 * customDimensions gets the indexes from the parser and asks dimensionValue for each, which reads
 * the matching getter, provider or machine query and falls back to "null". Slow values are
 * computed once, outside the lock, while setters can replace some of them later. Getters hand out
 * copies or shared pointers, so nothing is used by reference after the lock is released.
 */
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>

#include "SpecificTools/Sources/Analytics/AnalyticsDocumentParser.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificationInfo.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificator.h"
#include "SpecificTools/Sources/Analytics/InstallSource/DownloadURLText.h"
#include "SpecificTools/Sources/DiskInfo/QNMachineInfo.h"
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"
#include "platform/dispatch/OnceFlag.h"

namespace quorin {

namespace {

constexpr const char* kMissingDimension = "null";

// Pairs a value with the flag that says its first computation is settled. The flag is spent either
// by the first read or by a write, whichever comes first.
template <typename T>
struct OneTimeDimension {
    dispatch::OnceFlag once;
    T value{};  // guarded by DimensionValues::lock once `once` is done
};

struct DimensionValues {
    // Guards the one-time values, the providers and the optional texts. It is not recursive, so
    // code that holds it must not call a getter or setter that locks it again.
    std::mutex lock;
    OneTimeDimension<std::string> clientIdentifier;
    OneTimeDimension<std::optional<std::string>> downloadSourceURL;
    OneTimeDimension<std::optional<std::string>> downloadAgentName;
    OneTimeDimension<std::string> otherAppsAvailability;
    std::shared_ptr<const PreferencesAnalyticsIdentifierProvider> preferencesProvider;
    // Weak, so that registering a provider does not prolong its life, unlike the preferences
    // provider above, which is owned here.
    std::weak_ptr<const MenuModeAnalyticsProvider> menuModeProvider;
    std::weak_ptr<const LaunchTypeProvider> launchTypeProvider;
    std::optional<std::string> launchSource;
    std::optional<std::string> customBuild;
    // Each number is atomic by itself, with no consistency between them: a map made during an
    // update may pair a new scan count with an old clean count.
    std::atomic<double> achievementsFractionCompleted{0};
    std::atomic<std::int64_t> scanCount{1};
    std::atomic<std::int64_t> cleanCount{1};
    std::atomic<std::int64_t> launchCount{1};
};

// A function-local static is built on first use and its initialization is thread-safe, so callers
// need no set-up step.
DimensionValues& dimensionValues() {
    static DimensionValues values;
    return values;
}

// The computation runs outside the lock: it may read files for a while.
template <typename T>
T readOneTime(OneTimeDimension<T>& dimension, const std::function<T()>& compute) {
    auto& values = dimensionValues();
    dispatch::callOnce(dimension.once, [&] {
        T computed = compute();
        // Taken only for the assignment, so other getters are not held up while the value is being
        // computed.
        std::lock_guard guard(values.lock);
        dimension.value = std::move(computed);
    });
    // The once flag alone is not enough here: writeOneTime can replace the value at a later time,
    // so the copy must be made under the lock.
    std::lock_guard guard(values.lock);
    return dimension.value;
}

template <typename T>
void writeOneTime(OneTimeDimension<T>& dimension, T value) {
    auto& values = dimensionValues();
    // The flag has to be spent before the value is stored. In the reverse order, a first read
    // between the two steps would run its computation and overwrite the value just set.
    dispatch::callOnce(dimension.once, [] {});  // a value set before the first read is never computed over
    std::lock_guard guard(values.lock);
    dimension.value = std::move(value);
}

std::string textOrNull(const std::optional<std::string>& text) {
    // Only an absent text becomes "null"; a present but empty one is passed on as it is.
    return text.value_or(kMissingDimension);
}

// Takes a pointer to a virtual member, so one helper serves every preference dimension and still
// reaches the provider's override. The local shared pointer keeps the provider alive during the
// call, which happens after the getter has released the lock. No provider and no answer both give
// "null".
std::string preferenceOrNull(std::optional<std::string> (PreferencesAnalyticsIdentifierProvider::*member)() const) {
    const auto provider = CustomDimensionsHolder::preferencesProvider();
    return provider ? textOrNull(((*provider).*member)()) : std::string(kMissingDimension);
}

std::string flag(bool installed) {
    return installed ? "1" : "0";
}

std::string downloadURLDimension() {
    const auto url = CustomDimensionsHolder::downloadSourceURL();
    // Reduction comes before the cut, so the byte limit applies to the reduced URL and not to
    // parts that are dropped anyway. A URL for which the reduction gives nothing is treated like a
    // missing one.
    const auto stripped = url ? reportedDownloadURL(*url) : std::nullopt;
    if (!stripped) return kMissingDimension;
    return cappedURLText(*stripped, CustomDimensionsHolder::kMaximumDownloadURLBytes);
}

std::string interfaceLanguage() {
    const QString& language = SpecificToolsModule::instance().bundle().language();
    return language.isEmpty() ? std::string(kMissingDimension) : language.toStdString();
}

}  // namespace

std::string achievementsPercentText(double fraction) {
    double percent = fraction * 100;
    // The finite test is needed besides the comparison, because NaN < 0 is false. Such input
    // prints "0.0"; there is no upper limit, so a fraction of 1.5 prints "150.0".
    if (!std::isfinite(percent) || percent < 0) percent = 0;
    // Rounding to a micro-percent first undoes the binary error of the multiplication.
    const double whole = std::ceil(std::round(percent * 1e6) / 1e6);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", whole);
    return text;
}

CustomDimensions CustomDimensionsHolder::customDimensions(std::string_view templateText) {
    CustomDimensions dimensions;
    // The index set is sorted and free of duplicates, so emplace never meets an existing key.
    // "cd4-cd6, cd11" gives entries for 4, 5, 6 and 11.
    for (const auto index : AnalyticsDocumentParser::indexes(templateText, "cd")) {
        dimensions.emplace(index, dimensionValue(index));
    }
    return dimensions;
}

// Maps an index to its text at the moment of the call. The numbers are what templates refer to, so
// an existing case must keep its number. Gaps such as 2, 10 or 12 reach the default and still
// produce an entry.
std::string CustomDimensionsHolder::dimensionValue(std::int64_t index) {
    using P = PreferencesAnalyticsIdentifierProvider;
    switch (index) {
        case 1: return clientIdentifier();
        case 3: return achievementsPercentText(achievementsFractionCompleted());
        case 4: return std::to_string(scanCount());
        case 5: return std::to_string(cleanCount());
        case 6: return std::to_string(launchCount());
        case 7: return otherAppsAvailabilityString();
        // Uses the reduced and capped form, not the raw downloadSourceURL().
        case 8: return downloadURLDimension();
        case 9: return textOrNull(customBuild());
        case 11: return QNMachineInfo::modelName();
        case 13: return textOrNull(launchSource());
        case 14: return preferenceOrNull(&P::cleanedDuplicatesSizeIdentifier);
        case 15: return preferenceOrNull(&P::cleanedSimilarsSizeIdentifier);
        case 16: return textOrNull(downloadAgentName());
        case 17: return preferenceOrNull(&P::schedulePeriodIdentifier);
        case 18: return preferenceOrNull(&P::monitorPermissionIdentifier);
        case 19: return preferenceOrNull(&P::sizeThresholdIdentifier);
        case 20: return preferenceOrNull(&P::similarsDetectionIdentifier);
        case 21: return preferenceOrNull(&P::cleaningOptionIdentifier);
        case 22: return preferenceOrNull(&P::hardLinkReplacementIdentifier);
        case 25: return preferenceOrNull(&P::betaUpdatesIdentifier);
        case 26: return preferenceOrNull(&P::automaticUpdateChecksIdentifier);
        case 27: return preferenceOrNull(&P::monitorNotificationsIdentifier);
        case 28: return interfaceLanguage();
        case 29: {
            // The shared pointer keeps the provider alive across the call. An absent provider
            // gives "0" here, not "null" as for the preference dimensions.
            const auto provider = menuModeProvider();
            return flag(provider && provider->isInMenuMode());
        }
        case 30: return preferenceOrNull(&P::monitoredLocationsCountIdentifier);
        case 31: return std::to_string(QNMachineInfo::hardDriveSizeInGB());
        case 32: return std::to_string(QNMachineInfo::freeSizePercentage());
        default: return kMissingDimension;
    }
}

std::string CustomDimensionsHolder::clientIdentifier() {
    // The template argument is spelled out because T cannot be deduced from a lambda where a
    // std::function is expected.
    return readOneTime<std::string>(dimensionValues().clientIdentifier, [] {
        return UserIdentificationInfo(std::make_shared<UserIdentificator>()).uniqueClientIdentifier();
    });
}

void CustomDimensionsHolder::setClientIdentifier(std::string value) {
    writeOneTime(dimensionValues().clientIdentifier, std::move(value));
}

// Returns the URL as obtained or set; it is reduced only when dimension 8 is made. An absent
// result is remembered too, so it is not looked up again.
std::optional<std::string> CustomDimensionsHolder::downloadSourceURL() {
    return readOneTime<std::optional<std::string>>(dimensionValues().downloadSourceURL,
                                                   [] { return UserIdentificator().downloadSourceURLString(); });
}

void CustomDimensionsHolder::setDownloadSourceURL(std::optional<std::string> value) {
    writeOneTime(dimensionValues().downloadSourceURL, std::move(value));
}

std::optional<std::string> CustomDimensionsHolder::downloadAgentName() {
    return readOneTime<std::optional<std::string>>(dimensionValues().downloadAgentName,
                                                   [] { return UserIdentificator().downloadAgentName(); });
}

void CustomDimensionsHolder::setDownloadAgentName(std::optional<std::string> value) {
    writeOneTime(dimensionValues().downloadAgentName, std::move(value));
}

std::string CustomDimensionsHolder::otherAppsAvailabilityString() {
    return readOneTime<std::string>(dimensionValues().otherAppsAvailability, [] {
        using L = QNFriendsLocator;
        // Meaning lies in the position alone, so the order must not change: "0,1,0,0,0,0,0" says
        // that only the second check succeeded. This value has no setter, so the first reading
        // stays for the life of the process.
        return flag(L::isVantorello2Installed()) + "," + flag(L::isVantorello3Installed()) + "," +
               flag(L::isQuorin1MASInstalled()) + "," + flag(L::isQuorin1SiteInstalled()) + "," +
               flag(L::isPellwickInstalled()) + "," + flag(L::isVantorello4Installed()) + "," +
               flag(L::isLudvixInstalled());
    });
}

double CustomDimensionsHolder::achievementsFractionCompleted() {
    return dimensionValues().achievementsFractionCompleted.load();
}

void CustomDimensionsHolder::setAchievementsFractionCompleted(double value) {
    dimensionValues().achievementsFractionCompleted.store(value);
}

std::shared_ptr<const PreferencesAnalyticsIdentifierProvider> CustomDimensionsHolder::preferencesProvider() {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    // Returning a shared copy lets the caller use the provider without the lock, even if another
    // thread replaces it meanwhile.
    return values.preferencesProvider;
}

void CustomDimensionsHolder::setPreferencesProvider(std::shared_ptr<const PreferencesAnalyticsIdentifierProvider> provider) {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    values.preferencesProvider = std::move(provider);
}

std::shared_ptr<const MenuModeAnalyticsProvider> CustomDimensionsHolder::menuModeProvider() {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    // Promotes the weak pointer under the mutex, since a setter may be assigning it on another
    // thread. The result is null once the provider is destroyed.
    return values.menuModeProvider.lock();
}

void CustomDimensionsHolder::setMenuModeProvider(const std::shared_ptr<const MenuModeAnalyticsProvider>& provider) {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    // Stores no ownership: the caller must keep the provider alive for as long as it should
    // answer. Passing null clears it.
    values.menuModeProvider = provider;
}

std::shared_ptr<const LaunchTypeProvider> CustomDimensionsHolder::launchTypeProvider() {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    return values.launchTypeProvider.lock();
}

void CustomDimensionsHolder::setLaunchTypeProvider(const std::shared_ptr<const LaunchTypeProvider>& provider) {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    values.launchTypeProvider = provider;
}

std::optional<std::string> CustomDimensionsHolder::launchSource() {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    return values.launchSource;
}

void CustomDimensionsHolder::setLaunchSource(std::optional<std::string> value) {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    values.launchSource = std::move(value);
}

std::int64_t CustomDimensionsHolder::scanCount() { return dimensionValues().scanCount.load(); }
// Stores the total as given, without a range check; the setters below do the same.
void CustomDimensionsHolder::setScanCount(std::int64_t value) { dimensionValues().scanCount.store(value); }
std::int64_t CustomDimensionsHolder::cleanCount() { return dimensionValues().cleanCount.load(); }
void CustomDimensionsHolder::setCleanCount(std::int64_t value) { dimensionValues().cleanCount.store(value); }
std::int64_t CustomDimensionsHolder::launchCount() { return dimensionValues().launchCount.load(); }
void CustomDimensionsHolder::setLaunchCount(std::int64_t value) { dimensionValues().launchCount.store(value); }

std::optional<std::string> CustomDimensionsHolder::customBuild() {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    // The copy is made under the lock because a string, unlike the counters, cannot be read while
    // another thread assigns it.
    return values.customBuild;
}

void CustomDimensionsHolder::setCustomBuild(std::optional<std::string> name) {
    auto& values = dimensionValues();
    std::lock_guard guard(values.lock);
    values.customBuild = std::move(name);
}

}  // namespace quorin
