/*
 * Checks how the frontend ends or restarts work: quitting, stopping a scan or a clean, start over,
 * reset and rescan. The fixture first brings a session to the wanted phase or work, then makes the
 * frontend over it and lets it load. A request that needs consent reaches the recording window as
 * an error with recovery options; answerLastQuestion passes the chosen index on, and settle() runs
 * what follows. Start-over requests go to a recording workflow and reminders to a recording
 * scheduler. Both write to one list, which lets the tests compare their order.
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/FrontendQuestions.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"

using namespace frontendtest;

namespace {

using Strings = std::vector<std::string>;
using ProgressKind = DuplicatesDetectionSession::ProgressKind;

// One group with two copies, which showWork refers to as 1 and 2.
const std::vector<std::vector<SizedCopy>> kStoppingGroup{{{"a.jpg", 10}, {"b.jpg", 20}}};

// The workflow as the frontend's start over reaches it: each request is noted in the shared steps
// and its callback kept; `onStartOver` lets a test change what is on view before the request returns.
class StartOverRecordingWorkflow final : public PresentationModelDelegate {
public:
    explicit StartOverRecordingWorkflow(Strings& steps) : steps_(steps) {}
    void startOverWorkflowWithPresentationModel(PresentationModel&, std::function<void()> callback) override {
        // The step and the callback are recorded before onStartOver runs. The callback is not
        // called here; the test calls it later to see whose it is.
        steps_.push_back("start over");
        callbacks.push_back(std::move(callback));
        if (onStartOver) onStartOver();
    }
    void startReviewWithPresentationModel(PresentationModel&, const DuplicatesMonitorReviewSpec&) override {}
    void finishReviewWithPresentationModel(PresentationModel&, std::function<void()>) override {}
    const dispatch::Future<void>& loadingFuture() const override { return loaded_; }

    std::vector<std::function<void()>> callbacks;
    std::function<void()> onStartOver;

private:
    Strings& steps_;
    // Completed from the start, so nothing that waits for this workflow's loading is held up.
    dispatch::Future<void> loaded_ = dispatch::makeSucceededFuture();
};

// Writes "reminder" to the shared steps in place of scheduling one, which makes its place before
// or after "start over" visible.
class CleanReminderRecordingScheduler final : public SchedulerService {
public:
    CleanReminderRecordingScheduler(std::shared_ptr<AnalyticsTracker> tracker, std::shared_ptr<UserNotificationRouter> router, Strings& steps)
        : SchedulerService(std::move(tracker), std::move(router), {nullptr, dispatch::mainExecutor()}), steps_(steps) {}
    using SchedulerService::scheduleCleanReminder;
    // An override hides the base class's other overloads of the same name; the using declaration
    // above keeps them callable.
    void scheduleCleanReminder() override { steps_.push_back("reminder"); }

private:
    Strings& steps_;
};

// Accepts the icon and does nothing with it. The icon tests install it before the frontend is made
// and then expect the frontend to have an animator.
class NoIconSink final : public ApplicationIconSink {
public:
    void setApplicationIconImage(const QImage&) override {}
};

enum class OnView { noLocation, someLocation, scanResults, cleanResults };

class StoppingFixture : public FrontendFixture {
protected:
    StoppingFixture() { services->scheduler = std::make_shared<CleanReminderRecordingScheduler>(analyticsRig.tracker, notificationRouter, steps); }
    ~StoppingFixture() override {
        // Task starts still held back are dropped before the loop runs idle, so a scan or clean
        // begun by a test does not get going while the fixture is torn down.
        taskStarts->dropAll();
        settle();
    }

    // The frontend with `onView` current, loaded, its state the session's, the recording workflow
    // answering its requests.
    void show(OnView onView, bool withWindow = true) {
        // With noLocation no session is made here, hence the check before setState below. The
        // clean results are the stored scan with a flag in the session's state, set before the
        // frontend receives that state.
        if (onView == OnView::someLocation) showSession(true);
        if (onView == OnView::scanResults || onView == OnView::cleanResults) {
            showStoredScan(kStoppingGroup);
            if (onView == OnView::cleanResults) session->presentersState()->setReviewingCleanResults(true);
        }
        makeFrontend(withWindow);
        if (session) presentation->setState(session->presentersState());
        finishLoading();
        // Set once loading is over, so the recorded steps belong to the test's own requests.
        model->setDelegate(startOverWorkflow);
    }
    // The session running the work of `kind` (the stored scan's for a clean or a put back).
    void showWork(ProgressKind kind, bool withWindow = true) {
        // A scan starts from a location, the other kinds from the stored scan. A clean gets copy 2
        // selected first, a put back names both copies, and ProgressKind::none goes through
        // neither branch, which leaves finished results on view.
        if (kind == ProgressKind::detection) {
            showSession(true);
            ASSERT_TRUE(session->startDetection().ok());
        } else {
            showStoredScan(kStoppingGroup);
            if (kind == ProgressKind::cleaning) {
                select({2});
                ASSERT_TRUE(session->startCleaning().ok());
            } else if (kind == ProgressKind::reverting) {
                (void)session->putBackDuplicates({copy(1), copy(2)});
            }
        }
        // The work must still be running when the frontend is made. Otherwise a case that expects
        // no question could pass merely because nothing was going on.
        ASSERT_EQ(session->progressKind(), kind);
        makeFrontend(withWindow);
        presentation->setState(session->presentersState());
        finishLoading();
    }
    // The start-over events as "category / action / label".
    Strings startOverEvents() const {
        Strings sent;
        for (const auto& note : analyticsRig.logger->notes) {
            // Notes that are not events give a null pointer and are passed over. An event without
            // a label shows up as "?", so it fails the comparison instead of vanishing from it.
            const auto* event = dynamic_cast<const EventAnalyticsNote*>(note.get());
            if (event && event->action() == "Start Over") sent.push_back(event->category() + " / " + event->action() + " / " + event->label().value_or("?"));
        }
        return sent;
    }
    // Asks the router as the application does; none until the answer comes.
    std::shared_ptr<std::optional<bool>> askToQuit() {
        router->addListner(presentation);
        // Shared with the callback, because the answer may come long after this method has
        // returned. Empty means still waiting, which is different from a false that keeps the
        // application running.
        auto answer = std::make_shared<std::optional<bool>>();
        askOfTermination(*router, dispatch::mainExecutor(), [answer](bool mayTerminate) { *answer = mayTerminate; });
        settle();
        return answer;
    }
    // Gives "none" when nothing was asked, the same word the termination cases use, so one
    // comparison covers both outcomes.
    std::string lastQuestionTitle() const { return window->presentedErrors.empty() ? "none" : window->presentedErrors.back().description(); }

    Strings steps;
    std::shared_ptr<StartOverRecordingWorkflow> startOverWorkflow = std::make_shared<StartOverRecordingWorkflow>(steps);
};

// --- the questions

struct QuestionRow {
    FrontendQuestion question;
    std::int64_t code;
    const char* title;
    const char* suggestion;
    Strings options;
};

// The code alone does not identify a question: the three quit questions share -27053, while
// startOver and rescan share -27054 and have the same texts too. The rows therefore check title,
// suggestion and buttons as well.
TEST(FrontendQuestions, EachQuestionHasItsCodeTextsAndButtonsAndPassesTheChosenIndexOn) {
    const Strings quit{"Quit Quorin", "Cancel"};
    const Strings startOver{"Start Over", "Cancel"};
    const std::vector<QuestionRow> rows{
        {FrontendQuestion::quitWhileScanning, -27053, "Are you sure you want to quit and stop scanning?",
         "Your current scanning progress will be lost.", quit},
        {FrontendQuestion::quitWhileCleaning, -27053, "Are you sure you want to quit and stop cleaning?",
         "This will interrupt the process and leave the remaining duplicates on your Mac.", quit},
        {FrontendQuestion::quitWhilePuttingBack, -27053, "Are you sure you want to quit and stop putting the files back?",
         "This will interrupt the process and all of the remaining files won\xE2\x80\x99t be put back.", quit},
        {FrontendQuestion::startOver, -27054, "Are you sure you want to start over?", "Your current scan results will be lost.", startOver},
        {FrontendQuestion::rescan, -27054, "Are you sure you want to start over?", "Your current scan results will be lost.", startOver},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // A list and not a single value: the comparison with {1} at the end proves that the
        // callback ran exactly once, and with the index given.
        std::vector<int> answers;
        const auto error = makeFrontendQuestion(row.question, [&answers](int index) { answers.push_back(index); });
        EXPECT_TRUE(error.is(DuplicatesDetectionWorkflowError::kDomain, row.code));
        EXPECT_EQ(error.description(), row.title);
        EXPECT_EQ(error.infoString(Error::kLocalizedRecoverySuggestionKey), row.suggestion);
        const auto* options = error.info(Error::kLocalizedRecoveryOptionsKey);
        // The type is checked before std::get, which would throw on another alternative.
        ASSERT_TRUE(options && std::holds_alternative<Strings>(*options));
        EXPECT_EQ(std::get<Strings>(*options), row.options);
        EXPECT_FALSE(recoverWithIndexOfOption(error, 1)) << "no follow-up error";
        EXPECT_EQ(answers, std::vector<int>{1});
    }
}

// ProgressKind::none gives no question, in line with the NoWork case below, where the quit is
// allowed without asking.
TEST(FrontendQuestions, OnlyWorkInProgressHasAQuitQuestion) {
    EXPECT_FALSE(quitQuestionFor(ProgressKind::none).has_value());
    EXPECT_EQ(quitQuestionFor(ProgressKind::detection), FrontendQuestion::quitWhileScanning);
    EXPECT_EQ(quitQuestionFor(ProgressKind::cleaning), FrontendQuestion::quitWhileCleaning);
    EXPECT_EQ(quitQuestionFor(ProgressKind::reverting), FrontendQuestion::quitWhilePuttingBack);
}

// --- termination

struct TerminationCase {
    // One quit request: the work going on, whether a window is there, the user's reply and the
    // expected outcome. mayTerminate stays empty where the application must still be waiting.
    const char* name;
    std::optional<ProgressKind> work;  // none: no session
    bool withWindow;
    std::optional<int> answer;  // none: the question stays unanswered
    const char* question;       // "none" when nothing is asked
    std::optional<bool> mayTerminate;
};

class TerminationTests : public StoppingFixture, public ::testing::WithParamInterface<TerminationCase> {};

// For CleaningCancel a clean is running, its question appears and the answer is still empty; index
// 1 then turns it into false. Cases without an answer go straight to the last check, which
// compares the optional itself, so "not answered" and "no" cannot be confused.
TEST_P(TerminationTests, TheQuestionFollowsTheWorkAndTheAnswerDecides) {
    const auto& c = GetParam();
    if (c.work) {
        showWork(*c.work, c.withWindow);
    } else {
        makeFrontend(c.withWindow);
        finishLoading();
    }
    auto answer = askToQuit();
    EXPECT_EQ(lastQuestionTitle(), c.question);
    if (c.answer) {
        EXPECT_FALSE(answer->has_value()) << "the termination waits for the user";
        window->answerLastQuestion(*c.answer);
        settle();
    }
    EXPECT_EQ(*answer, c.mayTerminate);
}

// Index 0 is the quit button and gives true, index 1 is Cancel and gives false. The case names
// become parts of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Frontend, TerminationTests,
    ::testing::Values(
        TerminationCase{"NoSession", std::nullopt, true, std::nullopt, "none", true},
        TerminationCase{"NoWork", ProgressKind::none, true, std::nullopt, "none", true},
        TerminationCase{"ScanningQuit", ProgressKind::detection, true, 0, "Are you sure you want to quit and stop scanning?", true},
        TerminationCase{"CleaningUnanswered", ProgressKind::cleaning, true, std::nullopt, "Are you sure you want to quit and stop cleaning?",
                        std::nullopt},
        TerminationCase{"CleaningCancel", ProgressKind::cleaning, true, 1, "Are you sure you want to quit and stop cleaning?", false},
        TerminationCase{"PutBackCancel", ProgressKind::reverting, true, 1,
                        "Are you sure you want to quit and stop putting the files back?", false},
        TerminationCase{"PutBackQuit", ProgressKind::reverting, true, 0, "Are you sure you want to quit and stop putting the files back?",
                        true},
        // Nobody can be asked: the frontend resumes at once instead of holding the quit for ever.
        TerminationCase{"CleaningWithoutWindow", ProgressKind::cleaning, false, std::nullopt, "none", true}),
    [](const ::testing::TestParamInfo<TerminationCase>& info) { return std::string(info.param.name); });

TEST_F(StoppingFixture, AQuitQuestionTakenAwayUnansweredKeepsTheApplicationRunning) {
    showWork(ProgressKind::cleaning);
    auto answer = askToQuit();
    ASSERT_EQ(window->presentedErrors.size(), 1u);
    // Clearing the list lets go of the question with no button chosen. The application must then
    // get a false, as after Cancel, and not wait for ever.
    window->presentedErrors.clear();
    settle();
    EXPECT_EQ(*answer, std::optional<bool>(false));
}

TEST_F(StoppingFixture, AnAnswerAfterTheFrontendHasGoneStillEndsTheTermination) {
    showWork(ProgressKind::detection);
    auto answer = askToQuit();
    // The frontend is taken off the router and the fixture's pointer dropped. The question held by
    // the window must still carry all that is needed to pass index 0 on as true.
    router->removeListner(presentation);
    presentation.reset();
    window->answerLastQuestion(0);
    settle();
    EXPECT_EQ(*answer, std::optional<bool>(true));
}

// --- stopping

TEST_F(StoppingFixture, StoppingACleanStopsTheCleanerAndEndsTheIconAnimationWithoutAsking) {
    applicationIcon = std::make_shared<NoIconSink>();
    showWork(ProgressKind::cleaning);
    ASSERT_TRUE(presentation->appIconAnimator());
    // Switched on by hand, so that the false found after stopClean is the work of that call.
    presentation->appIconAnimator()->setAnimating(true);
    presentation->stopClean(RouterActionSender::button, *router);
    EXPECT_TRUE(session->duplicatesCleaner()->isStopping());
    EXPECT_FALSE(presentation->appIconAnimator()->animating());
    EXPECT_TRUE(window->presentedErrors.empty());
}

// The counterpart of the test above: the same set-up with a scan, but here the animation must
// still be on after the stop.
TEST_F(StoppingFixture, StoppingAScanStopsTheDetectionAndLeavesTheIconAnimationAlone) {
    applicationIcon = std::make_shared<NoIconSink>();
    showWork(ProgressKind::detection);
    ASSERT_TRUE(presentation->appIconAnimator());
    presentation->appIconAnimator()->setAnimating(true);
    // Kept in a pointer of its own, so its stopping state can be read whatever the session does
    // with the detection.
    const auto detection = session->duplicatesDetection();
    presentation->stopScan(RouterActionSender::button, *router);
    EXPECT_TRUE(detection->isStopping());
    EXPECT_TRUE(presentation->appIconAnimator()->animating());
    EXPECT_TRUE(window->presentedErrors.empty());
}

// --- start over and reset

struct StartOverCase {
    // One start-over request, with the phase it starts from and the outcome. `steps` is compared
    // in order, and `events` holds what startOverEvents() returns; both empty means that nothing
    // happened.
    const char* name;
    OnView onView;
    bool suppressAlert;
    std::optional<int> answer;  // none: no question expected
    bool workflowShowsCleanResults;  // the workflow moves to the clean results within the request
    Strings steps;
    Strings events;
};

class StartOverTests : public StoppingFixture, public ::testing::WithParamInterface<StartOverCase> {};

// ConfirmedReadsThePhaseAfterTheRequest is asked in the scan results and answered with 0. The
// workflow's hook switches to the clean results within the request, and the event must then say
// "Cleanup Results", which shows that the phase is read after the request and not before it.
TEST_P(StartOverTests, AtOnceOrAfterTheAnswerWithTheEventOfThePhaseThatFollows) {
    const auto& c = GetParam();
    show(c.onView);
    if (c.workflowShowsCleanResults) startOverWorkflow->onStartOver = [this] { session->presentersState()->setReviewingCleanResults(true); };
    int callbackRuns = 0;
    presentation->startOverWorkflow(RouterActionSender::button, c.suppressAlert, *router, [&callbackRuns] { ++callbackRuns; });
    if (c.answer) {
        // There is no settle() before this check: the question has to be with the window when the
        // call returns.
        EXPECT_EQ(window->callsStartingWith("error "), Strings{"error Are you sure you want to start over?"});
        EXPECT_TRUE(steps.empty()) << "nothing happens before the answer";
        window->answerLastQuestion(*c.answer);
    } else {
        EXPECT_TRUE(window->presentedErrors.empty());
    }
    settle();
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(startOverEvents(), c.events);
    // The kept callbacks are run by hand. A request that went through gives one run; a cancelled
    // one, or one without a location, leaves no callback and gives 0.
    for (const auto& callback : startOverWorkflow->callbacks) callback();
    EXPECT_EQ(callbackRuns, c.steps.empty() ? 0 : 1) << "the request carries the caller's callback";
}

// The order of the steps depends on the path: without a question the reminder comes before the
// request, after a confirmed question it follows it. The scan results also differ in their events,
// since a suppressed start over that stays there sends none while a confirmed one does.
INSTANTIATE_TEST_SUITE_P(
    Frontend, StartOverTests,
    ::testing::Values(
        StartOverCase{"LocationsNeverAsk", OnView::someLocation, false, std::nullopt, false, {"reminder", "start over"},
                      {"Various UI Actions / Start Over / Button"}},
        StartOverCase{"NoLocationLeavesNothingToStartOver", OnView::noLocation, true, std::nullopt, false, {}, {}},
        StartOverCase{"SuppressedInScanResultsSendsNoEvent", OnView::scanResults, true, std::nullopt, false, {"reminder", "start over"}, {}},
        StartOverCase{"SuppressedReadsThePhaseAfterTheRequest", OnView::scanResults, true, std::nullopt, true, {"reminder", "start over"},
                      {"Cleanup Results / Start Over / Button"}},
        StartOverCase{"SuppressedInCleanResults", OnView::cleanResults, true, std::nullopt, false, {"reminder", "start over"},
                      {"Cleanup Results / Start Over / Button"}},
        StartOverCase{"ConfirmedInScanResults", OnView::scanResults, false, 0, false, {"start over", "reminder"},
                      {"Scan Results / Start Over / Button"}},
        StartOverCase{"ConfirmedReadsThePhaseAfterTheRequest", OnView::scanResults, false, 0, true, {"start over", "reminder"},
                      {"Cleanup Results / Start Over / Button"}},
        StartOverCase{"ConfirmedInCleanResults", OnView::cleanResults, false, 0, false, {"start over", "reminder"},
                      {"Cleanup Results / Start Over / Button"}},
        StartOverCase{"CancelledDoesNothing", OnView::scanResults, false, 1, false, {}, {}}),
    [](const ::testing::TestParamInfo<StartOverCase>& info) { return std::string(info.param.name); });

// Unlike a quit, which goes ahead when nobody can be asked, a start over without an answer must
// leave the results alone.
TEST_F(StoppingFixture, WithoutAWindowAStartOverThatNeedsAnAnswerDoesNothing) {
    show(OnView::scanResults, false);
    presentation->startOverWorkflow(RouterActionSender::button, false, *router, nullptr);
    settle();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(startOverEvents().empty());
}

TEST_F(StoppingFixture, AStartOverAnswerAfterTheSessionWasReplacedDoesNothing) {
    show(OnView::scanResults);
    presentation->startOverWorkflow(RouterActionSender::button, false, *router, nullptr);
    ASSERT_EQ(window->presentedErrors.size(), 1u);
    // Puts a new session in place while the question is open. The confirming answer belongs to the
    // former session and must not start the new one over.
    showStoredScan(kStoppingGroup);
    settle();
    window->answerLastQuestion(0);
    settle();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(startOverEvents().empty());
}

// The window's controls follow the same validation; these requests come from elsewhere.
TEST_F(StoppingFixture, NeitherStartOverNorResetRunsDuringAClean) {
    showWork(ProgressKind::cleaning);
    // showWork leaves the model's delegate alone, so it is set here; without it the empty steps at
    // the end would prove nothing.
    model->setDelegate(startOverWorkflow);
    ASSERT_NE(router->validationOfStartOverWorkflow(), RouterValidationResult::enabled);
    // Tried with the question suppressed, with it allowed, and as a reset. During a clean none of
    // the three may reach the workflow, and the second must not even ask.
    presentation->startOverWorkflow(RouterActionSender::menuItem, true, *router, nullptr);
    presentation->startOverWorkflow(RouterActionSender::menuItem, false, *router, nullptr);
    presentation->resetWorkflow(*router);
    settle();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(window->presentedErrors.empty());
}

// Reset takes the short way through the same workflow request. The results are on view and would
// call for a question in a normal start over, yet here the single step comes without one.
TEST_F(StoppingFixture, ResetStartsOverAtOnceWithoutReminderEventOrCallback) {
    show(OnView::scanResults);
    presentation->resetWorkflow(*router);
    settle();
    EXPECT_EQ(steps, Strings{"start over"});
    ASSERT_EQ(startOverWorkflow->callbacks.size(), 1u);
    // The callback handed on is an empty std::function, so whoever receives it has to test it
    // before calling.
    EXPECT_FALSE(startOverWorkflow->callbacks.front());
    EXPECT_TRUE(window->presentedErrors.empty());
    EXPECT_TRUE(startOverEvents().empty());
}

// --- rescan

TEST_F(StoppingFixture, ARescanAsksAndScansTheSameLocationsOnlyWhenConfirmed) {
    // The same session is asked twice. Index 1 keeps its results and starts nothing; index 0
    // removes them and starts a detection.
    show(OnView::scanResults);
    presentation->rescan(RouterActionSender::button, *router);
    EXPECT_EQ(lastQuestionTitle(), "Are you sure you want to start over?");
    window->answerLastQuestion(1);
    settle();
    EXPECT_TRUE(session->results()) << "cancelled: the results stay";
    EXPECT_FALSE(session->duplicatesDetection());

    presentation->rescan(RouterActionSender::button, *router);
    ASSERT_EQ(window->presentedErrors.size(), 2u);
    window->answerLastQuestion(0);
    settle();
    EXPECT_FALSE(session->results());
    EXPECT_TRUE(session->duplicatesDetection()) << "the same session scans again";
}

TEST_F(StoppingFixture, ARescanAnswerAfterTheSessionWasReplacedDoesNothing) {
    show(OnView::scanResults);
    // Keeps the replaced session at hand, so the test can check that neither session was touched:
    // the old one still has its results and the new one has no detection.
    const auto asked = session;
    presentation->rescan(RouterActionSender::button, *router);
    showSession(true);
    window->answerLastQuestion(0);
    settle();
    EXPECT_TRUE(asked->results()) << "the session asked about is no longer on view";
    EXPECT_FALSE(session->duplicatesDetection()) << "the new session was never asked about";
}

TEST_F(StoppingFixture, ARescanAnswerInAReviewOfTheMonitorsFindingsDoesNothing) {
    // The index list passed here sets this session apart from the stored scans of the other tests.
    // The question is still shown, but confirming it must neither drop the results nor start a
    // scan.
    showStoredScan(kStoppingGroup, std::vector<std::size_t>{0});
    makeFrontend();
    presentation->setState(session->presentersState());
    finishLoading();
    presentation->rescan(RouterActionSender::button, *router);
    window->answerLastQuestion(0);
    settle();
    EXPECT_TRUE(session->results());
    EXPECT_FALSE(session->duplicatesDetection());
}

// Nobody can confirm the loss of the results, so they must stay and no detection may start.
TEST_F(StoppingFixture, WithoutAWindowARescanIsNotAsked) {
    show(OnView::scanResults, false);
    presentation->rescan(RouterActionSender::button, *router);
    settle();
    EXPECT_TRUE(session->results());
    EXPECT_FALSE(session->duplicatesDetection());
}

}  // namespace
