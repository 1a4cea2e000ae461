/*
 * Follows the questions about opening a library from the call that asks to the one answer it gets.
 * LibraryOpeningPrompts builds an error with texts and buttons, hands it to a recording window and
 * returns a future, which a button, the time-out or the lack of a window completes. Clock, timers,
 * preferences and analytics log are shared by the fixture, so a test moves time by hand and reads
 * back what was reported. The last test puts LibraryOpeningDelegate on top and checks what an
 * answer changes in the preferences. The window acts on its latest prompt, so the order of asking
 * matters.
 */
#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "DuplicatesDetectionWorkflow/Sources/Agents/LibraryOpeningDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/LibraryOpeningPromptTexts.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/LibraryOpeningPrompts.h"
#include "DuplicatesDetectionWorkflow/tests/AgentsTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "base/Sources/TZErrorRecoveryAttemptInfo.h"
#include "base/Sources/TZProcessIdentity.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {
namespace {

using PromptCode = DuplicatesDetectionWorkflowError::Code;
using LibraryDialogEvent = std::tuple<std::string, std::string, std::string>;  // category, action, label

// Runs a test under another application name, so that putting the name in shows.
class PromptsAppName {
public:
    // The old name is saved by the initialiser, before the body replaces it; the destructor puts
    // it back so that later tests do not run under the changed name.
    explicit PromptsAppName(std::string name) : previous_(TZAppName()) { TZSetAppName(std::move(name)); }
    ~PromptsAppName() { TZSetAppName(previous_); }

private:
    std::string previous_;
};

// The window side of the prompts, as the error presentation does it: a prompt on screen has its
// recovery launched, and withdrawing it takes the alert down.
class RecordingPromptWindow {
public:
    // When false, present refuses the prompt and records nothing, which is how the prompts learn
    // that there is no window.
    bool exists = true;
    // False: the alert is not up yet when the prompt ends (the presentation shows it a turn later).
    bool takesPromptsUp = true;
    std::vector<Error> prompts;
    std::vector<bool> presentedOnMainThread;
    // Counts prompts taken down through the callback given to startRecoveryOfError. A button press
    // does not add to it.
    int withdrawals = 0;

    bool present(const Error& prompt) {
        if (!exists) return false;
        prompts.push_back(prompt);
        presentedOnMainThread.push_back(dispatch::MainLoop::isMainThread());
        // The callback holds this window by pointer, so the window has to outlive the prompts it
        // was shown. The fixture declares it before the prompts and so destroys it after them.
        if (takesPromptsUp) recoveryAttemptInfo(prompt)->startRecoveryOfError(prompt, [this](TZErrorRecoveryAttemptInfo&) { ++withdrawals; });
        return true;
    }
    // Answers the most recent prompt, with the index counted from the first button. At least one
    // prompt must have been presented; it works even for one whose alert is not up yet.
    void press(int optionIndex) const { recoverWithIndexOfOption(prompts.back(), optionIndex); }
};

class LibraryOpeningPromptsTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Zero means no time-out. Tests that need one set it after this, and the prompts made
        // below still follow it.
        ASSERT_TRUE(mixed->setValueForKey("libraryOpeningAwaitingTimeout", 0.0).ok());
        prompts = makePrompts();
    }

    std::shared_ptr<LibraryOpeningPrompts> makePrompts() {
        // The window and the timers are passed by reference to members of the fixture. Work from
        // other threads goes through the main executor and waits until a test runs the main loop.
        return std::make_shared<LibraryOpeningPrompts>(LibraryOpeningPrompts::Environment{
            [this](const Error& prompt) { return window.present(prompt); }, analytics, preferences, &timers, dispatch::mainExecutor()});
    }

    // Takes effect for questions asked afterwards, with no need to make the prompts again.
    void setTimeout(double seconds) { ASSERT_TRUE(mixed->setValueForKey("libraryOpeningAwaitingTimeout", seconds).ok()); }

    void advance(dispatch::Duration delta) {
        // Moving the clock is half of it: the main loop has to run as well, so that whatever the
        // due timers put there is done before the test looks.
        clock->advance(delta);
        dispatch::MainLoop::shared().runUntilIdle();
    }

    std::vector<LibraryDialogEvent> libraryDialogEvents() const {
        std::vector<LibraryDialogEvent> events;
        for (const auto& note : rig.logger->notes) {
            // Notes of other kinds are skipped, and an event without a label gets an empty one, so
            // the tuples compare directly in the order of logging.
            const auto* event = dynamic_cast<const EventAnalyticsNote*>(note.get());
            if (event) events.emplace_back(event->category(), event->action(), event->label().value_or(""));
        }
        return events;
    }

    const FileUrl photosLibrary{std::filesystem::path("/home/u/Pictures/Family.photoslibrary"), true};
    const FileUrl musicLibrary{std::filesystem::path("/home/u/Music/iTunes/iTunes Library.itl")};

    // The order of these members matters, since some are built from earlier ones: the timers from
    // the clock, the analytics from the rig, the preferences from the mixed ones.
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    testing::TrackerRig rig{testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    std::shared_ptr<AnalyticsSender> analytics = std::make_shared<AnalyticsSender>(rig.tracker);
    std::shared_ptr<MixedPreferences> mixed = MixedPreferences::make();
    // Reads through the same mixed preferences that the tests write to, which is how a changed
    // time-out reaches the prompts.
    std::shared_ptr<PreferencesProvider> preferences = std::make_shared<scanresultstest::IgnoreListPreferences>(nullptr, mixed);
    RecordingPromptWindow window;
    std::shared_ptr<LibraryOpeningPrompts> prompts;
};

