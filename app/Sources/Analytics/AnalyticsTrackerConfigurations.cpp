/*
 * Turns the endpoints and identifiers of a setup into tracker configurations, and those into a
 * tracker. Each configuration factory returns null when something it needs is missing, and
 * makeAnalyticsTracker builds from whichever ones remain, returning null if there are none. The
 * local-only tracker is a separate path for a caller that needs a tracker object but must send
 * nothing. The configurations share AnalyticsApplicationFacts, so the application is named the
 * same way through each of them.
 */
#include "app/Sources/Analytics/AnalyticsTrackerConfigurations.h"

#include "AnalyticsTracking/Sources/Configuration/AnalyticsEndpointNames.h"
#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZProcessIdentity.h"

namespace quorin::app {

AnalyticsApplicationFacts AnalyticsApplicationFacts::current() {
    return {TargetKind::currentKind(), TZAppDisplayVersion(), Globals::isDebugMode()};
}

std::string AnalyticsApplicationFacts::applicationName() const {
    switch (edition) {
        case TargetKind::Kind::appstore: return "Quorin 2 MAS";
        case TargetKind::Kind::ludvix: return "Quorin 2 Ludvix";
        case TargetKind::Kind::site: return "Quorin 2";
    }
    // Reached only when the edition holds a value outside the enumerators handled above.
    return "Quorin 2";
}

std::string AnalyticsApplicationFacts::applicationVersion() const {
    // A display version of "2.1" becomes "2.1-debug" in debug mode and stays "2.1" otherwise.
    return isDebugMode ? displayVersion + "-debug" : displayVersion;
}

GoogleAnalyticsConfig::GoogleAnalyticsConfig(QUrl endpoint, std::string trackingID,
                                             std::shared_ptr<const UserIdentificationProvider> identificator,
                                             AnalyticsApplicationFacts facts)
    : endpoint_(std::move(endpoint)),
      trackingID_(std::move(trackingID)),
      identificator_(std::move(identificator)),
      facts_(std::move(facts)) {}

DataHubTrackerConfig::DataHubTrackerConfig(QUrl endpoint, std::string clientID, AnalyticsApplicationFacts facts)
    : endpoint_(std::move(endpoint)), clientID_(std::move(clientID)), facts_(std::move(facts)) {}

std::shared_ptr<const TrackerConfiguration> makeGoogleAnalyticsConfig(const AnalyticsTrackerSetup& setup) {
    const auto url = setup.endpoints.url(kAnalyticsCollectEndpoint);
    // An identifier present in the setup wins even when it is empty; the check below then refuses
    // it instead of falling back to the endpoints file.
    const auto trackingID = setup.trackingID ? setup.trackingID : setup.endpoints.text(kAnalyticsTrackingIdentifier);
    // The identification provider is required here because GoogleAnalyticsConfig::clientID()
    // dereferences it without a check.
    if (!url || !trackingID || trackingID->empty() || !setup.identificator) return nullptr;
    return std::make_shared<GoogleAnalyticsConfig>(*url, *trackingID, setup.identificator, setup.facts);
}

std::shared_ptr<const TrackerConfiguration> makeDataHubTrackerConfig(const AnalyticsTrackerSetup& setup) {
    const auto url = setup.endpoints.url(kAnalyticsDataHubEndpoint);
    if (!url || setup.dataHubClientID.empty()) return nullptr;
    return std::make_shared<DataHubTrackerConfig>(*url, setup.dataHubClientID, setup.facts);
}

namespace {

// Carries only the application's name and version; the address and both identifiers are empty, so
// it is of use only with a tracker that has sending switched off.
class LocalOnlyTrackerConfig final : public TrackerConfiguration {
public:
    explicit LocalOnlyTrackerConfig(AnalyticsApplicationFacts facts) : facts_(std::move(facts)) {}
    QUrl endpointURL() const override { return {}; }
    std::string trackingID() const override { return {}; }
    std::string clientID() const override { return {}; }
    std::string applicationName() const override { return facts_.applicationName(); }
    std::string applicationVersion() const override { return facts_.applicationVersion(); }
    bool sendsRequiredHitsOnly() const override { return true; }

private:
    AnalyticsApplicationFacts facts_;
};

}  // namespace

std::shared_ptr<AnalyticsTracker> makeLocalOnlyAnalyticsTracker(const AnalyticsApplicationFacts& facts,
                                                                AnalyticsTracker::Environment environment) {
    auto tracker = AnalyticsTracker::make(std::make_shared<LocalOnlyTrackerConfig>(facts), std::move(environment));
    // Switched off before the tracker is handed out, so no caller can track through it while
    // sending is still on.
    tracker->setShouldSendRequests(false);
    return tracker;
}

std::shared_ptr<AnalyticsTracker> makeAnalyticsTracker(const AnalyticsTrackerSetup& setup,
                                                       AnalyticsTracker::Environment environment) {
    auto collect = makeGoogleAnalyticsConfig(setup);
    auto dataHub = makeDataHubTrackerConfig(setup);
    if (!collect && !dataHub) return nullptr;
    // With only the maker's endpoint configured, it is passed to make() itself and takes the place
    // the collection endpoint would have had.
    if (!collect) return AnalyticsTracker::make(std::move(dataHub), std::move(environment));
    auto tracker = AnalyticsTracker::make(std::move(collect), std::move(environment));
    // The collection endpoint went to make() first, which leaves the maker's endpoint as the
    // additional one.
    if (dataHub) tracker->add(std::move(dataHub));
    return tracker;
}

}  // namespace quorin::app
