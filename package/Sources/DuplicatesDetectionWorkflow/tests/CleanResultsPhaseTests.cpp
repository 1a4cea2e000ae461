/*
 * Drives a CleanResultsPhase through its public calls and checks what comes out: banner offers,
 * analytics events, opened links, followed reachability, screens, availability checks and figures.
 * The stubs at the top replace the phase's surroundings and record what it asks of them. The
 * fixture wires them into one environment and one locator, and a test changes these before
 * makePhase builds the phase. A stored scan with notes on its copies plays the finished clean.
 * Work that completes later is awaited by running the main loop, so assertions on it follow a
 * wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/tests/CleanResultsTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "Statistician/tests/StatisticianTestSupport.h"
#include "platform/dispatch/DispatchError.h"

using namespace cleanresultstest;

namespace {

// One tracked event, flattened so that whole histories can be compared. The defaulted equality
// covers all five fields, so a wrong value or required flag fails a test just as a wrong label
// does.
struct PromoEvent {
    std::string category, action, label;
    std::int64_t value;
    bool required;
    friend bool operator==(const PromoEvent&, const PromoEvent&) = default;
};

// Keeps events in call order instead of passing them on to the tracker. The using-declaration for
// trackCustomEvent keeps the base's other overloads callable, since the override would otherwise
// hide them by name.
class RecordingAnalyticsSender final : public AnalyticsSender {
public:
    using AnalyticsSender::AnalyticsSender;
    using AnalyticsSender::trackCustomEvent;
    void trackCustomEvent(const std::string& category, const std::string& action, const std::string& label, std::int64_t value,
                          bool required) override {
        events.push_back({category, action, label, value, required});
    }
    std::vector<PromoEvent> events;
};

// Gives back the same preset link whatever is asked, and none until a test sets one. A test can
// thus tell "the service was asked" from "the service had an answer".
class StubLinks final : public TDSService {
public:
    StubLinks() : TDSService(TDSConfiguration(std::nullopt, "quorin", "quorin"), nullptr, nullptr) {}
    std::optional<QUrl> buildURL(const std::optional<std::string>& action, const Parameters& params) const override {
        // Non-empty parameters leave a "+params" suffix, so comparing with a bare action name also
        // proves that none were passed.
        asked.push_back(action.value_or("") + (params.empty() ? "" : "+params"));
        return link;
    }
    std::optional<QUrl> link;
    // Mutable because buildURL is const in the interface yet has to record the call.
    mutable std::vector<std::string> asked;
};

class RecordingOpener final : public WorkspaceURLOpener {
public:
    bool openURL(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

// Hands out whatever the public fields hold at the moment of the call. Both start as null, meaning
// no such service, and a test may fill them in after the phase has been made.
class PromoServicesLocator final : public entityviewmodeltest::LocatorWithMixedPreferences {
public:
    std::shared_ptr<const TDSService> tdsService() const override { return links; }
    std::shared_ptr<QNStatistician> statistician() const override { return statistics; }

    std::shared_ptr<StubLinks> links;
    std::shared_ptr<QNStatistician> statistics;
};

// Answers from a set of identifiers and never touches the disk. With "com.ludvix.DesktopClient" in
// the set the answer is /usr/share/applications/com.ludvix.DesktopClient.desktop; an identifier
// outside it gives nullopt.
class InstalledApps final : public ApplicationWorkspace {
public:
    std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) const override {
        // The set orders plain std::string keys and has no transparent comparator, so the view has
        // to become a string before the lookup.
        if (!installed.count(std::string(bundleIdentifier))) return std::nullopt;
        return std::filesystem::path("/usr/share/applications") / (std::string(bundleIdentifier) + ".desktop");
    }
    std::set<std::string> installed;
};

// A watcher's source whose status the test switches.
class SwitchedReachabilitySource final : public ReachabilityStatusSource {
public:
    explicit SwitchedReachabilitySource(int status) : status_(status) {}
    // Holds a single callback: a second start replaces the first one's.
    bool start(std::function<void()> changed) override {
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
        // Counted after the callback is stored, so a test that has seen the count rise knows that
        // switchTo will find the callback.
        ++starts;
        return true;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        // From here on switchTo still changes the status but tells nobody.
        changed_ = nullptr;
        ++stops;
    }
    int status() const override { return status_; }
    void switchTo(int status) {
        // The status changes before the callback runs, so a callback that reads status() already
        // sees the new value.
        status_ = status;
        std::function<void()> changed;
        {
            std::lock_guard lock(mutex_);
            // The callback is copied under the lock and called outside it. Calling it with the
            // lock held would deadlock as soon as it led to start or stop on the same thread,
            // because the mutex is not recursive.
            changed = changed_;
        }
        if (changed) changed();
    }
    // Atomic, as are stops and the status, because a test polls them while start or stop may be
    // running on another thread.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    std::atomic<int> status_;
    std::mutex mutex_;
    std::function<void()> changed_;
};

// Defaults to the state in which both promo features are on, the edition is the site one, no
// application is installed, and there is neither a reachability watcher nor a link service. Each
// test changes only what it is about.
class CleanResultsPhaseTests : public CleanResultsFixture {
protected:
    CleanResultsPhaseTests() {
        environment.workspace = apps;
        environment.edition = TargetKind::Kind::site;
        environment.urlOpener = opener;
        // Reads the member when called instead of capturing its present value, so a test can
        // assign reachability after this constructor has run.
        environment.reachability = [this] { return reachability; };
        setFeatures(UserFeatures::cleanResultsPromo | UserFeatures::cleanResultsPromoQuorinPhotos);
    }
    std::shared_ptr<CleanResultsPhase> makePhase() {
        return CleanResultsPhase::make({model, router, sender, promoLocator}, *frontend, environment);
    }
    // Replaces the whole feature value, so a flag left out of the argument is off. Preferences
    // must exist. The assertion sits in this void helper because a constructor cannot hold one,
    // and a failure returns from the helper only, not from its caller.
    void setFeatures(std::int64_t features) {
        ASSERT_TRUE(promoLocator->preferences->setValueForKey("userFeatures", UserFeaturesBox(UserFeatures{features})).ok());
    }
    // A finished clean: copy 2 removed, and copy 3 failed when asked.
    void showClean(bool withFailure) {
        // Copies are numbered from 1 in listing order, so copy 2 is b.jpg with 20 bytes and copy 3
        // is c.jpg with 40. Copy 1 gets no note. The notes go in before the reload, which is what
        // brings them into the model.
        showStoredScan({{{"a.jpg", 10}, {"b.jpg", 20}, {"c.jpg", 40}}});
        note(2, NoteKind::cleaned);
        if (withFailure) note(3, NoteKind::failed);
        cleanResults()->reloadCleanResults();
    }

    // Declared before sender, whose initializer uses rig.tracker: members are built in declaration
    // order and destroyed in reverse, so the tracker is there for the sender's whole life.
    quorin::testing::TrackerRig rig{quorin::testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    std::shared_ptr<RecordingAnalyticsSender> sender = std::make_shared<RecordingAnalyticsSender>(rig.tracker);
    std::shared_ptr<PromoServicesLocator> promoLocator = std::make_shared<PromoServicesLocator>();
    std::shared_ptr<InstalledApps> apps = std::make_shared<InstalledApps>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<TZReachability> reachability;
    CleanResultsEnvironment environment;
};

TEST_F(CleanResultsPhaseTests, AtMostOneBannerIsOfferedAndTheKQMBannerWins) {
    // The defaults describe the situation in which the KQM banner is offered, so a row names only
    // what differs from it. The three expectations have no default, and each row states them.
    struct Case {
        const char* name;
        bool failure = false;
        bool internet = true;
        std::string installed;
        TargetKind::Kind edition = TargetKind::Kind::site;
        bool noPreferences = false;
        bool kqmClosed = false;
        bool photosClosed = false;
        std::int64_t features = UserFeatures::cleanResultsPromo | UserFeatures::cleanResultsPromoQuorinPhotos;
        bool suppressPhotos = false;
        bool anyAllowed, kqm, photos;
    };
    // The photos banner shows only once something rules out the KQM one. That is why rows about
    // the photos banner's own conditions, such as "photos held back", also close the KQM banner:
    // without that, photos would be false for the wrong reason. A failure or a missing connection
    // turns off anyPromoAllowed as well, while the other obstacles leave it true.
    const Case cases[] = {
        {.name = "everything allowed", .anyAllowed = true, .kqm = true, .photos = false},
        {.name = "a failure", .failure = true, .anyAllowed = false, .kqm = false, .photos = false},
        {.name = "no Internet", .internet = false, .anyAllowed = false, .kqm = false, .photos = false},
        {.name = "the Ludvix-store edition", .edition = TargetKind::Kind::ludvix, .anyAllowed = true, .kqm = false, .photos = false},
        {.name = "no preferences", .noPreferences = true, .anyAllowed = true, .kqm = false, .photos = false},
        {.name = "KQM closed for good", .kqmClosed = true, .anyAllowed = true, .kqm = false, .photos = true},
        {.name = "a desktop client installed", .installed = "com.ludvix.DesktopClient", .anyAllowed = true, .kqm = false, .photos = true},
        {.name = "the KQM feature off", .features = UserFeatures::cleanResultsPromoQuorinPhotos, .anyAllowed = true, .kqm = false,
         .photos = true},
        {.name = "both closed", .kqmClosed = true, .photosClosed = true, .anyAllowed = true, .kqm = false, .photos = false},
        {.name = "photos held back", .kqmClosed = true, .suppressPhotos = true, .anyAllowed = true, .kqm = false, .photos = false},
        {.name = "photos feature off", .kqmClosed = true, .features = UserFeatures::cleanResultsPromo, .anyAllowed = true, .kqm = false,
         .photos = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showClean(c.failure);
        // Fresh preferences for each row, so a banner closed in one row does not stay closed in
        // the next. The features have to be written again afterwards, as they live in the same
        // store.
        promoLocator->preferences = c.noPreferences ? nullptr : MixedPreferences::make();
        if (!c.noPreferences) {
            setFeatures(c.features);
            promoLocator->preferences->set_isBriefCleanResultsKQMPromoClosed(c.kqmClosed);
            promoLocator->preferences->set_isBriefCleanResultsQuorinPhotosPromoClosed(c.photosClosed);
        }
        apps->installed = {c.installed};
        environment.edition = c.edition;
        auto phase = makePhase();
        phase->willActivate();
        // No watcher is set in this test, so the connection is given by hand. It comes after
        // willActivate, which takes the flag from the watcher when there is one.
        phase->setHasInternet(c.internet);
        phase->setSuppressQuorinPhotosPromo(c.suppressPhotos);
        EXPECT_EQ(phase->anyPromoAllowed(), c.anyAllowed);
        EXPECT_EQ(phase->hasKQMPromo(), c.kqm);
        EXPECT_EQ(phase->hasQuorinPhotosPromo(), c.photos);
    }
}

TEST_F(CleanResultsPhaseTests, EachDesktopApplicationRulesTheBannersOut) {
    showClean(false);
    for (const auto& [identifier, message] : CleanResultsPhase::desktopAppsRulingOutPromo()) {
        // Set before the phase is made and activated, so the result does not depend on which of
        // the two steps does the lookup.
        apps->installed = {identifier};
        auto phase = makePhase();
        phase->willActivate();
        EXPECT_FALSE(phase->isDesktopAppPromoAvailable()) << identifier;
    }
    // Having some application installed is not enough to rule the banner out; its identifier has
    // to be on the list.
    apps->installed = {"com.tervex.Vantorello3"};
    auto phase = makePhase();
    phase->willActivate();
    EXPECT_TRUE(phase->isDesktopAppPromoAvailable());
}

TEST_F(CleanResultsPhaseTests, ClosingTheKQMBannerOffersThePhotosBannerAndStaysClosed) {
    showClean(false);
    auto phase = makePhase();
    phase->willActivate();
    phase->setHasInternet(true);
    std::vector<bool> photosHeard;
    // The handler writes to photosHeard by reference. The subscription is declared after the
    // vector and so is destroyed before it.
    auto subscription = phase->observe("hasQuorinPhotosPromo", kv::kObserveNew,
                                       [&](const kv::Change& change) { photosHeard.push_back(*change.newValue.as<bool>()); });
    ASSERT_TRUE(phase->hasKQMPromo());

    phase->closeKQMPromo();
    EXPECT_TRUE(promoLocator->preferences->isBriefCleanResultsKQMPromoClosed());
    EXPECT_FALSE(phase->hasKQMPromo());
    EXPECT_TRUE(phase->hasQuorinPhotosPromo());
    // Asserted first because back() on an empty vector is undefined. Only the last value is
    // checked, so extra notifications on the way do no harm.
    ASSERT_FALSE(photosHeard.empty());
    EXPECT_TRUE(photosHeard.back()) << "the window hears of the photos banner";

    phase->trackQuorinPhotosPromoShown();
    phase->tryQuorinPhotosFromBanner();
    EXPECT_TRUE(phase->quorinPhotosPromoActive());
    phase->closeQuorinPhotosPromo();
    EXPECT_FALSE(phase->quorinPhotosPromoActive());
    EXPECT_TRUE(promoLocator->preferences->isBriefCleanResultsQuorinPhotosPromoClosed());
    EXPECT_FALSE(phase->hasQuorinPhotosPromo());
    // A later session's phase reads the same preferences.
    auto later = makePhase();
    later->willActivate();
    later->setHasInternet(true);
    EXPECT_FALSE(later->hasKQMPromo());
    EXPECT_FALSE(later->hasQuorinPhotosPromo());

    // The comparison is exact in order and length, so it also shows that the later phase, which
    // offers nothing, added no event.
    const std::vector<PromoEvent> expected = {
        {"KQM Promo", "Do Not Show Again", "", 1, true},
        {"Quorin Photos Promo", "Promo Shown", "", 1, true},
        {"Quorin Photos Promo", "Promo Clicked", "", 1, true},
        {"Quorin Photos Promo", "Do Not Show Again", "", 1, true},
    };
    EXPECT_EQ(sender->events, expected);
}

TEST_F(CleanResultsPhaseTests, TheKQMLinkIsOpenedOnlyWhenTheLinkServiceGivesOne) {
    showClean(false);
    auto phase = makePhase();
    // Three stages on one phase: no link service, a service that builds no link, then one that
    // does. The click is tracked only in the last, so an event stands for a link that was really
    // handed to the opener.
    phase->tryKQMFromPromo();
    EXPECT_TRUE(opener->opened.empty()) << "no link service";

    promoLocator->links = std::make_shared<StubLinks>();
    phase->tryKQMFromPromo();
    // A single entry: the first call had no service to ask, and the second asked once without
    // parameters.
    EXPECT_EQ(promoLocator->links->asked, std::vector<std::string>{"kqm3crossdefault"});
    EXPECT_TRUE(opener->opened.empty()) << "the service built no link";
    EXPECT_TRUE(sender->events.empty());

    promoLocator->links->link = QUrl("https://links.example.net/?action=kqm3crossdefault");
    phase->tryKQMFromPromo();
    EXPECT_EQ(opener->opened, std::vector<QUrl>{*promoLocator->links->link});
    EXPECT_EQ(sender->events, (std::vector<PromoEvent>{{"KQM Promo", "Promo Clicked", "", 1, true}}));
}

TEST_F(CleanResultsPhaseTests, TheScreenReportsTheKQMBannerShownOnlyWhenItIsOffered) {
    showClean(false);
    auto phase = makePhase();
    phase->willActivate();
    // The screen's activation is what reports the banner. The same call is silent while no banner
    // is offered and sends one event once the connection is there.
    phase->resultsScreen()->didActivate();
    EXPECT_TRUE(sender->events.empty()) << "no Internet yet";
    phase->setHasInternet(true);
    phase->resultsScreen()->didActivate();
    EXPECT_EQ(sender->events, (std::vector<PromoEvent>{{"KQM Promo", "Promo Shown", "", 1, true}}));
}

TEST_F(CleanResultsPhaseTests, TheInternetIsFollowedFromActivationToResignationAndNotAfterThePhaseIsGone) {
    showClean(false);
    auto ownSource = std::make_unique<SwitchedReachabilitySource>(1);
    // The raw pointer stays valid after the move because the fixture's reachability member keeps
    // the watcher, and with it the source, alive past phase.reset().
    auto* watched = ownSource.get();
    reachability = TZReachability::make(std::move(ownSource));
    auto phase = makePhase();
    std::vector<bool> heard;
    auto subscription = phase->observe(CleanResultsPhase::kHasInternetKey, kv::kObserveNew,
                                       [&](const kv::Change& change) { heard.push_back(*change.newValue.as<bool>()); });
    // Runs the main loop until the condition holds, since starting, stopping and status changes
    // may take effect only after the call that caused them has returned.
    const auto waitFor = [&](const std::function<bool()>& done) { return dispatch::MainLoop::shared().runUntil(done); };

    phase->willActivate();
    EXPECT_TRUE(phase->hasInternet());
    ASSERT_TRUE(phase->reachabilityChangesSubscriptionToken());
    // Waiting for the start matters: a switch before it would find no callback to notify.
    ASSERT_TRUE(waitFor([&] { return watched->starts == 1; }));
    watched->switchTo(0);
    ASSERT_TRUE(waitFor([&] { return !phase->hasInternet(); }));

    phase->didResignActive();
    ASSERT_TRUE(waitFor([&] { return watched->stops == 1; })) << "the last subscription ended";
    EXPECT_TRUE(phase->reachabilityChangesSubscriptionToken()) << "the token stays until the next activation";

    // Activated again and freed while current: the subscription ends with the phase.
    phase->willActivate();
    ASSERT_TRUE(waitFor([&] { return watched->starts == 2; }));
    // Ends the observation while the observed phase still exists.
    subscription.cancel();
    phase.reset();
    ASSERT_TRUE(waitFor([&] { return watched->stops == 2; }));
    // True comes from the first activation with status 1, false from the switch to 0, and the
    // second false from the next activation, which sets the flag again although it has not
    // changed. Resigning adds nothing.
    EXPECT_EQ(heard, (std::vector<bool>{true, false, false}));
}

TEST_F(CleanResultsPhaseTests, WithoutAnInternetWatcherNoBannerAndNoSubscription) {
    showClean(false);
    reachability = nullptr;
    auto phase = makePhase();
    phase->willActivate();
    EXPECT_FALSE(phase->hasInternet());
    EXPECT_FALSE(phase->reachabilityChangesSubscriptionToken());
    EXPECT_FALSE(phase->hasKQMPromo());
    // Resigning has to cope with there being no subscription to end.
    phase->didResignActive();
}

TEST_F(CleanResultsPhaseTests, TheScreenFollowsTheKindOfSessionAndAnswersItsValidations) {
    using R = RouterValidationResult;
    // The expected validations depend on whether the session reviews the monitor's findings. In a
    // review, starting over is hidden and rescanning is disabled, whereas a manual session enables
    // both.
    struct Case {
        const char* name;
        bool review;
        R startOver, rescan, startScan;
    };
    const Case cases[] = {
        {"a manual session", false, R::enabled, R::enabled, R::hidden},
        {"a review of the monitor's findings", true, R::hidden, R::disabled, R::hidden},
    };
    auto phase = makePhase();
    const auto withoutSession = phase->resultsScreen();
    EXPECT_EQ(withoutSession, phase->manualCleanResultsScreen()) << "no session: the manual screen";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.review) {
            showStoredScan({{{"a.jpg", 10}, {"b.jpg", 20}}}, std::vector<std::size_t>{0});
        } else {
            showStoredScan({{{"a.jpg", 10}, {"b.jpg", 20}}});
        }
        const auto screen = phase->resultsScreen();
        // Both branches are cast to the common base because the conditional operator needs one
        // type. Shared pointers compare by address, so this checks for the very same screen
        // object.
        EXPECT_EQ(screen, c.review ? std::static_pointer_cast<CleanResultsScreen>(phase->dmReviewCleanResultsScreen())
                                   : std::static_pointer_cast<CleanResultsScreen>(phase->manualCleanResultsScreen()));
        EXPECT_EQ(phase->currentScreen(), screen);
        EXPECT_EQ(screen->name(), "Cleanup Completed");
        EXPECT_EQ(screen->validationOfStartOverWorkflow(), c.startOver);
        EXPECT_EQ(screen->validationOfRescan(), c.rescan);
        EXPECT_EQ(screen->validationOfStartScan(), c.startScan);
    }
    // The last session was a review, so this also shows that changing sessions does not replace
    // the manual screen.
    EXPECT_EQ(phase->manualCleanResultsScreen(), withoutSession) << "each screen is made once";
}

TEST_F(CleanResultsPhaseTests, NothingRemovedSwitchesToTheDetailedResultsWithBothFlagsCleared) {
    auto shownResults = std::make_shared<ShownResultsListener>();
    router->addListner(shownResults);
    for (bool removedOne : {false, true}) {
        SCOPED_TRACE(removedOne ? "one removed" : "nothing removed");
        showStoredScan({{{"a.jpg", 10}, {"b.jpg", 20}}});
        if (removedOne) note(2, NoteKind::cleaned);
        cleanResults()->reloadCleanResults();
        auto phase = makePhase();
        // Each round has a new session, so the new phase is given that session's presenters'
        // state.
        phase->setState(session->presentersState());
        // Both flags start as true so that clearing them can be seen: with nothing removed they
        // end false, and with one copy removed they stay true.
        session->presentersState()->setReviewingCleanResults(true);
        session->presentersState()->setReachedCleanResults(true);
        // The listener serves both rounds, so requests recorded before the call under test are
        // dropped.
        shownResults->shown.clear();
        int ran = 0;
        phase->switchToDetailedScanResultsIfNeeded([&] { ++ran; });
        EXPECT_EQ(ran, removedOne ? 0 : 1);
        EXPECT_EQ(session->presentersState()->reviewingCleanResults(), removedOne);
        EXPECT_EQ(session->presentersState()->reachedCleanResults(), removedOne);
        // Asserted before shown[0] is read, which would be out of range if no request had come.
        ASSERT_EQ(shownResults->shown.size(), removedOne ? 0u : 1u);
        if (!removedOne) {
            EXPECT_EQ(shownResults->shown[0].sender, RouterActionSender::automatic);
            EXPECT_EQ(shownResults->shown[0].isDetailed, std::optional<bool>(true));
            EXPECT_TRUE(shownResults->shown[0].withoutCriterion);
        }
    }
}

TEST_F(CleanResultsPhaseTests, WithoutSessionOrMonitorTheOperationsFailAndChangeNothing) {
    auto phase = makePhase();
    auto putBack = phase->putBackDuplicates({});
    // The future must be complete on return, without the main loop running; only then can its
    // result be read.
    ASSERT_TRUE(putBack.isCompleted());
    EXPECT_EQ(putBack.result()->error().code(), dispatch::cancellationError().code());

    showClean(false);
    const auto removed = cleanResults()->cleanedDuplicates().front();
    // Set to false beforehand, so that a check that marked the copy as accessible after all would
    // be noticed.
    removed->setDuplicateUrlsAccessible(false);
    phase->setCleanedDuplicatesMonitor(nullptr);
    auto checked = phase->checkPutPackAvailabilityForDuplicates();
    ASSERT_TRUE(checked.isCompleted());
    EXPECT_FALSE(checked.result()->ok());
    // Lets any update still queued for the main thread run before the flag is read.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(removed->duplicateUrlsAccessible());
}

TEST_F(CleanResultsPhaseTests, ANewerAvailabilityCheckSupersedesAnOlderOneAndNothingWaitsOnTheMainThread) {
    // Holds the submitted work until runAll, which lets the test put two checks in flight at once.
    // It has to be in the environment before the phase is made.
    auto queue = std::make_shared<dispatch::testing::ManualExecutor>();
    environment.availabilityQueue = queue;
    showClean(false);
    auto phase = makePhase();
    int announced = 0;
    auto subscription = phase->observe(CleanResultsPhase::kAvailableToPutBackDuplicatesKey, kv::kObserveNew,
                                       [&](const kv::Change&) { ++announced; });
    auto older = phase->checkPutPackAvailabilityForDuplicates();
    auto newer = phase->checkPutPackAvailabilityForDuplicates();
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(older.isCompleted()) << "the checks wait for the queue, not the main thread";
    EXPECT_EQ(queue->pending(), 2u);

    // Both checks run here, but their results arrive through the main loop. The older one succeeds
    // as well, yet kAvailableToPutBackDuplicatesKey is announced once, not twice.
    queue->runAll();
    dispatch::MainLoop::shared().runUntil([&] { return older.isCompleted() && newer.isCompleted(); });
    ASSERT_TRUE(older.isCompleted());
    EXPECT_TRUE(older.result()->ok()) << "refreshed by the newer check";
    EXPECT_TRUE(newer.result()->ok());
    EXPECT_EQ(announced, 1) << "only the newest check publishes";

    // A check still on the queue when the phase goes publishes nothing and fails.
    auto orphan = phase->checkPutPackAvailabilityForDuplicates();
    subscription.cancel();
    phase.reset();
    // The check now runs with its phase already gone, so its work must not depend on the phase
    // being alive, and its future still has to complete.
    queue->runAll();
    dispatch::MainLoop::shared().runUntil([&] { return orphan.isCompleted(); });
    ASSERT_TRUE(orphan.isCompleted());
    EXPECT_FALSE(orphan.result()->ok());
}

TEST_F(CleanResultsPhaseTests, DerivedFiguresFollowTheModelsAndTheSharingTellsTheAllTimeSize) {
    showClean(true);
    storeCleaningSession(FileCleaningOptionBox::removePermanentlyBox());
    auto phase = makePhase();
    EXPECT_FALSE(phase->cleaningOption()) << "the rules are read on the next attach";
    // Binding the session again is the attach that reads the stored rules. Storing them alone
    // leaves cleaningOption empty.
    ASSERT_TRUE(wait(model->bindSession([] {})).ok());
    ASSERT_TRUE(phase->cleaningOption());
    // Compares the options themselves and not the pointers, as the one read back from the store
    // need not be the same object.
    EXPECT_EQ(*phase->cleaningOption(), *FileCleaningOptionBox::removePermanentlyBox());
    // Of the three copies, copy 2 counts as cleaned with 20 bytes and copy 3 as failed with 40.
    // Copy 1 carries no note and enters neither figure.
    EXPECT_EQ(phase->numberOfSuccessfulyCleanedDuplicates(), 1);
    EXPECT_EQ(phase->totalSizeOfSuccessfulyCleanedDuplicates(), 20);
    EXPECT_EQ(phase->numberOfFailedCleanedDuplicates(), 1);
    EXPECT_EQ(phase->totalSizeOfFailedCleanedDuplicates(), 40);
    EXPECT_TRUE(phase->hasFailedToCleanDuplicates());
    EXPECT_EQ(identifiersOf(phase->failedToCleanDuplicates()), std::vector<std::int64_t>{3});
    // The same figure read by its key name, the way an observer or binding reaches it.
    EXPECT_EQ(phase->value<std::int64_t>("totalSizeOfFailedCleanedDuplicates"), 40);

    EXPECT_EQ(phase->phraseIdentifier(), 1);
    EXPECT_FALSE(phase->cleanedSize()) << "no statistician yet";
    statisticiantest::StatisticianRig statistics;
    promoLocator->statistics = statistics.start();
    promoLocator->statistics->updateStatisticsWithBlock([](StatisticianStore& s) { s.setCleanedSize(12345); });
    EXPECT_EQ(phase->cleanedSize(), std::optional<std::int64_t>(12345));
    // A second update shows that cleanedSize is read afresh on each call: a value kept from the
    // first read would still be 12345.
    promoLocator->statistics->updateStatisticsWithBlock([](StatisticianStore& s) { s.setCleanedSize(12400); });
    EXPECT_EQ(phase->cleanedSize(), std::optional<std::int64_t>(12400)) << "the published store of the moment";
    // The locator belongs to the fixture and outlives the local statistics rig, so its reference
    // to the statistician is dropped before the rig is destroyed.
    promoLocator->statistics.reset();
}

}  // namespace