TEST_F(LibraryOpeningPromptsTests, EachPromptHasItsCodeTextsAndButtonsWithTheApplicationNamePutIn) {
    const PromptsAppName appName("Quorin Lite");
    // The library's own name holds the plain application name: only the text's is replaced.
    const FileUrl library(std::filesystem::path("/home/u/Pictures/Quorin 2 Photos.photoslibrary"), true);
    enum class Prompt { open, retry };
    const std::vector<std::string> openButtons = {"Open", "Always Open", "Skip This Library"};
    const std::vector<std::string> retryButtons = {"Try Again", "Skip This Library"};
    // Shared by the three retry cases: scanning, cleaning and reverting differ in the informative
    // text, not in this message.
    const std::string retryMessage = "Quorin is still waiting for you to open the \u201CQuorin 2 Photos.photoslibrary\u201D in Photos.";
    struct Case {
        Prompt prompt;
        // Not used for retry prompts, because askToRetryLibraryOpening takes no kind and its texts
        // speak of Photos.
        AppAgentKind kind;
        AppAgentAction action;
        PromptCode code;
        std::string message;
        std::string informativeText;
    } cases[] = {
        {Prompt::open, AppAgentKind::iTunes, AppAgentAction::scan, PromptCode::itunesScanningRequest,
         "Quorin will now open iTunes to detect duplicates in your music library.",
         "It is required to keep iTunes open until you finish locating and removing duplicates."},
        {Prompt::open, AppAgentKind::iTunes, AppAgentAction::clean, PromptCode::itunesCleaningRequest,
         "Please allow Quorin Lite to open your music library in iTunes to remove its duplicates.",
         "It is required to keep iTunes open until Quorin finishes removing your duplicates."},
        {Prompt::open, AppAgentKind::iTunes, AppAgentAction::revert, PromptCode::itunesRevertingRequest,
         "Please allow Quorin Lite to open your music library in iTunes to put back its duplicates.",
         "It is required to keep iTunes open until Quorin finishes put back of your duplicates."},
        {Prompt::open, AppAgentKind::photos, AppAgentAction::scan, PromptCode::photosScanningRequest,
         "Quorin will now open Photos to detect duplicates in your \u201CQuorin 2 Photos.photoslibrary\u201D.",
         "It is required to keep Photos open until you finish locating and removing duplicates."},
        {Prompt::open, AppAgentKind::photos, AppAgentAction::clean, PromptCode::photosCleaningRequest,
         "Please allow Quorin Lite to open the \u201CQuorin 2 Photos.photoslibrary\u201D photo library in Photos to remove its duplicates.",
         "It is required to keep Photos open until you finish removing duplicates."},
        // Photos has no put-back texts: the removing ones are shown rather than nothing.
        {Prompt::open, AppAgentKind::photos, AppAgentAction::revert, PromptCode::photosCleaningRequest,
         "Please allow Quorin Lite to open the \u201CQuorin 2 Photos.photoslibrary\u201D photo library in Photos to remove its duplicates.",
         "It is required to keep Photos open until you finish removing duplicates."},
        {Prompt::retry, AppAgentKind::photos, AppAgentAction::scan, PromptCode::photosScanningRetry, retryMessage,
         "Please switch to the selected library within Photos before you continue scanning."},
        {Prompt::retry, AppAgentKind::photos, AppAgentAction::clean, PromptCode::photosCleaningRetry, retryMessage,
         "Please switch to the selected library within Photos before you continue removing duplicates."},
        {Prompt::retry, AppAgentKind::photos, AppAgentAction::revert, PromptCode::photosCleaningRetry, retryMessage,
         "Please switch to the selected library within Photos before you continue removing duplicates."},
    };
    for (const auto& c : cases) {
        // The action is added because the message alone does not tell the cases apart; the retry
        // prompts all share one.
        SCOPED_TRACE(c.message + " / " + std::to_string(static_cast<int>(c.action)));
        // The future is dropped once its state is read. The prompt stays in the window, and that
        // is what the checks below look at.
        const auto asked = c.prompt == Prompt::open ? prompts->askToOpenLibrary(c.kind, library, c.action).isCompleted()
                                                    : prompts->askToRetryLibraryOpening(library, c.action, nullptr).isCompleted();
        EXPECT_FALSE(asked) << "a shown prompt waits for its answer";
        ASSERT_FALSE(window.prompts.empty());
        const Error& shown = window.prompts.back();
        EXPECT_EQ(shown.domain(), "DuplicatesDetectionWorkflow.DuplicatesDetectionWorkflowError");
        EXPECT_EQ(shown.code(), c.code);
        EXPECT_EQ(shown.description(), c.message);
        EXPECT_EQ(shown.infoString(Error::kLocalizedRecoverySuggestionKey), c.informativeText);
        const auto* options = shown.info(Error::kLocalizedRecoveryOptionsKey);
        // Stops the test before the pointer is read in the next check.
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(std::get<std::vector<std::string>>(*options), c.prompt == Prompt::open ? openButtons : retryButtons);
        // The three are the description, the recovery suggestion and the recovery options. An
        // extra entry would fail here even if the texts were right.
        EXPECT_EQ(shown.userInfo().size(), 3U) << "nothing but the texts and the buttons";
        // The recovery has to be reachable from the error itself, since the window gets nothing
        // else to answer through.
        EXPECT_NE(recoveryAttemptInfo(shown), nullptr);
    }
    // The prompts of all cases pile up in the window, so this shows that each question presented
    // exactly one.
    EXPECT_EQ(window.prompts.size(), std::size(cases));
}

