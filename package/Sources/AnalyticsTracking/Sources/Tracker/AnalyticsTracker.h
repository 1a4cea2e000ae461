#pragma once
// AnalyticsTracker: the one object through which the application reports usage.
//
// It keeps the endpoints (a default one and any added later; the list only grows), turns every note
// it is given into one request per matching endpoint, hands them to its delivery queue without
// waiting, prints the note when asked, and gives it to the notes logger. It also owns the analytics
// contexts and the screen-view bookkeeping.
//
// - `shouldPrintEvents` (false) and `shouldSendRequests` (true) are kv properties, for binding to
//   the preferences; they take effect for the next note. Turning sending off drops what waits.
// - Nothing leaves without the user's consent (AnalyticsConsent, asked as each request leaves its
//   queue); withdrawing it drops what waits. At quit, what waits is dropped and nothing is awaited.
// - Requests carry the default endpoint's user agent, whichever endpoint they go to.
// - Printed lines never show a URL's query.
// Main thread only; no locks. Contexts hold the tracker weakly.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "AnalyticsTracking/Sources/Notes/BaseAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsConsent.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsNotesLogger.h"
#include "AnalyticsTracking/Sources/Tracker/ConfigInfo.h"
#include "platform/http/HttpRequest.h"
#include "platform/kv/Object.h"

namespace quorin {

class AnalyticsContext;
class AnalyticsDeliveryQueue;
class TrackerConfiguration;

class AnalyticsTracker final : public kv::Object, public std::enable_shared_from_this<AnalyticsTracker> {
public:
    struct Environment {
        std::shared_ptr<http::HttpTransport> transport;  // required
        std::shared_ptr<AnalyticsConsent> consent;        // none: nothing is sent
        ScreenFactsProvider screenFacts = primaryScreenFacts;
        PreferredLanguageProvider preferredLanguage = systemPreferredLanguage;
        AnalyticsOutput standardOutput;  // empty: the process's standard output
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);
        std::size_t queueCapacity = 100;  // waiting requests per endpoint origin
    };

    static std::shared_ptr<AnalyticsTracker> make(std::shared_ptr<const TrackerConfiguration> defaultConfig,
                                                  Environment environment);
    ~AnalyticsTracker() override;
    AnalyticsTracker(const AnalyticsTracker&) = delete;
    AnalyticsTracker& operator=(const AnalyticsTracker&) = delete;

    const kv::PropertyTable& propertyTable() const override;
    bool shouldPrintEvents() const { return shouldPrintEvents_; }
    void setShouldPrintEvents(bool value);
    bool shouldSendRequests() const { return shouldSendRequests_; }
    void setShouldSendRequests(bool value);
    const std::shared_ptr<AnalyticsNotesLogger>& logger() const { return logger_; }
    void setLogger(std::shared_ptr<AnalyticsNotesLogger> logger) { logger_ = std::move(logger); }

    // Appends an endpoint; nothing is checked (one added twice gets every matching note twice).
    void add(std::shared_ptr<const TrackerConfiguration> config, std::optional<std::string> hitType = std::nullopt,
             std::optional<std::string> category = std::nullopt, std::optional<std::string> screenName = std::nullopt);
    const std::vector<ConfigInfo>& configInfos() const { return configInfos_; }

    // Returns at once; delivery failures are printed, never reported to the caller.
    void track(const std::shared_ptr<const BaseAnalyticsNote>& note);

    // --- contexts and screens
    // The registered context of that name, made (with a root screen of the same name, silently)
    // on first use.
    std::shared_ptr<AnalyticsContext> context(const std::string& name);
    std::shared_ptr<AnalyticsContext> currentContext() const { return currentContext_; }
    const std::optional<AnalyticsScreen>& previousScreen() const { return previousScreen_; }
    void contextDidActivate(const std::shared_ptr<AnalyticsContext>& context);
    void contextDidDeactivate(const std::shared_ptr<AnalyticsContext>& context);
    // Sends a switch screen view of `screen` unless it is the last one sent.
    void trackScreenIfChanged(const std::optional<AnalyticsScreen>& screen);

    // Drops what waits to be sent (the application's quit does this on its own).
    void shutdown();
    std::size_t waitingRequestCount() const;
    std::size_t requestsInFlightCount() const;

    // Prints one line to the tracker's output (escaped to one line).
    void print(std::string_view line) const;

private:
    AnalyticsTracker(std::shared_ptr<const TrackerConfiguration> defaultConfig, Environment environment);
    std::vector<std::shared_ptr<const TrackerConfiguration>> configurations(const BaseAnalyticsNote& note) const;
    bool mayRequestLeave() const;

    Environment environment_;
    bool shouldPrintEvents_ = false;
    bool shouldSendRequests_ = true;
    std::vector<ConfigInfo> configInfos_;
    std::string userAgent_;
    std::shared_ptr<AnalyticsDeliveryQueue> queue_;
    std::shared_ptr<AnalyticsNotesLogger> logger_;
    std::map<std::string, std::shared_ptr<AnalyticsContext>> contextsByName_;
    std::shared_ptr<AnalyticsContext> currentContext_;
    std::optional<AnalyticsScreen> previousScreen_;
    kv::Subscription consentSubscription_;
    QObject quitWatcher_;
};

}  // namespace quorin
