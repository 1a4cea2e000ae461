/*
 * Settles one promise in a single synchronous pass: it refuses every action but a scan, locates
 * the library's export, parses it whole, asks whether to go on, and wraps the parsed library in an
 * agent. Each failing step fails the promise and returns at once, so the promise is completed
 * exactly once.
 */
#include "FileServices/Sources/AppAgents/ITunesLibraryExportAgentProvider.h"

#include "FileServices/Sources/AppAgents/ITunesLibraryExportScripting.h"
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"
#include "FileServices/Sources/FileServicesError.h"
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryFiles.h"
#include "platform/dispatch/DispatchError.h"

namespace quorin {

dispatch::Future<ITunesLibraryExportAgentProvider::AgentPtr> ITunesLibraryExportAgentProvider::applicationAgent(
    const FileUrl& libraryURL, AppAgentAction action, std::function<bool()> canContinue) {
    dispatch::Promise<AgentPtr> agent;
    if (action != AppAgentAction::scan) {
        agent.fail(ITunesLibraryExportScripting::editRefusedError());
        return agent.future();
    }
    const auto libraryFile = iTunesLibraryFile(libraryURL.path());
    if (!libraryFile || !isITunesLibraryExport(libraryFile->path())) {
        agent.fail(makeError(FileServicesError::unableToOpenITunesBridge));
        return agent.future();
    }
    auto scripting = ITunesLibraryExportScripting::open(libraryFile->path());
    if (!scripting) {
        Error failure = makeError(FileServicesError::unableToOpenITunesBridge);
        failure.setUnderlying(scripting.error());
        agent.fail(std::move(failure));
        return agent.future();
    }
    // Asked after the parse, so a cancellation that arrives while the export is being read still
    // takes effect. An empty canContinue counts as permission to go on.
    if (canContinue && !canContinue()) {
        agent.fail(dispatch::cancellationError());
        return agent.future();
    }
    agent.succeed(std::make_shared<QNITunesApplicationAgent>(std::move(*scripting), location_));
    return agent.future();
}

}  // namespace quorin
