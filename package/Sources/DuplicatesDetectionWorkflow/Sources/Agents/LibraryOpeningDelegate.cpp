/*
 * Settles whether a library application may be used and starts the opening of a Photos library. A
 * permission request runs down a chain that ends at the first result: Music already running, the
 * stored preference, then the user's question. The answer may write that same preference, so later
 * requests stop before the question. An opening is handed to a PhotosLibraryOpening, which gets
 * this object's clock, main executor and questions. The questions are held weakly and may be
 * replaced between requests, so each request reads them anew under their lock.
 */
#include "DuplicatesDetectionWorkflow/Sources/Agents/LibraryOpeningDelegate.h"

#include "DuplicatesDetectionWorkflow/Sources/Agents/PhotosLibraryOpening.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

// Null arguments are replaced by their defaults here, so the other methods use the clock and the
// executor without checking them.
LibraryOpeningDelegate::LibraryOpeningDelegate(std::shared_ptr<const QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator,
                                               std::weak_ptr<LibraryOpeningQuestions> questions, dispatch::ClockPtr clock,
                                               dispatch::ExecutorPtr mainExecutor)
    : servicesLocator_(std::move(servicesLocator)),
      clock_(clock ? std::move(clock) : dispatch::systemClock()),
      mainExecutor_(mainExecutor ? std::move(mainExecutor) : dispatch::mainExecutor()),
      questions_(std::move(questions)) {}

// Affects later requests only: an opening already started keeps the pointer it was given.
void LibraryOpeningDelegate::setQuestions(std::weak_ptr<LibraryOpeningQuestions> questions) {
    std::lock_guard lock(questionsMutex_);
    questions_ = std::move(questions);
}

std::shared_ptr<LibraryOpeningQuestions> LibraryOpeningDelegate::currentQuestions() const {
    std::lock_guard lock(questionsMutex_);
    // The caller gets a strong pointer, so the questions stay alive while it calls them; null
    // means that they are gone.
    return questions_.lock();
}

bool LibraryOpeningDelegate::canOpenWithoutPermission(AppAgentKind kind) const {
    auto preferences = servicesLocator_ ? servicesLocator_->mixedPreferences() : nullptr;
    // Without preferences nothing counts as allowed, so the request goes on to the question.
    if (!preferences) return false;
    return kind == AppAgentKind::iTunes ? preferences->canOpenITunesWithoutPermission() : preferences->canOpenPhotosWithoutPermission();
}

void LibraryOpeningDelegate::allowOpeningWithoutPermission(AppAgentKind kind) const {
    auto preferences = servicesLocator_ ? servicesLocator_->mixedPreferences() : nullptr;
    if (!preferences) {
        // Only the remembering is lost here; the request being answered is still granted.
        Logger::instance().log("No preferences keep the permission to open the library application without asking",
                               std::string_view("LibraryOpeningDelegate"));
        return;
    }
    if (kind == AppAgentKind::iTunes) {
        preferences->set_canOpenITunesWithoutPermission(true);
    } else {
        preferences->set_canOpenPhotosWithoutPermission(true);
    }
}

dispatch::Future<void> LibraryOpeningDelegate::permissionToOpenLibrary(AppAgentKind kind, const FileUrl& libraryURL, bool isAppRunning,
                                                                       AppAgentAction action) {
    if (kind == AppAgentKind::iTunes && isAppRunning) return dispatch::makeSucceededFuture();
    if (canOpenWithoutPermission(kind)) return dispatch::makeSucceededFuture();
    auto questions = currentQuestions();
    if (!questions) return dispatch::makeFailedFuture<void>(dispatch::cancellationError());
    // The continuation holds this object weakly because the user may answer after it is gone: the
    // preference is then not written, but the permission still succeeds.
    return questions->askToOpenLibrary(kind, libraryURL, action)
        .map(mainExecutor_, [self = weak_from_this(), kind](const OpenLibraryAnswer& answer) {
            auto delegate = self.lock();
            if (delegate && !answer.askAgain) delegate->allowOpeningWithoutPermission(kind);
        });
}

dispatch::Future<void> LibraryOpeningDelegate::openPhotosLibrary(const FileUrl& libraryURL, AppAgentAction action,
                                                                 std::shared_ptr<QNPhotosApplicationAgent> agent,
                                                                 std::function<bool()> shouldContinue) {
    // start() takes the agent by reference, so a null one has to be turned away first.
    if (!agent) return dispatch::makeFailedFuture<void>(dispatch::cancellationError());
    std::weak_ptr<LibraryOpeningQuestions> questions;
    {
        std::lock_guard lock(questionsMutex_);
        // The weak pointer is copied without locking it, so a long opening does not keep the
        // frontend alive.
        questions = questions_;
    }
    auto opening = std::make_shared<PhotosLibraryOpening>(libraryURL, action, std::move(shouldContinue),
                                                          PhotosLibraryOpening::Environment{std::move(questions), clock_, mainExecutor_});
    return PhotosLibraryOpening::start(opening, *agent);
}

}  // namespace quorin
