#include <gtest/gtest.h>

#include <thread>

#include "DuplicatesDetectionWorkflow/Sources/Agents/AppAgentsCoordinator.h"
#include "DuplicatesDetectionWorkflow/Sources/Agents/LibraryOpeningDelegate.h"
#include "DuplicatesDetectionWorkflow/tests/AgentsTestSupport.h"
#include "FileServices/Sources/FileServicesError.h"
#include "FileServices/tests/PhotosScriptingDouble.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {
namespace {

using namespace agentstest;
using ITunesSource = CountingAgentSource<QNITunesApplicationAgent>;
using PhotosSource = CountingAgentSource<QNPhotosApplicationAgent>;

// Runs the main queue until `done`, which background work may make true without posting to it.
bool pumpMainUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        dispatch::MainLoop::shared().runUntilIdle();
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <typename T>
Result<T> waitOnMain(const dispatch::Future<T>& future) {
    EXPECT_TRUE(pumpMainUntil([&] { return future.isCompleted(); }));
    dispatch::MainLoop::shared().runUntilIdle();
    if (!future.isCompleted()) return Error("Test", 1, "never completed");
    return *future.result();
}

// The coordinator with the workflow's delegate over stand-in questions and providers; Photos is the
// in-memory application on a virtual clock. Requests come from a background thread, as tasks make them.
class AppAgentsCoordinatorTests : public ::testing::Test {
protected:
    void SetUp() override { coordinator->setDelegate(delegate); }

    template <typename Agent>
    dispatch::Future<std::shared_ptr<Agent>> request(const std::shared_ptr<ApplicationAgentProvider<Agent>>& provider,
                                                      AppAgentAction action = AppAgentAction::scan) {
        return dispatch::async(dispatch::backgroundExecutor(), [this, provider, action] {
            return provider->applicationAgent(library, action, [this] {
                lastCheckAt = clock->monotonicNow();
                return goOn.load();
            });
        });
    }

    // A Photos request whose opening has begun: the agent sent its open and made its first update.
    // Before that the coordinator asks the caller too, and a second passed on that answer could come
    // between an update's check and its one-second timer, setting the timer a second past the clock's
    // next stop, so the opening would never be asked again.
    dispatch::Future<std::shared_ptr<QNPhotosApplicationAgent>> requestOpening(AppAgentAction action = AppAgentAction::scan) {
        const auto sentBefore = sentOpens();
        auto agent = request(coordinator->photosAgentProvider(), action);
        EXPECT_TRUE(pumpMainUntil([&] { return sentOpens() > sentBefore || agent.isCompleted(); }));
        return agent;
    }

    // Read on the agent's queue, which writes it: once it counts an open, the task that sent it is over.
    std::size_t sentOpens() const {
        const auto count = photosAgent->internalQueue()->sync([this] { return app->opened.size(); });
        EXPECT_TRUE(count.ok());
        return count.ok() ? *count : 0;
    }

    // Lets the opening wait on the virtual clock, a second at a time, until `done`: a second passes
    // once the caller was asked at the current time (by an update of the opening) and the agent's
    // step is over, so its one-second timer is set. Callers stop on its failure: a step that never
    // came leaves no question to answer.
    void passSecondsUntil(const std::function<bool()>& done, int maxSeconds) {
        for (int second = 0; second < maxSeconds && !done(); ++second) {
            ASSERT_TRUE(pumpMainUntil([&] { return done() || lastCheckAt.load() == clock->monotonicNow(); }));
            if (done()) return;
            ASSERT_TRUE(photosAgent->internalQueue()->sync([] {}).ok());
            clock->advance(std::chrono::seconds(1));
        }
    }

