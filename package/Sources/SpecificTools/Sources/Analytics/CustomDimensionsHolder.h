#pragma once
// CustomDimensionsHolder: the process-wide values that analytics hits and links describe the
// installation with, and the map of custom dimensions a template selects ("cd4-cd6, cd11").
//
// Values are read when a map is made; nothing is cached but the one-time values, each computed at
// most once on its first read: the client identifier, the download URL and agent (from the
// user identification, each through a new UserIdentificator) and the availability of the maker's
// other products. The first three may be overwritten; setting one before its first read means it
// is never computed. Counters start at 1 and are replaced by the statistics, never counted here.
//
// Every selected index gets an entry, "null" where the value is missing or the index has no
// source. Safe from any thread: one-time values behind once flags, numbers atomic, the rest under
// one lock; providers are called outside the lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AnalyticsTracking/Sources/Notes/AnalyticsDeliveryPreference.h"
#include "SpecificTools/Sources/Analytics/AnalyticsIdentifierProviders.h"

namespace quorin {

class CustomDimensionsHolder {
public:
    CustomDimensionsHolder() = delete;

    // The longest download URL a hit carries (cd8); longer ones are cut. Only an http or https
    // URL is carried, and only its scheme, host, port and path (reportedDownloadURL).
    static constexpr std::size_t kMaximumDownloadURLBytes = 2048;

    static CustomDimensions customDimensions(std::string_view templateText);
    static std::string dimensionValue(std::int64_t index);

    static std::string clientIdentifier();
    static void setClientIdentifier(std::string value);
    static std::optional<std::string> downloadSourceURL();
    static void setDownloadSourceURL(std::optional<std::string> value);
    static std::optional<std::string> downloadAgentName();
    static void setDownloadAgentName(std::optional<std::string> value);

    // 0 to 1.
    static double achievementsFractionCompleted();
    static void setAchievementsFractionCompleted(double value);

    static std::shared_ptr<const PreferencesAnalyticsIdentifierProvider> preferencesProvider();
    static void setPreferencesProvider(std::shared_ptr<const PreferencesAnalyticsIdentifierProvider> provider);
    // Held weakly: a provider that is gone counts as none.
    static std::shared_ptr<const MenuModeAnalyticsProvider> menuModeProvider();
    static void setMenuModeProvider(const std::shared_ptr<const MenuModeAnalyticsProvider>& provider);
    // Held weakly, as the menu-mode provider.
    static std::shared_ptr<const LaunchTypeProvider> launchTypeProvider();
    static void setLaunchTypeProvider(const std::shared_ptr<const LaunchTypeProvider>& provider);

    static std::optional<std::string> launchSource();
    static void setLaunchSource(std::optional<std::string> value);
    static std::int64_t scanCount();
    static void setScanCount(std::int64_t value);
    static std::int64_t cleanCount();
    static void setCleanCount(std::int64_t value);
    static std::int64_t launchCount();
    static void setLaunchCount(std::int64_t value);
    // None in an ordinary build.
    static std::optional<std::string> customBuild();
    static void setCustomBuild(std::optional<std::string> name);

    // Seven "1"/"0" flags joined by ",": the second, third generation of Vantorello, this product's
    // first generation from the App Store and from the site, Pellwick, the fourth generation of
    // Vantorello, the Ludvix client. Fixed at its first reading.
    static std::string otherAppsAvailabilityString();
};

// "34.0" for 0.333: percent rounded up, one decimal. A product of two decimals that lands a hair
// above a whole number (0.07 × 100 = 7.000000000000001) counts as that number.
std::string achievementsPercentText(double fraction);

}  // namespace quorin