TEST_F(LibraryOpeningPromptsTests, TheLibraryNameIsTheLastComponentAsItIsOrUndefined) {
    // A trailing slash does not make the name empty, the root is its own name, and bytes that are
    // not valid UTF-8 are kept as they are. Only an empty URL gives "undefined".
    struct Case {
        FileUrl url;
        std::string name;
    } cases[] = {
        {FileUrl(std::filesystem::path("/home/u/Pictures/Family.photoslibrary"), true), "Family.photoslibrary"},
        {FileUrl(std::filesystem::path("/home/u/Pictures/Family.photoslibrary/")), "Family.photoslibrary"},
        {FileUrl(std::filesystem::path("Family.photoslibrary")), "Family.photoslibrary"},
        {FileUrl(std::filesystem::path("/")), "/"},
        {FileUrl(std::filesystem::path("/home/u/\xFF\xFEPhotos")), "\xFF\xFEPhotos"},
        {FileUrl(), "undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.native());
        EXPECT_EQ(libraryNameFromURL(c.url), c.name);
    }

    // The same fallback seen from outside: a question about an empty URL is still asked, with the
    // word put where the name would be.
    prompts->askToOpenLibrary(AppAgentKind::photos, FileUrl(), AppAgentAction::scan);
    EXPECT_EQ(window.prompts.back().description(), "Quorin will now open Photos to detect duplicates in your \u201Cundefined\u201D.");
    // A name is filled in as it is, never read as a format of its own.
    prompts->askToRetryLibraryOpening(FileUrl(std::filesystem::path("/p/100%@ %d%%"), true), AppAgentAction::scan, nullptr);
    EXPECT_EQ(window.prompts.back().description(), "Quorin is still waiting for you to open the \u201C100%@ %d%%\u201D in Photos.");
}

TEST_F(LibraryOpeningPromptsTests, EachOpenButtonAnswersAndIsReportedAfterTheShownPrompt) {
    struct Case {
        int button;
        AppAgentKind kind;
        AppAgentAction action;
        std::optional<bool> askAgain;  // none: cancelled
        // What is logged when the prompt appears and what the button adds. The category follows
        // the action and the middle part the application.
        LibraryDialogEvent shown, choice;
    } cases[] = {
        {0, AppAgentKind::iTunes, AppAgentAction::scan, true, {"Scan Progress", "iTunes Dialog", "Shown"}, {"Scan Progress", "iTunes Dialog", "Open"}},
        {1, AppAgentKind::photos, AppAgentAction::clean, false, {"Cleanup Progress", "Photos Dialog", "Shown"},
         {"Cleanup Progress", "Photos Dialog", "Always Open"}},
        {2, AppAgentKind::photos, AppAgentAction::revert, std::nullopt, {"Revert Progress", "Photos Dialog", "Shown"},
         {"Revert Progress", "Photos Dialog", "Skip This Library"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The log is shared by the cases, so it is emptied for the exact comparisons below.
        rig.logger->notes.clear();
        auto answer = prompts->askToOpenLibrary(c.kind, photosLibrary, c.action);
        // Checked before any button is pressed: showing the prompt is reported at once and does
        // not wait for the answer.
        EXPECT_EQ(libraryDialogEvents(), std::vector<LibraryDialogEvent>{c.shown});
        window.press(c.button);
        // On the main thread the press completes the future directly, without a run of the main
        // loop.
        ASSERT_TRUE(answer.isCompleted());
        const auto result = answer.wait();
        if (c.askAgain) {
            ASSERT_TRUE(result.ok());
            // "Open" gives true, so the question comes again next time; "Always Open" gives false.
            EXPECT_EQ(result->askAgain, *c.askAgain);
            EXPECT_FALSE(result->tmp);
        } else {
            ASSERT_FALSE(result.ok());
            // Skipping is told as a cancellation error, not as a value, so callers of the open
            // question have to handle the error path.
            EXPECT_TRUE(dispatch::isCancellation(result.error()));
        }
        // Pressing the second button for Photos while cleaning leaves two events in this order:
        // "Shown", then "Always Open".
        EXPECT_EQ(libraryDialogEvents(), (std::vector<LibraryDialogEvent>{c.shown, c.choice}));
    }
}

TEST_F(LibraryOpeningPromptsTests, EachRetryButtonAnswersWithoutAnyReport) {
    // The index is the button's place, so swapping the two buttons would turn a skip into another
    // try.
    for (const auto& [button, expected] : {std::pair{0, RetryLibraryOpeningAnswer::tryAgain}, std::pair{1, RetryLibraryOpeningAnswer::skip}}) {
        SCOPED_TRACE(button);
        auto answer = prompts->askToRetryLibraryOpening(photosLibrary, AppAgentAction::scan, nullptr);
        window.press(button);
        ASSERT_TRUE(answer.isCompleted());
        ASSERT_TRUE(answer.wait().ok());
        // Waiting again on a completed future gives the same result, so the value can be read
        // after the check above.
        EXPECT_EQ(*answer.wait(), expected);
    }
    // Covers both prompts: unlike the open question, a retry reports neither that it was shown nor
    // what was chosen.
    EXPECT_TRUE(libraryDialogEvents().empty());
}

TEST_F(LibraryOpeningPromptsTests, ATimeOutWithdrawsAnUnansweredPromptAndEndsItAsSkipped) {
    setTimeout(5);
    auto open = prompts->askToOpenLibrary(AppAgentKind::iTunes, musicLibrary, AppAgentAction::clean);
    // The actions are collected but not run, so the withdrawals counted below come from the
    // time-out alone.
    std::vector<std::function<void()>> withdrawActions;
    auto retry = prompts->askToRetryLibraryOpening(photosLibrary, AppAgentAction::clean,
                                                   [&](std::function<void()> withdraw) { withdrawActions.push_back(std::move(withdraw)); });
    EXPECT_EQ(withdrawActions.size(), 1U);
    // One millisecond short of the 5 seconds, so a time-out that fires early fails here.
    advance(std::chrono::milliseconds(4999));
    EXPECT_FALSE(open.isCompleted());
    EXPECT_FALSE(retry.isCompleted());
    EXPECT_EQ(window.withdrawals, 0);

    // Brings the total to exactly 5000 ms, and the time-out has to fire at that moment, not after
    // it.
    advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(open.isCompleted());
    EXPECT_TRUE(dispatch::isCancellation(open.wait().error()));
    ASSERT_TRUE(retry.isCompleted());
    // The retry question has a value for skipping, so it ends with that, whereas the open one
    // above ends as cancelled.
    EXPECT_EQ(*retry.wait(), RetryLibraryOpeningAnswer::skip);
    // One for each prompt: the first is taken down too, though another was shown after it.
    EXPECT_EQ(window.withdrawals, 2);
    for (const auto& prompt : window.prompts) EXPECT_TRUE(presentationCancelled(prompt));
    EXPECT_EQ(libraryDialogEvents(), (std::vector<LibraryDialogEvent>{{"Cleanup Progress", "iTunes Dialog", "Shown"}}))
        << "a time-out is no choice of the user's";
}

TEST_F(LibraryOpeningPromptsTests, WithoutATimeOutAPromptWaitsForTheUser) {
    // The zero time-out of SetUp is still in force here.
    auto open = prompts->askToOpenLibrary(AppAgentKind::photos, photosLibrary, AppAgentAction::scan);
    auto retry = prompts->askToRetryLibraryOpening(photosLibrary, AppAgentAction::scan, nullptr);
    // 400 days, far beyond any sensible time-out, so a zero taken for a very short or a default
    // one would show.
    advance(std::chrono::hours(24 * 400));
    EXPECT_FALSE(open.isCompleted());
    EXPECT_FALSE(retry.isCompleted());
    EXPECT_EQ(window.withdrawals, 0);
    // The retry prompt was shown last, so this press answers it and not the open one.
    window.press(0);
    EXPECT_EQ(*retry.wait(), RetryLibraryOpeningAnswer::tryAgain);
}

TEST_F(LibraryOpeningPromptsTests, WhateverComesAfterTheFirstEndChangesNothing) {
    setTimeout(5);
    {
        SCOPED_TRACE("an answer, then the time-out");
        auto open = prompts->askToOpenLibrary(AppAgentKind::photos, photosLibrary, AppAgentAction::clean);
        window.press(1);
        // Reaches the moment at which the time-out would have ended the prompt had it not been
        // answered.
        advance(std::chrono::seconds(5));
        ASSERT_TRUE(open.wait().ok());
        // The answer of "Always Open" stands; a late time-out would have replaced it with a
        // cancellation.
        EXPECT_FALSE(open.wait()->askAgain);
        EXPECT_EQ(window.withdrawals, 0) << "an answered prompt is not taken down again";
    }
    // The presentation shows a prompt a turn later, so a time-out can come before the alert is up.
    window.takesPromptsUp = false;
    // The block above logged a prompt and a choice, which would spoil the exact comparison below.
    rig.logger->notes.clear();
    {
        SCOPED_TRACE("the time-out, then an answer to the open prompt");
        auto open = prompts->askToOpenLibrary(AppAgentKind::photos, photosLibrary, AppAgentAction::clean);
        advance(std::chrono::seconds(5));
        // The prompt is still in the window's record, so its button can be pressed although the
        // question has already ended as cancelled.
        window.press(0);
        ASSERT_FALSE(open.wait().ok());
        EXPECT_TRUE(dispatch::isCancellation(open.wait().error()));
        EXPECT_EQ(libraryDialogEvents(), (std::vector<LibraryDialogEvent>{{"Cleanup Progress", "Photos Dialog", "Shown"}}))
            << "an answer that came too late is reported as no choice";
    }
    {
        SCOPED_TRACE("the time-out, then an answer to the retry prompt");
        auto retry = prompts->askToRetryLibraryOpening(photosLibrary, AppAgentAction::clean, nullptr);
        advance(std::chrono::seconds(5));
        // "Try Again" would give tryAgain if it counted; the skip expected below shows that the
        // time-out came first.
        window.press(0);
        EXPECT_EQ(*retry.wait(), RetryLibraryOpeningAnswer::skip);
    }
}

TEST_F(LibraryOpeningPromptsTests, WithNoWindowAPromptThatWouldWaitForEverIsSkippedAtOnce) {
    // The time-out is still zero, so with no window neither a button nor a timer could ever end
    // the question.
    window.exists = false;
    auto open = prompts->askToOpenLibrary(AppAgentKind::photos, photosLibrary, AppAgentAction::scan);
    ASSERT_TRUE(open.isCompleted());
    EXPECT_TRUE(dispatch::isCancellation(open.wait().error()));
    int withdrawActions = 0;
    // The withdraw action is handed over even though nothing was shown, so a caller can count on
    // getting it once for each retry question.
    auto retry = prompts->askToRetryLibraryOpening(photosLibrary, AppAgentAction::scan, [&](std::function<void()>) { ++withdrawActions; });
    ASSERT_TRUE(retry.isCompleted());
    EXPECT_EQ(*retry.wait(), RetryLibraryOpeningAnswer::skip);
    EXPECT_EQ(withdrawActions, 1);

    // With a time-out the prompt ends when it passes, as it would on screen.
    setTimeout(2);
    auto timedOpen = prompts->askToOpenLibrary(AppAgentKind::iTunes, musicLibrary, AppAgentAction::scan);
    // The lack of a window does not end the question by itself once a time-out is set; the timer
    // will do it 2 seconds later.
    EXPECT_FALSE(timedOpen.isCompleted());
    advance(std::chrono::seconds(2));
    ASSERT_TRUE(timedOpen.isCompleted());
    EXPECT_TRUE(dispatch::isCancellation(timedOpen.wait().error()));
}

TEST_F(LibraryOpeningPromptsTests, TheWithdrawActionTakesTheRetryPromptDown) {
    std::function<void()> withdraw;
    prompts->askToRetryLibraryOpening(photosLibrary, AppAgentAction::scan, [&](std::function<void()> action) { withdraw = std::move(action); });
    // The action arrives during the call itself, on the main thread. The check also keeps an empty
    // function from being called below.
    ASSERT_TRUE(withdraw);
    EXPECT_EQ(window.withdrawals, 0);
    withdraw();
    // The action uses the same way down as a time-out: the window's callback runs once and the
    // prompt counts as cancelled.
    EXPECT_EQ(window.withdrawals, 1);
    EXPECT_TRUE(presentationCancelled(window.prompts.back()));
}

TEST_F(LibraryOpeningPromptsTests, AQuestionFromAnotherThreadIsShownOnTheMainThread) {
    // Optional because both futures come into being on the other thread, while the variables have
    // to exist here first.
    std::optional<dispatch::Future<RetryLibraryOpeningAnswer>> retry;
    std::optional<dispatch::Future<OpenLibraryAnswer>> open;
    std::vector<bool> withdrawActionsAddedOnMainThread;
    std::thread agentQueue([&] {
        retry = prompts->askToRetryLibraryOpening(photosLibrary, AppAgentAction::scan, [&](std::function<void()>) {
            withdrawActionsAddedOnMainThread.push_back(dispatch::MainLoop::isMainThread());
        });
        open = prompts->askToOpenLibrary(AppAgentKind::photos, photosLibrary, AppAgentAction::scan);
    });
    // Joining before the checks makes sure that both questions have been asked and that the
    // futures written by the thread can be read here.
    agentQueue.join();
    // Nothing may be shown from the asking thread. The work waits for the main loop, which has not
    // run yet.
    EXPECT_TRUE(window.prompts.empty());
    EXPECT_TRUE(withdrawActionsAddedOnMainThread.empty());

    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_EQ(window.prompts.size(), 2U);
    // The prompts appear in the order they were asked, the retry first.
    EXPECT_EQ(window.prompts[0].code(), PromptCode::photosScanningRetry);
    EXPECT_EQ(window.prompts[1].code(), PromptCode::photosScanningRequest);
    EXPECT_EQ(window.presentedOnMainThread, (std::vector<bool>{true, true}));
    // One entry, because just the retry question hands out a withdraw action, and it too comes on
    // the main thread.
    EXPECT_EQ(withdrawActionsAddedOnMainThread, std::vector<bool>{true});
    // Answers the open prompt, which is the last one shown, so the retry below has to be still
    // waiting.
    window.press(0);
    EXPECT_TRUE(open->wait()->askAgain);
    EXPECT_FALSE(retry->isCompleted());
}

TEST_F(LibraryOpeningPromptsTests, AChoiceAfterTheFrontendIsGoneStillAnswersButIsNotReported) {
    auto open = prompts->askToOpenLibrary(AppAgentKind::iTunes, musicLibrary, AppAgentAction::revert);
    // Drops the fixture's prompts while the question is open, so the answer cannot depend on them
    // being alive.
    prompts.reset();
    window.press(0);
    ASSERT_TRUE(open.wait().ok());
    EXPECT_TRUE(open.wait()->askAgain);
    // The choice would have added a second event after "Shown", but the report goes with the
    // prompts that are gone.
    EXPECT_EQ(libraryDialogEvents(), (std::vector<LibraryDialogEvent>{{"Revert Progress", "iTunes Dialog", "Shown"}}));
}

TEST_F(LibraryOpeningPromptsTests, AlwaysOpenStopsTheWorkflowAskingForThatApplicationAndOpenDoesNot) {
    // Shares the prompts and the mixed preferences with the fixture, so the test can press the
    // buttons and then see what the delegate stored.
    auto delegate = std::make_shared<LibraryOpeningDelegate>(std::make_shared<agentstest::PreferencesLocator>(mixed), prompts, clock,
                                                             dispatch::mainExecutor());
    auto askPermission = [&] {
        auto permission = delegate->permissionToOpenLibrary(AppAgentKind::photos, photosLibrary, false, AppAgentAction::scan);
        // The delegate works through the main executor, so the loop has to run before the prompt
        // can be in the window.
        dispatch::MainLoop::shared().runUntilIdle();
        return permission;
    };

    auto opened = askPermission();
    window.press(0);
    // The answer also travels back through the main loop; without this run the permission would
    // not be complete yet.
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_TRUE(opened.isCompleted());
    EXPECT_TRUE(opened.wait().ok());
    // "Open" grants the permission but stores nothing, which is why the next question brings up a
    // second prompt.
    EXPECT_FALSE(mixed->canOpenPhotosWithoutPermission());

    auto always = askPermission();
    EXPECT_EQ(window.prompts.size(), 2U) << "\"Open\" allows this opening only";
    window.press(1);
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_TRUE(always.isCompleted());
    EXPECT_TRUE(always.wait().ok());
    // "Always Open" grants it in the same way and also sets the preference, which the third
    // question then finds.
    EXPECT_TRUE(mixed->canOpenPhotosWithoutPermission());

    auto unasked = askPermission();
    // Completed with no button pressed, and the count of prompts below stays at 2: the stored
    // preference answers in place of the user.
    EXPECT_TRUE(unasked.isCompleted());
    EXPECT_EQ(window.prompts.size(), 2U);
    // The preference is kept for each application, so allowing Photos leaves iTunes still asking.
    EXPECT_FALSE(mixed->canOpenITunesWithoutPermission());
}

}  // namespace
}  // namespace quorin
