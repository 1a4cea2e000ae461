#pragma once
// The Music/iTunes agent provider of this system: agents that read a library through its XML
// export (ITunesLibraryExportScripting), for scans only.
//
// - `scan`: an agent over the library folder's export ("iTunes Library.xml", else "iTunes Music
//   Library.xml"), opened now; a library without a readable export fails with -31091
//   (unableToOpenITunesBridge), the export's own failure beneath it.
// - `clean` and `revert` always fail with -31091: library edits (deleting a track, putting it back,
//   adding it to playlists) are refused, so nothing in a library and no file is touched through an
//   agent. There is no setting that changes this.
// - canContinue is asked before an agent is handed out: false fails the future as cancelled.
// Futures complete before applicationAgent returns; safe from any thread.

#include <memory>

#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/Walk/MusicLibraryLocation.h"

namespace quorin {

class ITunesLibraryExportAgentProvider final : public ITunesApplicationAgentProvider {
public:
    // `location`: the lookups handed to each agent (MusicLibraryLocation::shared() when null).
    explicit ITunesLibraryExportAgentProvider(std::shared_ptr<const MusicLibraryLocation> location = nullptr)
        : location_(std::move(location)) {}

    dispatch::Future<AgentPtr> applicationAgent(const FileUrl& libraryURL, AppAgentAction action,
                                                std::function<bool()> canContinue) override;
    void didFinishUsingApplicationAgent(const AgentPtr&) override {}

private:
    const std::shared_ptr<const MusicLibraryLocation> location_;
};

}  // namespace quorin
