#pragma once
// What the application's analytics tests share: the process identity, every folder below a
// temporary root (module objects log there, never in the real home folder), no product installed
// but what a test plants in the locator's workspace, and a tracker over both configured endpoints
// that records its requests.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "AnalyticsTracking/Sources/Configuration/AnalyticsEndpointNames.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificator.h"
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"
#include "app/Sources/Analytics/AnalyticsTrackerConfigurations.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::app::testing {

inline constexpr const char* kCollectURL = "https://collect.example.com/collect";
inline constexpr const char* kDataHubURL = "https://hub.example.com/actions";
inline constexpr const char* kRawMachineId = "00112233445566778899aabbccddeeff";

class ListedWorkspace final : public ApplicationWorkspace {
public:
    explicit ListedWorkspace(std::set<std::string> installed = {}) : installed_(std::move(installed)) {}
    std::optional<std::filesystem::path> urlForApplication(std::string_view identifier) const override {
        if (!installed_.count(std::string(identifier))) return std::nullopt;
        return std::filesystem::path("/apps") / identifier;
    }

private:
    std::set<std::string> installed_;
};

struct AnalyticsAppRig {
    xdg::TemporaryFolder root{"app-analytics"};
    std::shared_ptr<UserIdentificator> identificator;
    std::shared_ptr<quorin::testing::RecordingTransport> transport =
        std::make_shared<quorin::testing::RecordingTransport>();
    std::shared_ptr<AnalyticsTracker> tracker;
    std::vector<std::string> printed;

    // `entries`: the endpoints file's members, both endpoints and the property identifier by default.
    explicit AnalyticsAppRig(std::string entries = std::string("{\"analytics.collect\": \"") + kCollectURL +
                                                   "\", \"analytics.dataHub\": \"" + kDataHubURL +
                                                   "\", \"analytics.trackingID\": \"UA-1-2\"}") {
        setProcessIdentity();
        xdg::Directories::setCurrent(xdg::Directories::underRoot(root.path()));
        QNFriendsLocator::sharedLocator().setWorkspace(std::make_shared<ListedWorkspace>());
        std::ofstream(root.path() / "machine-id") << kRawMachineId << "\n";
        identificator = std::make_shared<UserIdentificator>(UserIdentificator::Sources{
            root.path() / "machine-id", [] { return std::optional<std::string>("tester"); }, nullptr});
        std::ofstream(root.path() / "endpoints.json") << entries;
        AnalyticsTrackerSetup setup;
        setup.endpoints = http::Endpoints::load(root.path() / "endpoints.json", analyticsEndpointEntries(),
                                                [](const std::string&) {});
        setup.dataHubClientID = "stored-client";
        setup.identificator = identificator;
        setup.facts = {TargetKind::Kind::site, "2.9.8", false};
        AnalyticsTracker::Environment environment;
        environment.transport = transport;
        environment.consent = std::make_shared<quorin::testing::ManualConsent>(true);
        environment.screenFacts = [] { return ScreenFacts{}; };
        environment.preferredLanguage = [] { return std::optional<std::string>("en-US"); };
        environment.standardOutput = [this](std::string_view line) { printed.emplace_back(line); };
        tracker = makeAnalyticsTracker(setup, std::move(environment));
    }

    // The endpoints see one request at a time: answer each, so the next one leaves.
    void settle() {
        while (transport->open() > 0) {
            transport->completeNext();
            dispatch::MainLoop::shared().runUntilIdle();
        }
    }
    // Requests sent from now on are the ones the queries below see.
    void forget() {
        settle();
        since_ = transport->requests.size();
    }
    std::vector<const http::HttpRequest*> requests() {
        settle();
        std::vector<const http::HttpRequest*> found;
        for (std::size_t i = since_; i < transport->requests.size(); ++i) found.push_back(&transport->requests[i]);
        return found;
    }
    std::vector<const http::HttpRequest*> requestsTo(const char* endpoint) {
        std::vector<const http::HttpRequest*> found;
        for (const auto* request : requests()) {
            if (request->url.adjusted(QUrl::RemoveQuery) == QUrl(endpoint)) found.push_back(request);
        }
        return found;
    }

private:
    std::size_t since_ = 0;
};

// The fields of a hit to the collection endpoint (its query) or the maker's (its JSON body).
inline QUrlQuery hitFields(const http::HttpRequest& request) {
    if (request.body.isEmpty()) return QUrlQuery(request.url);
    QUrlQuery fields;
    const auto object = QJsonDocument::fromJson(request.body).object();
    for (auto it = object.begin(); it != object.end(); ++it) fields.addQueryItem(it.key(), it.value().toString());
    return fields;
}

// The action and label of every hit the rig sent to `endpoint` since it last forgot, in order, each
// checked to be of `category`.
inline std::vector<std::pair<std::string, std::string>> sentEvents(AnalyticsAppRig& rig, const char* endpoint, const std::string& category) {
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto* request : rig.requestsTo(endpoint)) {
        const QUrlQuery fields = hitFields(*request);
        EXPECT_EQ(fields.queryItemValue(QStringLiteral("ec")).toStdString(), category);
        sent.emplace_back(fields.queryItemValue(QStringLiteral("ea"), QUrl::FullyDecoded).toStdString(),
                          fields.queryItemValue(QStringLiteral("el"), QUrl::FullyDecoded).toStdString());
    }
    return sent;
}

}  // namespace quorin::app::testing
