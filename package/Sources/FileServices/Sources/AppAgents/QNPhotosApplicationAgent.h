#pragma once
// QNPhotosApplicationAgent: drives the Photos application through guarded actions over its
// scripting side (PhotosScripting): lists the facts of every media item of the open library with
// the albums holding it, opens a library, gathers items into an album and exports them.
//
// Listing (buildPhotosLibraryItemInfos, one guarded action):
// 1. The items are counted and reported (didCountItems).
// 2. Their properties are read in batches of 20, one call per batch; canContinueForAgent and the
//    action's error probe are asked before each batch, canContinueForAgent before each item; either
//    ends the batching. Each item's facts (makePhotosItemInfo) are kept under its identifier (a
//    later item of the same identifier replaces the earlier) and reported (didFetchItem).
// 3. When both still allow it, the albums (or, where the application answers none, every
//    container) add their names to the facts of the items they hold; identifiers not gathered are
//    passed over.
// 4. The callback gets every gathered item (by identifier) and the action's error, if any: the
//    items gathered so far come with a failure too.
//
// Opening (openURL): sends the open command, then asks the update block: 0 waits one second on
// the agent's timer service and compares the current library path (PhotosLibraryLocation) with the
// URL's path, ignoring case (equal: YES, else ask again); 1 sends the command again; -1 ends with
// NO; anything else asks again. The agent never gives up on its own. The waits are timers, so no
// thread of the agent's queue sleeps.
//
// Albums: fetchAlbumNamed finds the first container named exactly so (folders included);
// createAlbumNamed makes one, and fails with domain "com.apple.Photos", -31099 when the action
// succeeded but no album came into being; fetchOrCreateAlbumNamed fetches, creates when nothing
// was found and no error came, then fetches again. Call these three on internalQueue.
// addMediaItems puts the found items into the album and, given a folder, exports their originals
// there; exportInfos exports each item into a folder of its own named by its identifier below the
// destination, where an identifier that is no plain relative path, or whose folder would lie
// outside the destination, is passed over.
//
// Threads: every operation runs on internalQueue and calls back there; the delegate is called
// from it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"
#include "FileServices/Sources/AppAgents/PhotosLibraryLocation.h"
#include "FileServices/Sources/AppAgents/PhotosScripting.h"
#include "FileServices/Sources/AppAgents/QNScriptingBridgeApplicationAgent.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {

class QNPhotosApplicationAgent;

class QNPhotosApplicationAgentBuildingItemsDelegate {
public:
    virtual ~QNPhotosApplicationAgentBuildingItemsDelegate() = default;
    virtual void agentDidCountItems(QNPhotosApplicationAgent& agent, std::int64_t count) = 0;
    virtual void agentDidFetchItem(QNPhotosApplicationAgent& agent, const PhotosItemInfoPtr& item) = 0;
    virtual bool canContinueForAgent(QNPhotosApplicationAgent& agent) = 0;
};

struct PhotosAgentEnvironment {
    std::shared_ptr<PhotosLibraryLocation> location;  // PhotosLibraryLocation::shared() when null
    // TimerService::shared() when null. A given service must outlive the agent's queued work, not
    // just the caller's handle on the agent: an open sets its timers from internalQueue.
    dispatch::TimerService* timers = nullptr;
};

class QNPhotosApplicationAgent final : public QNScriptingBridgeApplicationAgent,
                                       public std::enable_shared_from_this<QNPhotosApplicationAgent> {
public:
    static constexpr std::size_t kBatchSize = 20;
    static constexpr const char* kBundleIdentifier = "com.apple.Photos";

    using Infos = std::vector<PhotosItemInfoPtr>;
    using BuildCallback = std::function<void(Infos infos, std::optional<Error> error)>;
    using UpdateBlock = std::function<std::int64_t()>;
    using AddCallback = std::function<void(std::set<std::string> succeeded, std::optional<Error> error)>;

    using Environment = PhotosAgentEnvironment;

    explicit QNPhotosApplicationAgent(std::shared_ptr<PhotosScripting> app, Environment environment = {});

    std::string bundleIdentifierOfApplication() const override { return kBundleIdentifier; }
    std::int64_t unableToOpenBridgeErrorCode() const override;
    std::optional<std::string> pathOfCurrentPhotosLibrary() const { return location_->pathOfCurrentPhotosLibrary(); }

    void openURL(const FileUrl& library, UpdateBlock updateBlock, std::function<void(bool opened)> callback);
    void buildPhotosLibraryItemInfos(std::shared_ptr<QNPhotosApplicationAgentBuildingItemsDelegate> delegate, BuildCallback callback);
    void addMediaItems(std::vector<std::string> identifiers, std::string albumName, std::optional<std::filesystem::path> exportFolder,
                       AddCallback callback);
    void exportInfos(Infos infos, std::filesystem::path destination, std::function<void(std::optional<Error>)> callback);

    // On internalQueue only.
    std::optional<PhotosScriptingContainer> fetchAlbumNamed(const std::string& name, std::optional<Error>* error = nullptr);
    std::optional<Error> createAlbumNamed(const std::string& name);
    std::optional<PhotosScriptingContainer> fetchOrCreateAlbumNamed(const std::string& name, bool* isCreated = nullptr,
                                                                    std::optional<Error>* error = nullptr);

private:
    Infos buildOnQueue(QNPhotosApplicationAgentBuildingItemsDelegate& delegate, std::optional<Error>& error);
    void openStep(const FileUrl& library, const UpdateBlock& updateBlock, const std::function<void(bool)>& callback);
    Result<void> sendOpen(const FileUrl& library);
    PhotosScripting& app() const;

    const std::shared_ptr<PhotosLibraryLocation> location_;
    dispatch::TimerService& timers_;
};

// Whether `identifier` may name a folder below an export destination: a plain relative path.
std::optional<std::filesystem::path> exportFolderFor(const std::filesystem::path& destination, const std::string& identifier);

}  // namespace quorin
