#pragma once
// The detection workflow's side of the agents coordinator: asks the user (through the frontend's
// questions) whether a library application may be used, remembers "always open" in the mixed
// preferences, and opens Photos libraries with the try-again questions of PhotosLibraryOpening.
//
// Permission (main queue): Music/iTunes that runs already → granted; the preference
// (canOpenITunesWithoutPermission, canOpenPhotosWithoutPermission) set → granted; else the
// question: an answer not to ask again sets that preference, then grants; a failed question is the
// refusal. Photos counts as asked for even when it runs. Without a frontend to ask, permission is
// refused with the cancellation error.

#include <memory>
#include <mutex>

#include "DuplicatesDetectionWorkflow/Sources/Agents/AppAgentsCoordinatorDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/Agents/LibraryOpeningQuestions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"

namespace quorin {

class QNDuplicatesDetectionWorkflowServicesLocator;

class LibraryOpeningDelegate final : public AppAgentsCoordinatorDelegate, public std::enable_shared_from_this<LibraryOpeningDelegate> {
public:
    // `clock`: the system clock when null; `mainExecutor`: the main queue when null.
    LibraryOpeningDelegate(std::shared_ptr<const QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator,
                           std::weak_ptr<LibraryOpeningQuestions> questions, dispatch::ClockPtr clock = nullptr,
                           dispatch::ExecutorPtr mainExecutor = nullptr);

    void setQuestions(std::weak_ptr<LibraryOpeningQuestions> questions);

    dispatch::Future<void> permissionToOpenLibrary(AppAgentKind kind, const FileUrl& libraryURL, bool isAppRunning,
                                                   AppAgentAction action) override;
    dispatch::Future<void> openPhotosLibrary(const FileUrl& libraryURL, AppAgentAction action, std::shared_ptr<QNPhotosApplicationAgent> agent,
                                             std::function<bool()> shouldContinue) override;

private:
    bool canOpenWithoutPermission(AppAgentKind kind) const;
    void allowOpeningWithoutPermission(AppAgentKind kind) const;
    std::shared_ptr<LibraryOpeningQuestions> currentQuestions() const;

    const std::shared_ptr<const QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator_;
    const dispatch::ClockPtr clock_;
    const dispatch::ExecutorPtr mainExecutor_;
    mutable std::mutex questionsMutex_;
    std::weak_ptr<LibraryOpeningQuestions> questions_;
};

}  // namespace quorin
