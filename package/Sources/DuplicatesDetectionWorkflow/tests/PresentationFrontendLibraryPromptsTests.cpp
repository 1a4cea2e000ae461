/*
 * Checks how the question whether a library may be opened travels from a caller to the window and
 * back. The first two tests put a time-out into the preferences, make a frontend over them and ask
 * its prompts directly, once with a window and once with nobody to show the prompt. The last test
 * builds a whole workflow and asks through its agent provider from a background thread. The
 * recording window replies with the index held in answersQuestionsWith, so a test sets that before
 * it asks. Answers come back as futures, which are read after the main loop has run.
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/Agents/AppAgentsCoordinator.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/LibraryOpeningPrompts.h"
#include "DuplicatesDetectionWorkflow/Sources/Workflow/QNDuplicatesDetectionWorkflow.h"
#include "DuplicatesDetectionWorkflow/tests/AgentsTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"
#include "platform/dispatch/ThreadPool.h"

using namespace frontendtest;

namespace {

constexpr std::int64_t kOpenMusicLibraryToScanCode = -27091;
// Indexes into the prompt's recovery options, as the window passes them back: 1 completes the
// question with askAgain false, 0 lets the request through.
constexpr int kAlwaysOpenOption = 1;
constexpr int kOpenOption = 0;

class PresentationFrontendLibraryPromptsTests : public FrontendFixture {
protected:
    // The prompts' time-out: 0 waits for the user, however long.
    void setPromptTimeout(double seconds) {
        // A failed ASSERT leaves this helper alone and the calling test runs on, though the
        // failure is still recorded.
        ASSERT_TRUE(preferences->mixed->setValueForKey("libraryOpeningAwaitingTimeout", seconds).ok());
    }
    dispatch::Future<OpenLibraryAnswer> askToOpenMusicLibrary(LibraryOpeningPrompts& prompts) const {
        return prompts.askToOpenLibrary(AppAgentKind::iTunes, library, AppAgentAction::scan);
    }

    const FileUrl library{std::filesystem::path("/home/u/Music/Library.musiclibrary"), false};
    std::shared_ptr<RuleRecordingPreferences> preferences = std::make_shared<RuleRecordingPreferences>();
};

TEST_F(PresentationFrontendLibraryPromptsTests, APromptReachesTheWindowAndItsAnswerCompletesTheQuestion) {
    services->preferences = preferences;
    setPromptTimeout(0);
    makeFrontend();
    window->answersQuestionsWith = kAlwaysOpenOption;
    // The question is put here and settle() follows before the window or the future is read, so
    // the test does not depend on how soon the prompt is shown.
    const auto answer = askToOpenMusicLibrary(*presentation->libraryOpeningPrompts());
    settle();
    ASSERT_EQ(window->presentedErrors.size(), 1u);
    EXPECT_EQ(window->presentedErrors.front().code(), kOpenMusicLibraryToScanCode);
    ASSERT_TRUE(answer.isCompleted());
    ASSERT_TRUE(answer.result()->ok());
    EXPECT_FALSE(answer.result()->value().askAgain) << "\"Always Open\" was chosen";
    EXPECT_EQ(presentation->libraryOpeningPrompts(), presentation->libraryOpeningPrompts()) << "one set of prompts per frontend";
}

// With a time-out of 0 an unshown prompt would leave its future open for good. The answer must
// therefore be complete after one settle(), as a cancellation error and not as a refusal by the
// user.
TEST_F(PresentationFrontendLibraryPromptsTests, WithNoWindowToShowItAPromptThatWouldWaitForEverIsSkippedAtOnce) {
    for (const bool frontendGone : {false, true}) {
        SCOPED_TRACE(frontendGone ? "the frontend is gone, its prompts kept by a caller" : "the frontend has no window");
        services->preferences = preferences;
        setPromptTimeout(0);
        window->presentedErrors.clear();
        makeFrontend(/*withWindow=*/frontendGone);  // a window that a gone frontend can no longer reach
        const auto prompts = presentation->libraryOpeningPrompts();
        // The prompts were taken from the frontend first, since it cannot be asked for them any
        // more after the reset.
        if (frontendGone) presentation.reset();
        const auto answer = askToOpenMusicLibrary(*prompts);
        settle();
        EXPECT_TRUE(window->presentedErrors.empty());
        ASSERT_TRUE(answer.isCompleted());
        ASSERT_FALSE(answer.result()->ok());
        EXPECT_TRUE(dispatch::isCancellation(answer.result()->error()));
    }
}

// The workflow's agents ask the user through its frontend: a request for the music library from a
// task's thread shows the frontend's prompt in the window, and the answer lets the request through.
TEST_F(PresentationFrontendLibraryPromptsTests, TheWorkflowsLibraryRequestsAskThroughItsFrontendsWindow) {
    using Workflow = QNDuplicatesDetectionWorkflow;
    // Counts the requests that get as far as the agent source; the test ends with exactly 1.
    const auto musicSource = std::make_shared<agentstest::CountingAgentSource<QNITunesApplicationAgent>>();
    Workflow::Options options;
    options.role = Workflow::Role::review;
    options.timers = &timers;
    options.taskStartExecutor = taskStarts;
    options.frontendEnvironment.timers = &timers;
    options.agentSources = {musicSource, nullptr, [](AppAgentKind) { return false; }};
    const auto locator = std::make_shared<agentstest::PreferencesLocator>(MixedPreferences::make());
    const auto workflow = Workflow::make(locator, std::weak_ptr<QNDuplicatesDetectionWorkflowDelegate>{}, std::move(options));
    ASSERT_TRUE(wait(workflow->loadingFuture()).ok());
    workflow->presentationFrontend()->setDelegate(window);
    window->answersQuestionsWith = kOpenOption;

    const auto provider = workflow->appAgentsCoordinator()->iTunesAgentProvider();
    // The request goes to a background thread, which leaves the main thread free to run the loop
    // that brings the prompt to the window.
    const auto request = dispatch::async(dispatch::backgroundExecutor(), [provider, url = library] {
        return provider->applicationAgent(url, AppAgentAction::scan, [] { return true; });
    });
    // The completion is delivered on the main executor and the loop's condition is checked on the
    // main thread too, so this plain bool needs no lock.
    bool answered = false;
    request.onComplete(dispatch::mainExecutor(), [&answered](const auto&) { answered = true; });
    ASSERT_TRUE(dispatch::MainLoop::shared().runUntil([&answered] { return answered; }));

    ASSERT_EQ(window->presentedErrors.size(), 1u);
    EXPECT_EQ(window->presentedErrors.front().code(), kOpenMusicLibraryToScanCode);
    EXPECT_TRUE(request.result()->ok()) << "\"Open\" lets the request through";
    EXPECT_EQ(musicSource->requests.load(), 1);
}

}  // namespace
