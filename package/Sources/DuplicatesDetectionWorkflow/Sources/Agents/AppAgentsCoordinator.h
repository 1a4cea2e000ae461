#pragma once
// The detection workflow's provider of library-application agents, handed to its scanning and
// cleaning services. It never opens anything on its own: for every request it has its delegate
// (the workflow) decide on the main queue whether the application may be used, and for Photos it
// has the delegate open the library and wait until it is shown.
//
// Request roads (called by tasks on their own queues):
// - Music/iTunes: no delegate → cancellation error; the delegate's permission (asked on the main
//   queue, with whether the application runs); then, on the coordinator's executor, the caller's
//   continuation check (false → cancellation error) and the agent of the system's Music provider.
// - Photos: the same up to the agent of the system's Photos provider; then, the delegate still
//   there, its opening of the library; the agent once the library is shown.
// Every failure on the way fails the request; an agent obtained but not handed out is given back to
// its provider at once.
//
// A request made on the main queue stops the program: its answer needs the main queue, so a caller
// there waiting for it would wait forever.
//
// The agents come from the system's providers per library (this system's agents work over one
// library's files), not from one agent per application.

#include <functional>
#include <memory>
#include <mutex>

#include "DuplicatesDetectionWorkflow/Sources/Agents/AppAgentsCoordinatorDelegate.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "platform/dispatch/Executor.h"

namespace quorin {

class AppAgentsCoordinator final : public AppAgentsProvider, public std::enable_shared_from_this<AppAgentsCoordinator> {
public:
    struct AgentSources {
        std::shared_ptr<ITunesApplicationAgentProvider> iTunes;
        std::shared_ptr<PhotosApplicationAgentProvider> photos;
        // Whether the application of a kind runs now; none: never.
        std::function<bool(AppAgentKind)> isAppRunning;
    };

    // `executor`: where permitted requests go on (a utility background executor when null);
    // `mainExecutor`: where the delegate is asked (the main queue when null).
    static std::shared_ptr<AppAgentsCoordinator> make(AgentSources sources, dispatch::ExecutorPtr executor = nullptr,
                                                      dispatch::ExecutorPtr mainExecutor = nullptr);

    void setDelegate(std::weak_ptr<AppAgentsCoordinatorDelegate> delegate);

    std::shared_ptr<ITunesApplicationAgentProvider> iTunesAgentProvider() override;
    std::shared_ptr<PhotosApplicationAgentProvider> photosAgentProvider() override;

    dispatch::Future<std::shared_ptr<QNITunesApplicationAgent>> iTunesAgent(const FileUrl& libraryURL, AppAgentAction action,
                                                                            std::function<bool()> canContinue);
    dispatch::Future<std::shared_ptr<QNPhotosApplicationAgent>> photosAgent(const FileUrl& libraryURL, AppAgentAction action,
                                                                            std::function<bool()> canContinue);

    // Use make().
    AppAgentsCoordinator(AgentSources sources, dispatch::ExecutorPtr executor, dispatch::ExecutorPtr mainExecutor);

private:
    template <typename Agent>
    class Facade;

    std::shared_ptr<AppAgentsCoordinatorDelegate> currentDelegate() const;
    bool isAppRunning(AppAgentKind kind) const;
    // The delegate's permission, asked on the main queue; the cancellation error when the delegate is gone by then.
    dispatch::Future<void> permission(AppAgentKind kind, const FileUrl& libraryURL, AppAgentAction action) const;
    // Past the permission: the continuation check and that the coordinator still exists.
    static bool mayGoOn(const std::weak_ptr<AppAgentsCoordinator>& coordinator, const std::function<bool()>& canContinue);

    const AgentSources sources_;
    const dispatch::ExecutorPtr executor_;
    const dispatch::ExecutorPtr mainExecutor_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<AppAgentsCoordinatorDelegate> delegate_;
    std::shared_ptr<ITunesApplicationAgentProvider> iTunesFacade_;
    std::shared_ptr<PhotosApplicationAgentProvider> photosFacade_;
};

}  // namespace quorin
