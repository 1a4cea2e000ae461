/*
 * Hands out agents for two kinds of application once a delegate has allowed it. A request enters
 * through a facade, which forwards it to the coordinator; the delegate is asked on the main
 * executor, then the agent's source on the coordinator's other executor, and for Photos the
 * delegate must also open the library before the agent is passed on. Pending steps hold the
 * coordinator weakly and check it again as they run, so a request can end in the cancellation
 * error at several points.
 */
#include "DuplicatesDetectionWorkflow/Sources/Agents/AppAgentsCoordinator.h"

#include "base/Sources/TZAssertions.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

// One provider face of the coordinator per application; requests end in the cancellation error
// once the coordinator is gone, and agents go back to the system's provider they came from.
template <typename Agent>
class AppAgentsCoordinator::Facade final : public ApplicationAgentProvider<Agent> {
public:
    using AgentPtr = typename ApplicationAgentProvider<Agent>::AgentPtr;
    using Request = dispatch::Future<AgentPtr> (AppAgentsCoordinator::*)(const FileUrl&, AppAgentAction, std::function<bool()>);

    Facade(std::weak_ptr<AppAgentsCoordinator> coordinator, Request request, std::shared_ptr<ApplicationAgentProvider<Agent>> source)
        : coordinator_(std::move(coordinator)), request_(request), source_(std::move(source)) {}

    dispatch::Future<AgentPtr> applicationAgent(const FileUrl& libraryURL, AppAgentAction action, std::function<bool()> canContinue) override {
        auto coordinator = coordinator_.lock();
        if (!coordinator) return dispatch::makeFailedFuture<AgentPtr>(dispatch::cancellationError());
        // The locked pointer keeps the coordinator alive while the request is started, not until
        // its future ends.
        return ((*coordinator).*request_)(libraryURL, action, std::move(canContinue));
    }
    void didFinishUsingApplicationAgent(const AgentPtr& agent) override {
        if (source_) source_->didFinishUsingApplicationAgent(agent);
    }

private:
    // Weak because the coordinator keeps its facades: a strong pointer would close a cycle and
    // neither would be freed.
    const std::weak_ptr<AppAgentsCoordinator> coordinator_;
    // A member function pointer, so that one template serves both agent types.
    const Request request_;
    // Held strongly, so an agent can still be given back after the coordinator is gone.
    const std::shared_ptr<ApplicationAgentProvider<Agent>> source_;
};

std::shared_ptr<AppAgentsCoordinator> AppAgentsCoordinator::make(AgentSources sources, dispatch::ExecutorPtr executor,
                                                                 dispatch::ExecutorPtr mainExecutor) {
    // A null executor selects the default: utility background work for the first, the main
    // executor for the second.
    auto coordinator = std::make_shared<AppAgentsCoordinator>(std::move(sources), executor ? std::move(executor)
                                                                                           : dispatch::backgroundExecutor(dispatch::QoS::utility),
                                                              mainExecutor ? std::move(mainExecutor) : dispatch::mainExecutor());
    // The facades need a weak pointer to a coordinator that is already shared, which its
    // constructor cannot supply; so they are made here, and calling the constructor directly does
    // not set them up.
    coordinator->iTunesFacade_ = std::make_shared<Facade<QNITunesApplicationAgent>>(coordinator, &AppAgentsCoordinator::iTunesAgent,
                                                                                    coordinator->sources_.iTunes);
    coordinator->photosFacade_ = std::make_shared<Facade<QNPhotosApplicationAgent>>(coordinator, &AppAgentsCoordinator::photosAgent,
                                                                                    coordinator->sources_.photos);
    return coordinator;
}

AppAgentsCoordinator::AppAgentsCoordinator(AgentSources sources, dispatch::ExecutorPtr executor, dispatch::ExecutorPtr mainExecutor)
    : sources_(std::move(sources)), executor_(std::move(executor)), mainExecutor_(std::move(mainExecutor)) {}

