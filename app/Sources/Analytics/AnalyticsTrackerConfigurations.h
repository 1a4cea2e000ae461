#pragma once
// The two analytics endpoints of the application and the tracker built over them.
//
// Where they live comes from the endpoints file (Endpoints.h), never from settings: the
// collection endpoint with the analytics property identifier, and the maker's own endpoint. An
// endpoint that is not configured is not added; the collection endpoint is the default when both
// are, and the analytics are off (no tracker) when neither is.
//
// Both name the application "Quorin 2", with " MAS" or " Ludvix" in those editions, and its display
// version, with "-debug" in debug mode. The collection endpoint takes required hits only and names
// the client by the anonymous user identifier; the maker's endpoint takes every hit, as JSON, and
// names the client by the installation's stored identifier. No hardware address is sent.

#include <memory>
#include <optional>
#include <string>

#include <QUrl>

#include "AnalyticsTracking/Sources/Configuration/TrackerConfiguration.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificationProvider.h"
#include "SpecificTools/Sources/TargetKind.h"
#include "platform/http/Endpoints.h"

namespace quorin::app {

// What both endpoints name the application by.
struct AnalyticsApplicationFacts {
    TargetKind::Kind edition;
    std::string displayVersion;
    bool isDebugMode = false;
    static AnalyticsApplicationFacts current();  // the running build

    std::string applicationName() const;
    std::string applicationVersion() const;
};

class GoogleAnalyticsConfig final : public TrackerConfiguration {
public:
    GoogleAnalyticsConfig(QUrl endpoint, std::string trackingID,
                          std::shared_ptr<const UserIdentificationProvider> identificator,
                          AnalyticsApplicationFacts facts = AnalyticsApplicationFacts::current());

    QUrl endpointURL() const override { return endpoint_; }
    std::string trackingID() const override { return trackingID_; }
    std::string clientID() const override { return identificator_->userIdentifier(); }
    std::string applicationName() const override { return facts_.applicationName(); }
    std::string applicationVersion() const override { return facts_.applicationVersion(); }
    bool sendsRequiredHitsOnly() const override { return true; }

private:
    QUrl endpoint_;
    std::string trackingID_;
    std::shared_ptr<const UserIdentificationProvider> identificator_;
    AnalyticsApplicationFacts facts_;
};

class DataHubTrackerConfig final : public TrackerConfiguration {
public:
    DataHubTrackerConfig(QUrl endpoint, std::string clientID,
                         AnalyticsApplicationFacts facts = AnalyticsApplicationFacts::current());

    QUrl endpointURL() const override { return endpoint_; }
    std::string trackingID() const override { return {}; }
    std::string clientID() const override { return clientID_; }
    TrackingOptions trackingOptions() const override { return {HTTPTrackingMethod::post, "application/json"}; }
    std::string applicationName() const override { return facts_.applicationName(); }
    std::string applicationVersion() const override { return facts_.applicationVersion(); }
    bool sendsRequiredHitsOnly() const override { return false; }

private:
    QUrl endpoint_;
    std::string clientID_;
    AnalyticsApplicationFacts facts_;
};

struct AnalyticsTrackerSetup {
    http::Endpoints endpoints = http::Endpoints::none();
    // The analytics property identifier of the collection endpoint: none takes the endpoints
    // file's entry; empty leaves the collection endpoint out.
    std::optional<std::string> trackingID;
    // The installation's client identifier for the maker's endpoint (kept in the preferences).
    std::string dataHubClientID;
    std::shared_ptr<const UserIdentificationProvider> identificator;
    AnalyticsApplicationFacts facts = AnalyticsApplicationFacts::current();
};

// The configured endpoints (see above); none when neither is configured.
// With analytics off the application still keeps a tracker (its senders need one): this one has no
// endpoint to send to and never sends (shouldSendRequests false); its notes are only printed when
// asked and given to its notes logger.
std::shared_ptr<AnalyticsTracker> makeLocalOnlyAnalyticsTracker(const AnalyticsApplicationFacts& facts,
                                                                AnalyticsTracker::Environment environment);
std::shared_ptr<const TrackerConfiguration> makeGoogleAnalyticsConfig(const AnalyticsTrackerSetup& setup);
std::shared_ptr<const TrackerConfiguration> makeDataHubTrackerConfig(const AnalyticsTrackerSetup& setup);
std::shared_ptr<AnalyticsTracker> makeAnalyticsTracker(const AnalyticsTrackerSetup& setup,
                                                       AnalyticsTracker::Environment environment);

}  // namespace quorin::app
