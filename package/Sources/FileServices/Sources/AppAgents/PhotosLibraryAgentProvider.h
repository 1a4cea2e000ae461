#pragma once
// The Photos agent provider of this system: agents over a library's own database
// (PhotosLibraryScripting), for scans only.
//
// - `scan`: an agent over the library's database, read now; a library without a readable database
//   fails with -31081 (unableToOpenPhotosBridge), the reader's failure beneath it.
// - `clean` and `revert` always fail with -31081: library edits are refused, so nothing in a
//   library is touched through an agent.
// - canContinue is asked before an agent is handed out: false fails the future as cancelled.
// Futures complete before applicationAgent returns; safe from any thread.

#include <memory>

#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"
#include "platform/objectstore/ForeignDatabase.h"

namespace quorin {

class PhotosLibraryAgentProvider final : public PhotosApplicationAgentProvider {
public:
    explicit PhotosLibraryAgentProvider(QNPhotosApplicationAgent::Environment environment = {},
                                        objectstore::ForeignDatabaseOptions database = {})
        : environment_(std::move(environment)), database_(std::move(database)) {}

    dispatch::Future<AgentPtr> applicationAgent(const FileUrl& libraryURL, AppAgentAction action,
                                                std::function<bool()> canContinue) override;
    void didFinishUsingApplicationAgent(const AgentPtr&) override {}

private:
    const QNPhotosApplicationAgent::Environment environment_;
    const objectstore::ForeignDatabaseOptions database_;
};

}  // namespace quorin
