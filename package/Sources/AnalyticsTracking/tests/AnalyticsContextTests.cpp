/*
 * Drives the contexts of a real tracker, built by TrackerRig, and checks their screen stacks, the
 * notes that reach the logger and the requests that reach the transport. Most tests change a stack
 * and then compare the complete list of screen views so far, so an unexpected extra view fails
 * them as surely as a missing one. The fixture is rebuilt for each test, which keeps registered
 * contexts and the last reported screen from leaking between them.
 */
#include <gtest/gtest.h>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Notes/AppViewAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTrackingError.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"

namespace quorin {
namespace {

using testing::TestConfiguration;
using testing::TrackerRig;

// "<hitType> <segue> <screen>[ test]" of each note the logger got.
std::vector<std::string> screenViews(const testing::RecordingNotesLogger& logger) {
    std::vector<std::string> views;
    for (const auto& note : logger.notes) {
        const auto* view = dynamic_cast<const AppViewAnalyticsNote*>(note.get());
        // Events and timings fail the cast and are skipped. A view that passes must carry a
        // screen, because its optional is dereferenced below.
        if (!view) continue;
        views.push_back(view->segueName() + " " + view->screen()->name + (view->isTest() ? " test" : ""));
    }
    return views;
}

// The two references point into objects the rig holds, so rig has to stay the first member. After
// rig.tracker.reset() the tracker reference must not be used, while logger stays valid because the
// rig owns it separately.
class AnalyticsContextTests : public ::testing::Test {
protected:
    TrackerRig rig{TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    AnalyticsTracker& tracker = *rig.tracker;
    const testing::RecordingNotesLogger& logger = *rig.logger;
};

TEST_F(AnalyticsContextTests, ATrackerStartsWithItsDefaultEndpointUnfilteredAndAddsOthersAfterIt) {
    ASSERT_EQ(tracker.configInfos().size(), 1u);
    const ConfigInfo& first = tracker.configInfos()[0];
    EXPECT_EQ(first.config->endpointURL(), QUrl("https://collect.example.net/collect"));
    EXPECT_FALSE(first.hitType || first.category || first.screenName);
    // The same configuration is registered a second time, now with a hit type filter. Both entries
    // stay, in the order they were added.
    tracker.add(first.config, "timing");
    ASSERT_EQ(tracker.configInfos().size(), 2u);
    EXPECT_EQ(tracker.configInfos()[1].hitType, "timing");
    EXPECT_FALSE(tracker.shouldPrintEvents());
    EXPECT_TRUE(tracker.shouldSendRequests());
}

TEST_F(AnalyticsContextTests, ANewContextStartsOnItsRootScreenSilentlyAndIsRegisteredOnce) {
    auto context = tracker.context("Preferences");
    EXPECT_EQ(context->currentScreenName(), "Preferences");
    EXPECT_FALSE(context->isActive());
    // This compares shared pointers, so the second lookup has to return the very same object and
    // not an equal one.
    EXPECT_EQ(tracker.context("Preferences"), context);
    EXPECT_TRUE(logger.notes.empty());
}

TEST_F(AnalyticsContextTests, ActivationSendsTheRootScreenOnceAndDeactivatingTheCurrentContextSendsNothing) {
    auto context = tracker.context("Main");
    context->activate();
    EXPECT_EQ(screenViews(logger), std::vector<std::string>{"switch Main"});
    EXPECT_EQ(tracker.currentContext(), context);
    context->deactivate();
    EXPECT_EQ(tracker.currentContext(), nullptr);
    // Main was the last screen reported, so neither coming back to it nor repeating the call adds
    // a view.
    context->activate();
    context->activate();
    EXPECT_EQ(screenViews(logger), std::vector<std::string>{"switch Main"});

    // Deactivating another context re-reports the current one's top screen, unless it was the last.
    auto other = tracker.context("Other");
    other->setIsActive(true);
    // The final list holds one "switch Other" and no second "switch Main", so this deactivation
    // reports nothing.
    other->setIsActive(false);
    // Deactivating Other leaves no current context; the tracker does not fall back to Main.
    EXPECT_EQ(tracker.currentContext(), nullptr);
    context->activate();  // already active: nothing
    EXPECT_EQ(screenViews(logger), (std::vector<std::string>{"switch Main", "switch Other"}));
}

TEST_F(AnalyticsContextTests, SwitchingToTheTopScreenDoesNothingAndToAnotherSendsASwitchViewWithTheCallersTestFlag) {
    auto context = tracker.context("Main");
    context->switchScreen("Main", false);
    EXPECT_TRUE(logger.notes.empty());
    context->switchScreen("Results", true);
    EXPECT_EQ(context->currentScreenName(), "Results");
    EXPECT_EQ(screenViews(logger), std::vector<std::string>{"switch Results test"});
    // A switch replaces the top screen, where a push would have left two screens on the stack.
    ASSERT_EQ(context->screens().size(), 1u);
}

TEST_F(AnalyticsContextTests, PushingSendsAPushViewEvenWhenInactiveAndASwitchToTheSameNameOnlyElsewhere) {
    auto context = tracker.context("Main");
    context->pushScreen("Scan", false);
    // Scan is already on top of this context, so nothing is sent. The next line sends a view for
    // the same name because it belongs to another context.
    context->switchScreen("Scan", false);
    tracker.context("Other")->switchScreen("Scan", false);
    EXPECT_EQ(screenViews(logger), (std::vector<std::string>{"push Scan", "switch Scan"}));
    // The pointer returned for Other was a temporary, so the context is alive here only because
    // the tracker still holds it.
    EXPECT_FALSE(tracker.previousScreen()->context.expired());
    EXPECT_EQ(tracker.previousScreen()->contextIdentity, tracker.context("Other")->identity());
}

TEST_F(AnalyticsContextTests, PoppingReturnsTheNewTopOrFailsWithTheStackErrors) {
    auto context = tracker.context("Main");
    context->pushScreen("First", false);
    context->pushScreen("Second", false);
    auto popped = context->popScreen();
    ASSERT_TRUE(popped.ok());
    // The result is the screen that is uncovered, not the one removed: Main, First, Second becomes
    // Main, First.
    EXPECT_EQ(*popped, "First");
    EXPECT_EQ(screenViews(logger).back(), "poped to First");

    auto fresh = tracker.context("Fresh");
    // The count is taken before both failing pops, so the last check proves that neither of them
    // sent a note.
    const std::size_t before = logger.notes.size();
    // The only screen is removed although the call reports an error. That is why the name is gone
    // afterwards and the next pop finds an empty stack, with a different code.
    auto last = fresh->popScreen();
    ASSERT_FALSE(last.ok());
    EXPECT_TRUE(last.error().is(AnalyticsTrackingError::kDomain, -31002));
    EXPECT_FALSE(fresh->currentScreenName().has_value());
    auto empty = fresh->popScreen();
    ASSERT_FALSE(empty.ok());
    EXPECT_TRUE(empty.error().is(AnalyticsTrackingError::kDomain, -31001));
    EXPECT_EQ(logger.notes.size(), before);
}

TEST_F(AnalyticsContextTests, ClearingTheScreenNameEmptiesTheStackAndLaterEventsHaveNoScreen) {
    auto context = tracker.context("Main");
    context->setCurrentScreenName(std::nullopt);
    EXPECT_FALSE(context->currentScreenName().has_value());
    context->trackEvent({"Scan", "Start"});
    // The event is the only note, which also shows that clearing the name sent none.
    ASSERT_EQ(logger.notes.size(), 1u);
    EXPECT_FALSE(logger.notes[0]->screen().has_value());
    // Item 0 is the hit type, so the screen name is at index 1.
    EXPECT_EQ(logger.notes[0]->urlQueryItems()[1], (UrlQueryItem{"cd", "undefined"}));
    context->setCurrentScreenName("Results");
    EXPECT_EQ(screenViews(logger), std::vector<std::string>{"switch Results"});
}

TEST_F(AnalyticsContextTests, OptionalEventsSkipRequiredOnlyEndpointsAndTimingsAlwaysGo) {
    TrackerRig requiredOnly(TestConfiguration::get(QUrl("https://collect.example.net/collect"), /*requiredOnly=*/true));
    auto context = requiredOnly.tracker->context("Main");
    context->trackEvent({"Scan", "Optional", {}, {}, {}, {}, {}, false, /*required=*/false});
    EXPECT_TRUE(requiredOnly.transport->requests.empty());
    // The timing goes out although the endpoint takes required hits only. As it is the single
    // request, the event before it added none.
    context->trackTiming({"Scan", "Duration", 1.5});
    ASSERT_EQ(requiredOnly.transport->requests.size(), 1u);
    // 1.5 seconds become 1500 milliseconds.
    EXPECT_TRUE(requiredOnly.transport->requests[0].url.toEncoded().contains("utt=1500"));
}

TEST_F(AnalyticsContextTests, WithoutAConsentAnswerNothingIsSentButNotesAreStillLogged) {
    auto transport = std::make_shared<testing::RecordingTransport>();
    // The rig always supplies a consent object, so this tracker is put together by hand and
    // environment.consent is left unset.
    AnalyticsTracker::Environment environment;
    environment.transport = transport;
    environment.standardOutput = [](std::string_view) {};
    auto silent = AnalyticsTracker::make(TestConfiguration::get(QUrl("https://collect.example.net/collect")), environment);
    auto notes = std::make_shared<testing::RecordingNotesLogger>();
    silent->setLogger(notes);
    silent->context("Main")->trackEvent({"Scan", "Start"});
    EXPECT_TRUE(transport->requests.empty());
    // Nothing waits in the queue either, so the request was dropped and not held back for a later
    // answer.
    EXPECT_EQ(silent->waitingRequestCount(), 0u);
    EXPECT_EQ(notes->notes.size(), 1u);
}

TEST_F(AnalyticsContextTests, ScreensCompareByTheirContextAndAreEqualOnlyForTheSameContextAndName) {
    auto registered = tracker.context("Main");
    // make() builds a context without registering it, which gives two contexts of the same name
    // with different identities.
    auto unregistered = AnalyticsContext::make("Main", rig.tracker);
    EXPECT_NE(registered->identity(), unregistered->identity());
    EXPECT_FALSE(*registered->topScreen() == *unregistered->topScreen());
    EXPECT_TRUE(*registered->topScreen() == *tracker.context("Main")->topScreen());
}

TEST_F(AnalyticsContextTests, AContextOutlivingItsTrackerSendsNothingAndAScreenDoesNotKeepItsContext) {
    std::weak_ptr<AnalyticsContext> weakContext;
    {
        auto context = AnalyticsContext::make("Transient", rig.tracker);
        context->activate();
        weakContext = context;
    }
    // The tracker's current context and last screen keep the context as long as it is current.
    tracker.context("Main")->activate();
    // The logger still holds the note sent for Transient. The context can expire all the same,
    // because the screen inside that note refers to it only weakly.
    EXPECT_TRUE(weakContext.expired());

    auto orphan = AnalyticsContext::make("Orphan", rig.tracker);
    // From here the context has no tracker to report to. The calls below must neither crash nor
    // add notes.
    rig.tracker.reset();
    orphan->activate();
    orphan->pushScreen("Screen", false);
    orphan->trackEvent({"Scan", "Start"});
    orphan->trackTiming({"Scan", "Duration", 1});
    // The stack itself works without a tracker: Screen was pushed on Orphan, so popping returns
    // Orphan.
    EXPECT_EQ(orphan->popScreen().value(), "Orphan");
    EXPECT_EQ(logger.notes.size(), 2u);  // the two activations above
}

}  // namespace
}  // namespace quorin
