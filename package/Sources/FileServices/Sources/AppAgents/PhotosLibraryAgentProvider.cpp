/*
 * Hands out a Photos agent after a chain of checks: first the action, then opening the library's
 * database, then the caller's canContinue. A check that fails ends the call with an already failed
 * future; success wraps the opened scripting object in a new agent.
 */
#include "FileServices/Sources/AppAgents/PhotosLibraryAgentProvider.h"

#include "FileServices/Sources/AppAgents/PhotosLibraryScripting.h"
#include "FileServices/Sources/FileServicesError.h"
#include "platform/dispatch/DispatchError.h"

namespace quorin {

dispatch::Future<PhotosLibraryAgentProvider::AgentPtr> PhotosLibraryAgentProvider::applicationAgent(const FileUrl& libraryURL,
                                                                                                    AppAgentAction action,
                                                                                                    std::function<bool()> canContinue) {
    // Refused before the open below, so a request to change items reads no database.
    if (action != AppAgentAction::scan) {
        Error refused = makeError(FileServicesError::unableToOpenPhotosBridge);
        refused.setInfo(Error::kLocalizedDescriptionKey, std::string("Photos library items are never changed by this application."));
        return dispatch::makeFailedFuture<AgentPtr>(std::move(refused));
    }
    auto location = environment_.location ? environment_.location : PhotosLibraryLocation::shared();
    auto scripting = PhotosLibraryScripting::open(libraryURL.path(), location, database_);
    if (!scripting) {
        Error failure = makeError(FileServicesError::unableToOpenPhotosBridge);
        failure.setUnderlying(scripting.error());
        return dispatch::makeFailedFuture<AgentPtr>(std::move(failure));
    }
    // Asked after the read, so a cancellation that arrives during it still keeps the agent from
    // being made. An empty canContinue counts as consent.
    if (canContinue && !canContinue()) return dispatch::makeFailedFuture<AgentPtr>(dispatch::cancellationError());
    return dispatch::makeSucceededFuture(std::make_shared<QNPhotosApplicationAgent>(std::move(*scripting), environment_));
}

}  // namespace quorin