void AppAgentsCoordinator::setDelegate(std::weak_ptr<AppAgentsCoordinatorDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

// Returns a strong pointer, so the delegate outlives the call made on it although the mutex is
// already released.
std::shared_ptr<AppAgentsCoordinatorDelegate> AppAgentsCoordinator::currentDelegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

std::shared_ptr<ITunesApplicationAgentProvider> AppAgentsCoordinator::iTunesAgentProvider() { return iTunesFacade_; }
std::shared_ptr<PhotosApplicationAgentProvider> AppAgentsCoordinator::photosAgentProvider() { return photosFacade_; }

// Without a query function the application counts as not running.
bool AppAgentsCoordinator::isAppRunning(AppAgentKind kind) const { return sources_.isAppRunning && sources_.isAppRunning(kind); }

dispatch::Future<void> AppAgentsCoordinator::permission(AppAgentKind kind, const FileUrl& libraryURL, AppAgentAction action) const {
    // Its answer comes through the main queue: a caller there would wait for itself.
    TZParameterAssert(!mainExecutor_->isCurrent());
    // Ends early, without a trip to the main executor, when there is nobody to ask.
    if (!currentDelegate()) return dispatch::makeFailedFuture<void>(dispatch::cancellationError());
    // Read before the hop, on the caller's thread: the delegate is told the state at the time of
    // the request, which may have changed by then.
    const bool running = isAppRunning(kind);
    return dispatch::async(mainExecutor_, [self = weak_from_this(), kind, libraryURL, running, action]() -> dispatch::Future<void> {
        auto coordinator = self.lock();
        // Looked up again, since the coordinator or its delegate may have gone while this step was
        // queued.
        auto delegate = coordinator ? coordinator->currentDelegate() : nullptr;
        if (!delegate) return dispatch::makeFailedFuture<void>(dispatch::cancellationError());
        return delegate->permissionToOpenLibrary(kind, libraryURL, running, action);
    });
}

// An empty `canContinue` sets no limit. The answer holds for this moment only: the coordinator is
// not locked, so it may go right afterwards.
bool AppAgentsCoordinator::mayGoOn(const std::weak_ptr<AppAgentsCoordinator>& coordinator, const std::function<bool()>& canContinue) {
    return !coordinator.expired() && (!canContinue || canContinue());
}

dispatch::Future<std::shared_ptr<QNITunesApplicationAgent>> AppAgentsCoordinator::iTunesAgent(const FileUrl& libraryURL, AppAgentAction action,
                                                                                                std::function<bool()> canContinue) {
    using AgentPtr = std::shared_ptr<QNITunesApplicationAgent>;
    // The source is captured by value, so the later step needs no member of a coordinator that may
    // be gone.
    return permission(AppAgentKind::iTunes, libraryURL, action)
        .flatMap(executor_, [self = weak_from_this(), source = sources_.iTunes, libraryURL, action, canContinue]() {
            // Checked after the permission step, as the caller may have given up while the
            // delegate was deciding.
            if (!mayGoOn(self, canContinue) || !source) return dispatch::makeFailedFuture<AgentPtr>(dispatch::cancellationError());
            return source->applicationAgent(libraryURL, action, canContinue);
        });
}

dispatch::Future<std::shared_ptr<QNPhotosApplicationAgent>> AppAgentsCoordinator::photosAgent(const FileUrl& libraryURL, AppAgentAction action,
                                                                                                std::function<bool()> canContinue) {
    using AgentPtr = std::shared_ptr<QNPhotosApplicationAgent>;
    // Copied into a local because the nested steps below run on it too, and they hold the
    // coordinator only weakly.
    auto executor = executor_;
    return permission(AppAgentKind::photos, libraryURL, action)
        .flatMap(executor, [self = weak_from_this(), source = sources_.photos, executor, libraryURL, action, canContinue]() {
            if (!mayGoOn(self, canContinue) || !source) return dispatch::makeFailedFuture<AgentPtr>(dispatch::cancellationError());
            return source->applicationAgent(libraryURL, action, canContinue)
                .flatMap(executor, [self, source, executor, libraryURL, action, canContinue](const AgentPtr& agent) {
                    auto coordinator = self.lock();
                    auto delegate = coordinator ? coordinator->currentDelegate() : nullptr;
                    // A missing delegate becomes a failed future rather than an early return: the
                    // agent has been obtained by now, and this way it passes through the same
                    // handing back as a failed opening.
                    dispatch::Future<void> opened = delegate ? delegate->openPhotosLibrary(libraryURL, action, agent, canContinue)
                                                             : dispatch::makeFailedFuture<void>(dispatch::cancellationError());
                    dispatch::Promise<AgentPtr> handedOut;
                    // Handles both outcomes, because a failure has work to do as well: success
                    // passes on the agent obtained earlier, as the opening itself yields no value.
                    opened.onComplete(executor, [handedOut, source, agent](const Result<void>& outcome) {
                        if (outcome.ok()) {
                            handedOut.succeed(agent);
                            return;
                        }
                        // The agent goes back to its source before the promise fails, so the
                        // return has been asked for by the time the caller learns of the error,
                        // and the caller gets no agent to give back.
                        source->didFinishUsingApplicationAgent(agent);
                        handedOut.fail(outcome.error());
                    });
                    return handedOut.future();
                });
        });
}

}  // namespace quorin