    const FileUrl library{std::filesystem::path("/home/u/Pictures/Photos Library.photoslibrary"), true};
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    std::shared_ptr<photostest::InMemoryPhotosScripting> app = std::make_shared<photostest::InMemoryPhotosScripting>();
    std::shared_ptr<PhotosLibraryLocation> location = std::make_shared<PhotosLibraryLocation>();
    std::shared_ptr<QNPhotosApplicationAgent> photosAgent =
        std::make_shared<QNPhotosApplicationAgent>(app, QNPhotosApplicationAgent::Environment{location, &timers});
    std::shared_ptr<ITunesSource> iTunesSource = std::make_shared<ITunesSource>();
    std::shared_ptr<PhotosSource> photosSource = std::make_shared<PhotosSource>(photosAgent);
    std::atomic<bool> iTunesRuns{false}, photosRuns{false};
    std::shared_ptr<ScriptedQuestions> questions = std::make_shared<ScriptedQuestions>();
    std::shared_ptr<MixedPreferences> preferences = MixedPreferences::make();
    std::shared_ptr<LibraryOpeningDelegate> delegate =
        std::make_shared<LibraryOpeningDelegate>(std::make_shared<PreferencesLocator>(preferences), questions, clock);
    std::shared_ptr<AppAgentsCoordinator> coordinator = AppAgentsCoordinator::make(
        {iTunesSource, photosSource, [this](AppAgentKind kind) { return (kind == AppAgentKind::iTunes ? iTunesRuns : photosRuns).load(); }});
    std::atomic<bool> goOn{true};
    std::atomic<dispatch::MonotonicTime> lastCheckAt{};
};

TEST_F(AppAgentsCoordinatorTests, MusicPermissionComesFromTheRunningAppThePreferenceOrTheQuestion) {
    struct Case {
        const char* what;
        bool running;
        bool allowed;
        std::optional<OpenLibraryAnswer> answer;  // none: the user skips
        bool goOn;
        int questionsAsked;
        bool handedOut;
        bool allowedAfterwards;
    } cases[] = {
        {"runs already", true, false, std::nullopt, true, 0, true, false},
        {"allowed before", false, true, std::nullopt, true, 0, true, true},
        {"asked, open this time", false, false, OpenLibraryAnswer{true, false}, true, 1, true, false},
        {"asked, always open", false, false, OpenLibraryAnswer{false, true}, true, 1, true, true},
        {"asked, skipped", false, false, std::nullopt, true, 1, false, false},
        {"allowed, but the caller stopped", false, true, std::nullopt, false, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        iTunesRuns = c.running;
        preferences->set_canOpenITunesWithoutPermission(c.allowed);
        questions->openAnswer = c.answer;
        questions->openQuestions = 0;
        iTunesSource->requests = 0;
        goOn = c.goOn;
        auto agent = waitOnMain(request(coordinator->iTunesAgentProvider(), AppAgentAction::clean));
        EXPECT_EQ(questions->openQuestions.load(), c.questionsAsked);
        EXPECT_EQ(agent.ok(), c.handedOut);
        EXPECT_EQ(iTunesSource->requests.load(), c.handedOut ? 1 : 0);
        EXPECT_EQ(preferences->canOpenITunesWithoutPermission(), c.allowedAfterwards);
        EXPECT_FALSE(preferences->canOpenPhotosWithoutPermission()) << "only the kind asked about is allowed";
        if (!agent.ok()) {
            EXPECT_EQ(agent.error(), c.goOn ? ScriptedQuestions::skipped() : dispatch::cancellationError());
        }
    }
    EXPECT_EQ(questions->askedKinds().front(), std::make_pair(AppAgentKind::iTunes, AppAgentAction::clean));
}

TEST_F(AppAgentsCoordinatorTests, PhotosIsAskedForEvenWhenRunningAndShowsItsLibraryWithinTenSeconds) {
    photosRuns = true;
    app->location = location;  // Photos switches to the library as soon as it is told
    questions->openAnswer = OpenLibraryAnswer{false, false};
    auto agent = requestOpening();
    ASSERT_NO_FATAL_FAILURE(passSecondsUntil([&] { return agent.isCompleted(); }, 3));
    auto handed = waitOnMain(agent);
    ASSERT_TRUE(handed.ok()) << handed.error().description();
    EXPECT_EQ(*handed, photosAgent);
    EXPECT_EQ(questions->openQuestions.load(), 1);
    EXPECT_TRUE(preferences->canOpenPhotosWithoutPermission());
    EXPECT_EQ(questions->retryQuestions(), 0u);
    EXPECT_EQ(app->opened, std::vector<std::string>{library.path().string()});
    EXPECT_EQ(photosSource->givenBack.load(), 0);

    // The stored permission: no second question.
    auto again = requestOpening();
    ASSERT_NO_FATAL_FAILURE(passSecondsUntil([&] { return again.isCompleted(); }, 3));
    EXPECT_TRUE(waitOnMain(again).ok());
    EXPECT_EQ(questions->openQuestions.load(), 1);
}

TEST_F(AppAgentsCoordinatorTests, ASlowLibraryIsTriedAgainOnRequestAndTheQuestionGoesAwayWhenItOpens) {
    preferences->set_canOpenPhotosWithoutPermission(true);
    auto agent = requestOpening(AppAgentAction::revert);
    // Ten seconds pass without the library: the question comes with the eleventh update.
    ASSERT_NO_FATAL_FAILURE(passSecondsUntil([&] { return questions->retryQuestions() > 0; }, 12));
    ASSERT_EQ(questions->retryQuestions(), 1u);
    ASSERT_TRUE(photosAgent->internalQueue()->sync([] {}).ok());  // the update that asked is over
    questions->answerLastRetry(RetryLibraryOpeningAnswer::tryAgain);
    dispatch::MainLoop::shared().runUntilIdle();  // the answer lands on the main queue
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpMainUntil([&] { return lastCheckAt.load() == clock->monotonicNow(); }));
    ASSERT_TRUE(photosAgent->internalQueue()->sync([] {}).ok());
    EXPECT_EQ(app->opened.size(), 2u) << "the next update opens the library again";
    location->selectLibrary(library.path());
    ASSERT_NO_FATAL_FAILURE(passSecondsUntil([&] { return agent.isCompleted(); }, 3));
    auto handed = waitOnMain(agent);
    ASSERT_TRUE(handed.ok());
    EXPECT_EQ(questions->dismissed.load(), 1);
    EXPECT_EQ(questions->retryQuestions(), 1u);
}

TEST_F(AppAgentsCoordinatorTests, SkippingOrStoppingWhileOpeningFailsTheRequestAndGivesTheAgentBack) {
    preferences->set_canOpenPhotosWithoutPermission(true);
    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skipped" : "stopped");
        questions->dismissed = 0;
        photosSource->givenBack = 0;
        goOn = true;
        auto agent = requestOpening(AppAgentAction::clean);
        ASSERT_NO_FATAL_FAILURE(passSecondsUntil([&] { return questions->retryQuestions() > (skip ? 0u : 1u); }, 12));
        ASSERT_TRUE(photosAgent->internalQueue()->sync([] {}).ok());
        if (skip) {
            questions->answerLastRetry(RetryLibraryOpeningAnswer::skip);
        } else {
            goOn = false;
        }
        dispatch::MainLoop::shared().runUntilIdle();
        ASSERT_NO_FATAL_FAILURE(passSecondsUntil([&] { return agent.isCompleted(); }, 2));
        auto handed = waitOnMain(agent);
        ASSERT_FALSE(handed.ok());
        EXPECT_EQ(handed.error(), makeError(FileServicesError::photosOpeningFailed));
        EXPECT_EQ(photosSource->givenBack.load(), 1);
        EXPECT_EQ(questions->dismissed.load(), 1) << "the question still showing is taken away";
    }
}

