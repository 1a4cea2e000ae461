/*
 * Checks that useApplicationAgent gives an agent back exactly once when the work ran, and not at
 * all when no agent was handed out. A counting provider stands in for the real one: it records the
 * requested action, keeps the agent it made and counts the returns. The first test varies how the
 * work ends, the second how the agent is refused.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/tests/MusicLibraryTestSupport.h"
#include "platform/dispatch/ThreadPool.h"

using namespace quorin;

namespace {

class CountingProvider final : public ITunesApplicationAgentProvider {
public:
    explicit CountingProvider(bool gives) : gives_(gives) {}

    dispatch::Future<AgentPtr> applicationAgent(const FileUrl&, AppAgentAction action, std::function<bool()> canContinue) override {
        lastAction = action;
        // Refuses with a cancellation either by its own setting or because the caller no longer
        // wants to go on. The action is recorded before this, so refused requests leave it set
        // too.
        if (!gives_ || !canContinue()) return dispatch::makeFailedFuture<AgentPtr>(dispatch::cancellationError());
        handedOut = std::make_shared<QNITunesApplicationAgent>(std::make_shared<musictest::InMemoryMusicScripting>());
        return dispatch::makeSucceededFuture(handedOut);
    }
    void didFinishUsingApplicationAgent(const AgentPtr& agent) override {
        EXPECT_EQ(agent, handedOut);
        finished.fetch_add(1);
    }

    std::optional<AppAgentAction> lastAction;
    AgentPtr handedOut;
    // Atomic because the first test runs the work on a background executor, so the return may be
    // counted on another thread.
    std::atomic<int> finished{0};

private:
    bool gives_;
};

}  // namespace

TEST(AppAgentsProviderTests, TheAgentIsGivenBackOnceWhateverTheWorkGave) {
    struct Case {
        const char* name;
        // A function rather than a ready future, so that the outcome is created only when the work
        // runs.
        std::function<dispatch::Future<int>()> outcome;
        bool succeeds;
    };
    const Case cases[] = {
        {"succeeded", [] { return dispatch::makeSucceededFuture(3); }, true},
        {"failed", [] { return dispatch::makeFailedFuture<int>(Error("Test.Error", 1)); }, false},
        {"cancelled", [] { return dispatch::makeFailedFuture<int>(dispatch::cancellationError()); }, false},
        {"abandoned", [] { return dispatch::Promise<int>().future(); }, false},  // promise dropped unfinished
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new provider for each case starts the count at zero, so an earlier return cannot hide
        // a missing one.
        auto provider = std::make_shared<CountingProvider>(true);
        std::atomic<bool> ran{false};
        auto result = useApplicationAgent<QNITunesApplicationAgent>(
            provider, FileUrl("/media/Music/Library.musiclibrary", true), AppAgentAction::revert, [] { return true; },
            dispatch::backgroundExecutor(), [&](const std::shared_ptr<QNITunesApplicationAgent>& agent) {
                EXPECT_EQ(agent, provider->handedOut);
                ran = true;
                return c.outcome();
            });
        EXPECT_EQ(result.wait().ok(), c.succeeds);
        EXPECT_TRUE(ran.load());
        // Read straight after the wait, so the agent has to be given back before the result
        // completes.
        EXPECT_EQ(provider->finished.load(), 1);
        EXPECT_EQ(provider->lastAction, AppAgentAction::revert);
    }
}

TEST(AppAgentsProviderTests, RefusedAgentRunsNoWorkAndIsNotGivenBack) {
    // With false the provider itself refuses; with true it would give an agent, but canContinue
    // stops it. Both must look the same to the caller.
    for (const bool gives : {false, true}) {
        auto provider = std::make_shared<CountingProvider>(gives);
        bool ran = false;
        auto result = useApplicationAgent<QNITunesApplicationAgent>(
            provider, FileUrl("/media/Music/Library.musiclibrary", true), AppAgentAction::scan,
            [] { return false; },  // the caller was cancelled while the provider waited
            dispatch::immediateExecutor(), [&](const std::shared_ptr<QNITunesApplicationAgent>&) {
                ran = true;
                return dispatch::makeSucceededFuture(1);
            });
        const auto outcome = result.wait();
        // Stops the test here on success, because the next line reads the error, which only a
        // failed outcome has.
        ASSERT_FALSE(outcome.ok());
        EXPECT_TRUE(dispatch::isCancellation(outcome.error()));
        EXPECT_FALSE(ran);
        EXPECT_EQ(provider->finished.load(), 0);
    }
}
