/*
 * Keeps one context's stack of screens and turns stack moves, events and timings into work for the
 * tracker. Pushes and pops build their screen view notes here, while a replaced top screen is
 * handed to the tracker as a bare screen. Contexts must be owned by a shared_ptr, as make()
 * arranges, because screens and activation calls refer back to the context.
 */
#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"

#include <atomic>

#include "AnalyticsTracking/Sources/Notes/AppViewAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/TimingAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTrackingError.h"

namespace quorin {

namespace {

// Starts at 1, so the first contexts never share the 0 of a default-built AnalyticsScreen.
std::uint64_t nextContextIdentity() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

// The note takes its test flag from the screen, so popping back to a test screen also gives a test
// note.
std::shared_ptr<AppViewAnalyticsNote> screenView(const AnalyticsScreen& screen, AppViewAnalyticsNote::Segue segue) {
    BaseAnalyticsNote::Fields fields;
    fields.screen = screen;
    fields.isTest = screen.isTest;
    return std::make_shared<AppViewAnalyticsNote>(segue, std::move(fields));
}

}  // namespace

AnalyticsContext::AnalyticsContext(std::string name, std::weak_ptr<AnalyticsTracker> tracker)
    : name_(std::move(name)), identity_(nextContextIdentity()), tracker_(std::move(tracker)) {}

std::shared_ptr<AnalyticsContext> AnalyticsContext::make(std::string name, const std::shared_ptr<AnalyticsTracker>& tracker) {
    std::shared_ptr<AnalyticsContext> context(new AnalyticsContext(std::move(name), tracker));
    // Has to wait until the shared_ptr exists: makeScreen uses weak_from_this(), which would still
    // be empty inside the constructor.
    context->replaceTopScreen(context->makeScreen(context->name_, false), false);
    return context;
}

AnalyticsScreen AnalyticsContext::makeScreen(const std::string& name, bool isTest) {
    return {name, identity_, weak_from_this(), isTest};
}

void AnalyticsContext::setIsActive(bool active) {
    // Only a real change reaches the tracker: calling activate() twice notifies once. The flag is
    // set before the call, and also when the tracker is gone.
    if (active == isActive_) return;
    isActive_ = active;
    auto tracker = tracker_.lock();
    if (!tracker) return;
    if (active) {
        tracker->contextDidActivate(shared_from_this());
    } else {
        tracker->contextDidDeactivate(shared_from_this());
    }
}

std::optional<AnalyticsScreen> AnalyticsContext::topScreen() const {
    if (screens_.empty()) return std::nullopt;
    return screens_.back();
}

std::optional<std::string> AnalyticsContext::currentScreenName() const {
    if (screens_.empty()) return std::nullopt;
    return screens_.back().name;
}

void AnalyticsContext::setCurrentScreenName(const std::optional<std::string>& name) {
    if (name) {
        replaceTopScreen(makeScreen(*name, false), true);
    } else {
        replaceTopScreen(std::nullopt, false);
    }
}

void AnalyticsContext::replaceTopScreen(const std::optional<Screen>& screen, bool notify) {
    // Equality ignores the test flag, so a screen with the top's name changes nothing, not even
    // that flag, and sends nothing.
    if (!screens_.empty() && screen && *screen == screens_.back()) return;
    if (screens_.empty() && !screen) return;
    // Pop then push keeps the depth: [A, B] given C becomes [A, C], and given none becomes [A]. On
    // an empty stack the screen becomes the first entry.
    if (!screens_.empty()) screens_.pop_back();
    if (screen) screens_.push_back(*screen);
    if (!notify) return;
    if (auto tracker = tracker_.lock()) tracker->trackScreenIfChanged(screen);
}

void AnalyticsContext::switchScreen(const std::string& name, bool isTest) {
    replaceTopScreen(makeScreen(name, isTest), true);
}

void AnalyticsContext::pushScreen(const std::string& name, bool isTest) {
    const Screen screen = makeScreen(name, isTest);
    // There is no equality check here: pushing the top's name again adds a second entry and sends
    // another view.
    screens_.push_back(screen);
    if (auto tracker = tracker_.lock()) tracker->track(screenView(screen, AppViewAnalyticsNote::Segue::Push));
}

Result<std::string> AnalyticsContext::popScreen() {
    if (screens_.empty()) return AnalyticsTrackingError::make(AnalyticsTrackingError::screenStackIsEmpty);
    // Popping [A, B] sends a view of A and returns "A"; popping [A] empties the stack, sends
    // nothing and returns lastScreenPopped.
    screens_.pop_back();
    if (screens_.empty()) return AnalyticsTrackingError::make(AnalyticsTrackingError::lastScreenPopped);
    const Screen& top = screens_.back();
    if (auto tracker = tracker_.lock()) tracker->track(screenView(top, AppViewAnalyticsNote::Segue::PopTo));
    return top.name;
}

void AnalyticsContext::trackEvent(EventFields event) {
    auto tracker = tracker_.lock();
    if (!tracker) return;
    BaseAnalyticsNote::Fields fields;
    fields.screen = topScreen();
    fields.customDimensions = std::move(event.customDimensions);
    fields.customMetrics = std::move(event.customMetrics);
    fields.isTest = event.isTest;
    fields.deliveryPreference = event.required ? AnalyticsDeliveryPreference::required : AnalyticsDeliveryPreference::optional;
    tracker->track(std::make_shared<EventAnalyticsNote>(
        EventAnalyticsNote::Event{std::move(event.category), std::move(event.action), std::move(event.label), event.value,
                                  std::move(event.additionalText)},
        std::move(fields)));
}

void AnalyticsContext::trackTiming(TimingFields timing) {
    auto tracker = tracker_.lock();
    if (!tracker) return;
    BaseAnalyticsNote::Fields fields;
    fields.screen = topScreen();
    fields.customDimensions = std::move(timing.customDimensions);
    fields.customMetrics = std::move(timing.customMetrics);
    fields.isTest = timing.isTest;
    // TimingFields has no such choice, so timings also reach endpoints that take required hits
    // only.
    fields.deliveryPreference = AnalyticsDeliveryPreference::required;
    tracker->track(std::make_shared<TimingAnalyticsNote>(
        TimingAnalyticsNote::Timing{std::move(timing.category), std::move(timing.variable), timing.seconds,
                                    std::move(timing.label)},
        std::move(fields)));
}

void AnalyticsContext::trackTiming(TimingFields timing, Date start, Date end) {
    // Overwrites any seconds the caller set and keeps fractions: times 1500 ms apart give 1.5.
    timing.seconds = std::chrono::duration<double>(end - start).count();
    trackTiming(std::move(timing));
}

}  // namespace quorin
