/*
 * Lets tests run a real AnalyticsTracker without a network and steer it by hand. A test picks a
 * TestConfiguration and passes it to TrackerRig, which puts the other doubles into the tracker's
 * environment and attaches the logger. Requests then stay open in RecordingTransport until the
 * test completes them one at a time, so queueing can be observed step by step. The tracker's
 * output function points back into the rig, so a rig has to stay where it was built.
 */
#pragma once
// Test doubles of the tracker's collaborators: an endpoint configuration with settable answers, a
// consent switch, a transport that records requests and completes them when told, a notes logger
// that keeps what it gets, and a tracker wired to them with its output captured.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AnalyticsTracking/Sources/Configuration/TrackerConfiguration.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsConsent.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsNotesLogger.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"
#include "platform/kv/PropertyTable.h"

namespace quorin::testing {

class TestConfiguration final : public TrackerConfiguration {
public:
    // The factories and some tests fill this by position, so a new or moved field changes what
    // their arguments mean.
    struct Values {
        QUrl endpoint;
        std::string trackingID = "UA-TEST-1";
        std::string clientID = "client-1";
        TrackingOptions options;
        bool requiredOnly = false;
        UrlQueryItems specific;
    };

    explicit TestConfiguration(Values values) : values_(std::move(values)) {}
    // Leaves the tracking options at their defaults, with which the tests get GET requests without
    // headers or a body.
    static std::shared_ptr<TestConfiguration> get(QUrl endpoint, bool requiredOnly = false) {
        return std::make_shared<TestConfiguration>(Values{std::move(endpoint), "UA-TEST-1", "client-1", {}, requiredOnly, {}});
    }
    // Adds one specific item, which lets a test see whether the endpoint's own items are part of a
    // body.
    static std::shared_ptr<TestConfiguration> postJson(QUrl endpoint) {
        return std::make_shared<TestConfiguration>(Values{std::move(endpoint), "", "client-1",
                                                          {HTTPTrackingMethod::post, "application/json"}, false,
                                                          {{"mac", "00:11:22:33:44:55"}}});
    }

    QUrl endpointURL() const override { return values_.endpoint; }
    UrlQueryItems specificQueryItems() const override { return values_.specific; }
    std::string trackingID() const override { return values_.trackingID; }
    std::string clientID() const override { return values_.clientID; }
    TrackingOptions trackingOptions() const override { return values_.options; }
    // The space is useful: it shows up as %20 in a URL but stays as it is in JSON.
    std::string applicationName() const override { return "Quorin 2"; }
    std::string applicationVersion() const override { return "2.9.8"; }
    bool sendsRequiredHitsOnly() const override { return values_.requiredOnly; }

private:
    Values values_;
};

// Consent that a test can change while a tracker is observing it.
class ManualConsent final : public kv::Object, public AnalyticsConsent {
public:
    explicit ManualConsent(bool given) : given_(given) {}
    const kv::PropertyTable& propertyTable() const override {
        // Built on first use and shared by all instances, as it describes the class and holds no
        // object's state. The key "given" must match the one used for observing and assigning
        // below.
        static const auto table = kv::PropertyTableBuilder<ManualConsent>().stored("given", &ManualConsent::given_).build();
        return table;
    }
    bool userInformationProcessingConsentGiven() const override { return given_; }
    kv::Subscription observeConsent(std::function<void()> handler) override {
        // The handler learns only that something changed and has to ask for the current answer
        // itself.
        return observe("given", kv::kObserveNew, [handler = std::move(handler)](const kv::Change&) { handler(); });
    }
    // Goes through assign with the key that observeConsent watches; writing to given_ directly
    // would bypass the observers.
    void set(bool given) { assign("given", given_, given); }

private:
    bool given_;
};

// A request and its completion share the same index in the two vectors. Nothing is ever removed,
// so tests can still inspect requests that are finished.
class RecordingTransport final : public http::HttpTransport {
public:
    void send(http::HttpRequest request, http::HttpCompletion completion) override {
        requests.push_back(std::move(request));
        completions.push_back(std::move(completion));
    }
    // Completes the oldest open request with `status`.
    void completeNext(int status = 204) {
        // A failed ASSERT returns from this function, so the vectors are not read past their end
        // when no request is open. It also requires the function to return void.
        ASSERT_LT(completed, completions.size());
        http::HttpResponse response;
        response.statusCode = status;
        response.url = requests[completed].url;
        // The counter moves on before the completion runs, so code called from it no longer sees
        // this request as open.
        completions[completed++](response);
    }
    // With three requests sent and one completed, this gives 2.
    std::size_t open() const { return completions.size() - completed; }

    std::vector<http::HttpRequest> requests;
    std::vector<http::HttpCompletion> completions;
    std::size_t completed = 0;
};

// Shares ownership of each note, so tests can read the notes even after the tracker is gone.
class RecordingNotesLogger final : public AnalyticsNotesLogger {
public:
    void logEvent(const std::shared_ptr<const BaseAnalyticsNote>& note) override { notes.push_back(note); }
    std::vector<std::shared_ptr<const BaseAnalyticsNote>> notes;
};

// A tracker over `transport`, consent given, "en-US" as language, no screen, output kept in `lines`.
struct TrackerRig {
    explicit TrackerRig(std::shared_ptr<TrackerConfiguration> defaultConfig,
                        std::shared_ptr<http::HttpTransport> transport = std::make_shared<RecordingTransport>(),
                        std::size_t queueCapacity = 100) {
        AnalyticsTracker::Environment environment;
        // Copied and not moved, because the parameter is needed again at the end of the
        // constructor.
        environment.transport = transport;
        environment.consent = consent;
        environment.screenFacts = [] { return ScreenFacts{}; };
        environment.preferredLanguage = [] { return std::optional<std::string>("en-US"); };
        // Captures the rig itself. In a copied or moved rig the tracker would still write to the
        // lines of the first one.
        environment.standardOutput = [this](std::string_view line) { lines.emplace_back(line); };
        environment.queueCapacity = queueCapacity;
        tracker = AnalyticsTracker::make(std::move(defaultConfig), std::move(environment));
        tracker->setLogger(logger);
        // Null if the caller passed another kind of transport. The parameter hides the member of
        // the same name, hence this->.
        this->transport = std::dynamic_pointer_cast<RecordingTransport>(transport);
    }

    // Looks for the text anywhere within a single line; a text spread over two lines is not found.
    bool printed(std::string_view part) const {
        for (const auto& line : lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    std::shared_ptr<ManualConsent> consent = std::make_shared<ManualConsent>(true);
    std::shared_ptr<RecordingNotesLogger> logger = std::make_shared<RecordingNotesLogger>();
    std::vector<std::string> lines;
    std::shared_ptr<RecordingTransport> transport;  // when the rig records
    // Declared last and so destroyed first: the lines its output function writes to still exist if
    // it prints while shutting down.
    std::shared_ptr<AnalyticsTracker> tracker;
};

}  // namespace quorin::testing
