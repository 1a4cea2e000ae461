#pragma once
// The analytics labels of the user's current settings, for the custom dimensions every hit
// carries. Hits are built on the senders' threads while the settings change on the main thread,
// so the twelve labels are kept as one snapshot under a lock: it is read afresh on the main thread
// at creation and after every change of a source (the preferences storage and everything inside
// it, the updater's beta switch, the monitor manager and its locations), and the requirements
// only copy it. Reading is safe from any thread; made and refreshed on the main thread.
//
// Labels: the schedule period's analytics identifier; the monitor permission "0", "Enabled" or
// "Disabled"; the monitor notifications "Enabled"/"Disabled"; the size threshold's and the
// cleaning option's analytics identifiers; "1"/"0" for similars detection, hard-link replacement,
// beta updates and automatic update checks; the cleaned sizes in decimal megabytes, rounded half
// away from zero; the number of monitored locations. Without mixed preferences the schedule and
// permission labels are none, notifications "Disabled", automatic checks and sizes "0"; without
// an updater the beta label is "0"; without a monitor manager the locations count is none.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SpecificTools/Sources/Analytics/AnalyticsIdentifierProviders.h"
#include "platform/kv/Subscription.h"

namespace quorin {

class QNServicesLocating;

class PreferencesAnalyticsIdentifierProviderImpl final : public PreferencesAnalyticsIdentifierProvider {
public:
    struct Labels {
        std::optional<std::string> schedulePeriod;
        std::optional<std::string> monitorPermission;
        std::optional<std::string> monitorNotifications;
        std::optional<std::string> sizeThreshold;
        std::optional<std::string> similarsDetection;
        std::optional<std::string> cleaningOption;
        std::optional<std::string> hardLinkReplacement;
        std::optional<std::string> betaUpdates;
        std::optional<std::string> automaticUpdateChecks;
        std::optional<std::string> cleanedDuplicatesSize;
        std::optional<std::string> cleanedSimilarsSize;
        std::optional<std::string> monitoredLocationsCount;
        friend bool operator==(const Labels&, const Labels&) = default;
    };

    // Follows the locator's sources from now on. The locator is held weakly: the process-wide
    // dimensions holder keeps this provider, and it must not keep the locator alive.
    static std::shared_ptr<PreferencesAnalyticsIdentifierProviderImpl> make(const std::shared_ptr<QNServicesLocating>& locator);
    ~PreferencesAnalyticsIdentifierProviderImpl() override;

    // The labels as the locator's sources give them now. Main thread.
    static Labels currentLabels(const QNServicesLocating& locator);
    // "0" for 0 bytes, "1" for 1,499,999, "2" for 1,500,000.
    static std::string megabytesLabel(double bytes);

    // A copy of the snapshot; any thread.
    Labels labels() const;

    std::optional<std::string> schedulePeriodIdentifier() const override { return labels().schedulePeriod; }
    std::optional<std::string> monitorPermissionIdentifier() const override { return labels().monitorPermission; }
    std::optional<std::string> monitorNotificationsIdentifier() const override { return labels().monitorNotifications; }
    std::optional<std::string> sizeThresholdIdentifier() const override { return labels().sizeThreshold; }
    std::optional<std::string> similarsDetectionIdentifier() const override { return labels().similarsDetection; }
    std::optional<std::string> cleaningOptionIdentifier() const override { return labels().cleaningOption; }
    std::optional<std::string> hardLinkReplacementIdentifier() const override { return labels().hardLinkReplacement; }
    std::optional<std::string> betaUpdatesIdentifier() const override { return labels().betaUpdates; }
    std::optional<std::string> automaticUpdateChecksIdentifier() const override { return labels().automaticUpdateChecks; }
    std::optional<std::string> cleanedDuplicatesSizeIdentifier() const override { return labels().cleanedDuplicatesSize; }
    std::optional<std::string> cleanedSimilarsSizeIdentifier() const override { return labels().cleanedSimilarsSize; }
    std::optional<std::string> monitoredLocationsCountIdentifier() const override { return labels().monitoredLocationsCount; }

private:
    explicit PreferencesAnalyticsIdentifierProviderImpl(const std::shared_ptr<QNServicesLocating>& locator);
    void refresh();
    void followSources(QNServicesLocating& locator);

    std::weak_ptr<QNServicesLocating> locator_;
    mutable std::mutex lock_;
    Labels labels_;  // guarded by lock_
    std::vector<kv::Subscription> subscriptions_;
};

}  // namespace quorin
