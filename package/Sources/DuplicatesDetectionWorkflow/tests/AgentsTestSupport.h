#pragma once
// Stand-ins around the agents coordinator: the frontend's two questions answered as a test says,
// the system's agent providers counting what they hand out and get back, and a services locator
// holding mixed preferences.

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Agents/LibraryOpeningQuestions.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "platform/dispatch/DispatchError.h"

namespace agentstest {

using namespace quorin;

// Opening questions are answered at once with `openAnswer` (none: the user skips, the question
// fails); retry questions wait for the test's answer.
class ScriptedQuestions final : public LibraryOpeningQuestions {
public:
    static Error skipped() { return Error("Test.Questions", 1, "skipped"); }

    std::optional<OpenLibraryAnswer> openAnswer = OpenLibraryAnswer{true, false};
    std::atomic<int> openQuestions{0};
    std::atomic<int> dismissed{0};

    dispatch::Future<OpenLibraryAnswer> askToOpenLibrary(AppAgentKind kind, const FileUrl&, AppAgentAction action) override {
        ++openQuestions;
        std::lock_guard lock(mutex_);
        askedKinds_.emplace_back(kind, action);
        if (!openAnswer) return dispatch::makeFailedFuture<OpenLibraryAnswer>(skipped());
        return dispatch::makeSucceededFuture(*openAnswer);
    }

    // Shows the question as a frontend would: its dismissal is added to the opening's list.
    dispatch::Future<RetryLibraryOpeningAnswer> askToRetryLibraryOpening(const FileUrl&, AppAgentAction,
                                                                         AddDismissHandler addDismissHandler) override {
        addDismissHandler([this] { ++dismissed; });
        std::lock_guard lock(mutex_);
        retryAnswers_.emplace_back();
        return retryAnswers_.back().future();
    }

    std::size_t retryQuestions() const {
        std::lock_guard lock(mutex_);
        return retryAnswers_.size();
    }
    void answerLastRetry(RetryLibraryOpeningAnswer answer) {
        std::lock_guard lock(mutex_);
        retryAnswers_.back().succeed(answer);
    }
    void failLastRetry() {
        std::lock_guard lock(mutex_);
        retryAnswers_.back().fail(skipped());
    }
    std::vector<std::pair<AppAgentKind, AppAgentAction>> askedKinds() const {
        std::lock_guard lock(mutex_);
        return askedKinds_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<dispatch::Promise<RetryLibraryOpeningAnswer>> retryAnswers_;
    std::vector<std::pair<AppAgentKind, AppAgentAction>> askedKinds_;
};

// The system's provider of one application: hands out `agent` (which may be null) and counts.
template <typename Agent>
class CountingAgentSource final : public ApplicationAgentProvider<Agent> {
public:
    using AgentPtr = std::shared_ptr<Agent>;
    explicit CountingAgentSource(AgentPtr agent = nullptr) : agent_(std::move(agent)) {}

    std::atomic<int> requests{0};
    std::atomic<int> givenBack{0};

    dispatch::Future<AgentPtr> applicationAgent(const FileUrl&, AppAgentAction, std::function<bool()>) override {
        ++requests;
        return dispatch::makeSucceededFuture(agent_);
    }
    void didFinishUsingApplicationAgent(const AgentPtr&) override { ++givenBack; }

private:
    const AgentPtr agent_;
};

class PreferencesLocator final : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    explicit PreferencesLocator(std::shared_ptr<MixedPreferences> preferences) : preferences_(std::move(preferences)) {}
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return preferences_; }
    bool developerMode() const override { return false; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }

private:
    std::shared_ptr<MixedPreferences> preferences_;
};

}  // namespace agentstest
