/*
 * Fans each note out to the matching endpoints and feeds the delivery queue. track() builds and
 * enqueues the requests, and the queue calls back into mayRequestLeave() to learn whether one may
 * go. Contexts report activation and deactivation, which turn into screen views through the same
 * track(). Construction has two steps: the constructor registers the default endpoint, then make()
 * adds the queue and the consent and quit callbacks, which need a weak pointer to the finished
 * object.
 */
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>

#include "AnalyticsTracking/Sources/Configuration/TrackerConfiguration.h"
#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Delivery/AnalyticsDeliveryQueue.h"
#include "AnalyticsTracking/Sources/Notes/AppViewAnalyticsNote.h"
#include "platform/error/EscapedText.h"

namespace quorin {

std::shared_ptr<AnalyticsTracker> AnalyticsTracker::make(std::shared_ptr<const TrackerConfiguration> defaultConfig,
                                                         Environment environment) {
    // Checked before construction, since the constructor reads the user agent from the
    // configuration at once.
    if (!defaultConfig || !environment.transport) {
        std::fprintf(stderr, "AnalyticsTracker needs a default configuration and a transport\n");
        std::abort();
    }
    std::shared_ptr<AnalyticsTracker> tracker(new AnalyticsTracker(std::move(defaultConfig), std::move(environment)));
    // The tracker owns the queue and the subscription, so a strong pointer in their callbacks
    // would form a cycle and keep it alive for good.
    std::weak_ptr<AnalyticsTracker> weak = tracker;
    tracker->queue_ = std::make_shared<AnalyticsDeliveryQueue>(
        tracker->environment_.transport,
        [weak] {
            auto self = weak.lock();
            // With the tracker gone, the answer is no.
            return self && self->mayRequestLeave();
        },
        [weak](std::string_view line) {
            if (auto self = weak.lock()) self->print(line);
        },
        tracker->environment_.queueCapacity);
    if (tracker->environment_.consent) {
        tracker->consentSubscription_ = tracker->environment_.consent->observeConsent([weak] {
            auto self = weak.lock();
            // The handler is not told the new answer, so it asks; only a no needs action.
            if (self && !self->environment_.consent->userInformationProcessingConsentGiven()) {
                self->queue_->dropWaiting("consent withdrawn");
            }
        });
    }
    if (QCoreApplication::instance() != nullptr) {
        // quitWatcher_ is the connection's context object: Qt disconnects when it is destroyed
        // with the tracker.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &tracker->quitWatcher_, [weak] {
            if (auto self = weak.lock()) self->shutdown();
        });
    }
    return tracker;
}

AnalyticsTracker::AnalyticsTracker(std::shared_ptr<const TrackerConfiguration> defaultConfig, Environment environment)
    : environment_(std::move(environment)), userAgent_(defaultConfig->userAgentString()) {
    // Filled in here so that print() can call the output without testing it. fwrite takes the
    // length because a string_view need not end in a null character.
    if (!environment_.standardOutput) {
        environment_.standardOutput = [](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        };
    }
    // Comes last because the move empties the pointer that userAgent_ was read from. No filter is
    // set for the default endpoint.
    add(std::move(defaultConfig));
}

AnalyticsTracker::~AnalyticsTracker() = default;

const kv::PropertyTable& AnalyticsTracker::propertyTable() const {
    // One table serves all trackers; the setters pass the same property names to assign().
    static const auto table = kv::PropertyTableBuilder<AnalyticsTracker>()
                                  .computed<bool>("shouldPrintEvents", &AnalyticsTracker::shouldPrintEvents,
                                                  &AnalyticsTracker::setShouldPrintEvents)
                                  .computed<bool>("shouldSendRequests", &AnalyticsTracker::shouldSendRequests,
                                                  &AnalyticsTracker::setShouldSendRequests)
                                  .build();
    return table;
}

void AnalyticsTracker::setShouldPrintEvents(bool value) {
    assign("shouldPrintEvents", shouldPrintEvents_, value);
}

void AnalyticsTracker::setShouldSendRequests(bool value) {
    assign("shouldSendRequests", shouldSendRequests_, value);
    // queue_ is null until make() has set it.
    if (!value && queue_) queue_->dropWaiting("sending switched off");
}