TEST_F(AppAgentsCoordinatorTests, WithoutADelegateOrAFrontendRequestsAreCancelled) {
    coordinator->setDelegate({});
    auto iTunes = waitOnMain(request(coordinator->iTunesAgentProvider()));
    ASSERT_FALSE(iTunes.ok());
    EXPECT_TRUE(dispatch::isCancellation(iTunes.error()));
    auto photos = waitOnMain(request(coordinator->photosAgentProvider()));
    ASSERT_FALSE(photos.ok());
    EXPECT_TRUE(dispatch::isCancellation(photos.error()));
    EXPECT_EQ(questions->openQuestions.load(), 0);
    EXPECT_EQ(iTunesSource->requests.load() + photosSource->requests.load(), 0);

    // A workflow without a frontend to ask refuses what it would have to ask about.
    coordinator->setDelegate(delegate);
    delegate->setQuestions({});
    auto unasked = waitOnMain(request(coordinator->iTunesAgentProvider()));
    ASSERT_FALSE(unasked.ok());
    EXPECT_TRUE(dispatch::isCancellation(unasked.error()));
    preferences->set_canOpenITunesWithoutPermission(true);
    EXPECT_TRUE(waitOnMain(request(coordinator->iTunesAgentProvider())).ok());

    // The coordinator gone: its providers cancel too.
    auto provider = coordinator->iTunesAgentProvider();
    coordinator.reset();
    auto orphan = waitOnMain(request(provider));
    ASSERT_FALSE(orphan.ok());
    EXPECT_TRUE(dispatch::isCancellation(orphan.error()));
}

TEST_F(AppAgentsCoordinatorTests, ConcurrentRequestsEachGetTheirOwnAnswer) {
    constexpr int kRequests = 16;
    std::vector<dispatch::Future<std::shared_ptr<QNITunesApplicationAgent>>> agents;
    for (int i = 0; i < kRequests; ++i) agents.push_back(request(coordinator->iTunesAgentProvider(), AppAgentAction::scan));
    for (const auto& agent : agents) EXPECT_TRUE(waitOnMain(agent).ok());
    EXPECT_EQ(questions->openQuestions.load(), kRequests);
    EXPECT_EQ(iTunesSource->requests.load(), kRequests);

    // One answer to always open, then no more questions.
    questions->openAnswer = OpenLibraryAnswer{false, false};
    EXPECT_TRUE(waitOnMain(request(coordinator->iTunesAgentProvider())).ok());
    agents.clear();
    for (int i = 0; i < kRequests; ++i) agents.push_back(request(coordinator->iTunesAgentProvider(), AppAgentAction::revert));
    for (const auto& agent : agents) EXPECT_TRUE(waitOnMain(agent).ok());
    EXPECT_EQ(questions->openQuestions.load(), kRequests + 1);
}

TEST_F(AppAgentsCoordinatorTests, ARequestFromTheMainQueueStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(coordinator->iTunesAgent(library, AppAgentAction::scan, nullptr), "Invalid parameter not satisfying");
}

}  // namespace
}  // namespace quorin
