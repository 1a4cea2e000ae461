#pragma once
// How tasks obtain the agents of the Music/iTunes and Photos applications. Tasks never create
// agents: opening an application may need the user's consent or be refused outright (the
// duplicates monitor's provider refuses every agent), so they ask the provider their service was
// given.
//
// Contract of a provider:
// - applicationAgent(libraryURL, action, canContinue) gives a future that succeeds with an agent
//   ready for use, or fails. A provider that had to wait (for the user's answer) asks canContinue
//   before handing the agent out and fails the future with the cancellation error when it reads
//   false; a provider that is gone when asked fails it with the cancellation error too.
// - The caller sends didFinishUsingApplicationAgent exactly once for every agent it received,
//   whatever the outcome of its work (useApplicationAgent below does so).
// - Providers are called from task code on any thread and keep their own synchronisation.
//
// The library URL is the library package the work is about. An implementation may serve both
// applications (return itself from both members of AppAgentsProvider).

#include <functional>
#include <memory>
#include <type_traits>

#include "FileServices/Sources/AppAgents/AppAgentKind.h"
#include "base/Sources/FileUrl.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class QNITunesApplicationAgent;
class QNPhotosApplicationAgent;

template <typename Agent>
class ApplicationAgentProvider {
public:
    using AgentPtr = std::shared_ptr<Agent>;

    virtual ~ApplicationAgentProvider() = default;

    virtual dispatch::Future<AgentPtr> applicationAgent(const FileUrl& libraryURL, AppAgentAction action,
                                                        std::function<bool()> canContinue) = 0;
    virtual void didFinishUsingApplicationAgent(const AgentPtr& agent) = 0;
};

using ITunesApplicationAgentProvider = ApplicationAgentProvider<QNITunesApplicationAgent>;
using PhotosApplicationAgentProvider = ApplicationAgentProvider<QNPhotosApplicationAgent>;

class AppAgentsProvider {
public:
    virtual ~AppAgentsProvider() = default;

    virtual std::shared_ptr<ITunesApplicationAgentProvider> iTunesAgentProvider() = 0;
    virtual std::shared_ptr<PhotosApplicationAgentProvider> photosAgentProvider() = 0;
};

// Asks `provider` for an agent and runs `work(agent)` (a function returning a Future<R>) on
// `executor`; tells the provider it is done with the agent once that future completes, whatever
// its outcome. When no agent is given, `work` does not run and the provider's failure is the result.
template <typename Agent, typename Work>
auto useApplicationAgent(const std::shared_ptr<ApplicationAgentProvider<Agent>>& provider, const FileUrl& libraryURL,
                         AppAgentAction action, std::function<bool()> canContinue, dispatch::ExecutorPtr executor, Work work) {
    using AgentPtr = std::shared_ptr<Agent>;
    using WorkFuture = std::invoke_result_t<Work&, const AgentPtr&>;
    using R = typename WorkFuture::ValueType;
    dispatch::Promise<R> result;
    provider->applicationAgent(libraryURL, action, std::move(canContinue))
        .onComplete(executor, [provider, executor, result, work = std::move(work)](const Result<AgentPtr>& agent) mutable {
            if (!agent.ok()) {
                result.fail(agent.error());
                return;
            }
            const AgentPtr received = agent.value();
            work(received).onComplete(executor, [provider, result, received](const Result<R>& outcome) {
                provider->didFinishUsingApplicationAgent(received);
                result.complete(outcome);
            });
        });
    return result.future();
}

}  // namespace quorin
