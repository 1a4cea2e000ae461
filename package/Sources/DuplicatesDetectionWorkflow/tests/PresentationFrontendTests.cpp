/*
 * Checks how the presentation frontend picks a phase, brings its screen to the window and passes
 * on notifications, questions and errors. The current phase is derived from the session, the state
 * and the model, while the presented phase belongs to the screen really on view, so the two can
 * differ. A requested screen waits until the workflow has loaded, is then suggested to the window,
 * and is presented when the window calls its ready block. The recording window keeps these calls
 * as strings, and settle() runs the queued turns between the steps. Many tests depend on whether
 * state is set before or after finishLoading().
 */
#include <gtest/gtest.h>

#include <set>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"

using namespace frontendtest;

namespace {

using Strings = std::vector<std::string>;

// Records the screens the router announces to its listeners.
class ScreenSwitchListener final : public DuplicatesDetectionRouterListner {
public:
    void didSwitchToScreen(const std::shared_ptr<const BaseDuplicatesDetectionScreen>& screen, Router&) override {
        // A null screen is legal here and is noted as "none".
        switched.push_back(screen ? screen->name() : "none");
    }
    Strings switched;
};

// Completion is asked first because a pending request has no result to look at. A pending request,
// a successful one and one that failed for another reason all give false.
bool failedAsCancelled(const dispatch::Future<void>& request) {
    return request.isCompleted() && !request.result()->ok() && dispatch::isCancellation(request.result()->error());
}

// Three large copies: more than the 2 GB that make the next-day reminder due.
const std::vector<std::vector<SizedCopy>> kLargeGroup{{{"a.mov", 1'200'000'000}, {"b.mov", 1'200'000'000}, {"c.mov", 1'200'000'000}}};
// Far below the reminder's 2 GB, for tests that only need some results to show.
const std::vector<std::vector<SizedCopy>> kSmallGroup{{{"a.jpg", 10}, {"b.jpg", 20}}};

class PresentationFrontendTests : public FrontendFixture {
protected:
    std::string nameOf(const PresentationFrontend::ScreenPtr& screen) const { return RecordingFrontendDelegate::nameOf(screen); }
    PresentationFrontend::ScreenPtr loadingScreen() const { return presentation->loadingStatePhase()->loadingScreen(); }
    PresentationFrontend::ScreenPtr locationsScreen() const { return presentation->locationsSelectionPhase()->currentScreen(); }
    // The stored scan shown, its state the frontend's, the workflow loaded and the window's answers in.
    void showScanWithState(const std::vector<std::vector<SizedCopy>>& groups) {
        // The scan and its state come before the loading ends, so the first screen handed to the
        // window is already that of the results.
        showStoredScan(groups);
        makeFrontend();
        presentation->setState(session->presentersState());
        finishLoading();
    }
};

// Walks through the order of precedence: restoring beats a running cleaner, a cleaner beats the
// review of clean results, and that review beats the plain results. Without results, a running
// detection decides between scanning progress and the choice of locations.
TEST_F(PresentationFrontendTests, TheCurrentPhaseFollowsTheSessionAndIsAnnouncedAtEachStep) {
    makeFrontend();
    std::vector<PresentationFrontend::PhasePtr> announced;
    // The observer first gets the present value, which is why the expected list opens with the
    // locations phase. Distinct values drop only a repeat of the value just before, so a phase may
    // come back later.
    auto observation = kv::ObservationSession::start(*presentation, PresentationFrontend::kCurrentPhaseKey, {.distinctValues = true},
                                                     [&announced](const kv::AnyValue& value) {
                                                         announced.push_back(*value.as<PresentationFrontend::PhasePtr>());
                                                     });
    const auto& f = *presentation;
    EXPECT_EQ(f.currentPhase(), f.locationsSelectionPhase()) << "no session";

    showStoredScan(kSmallGroup);
    // Set on the session's state while the frontend has no state yet, so the phase must not react
    // until setState() below.
    session->presentersState()->setReviewingCleanResults(true);
    EXPECT_EQ(f.currentPhase(), f.scanResultsPhase()) << "results: the session's state counts once it is the frontend's";
    presentation->setState(session->presentersState());
    EXPECT_EQ(f.currentPhase(), f.cleanResultsPhase()) << "results while the clean results are reviewed";
    select({2});
    ASSERT_TRUE(session->startCleaning().ok());
    EXPECT_EQ(f.currentPhase(), f.cleaningProgressPhase()) << "a cleaner beats reviewing the clean results";
    model->setIsRestoring(true);
    EXPECT_EQ(f.currentPhase(), f.loadingStatePhase()) << "restoring beats a running cleaner";
    model->setIsRestoring(false);

    // Drops the old state, which still says that clean results are reviewed. The cleaner is still
    // running at this point, so the phase stays as it was and nothing new is announced.
    presentation->setState(nullptr);
    showSession(true);
    EXPECT_EQ(f.currentPhase(), f.locationsSelectionPhase()) << "no results and no detection";
    ASSERT_TRUE(session->startDetection().ok());
    EXPECT_EQ(f.currentPhase(), f.scanningProgressPhase()) << "no results while a detection runs";

    // Eight entries, one per real change. The cleaning phase appears twice because restoring came
    // in between.
    const std::vector<PresentationFrontend::PhasePtr> expected{f.locationsSelectionPhase(), f.scanResultsPhase(), f.cleanResultsPhase(),
                                                               f.cleaningProgressPhase(),   f.loadingStatePhase(), f.cleaningProgressPhase(),
                                                               f.locationsSelectionPhase(), f.scanningProgressPhase()};
    EXPECT_EQ(announced, expected);
}

TEST_F(PresentationFrontendTests, OfTwoRequestsBeforeLoadingOnlyTheSecondIsSuggestedAndTheFirstFailsAsCancelled) {
    makeFrontend();
    const auto first = loadingScreen();
    const auto second = presentation->scanningProgressPhase()->currentScreen();
    // Requested while the workflow is still loading, so it is only remembered. The second request
    // takes its place, and the first must then fail instead of staying open for ever.
    auto firstRequest = presentation->requestPresentedScreen(first);
    auto secondRequest = presentation->requestPresentedScreen(second);
    settle();
    EXPECT_TRUE(window->calls.empty()) << "nothing is suggested before the workflow has loaded";
    EXPECT_FALSE(firstRequest.isCompleted());

    finishLoading();
    // The current phase is still the choice of locations, as there is no session, yet its screen
    // is not suggested: an explicit request goes first.
    EXPECT_EQ(window->calls, (Strings{"suggest " + nameOf(second), "change none -> " + nameOf(second)}));
    EXPECT_TRUE(failedAsCancelled(firstRequest));
    ASSERT_TRUE(secondRequest.isCompleted());
    EXPECT_TRUE(secondRequest.result()->ok());
    EXPECT_EQ(presentation->presentedScreen(), second);
    // Follows from the presented screen, not from currentPhase(), which would be the locations
    // phase here.
    EXPECT_EQ(presentation->presentedPhase(), presentation->scanningProgressPhase());
    EXPECT_EQ(router->validator(), second);
}

TEST_F(PresentationFrontendTests, AStaleOrCancelledReadyCallPresentsNothingAndTheShownScreenIsNotAskedForAgain) {
    // The window keeps the ready blocks instead of calling them, so the test decides when each
    // hand-over ends and can slip a newer request in between.
    window->holdsReadyBlocks = true;
    makeFrontend();
    finishLoading();
    const auto locations = locationsScreen();
    ASSERT_EQ(window->calls, Strings{"suggest " + nameOf(locations)});

    // A newer request while the window prepares the older screen.
    presentation->requestPresentedScreen(loadingScreen());
    settle();
    ASSERT_EQ(window->readyBlocks.size(), 2u);
    // Runs the block of the older locations screen along with the newer one. Only the newer
    // matches the pending request, so a single change is recorded.
    window->runReadyBlocks();
    settle();
    EXPECT_EQ(presentation->presentedScreen(), loadingScreen());
    EXPECT_EQ(window->callsStartingWith("change"), Strings{"change none -> " + nameOf(loadingScreen())});

    // None cancels the request the window is preparing.
    auto cancelled = presentation->requestPresentedScreen(locations);
    settle();
    // Asking for no screen withdraws the pending request but leaves the shown screen alone. The
    // ready block that runs next finds nothing to present.
    presentation->requestPresentedScreen(nullptr);
    window->runReadyBlocks();
    settle();
    EXPECT_EQ(presentation->presentedScreen(), loadingScreen());
    EXPECT_EQ(window->callsStartingWith("change").size(), 1u);
    EXPECT_FALSE(cancelled.result()->ok()) << "its ready call came too late";

    // The screen on view, nothing pending, and none with nothing pending: no request at all.
    const auto suggestionsBefore = window->callsStartingWith("suggest").size();
    // Completed on return, without a settle() before the check: there is nothing to hand over, so
    // the request does not go through the window.
    EXPECT_TRUE(presentation->requestPresentedScreen(loadingScreen()).isCompleted());
    EXPECT_TRUE(presentation->requestPresentedScreen(nullptr).isCompleted());
    settle();
    EXPECT_EQ(window->callsStartingWith("suggest").size(), suggestionsBefore);
}

TEST_F(PresentationFrontendTests, TheSameScreenSetAgainRunsItsHooksAndTellsTheWindowButNotThePhase) {
    auto switches = std::make_shared<ScreenSwitchListener>();
    router->addListner(switches);
    showStoredScan(kSmallGroup);
    makeFrontend();
    presentation->setState(session->presentersState());
    const auto& phase = presentation->scanResultsPhase();
    // Made detailed before the loading ends, so the detailed screen replaces the brief one while
    // the request is still waiting.
    phase->setDetailed(true);
    finishLoading();
    const auto detailed = presentation->presentedScreen();
    ASSERT_EQ(nameOf(detailed), DetailedScanResultsScreen::kName);
    EXPECT_EQ(window->callsStartingWith("suggest"), Strings{"suggest " + nameOf(detailed)}) << "the brief screen was superseded";

    // Serves as a marker: the phase empties its filter when it resigns, so a string that survives
    // proves that the phase stayed active.
    phase->setFilteringString("photo");
    std::vector<bool> toolbar;
    // Only new values are heard, without the present one, so the list holds just what the repeated
    // presentation causes: false on resigning, true on becoming active.
    auto toolbarObservation = detailed->observe("showsScanResultsToolbarItems", kv::kObserveNew, [&toolbar](const kv::Change& change) {
        toolbar.push_back(*change.newValue.as<bool>());
    });
    int phaseActivations = 0;
    // The phase offers its reminder info on activation, so a change of this key is used to count
    // activations.
    auto activationObservation = phase->observe(ScanResultsPhase::kNextDayCleanupReminderInfoKey, kv::kObserveNew,
                                                [&phaseActivations](const kv::Change&) { ++phaseActivations; });
    // Presenting the screen during loading has already been announced, and that entry must not mix
    // with the one expected below.
    switches->switched.clear();

    // Presents directly, without a request or a suggestion to the window. Setting the screen
    // already on view is not skipped, unlike requesting it.
    presentation->setPresentedScreen(detailed);
    EXPECT_EQ(toolbar, (std::vector<bool>{false, true})) << "the screen resigned and became active again";
    EXPECT_EQ(window->calls.back(), "change " + nameOf(detailed) + " -> " + nameOf(detailed));
    EXPECT_EQ(switches->switched, Strings{DetailedScanResultsScreen::kName});
    EXPECT_EQ(phaseActivations, 0);
    EXPECT_EQ(phase->filteringString(), "photo") << "the phase did not resign";

    // This screen belongs to another phase, so now the phase resigns together with its screen.
    presentation->setPresentedScreen(loadingScreen());
    EXPECT_EQ(phase->filteringString(), "") << "leaving the phase resigns it";
    EXPECT_EQ(presentation->presentedPhase(), presentation->loadingStatePhase());
    router->removeListner(switches);
}

TEST_F(PresentationFrontendTests, AStateChangeWhileAHandOverIsPendingPresentsTheNewerPhasesScreenWithTheNewState) {
    showStoredScan(kSmallGroup);
    window->holdsReadyBlocks = true;
    makeFrontend();
    presentation->setState(session->presentersState());
    finishLoading();
    ASSERT_EQ(window->calls, Strings{"suggest " + nameOf(presentation->scanResultsPhase()->currentScreen())});

    // A separate state object, not a change to the old one, so that the pointer comparison at the
    // end shows that each phase was moved to the new state.
    auto reviewing = PresentersState::make();
    reviewing->setReviewingCleanResults(true);
    presentation->setState(reviewing);
    settle();
    const auto cleanResults = presentation->cleanResultsPhase()->currentScreen();
    // Two hand-overs are open, the results screen's and the newer one's. Running both blocks must
    // present only the last.
    ASSERT_EQ(window->readyBlocks.size(), 2u);
    EXPECT_EQ(window->readyBlocks.back().first, cleanResults);
    window->runReadyBlocks();
    settle();
    EXPECT_EQ(presentation->presentedScreen(), cleanResults);
    EXPECT_EQ(window->callsStartingWith("change"), Strings{"change none -> " + nameOf(cleanResults)});
    // Goes through all the phases, not just the presented one, since a phase shown later must not
    // keep the old state.
    for (const auto& phase : presentation->phases()) EXPECT_EQ(phase->state(), reviewing) << phase->description();
}

TEST_F(PresentationFrontendTests, WithoutAWindowScreensWaitAndTheQuestionIsAnsweredNoAtOnce) {
    makeFrontend(false);
    finishLoading();
    EXPECT_FALSE(presentation->presentedScreen());
    // Asking again for the waiting screen neither replaces nor cancels it. A cancelled request
    // would count as completed, so the check below rules that out too.
    auto again = presentation->requestPresentedScreen(locationsScreen());
    settle();
    EXPECT_FALSE(again.isCompleted()) << "the same screen is still pending";

    std::optional<bool> answer;
    // There is no settle() before the check: with no window to ask, the answer comes inside the
    // call. No is the cautious answer, as yes would mean removing permanently.
    presentation->askForChangingCleaningOption(FileUrl("/media/stick", true), [&answer](bool permanently) { answer = permanently; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);

    // A window that comes after the workflow has loaded is handed the waiting screen.
    presentation->setDelegate(window);
    settle();
    // The screen was wanted twice, by the phase and by the request, but is suggested only once,
    // and the request completes with that one hand-over.
    EXPECT_EQ(window->calls, (Strings{"suggest " + nameOf(locationsScreen()), "change none -> " + nameOf(locationsScreen())}));
    ASSERT_TRUE(again.isCompleted());
    EXPECT_TRUE(again.result()->ok());
}

TEST_F(PresentationFrontendTests, TheCleaningQuestionReachesTheWindowInALaterTurn) {
    makeFrontend();
    // Set to yes because no is the answer given without a window. A yes can then only come from
    // the window itself.
    window->removesPermanently = true;
    std::optional<bool> answer;
    presentation->askForChangingCleaningOption(FileUrl("/media/stick", true), [&answer](bool permanently) { answer = permanently; });
    EXPECT_FALSE(answer.has_value()) << "never inside the asking call";
    settle();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer);
    EXPECT_EQ(window->callsStartingWith("ask"), Strings{"ask cleaning option /media/stick"});

    // A window gone by the time the question comes up answers no, so the clean does not wait for ever.
    std::optional<bool> late;
    presentation->askForChangingCleaningOption(FileUrl("/media/stick", true), [&late](bool permanently) { late = permanently; });
    // The question is already queued when the window goes. The window must really be destroyed
    // here, so the fixture's pointer has to be its last owner. It would have answered yes, so the
    // no below shows that it was not asked.
    window.reset();
    settle();
    ASSERT_TRUE(late.has_value());
    EXPECT_FALSE(*late);
}

TEST_F(PresentationFrontendTests, PreloadingPresentsAtOnceOnlyWhenNothingIsShown) {
    makeFrontend();
    // Works before the workflow has loaded and needs no settle(): the screen is set within the
    // call.
    presentation->preloadCurrentScreenIfNeeded();
    EXPECT_EQ(presentation->presentedScreen(), locationsScreen());
    EXPECT_TRUE(window->callsStartingWith("suggest").empty()) << "no hand-shake";

    presentation->setPresentedScreen(nullptr);
    // Restoring makes the loading phase the current one, so the second preload has a different
    // screen to bring.
    model->setIsRestoring(true);
    presentation->preloadCurrentScreenIfNeeded();
    EXPECT_EQ(presentation->presentedScreen(), loadingScreen());
    model->setIsRestoring(false);
    // The current phase has moved back to the locations, but a screen is on view, so preloading
    // leaves it there and the presented phase lags behind on purpose.
    presentation->preloadCurrentScreenIfNeeded();
    EXPECT_EQ(presentation->presentedScreen(), loadingScreen());
    EXPECT_EQ(presentation->presentedPhase(), presentation->loadingStatePhase());
}

TEST_F(PresentationFrontendTests, TheSameReminderIsScheduledOnceAndNoneOnlyWithdrawsIt) {
    showScanWithState(kLargeGroup);
    const std::string reminder = NextDayCleanupReminderInfo::kUserNotificationIdentifier;
    ASSERT_EQ(presentation->presentedPhase(), presentation->scanResultsPhase());
    // Loading presents the results phase, whose activation offers the reminder. It is scheduled
    // without removing anything first.
    EXPECT_EQ(notificationCenter->calls, Strings{"schedule " + reminder});
    ASSERT_EQ(notificationCenter->scheduled.size(), 1u);
    EXPECT_GT(notificationCenter->scheduled.front().deliveryDate.value(), clock->wallNow()) << "due the next day";

    // Calls the activation hook by hand. The offer equals the reminder already scheduled, so the
    // notification center must not be called a second time.
    presentation->scanResultsPhase()->willActivate();  // offers the same reminder again
    EXPECT_EQ(notificationCenter->calls.size(), 1u);

    // Plays the part of the system having shown the reminder, so that there is a delivered one to
    // take back as well as a scheduled one.
    notificationCenter->delivered.push_back(notificationCenter->scheduled.front());
    // Once the state says the reminder was delivered, the phase has none to offer. The frontend
    // then removes the scheduled and the delivered one, in that order, and schedules nothing new.
    session->presentersState()->setDidDeliverNextDayCleanupReminder(true);
    EXPECT_EQ(notificationCenter->calls, (Strings{"schedule " + reminder, "remove scheduled " + reminder, "remove delivered " + reminder}));
    EXPECT_TRUE(notificationCenter->scheduled.empty());
}

TEST_F(PresentationFrontendTests, AReminderClickDuringLoadingIsHandledAfterItAndADeliveryIsNot) {
    showStoredScan(kSmallGroup);
    makeFrontend();
    presentation->setState(session->presentersState());
    UserNotification reminder;
    reminder.identifier = NextDayCleanupReminderInfo::kUserNotificationIdentifier;
    // Both the delivery and the click arrive before the workflow has loaded. Nothing may happen
    // yet, and after loading only the click is caught up on.
    notificationRouter->didDeliver(reminder);
    notificationRouter->didActivate(reminder);
    settle();
    EXPECT_FALSE(session->presentersState()->didDeliverNextDayCleanupReminder());
    EXPECT_TRUE(sentEvents().empty());

    finishLoading();
    EXPECT_TRUE(session->presentersState()->didDeliverNextDayCleanupReminder());
    // Exactly one event: the click is not lost or sent twice, and the delivery sends none.
    EXPECT_EQ(sentEvents(), Strings{"Schedule / Cleanup Reminder Notification Clicked"});
    // The cast gives null when the last note is of another kind, and the assertion stops the test
    // before the event is used.
    const auto* event = dynamic_cast<const EventAnalyticsNote*>(analyticsRig.logger->notes.back().get());
    ASSERT_TRUE(event);
    // The fallback differs from the expected text, so a missing label fails while an empty one
    // passes. The value below uses -1 in the same way.
    EXPECT_EQ(event->label().value_or("?"), "");
    EXPECT_EQ(event->value().value_or(-1), 1);
    EXPECT_EQ(event->deliveryPreference(), AnalyticsDeliveryPreference::required);
    std::set<std::int64_t> dimensions;
    // Only the indices are collected. What the dimensions hold is not checked here, and the set
    // makes their order irrelevant.
    for (const auto& [index, value] : event->customDimensions()) dimensions.insert(index);
    EXPECT_EQ(dimensions, (std::set<std::int64_t>{11, 12, 14, 15, 17}));
}

TEST_F(PresentationFrontendTests, TheDerivedKeysFollowTheirSourcesAndAnnounceTheirChanges) {
    makeFrontend();
    std::vector<std::string> heard;
    std::vector<kv::Subscription> subscriptions;
    // The key is captured by value, so each observer goes on reporting its own name after the loop
    // has moved on. The subscriptions are kept in the vector until the test ends.
    for (const char* key : {"isBackgroundMode", "active", "isRestoring", "preparingContent", "undoManager", "duplicatesDetectionSession"}) {
        subscriptions.push_back(presentation->observe(key, kv::kObserveNew, [&heard, key](const kv::Change& change) {
            // Skips announcements that carry the same value as before, so a key counts as heard
            // only after a real change.
            if (change.isChanged()) heard.emplace_back(key);
        }));
    }

    presentation->setIsBackgroundMode(true);
    EXPECT_FALSE(presentation->isBackgroundMode()) << "no state: the write is ignored";
    EXPECT_FALSE(presentation->undoManager());

    showStoredScan(kSmallGroup);
    presentation->setState(session->presentersState());
    // The flag lives in the state and the frontend only passes it on. A write through the frontend
    // shows up in the state, and the write to the state on the next step shows up in the frontend.
    presentation->setIsBackgroundMode(true);
    EXPECT_TRUE(session->presentersState()->isBackgroundMode());
    session->presentersState()->setIsBackgroundMode(false);
    EXPECT_FALSE(presentation->isBackgroundMode());
    // This flag is kept in the analytics context, not in the state.
    presentation->setActive(true);
    EXPECT_TRUE(analytics->context()->isActive());
    EXPECT_TRUE(presentation->active());
    model->setIsRestoring(true);
    EXPECT_TRUE(presentation->isRestoring());
    model->setIsRestoring(false);
    EXPECT_EQ(presentation->undoManager(), session->undoManager());
    EXPECT_EQ(presentation->diagramStatistician(), presentation->scanResultsPhase()->diagramStatistician());
    for (const char* key : {"isBackgroundMode", "active", "isRestoring", "preparingContent", "undoManager", "duplicatesDetectionSession"}) {
        // Asks for at least one announcement per key. How many there were and in what order is
        // left open.
        EXPECT_NE(std::find(heard.begin(), heard.end(), key), heard.end()) << key << " was never announced";
    }

    // Made on first use, the same object from then on; no icon to animate in a test.
    EXPECT_EQ(presentation->activityLogViewModel(), presentation->activityLogViewModel());
    EXPECT_EQ(presentation->activityLogViewModel()->activityTrackingModel(), model->activityTrackingModel());
    EXPECT_EQ(presentation->appIconAnimator(), nullptr);
    EXPECT_TRUE(presentation->notificationsPresenter());
}

TEST_F(PresentationFrontendTests, EveryPhaseGetsTheStateTheFactoryAndTheScrollingCallsAndTheirErrorsReachTheWindow) {
    makeFrontend();
    // The frontend already exists when the session appears, so the state and the factory have to
    // be passed on to phases made earlier.
    showStoredScan(kSmallGroup);
    presentation->setState(session->presentersState());
    ASSERT_TRUE(model->entityViewModelsFactory());
    for (const auto& phase : presentation->phases()) {
        EXPECT_EQ(phase->state(), session->presentersState()) << phase->description();
        EXPECT_EQ(phase->entityViewModelsFactory(), model->entityViewModelsFactory()) << phase->description();
    }

    const auto& phase = *presentation->scanResultsPhase();
    // Suppressing is counted rather than switched: two calls to suppress and one to release leave
    // 2 - 1 = 1. A caller must therefore match each call with a release.
    presentation->suppressScrollingOfPresentation();
    presentation->suppressScrollingOfPresentation();
    presentation->unsuppressScrollingOfPresentation();
    EXPECT_EQ(phase.detailedScreen()->scrollingAllowedCounter(), 1);

    // The error goes to the phase's delegate and has to come out at the window. Only the message
    // text is recorded there, not the domain or the code.
    presentation->cleanResultsPhase()->delegate().presentError(Error("Test", 7, "The disk is full"), *presentation->cleanResultsPhase());
    EXPECT_EQ(window->callsStartingWith("error"), Strings{"error The disk is full"});
}

}  // namespace