void AnalyticsTracker::add(std::shared_ptr<const TrackerConfiguration> config, std::optional<std::string> hitType,
                           std::optional<std::string> category, std::optional<std::string> screenName) {
    configInfos_.push_back({std::move(config), std::move(hitType), std::move(category), std::move(screenName)});
}

std::vector<std::shared_ptr<const TrackerConfiguration>> AnalyticsTracker::configurations(const BaseAnalyticsNote& note) const {
    std::vector<std::shared_ptr<const TrackerConfiguration>> matching;
    for (const auto& info : configInfos_) {
        // A configuration registered under two filters that both match is listed twice, and so
        // gets the note twice.
        if (note.matches(info)) matching.push_back(info.config);
    }
    return matching;
}

bool AnalyticsTracker::mayRequestLeave() const {
    // Read anew on each call, so a request queued under an earlier answer is judged by the current
    // one.
    return shouldSendRequests_ && environment_.consent && environment_.consent->userInformationProcessingConsentGiven();
}

void AnalyticsTracker::track(const std::shared_ptr<const BaseAnalyticsNote>& note) {
    if (!note) return;
    if (shouldSendRequests_) {
        // Read once per note, so each endpoint is told the same screen and language.
        const DeviceFacts device{environment_.screenFacts(), environment_.preferredLanguage()};
        const AnalyticsOutput output = [this](std::string_view line) { print(line); };
        for (const auto& config : configurations(*note)) {
            // Skips this endpoint only; the others may still take the optional note.
            if (config->sendsRequiredHitsOnly() && note->deliveryPreference() == AnalyticsDeliveryPreference::optional) {
                continue;
            }
            http::HttpRequest request = note->urlRequest(*config, device, output);
            request.headers.push_back({"User-Agent", QByteArray::fromStdString(userAgent_)});
            // Only the status of a hit is read: its body is not worth a decompression.
            request.headers.push_back({"Accept-Encoding", "identity"});
            request.timeout = environment_.requestTimeout;
            queue_->enqueue(std::move(request));
        }
    }
    // Printing and logging do not depend on sending: they also happen when it is off or when no
    // endpoint matched.
    if (shouldPrintEvents_) print("Tracking Event " + note->description());
    if (logger_) logger_->logEvent(note);
}

void AnalyticsTracker::print(std::string_view line) const {
    environment_.standardOutput(escapeLineText(line));
}

std::shared_ptr<AnalyticsContext> AnalyticsTracker::context(const std::string& name) {
    // Entries are not removed, so a name keeps giving the same context for as long as the tracker
    // lives.
    if (auto found = contextsByName_.find(name); found != contextsByName_.end()) return found->second;
    auto context = AnalyticsContext::make(name, shared_from_this());
    contextsByName_.emplace(name, context);
    return context;
}

void AnalyticsTracker::contextDidActivate(const std::shared_ptr<AnalyticsContext>& context) {
    currentContext_ = context;
    trackScreenIfChanged(context->topScreen());
}

void AnalyticsTracker::contextDidDeactivate(const std::shared_ptr<AnalyticsContext>& context) {
    // Contexts may overlap: if B activates before A deactivates, B is already current, so A's
    // leaving must not clear it and B's top screen is checked again instead.
    if (currentContext_ == context) {
        currentContext_.reset();
        return;
    }
    if (currentContext_) trackScreenIfChanged(currentContext_->topScreen());
}

void AnalyticsTracker::trackScreenIfChanged(const std::optional<AnalyticsScreen>& screen) {
    if (!screen) return;
    // Views of Main, Main, Settings send two hits. The last screen outlives its context, so coming
    // back to the same screen sends nothing.
    if (previousScreen_ && *previousScreen_ == *screen) return;
    BaseAnalyticsNote::Fields fields;
    fields.screen = screen;
    fields.isTest = screen->isTest;
    track(std::make_shared<AppViewAnalyticsNote>(AppViewAnalyticsNote::Segue::Switch, std::move(fields)));
    // Remembered even while sending is off, so switching it on does not report the current screen
    // again.
    previousScreen_ = screen;
}

void AnalyticsTracker::shutdown() {
    // Needs no null test, as make() sets the queue before handing the tracker out.
    queue_->dropWaiting("quitting");
}

std::size_t AnalyticsTracker::waitingRequestCount() const {
    return queue_->waitingCount();
}

std::size_t AnalyticsTracker::requestsInFlightCount() const {
    return queue_->inFlightCount();
}

}  // namespace quorin
