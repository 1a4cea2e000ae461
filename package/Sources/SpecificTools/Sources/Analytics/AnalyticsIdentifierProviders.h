#pragma once
// What the application shell answers for the custom dimensions: the user's settings as analytics
// identifiers, and whether the application runs in menu mode. Each member is read at the moment
// a dimension map is made; none means the dimension is sent as "null".

#include <optional>
#include <string>

namespace quorin {

class PreferencesAnalyticsIdentifierProvider {
public:
    virtual ~PreferencesAnalyticsIdentifierProvider() = default;

    virtual std::optional<std::string> schedulePeriodIdentifier() const = 0;         // cd17
    virtual std::optional<std::string> monitorPermissionIdentifier() const = 0;      // cd18
    virtual std::optional<std::string> monitorNotificationsIdentifier() const = 0;   // cd27
    virtual std::optional<std::string> sizeThresholdIdentifier() const = 0;          // cd19
    virtual std::optional<std::string> similarsDetectionIdentifier() const = 0;      // cd20
    virtual std::optional<std::string> cleaningOptionIdentifier() const = 0;         // cd21
    virtual std::optional<std::string> hardLinkReplacementIdentifier() const = 0;    // cd22
    virtual std::optional<std::string> betaUpdatesIdentifier() const = 0;            // cd25
    virtual std::optional<std::string> automaticUpdateChecksIdentifier() const = 0;  // cd26
    virtual std::optional<std::string> cleanedDuplicatesSizeIdentifier() const = 0;  // cd14
    virtual std::optional<std::string> cleanedSimilarsSizeIdentifier() const = 0;    // cd15
    virtual std::optional<std::string> monitoredLocationsCountIdentifier() const = 0;  // cd30
};

class MenuModeAnalyticsProvider {
public:
    virtual ~MenuModeAnalyticsProvider() = default;
    virtual bool isInMenuMode() const = 0;
};

// What kind of launch this is, in the application's own words; the launch event's label.
class LaunchTypeProvider {
public:
    virtual ~LaunchTypeProvider() = default;
    virtual std::optional<std::string> launchLabel() const = 0;
};

}  // namespace quorin
