/*
 * Wraps each request to the Photos application in performBaseAction and carries results out
 * through locals captured by reference, while a failure comes back as a Result. The operations
 * that take a callback copy or move their arguments into a block on internalQueue, which also
 * holds the agent through shared_from_this, so caller and agent handle may go before the work
 * ends. The album methods run directly on the calling thread, which is how addMediaItems can chain
 * them inside its own block. Opening differs from the rest: it spreads over several timer blocks
 * and is judged by the current library path.
 */
#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"
#include "platform/error/EscapedText.h"

#include <map>

#include <QString>

#include "FileServices/Sources/AppAgents/PhotosItemInfoFromProperties.h"
#include "FileServices/Sources/FileServicesError.h"

namespace quorin {

namespace {

constexpr auto kOpenCheckInterval = std::chrono::seconds(1);

// Compares the whole strings and not the files they name: "/Users/a/Pics" equals "/users/A/pics",
// while a trailing slash on one side makes them differ.
bool samePathIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Builds the folder one component at a time, so that each level is checked before the next is
// added: destination "/out" with "AB/L0/001" gives "/out/AB/L0/001". A leading slash is refused
// first because appending an absolute path would replace the destination. "a/../b" gives nothing,
// and so does "a/", whose last component is empty.
std::optional<std::filesystem::path> exportFolderFor(const std::filesystem::path& destination, const std::string& identifier) {
    if (identifier.empty() || identifier.front() == '/') return std::nullopt;
    std::filesystem::path folder = destination;
    for (const auto& component : std::filesystem::path(identifier)) {
        if (component == "." || component == ".." || component.empty()) return std::nullopt;
        folder /= component;
        // A link on the way could lead the export anywhere.
        std::error_code ec;
        // A level that does not exist yet is no link and passes; the error_code overload keeps a
        // failed look from throwing.
        if (std::filesystem::is_symlink(folder, ec)) return std::nullopt;
    }
    return folder;
}

// An agent must be owned by a shared_ptr, since the queued operations call shared_from_this. The
// timer service is held by reference and not owned.
QNPhotosApplicationAgent::QNPhotosApplicationAgent(std::shared_ptr<PhotosScripting> app, Environment environment)
    : QNScriptingBridgeApplicationAgent(std::move(app)),
      location_(environment.location ? std::move(environment.location) : PhotosLibraryLocation::shared()),
      timers_(environment.timers ? *environment.timers : dispatch::TimerService::shared()) {}

std::int64_t QNPhotosApplicationAgent::unableToOpenBridgeErrorCode() const {
    return static_cast<std::int64_t>(FileServicesError::unableToOpenPhotosBridge);
}

// The downcast holds because the constructor accepts only a PhotosScripting and hands that same
// object to the base class.
PhotosScripting& QNPhotosApplicationAgent::app() const { return static_cast<PhotosScripting&>(*baseApp()); }

Result<void> QNPhotosApplicationAgent::sendOpen(const FileUrl& library) {
    return performBaseAction([&](const ErrorProbe&) { app().open(library.bookmarkedURL().value_or(library)); });
}

void QNPhotosApplicationAgent::openURL(const FileUrl& library, UpdateBlock updateBlock, std::function<void(bool)> callback) {
    internalQueue()->execute([self = shared_from_this(), library, updateBlock = std::move(updateBlock), callback = std::move(callback)] {
        // Whether the command went through is not looked at: the current library path tells.
        (void)self->sendOpen(library);
        self->openStep(library, updateBlock, callback);
    });
}

// Runs on internalQueue. The parameters may be references into the block that called it, so the
// timer block takes its own copies, which keep library, update block and callback alive until the
// next step.
void QNPhotosApplicationAgent::openStep(const FileUrl& library, const UpdateBlock& updateBlock, const std::function<void(bool)>& callback) {
    for (;;) {
        switch (updateBlock()) {
            case 0:
                // Returning after setting the timer frees the queue for the wait; the next round
                // starts from the timer block, so the call stack does not grow with the number of
                // rounds.
                timers_.after(kOpenCheckInterval, internalQueue(), [self = shared_from_this(), library, updateBlock, callback] {
                    const auto current = self->pathOfCurrentPhotosLibrary();
                    if (current && samePathIgnoringCase(*current, library.path().string())) {
                        callback(true);
                        return;
                    }
                    self->openStep(library, updateBlock, callback);
                });
                return;
            // The break leaves only the switch, so the update block is asked again at once,
            // without a wait.
            case 1: (void)sendOpen(library); break;
            case -1: callback(false); return;
            default: break;
        }
    }
}

void QNPhotosApplicationAgent::buildPhotosLibraryItemInfos(std::shared_ptr<QNPhotosApplicationAgentBuildingItemsDelegate> delegate,
                                                           BuildCallback callback) {
    internalQueue()->execute([self = shared_from_this(), delegate = std::move(delegate), callback = std::move(callback)] {
        std::optional<Error> error;
        auto infos = self->buildOnQueue(*delegate, error);
        callback(std::move(infos), std::move(error));
    });
}

QNPhotosApplicationAgent::Infos QNPhotosApplicationAgent::buildOnQueue(QNPhotosApplicationAgentBuildingItemsDelegate& delegate,
                                                                       std::optional<Error>& error) {
    // Lives outside the action so that what was gathered survives an early return or a failure.
    std::map<std::string, std::shared_ptr<PhotosItemInfo>> infosByID;
    auto built = performBaseAction([&](const ErrorProbe& probe) {
        auto& app = this->app();
        const auto ids = app.mediaItemIDs();
        delegate.agentDidCountItems(*this, static_cast<std::int64_t>(ids.size()));
        for (std::size_t start = 0; start < ids.size(); start += kBatchSize) {
            // Returning leaves the whole action, so the album pass is skipped too and the items
            // gathered so far carry no album names.
            if (!delegate.canContinueForAgent(*this) || probe()) return;
            // The last batch is cut at the end of the list: 45 identifiers give batches of 20, 20
            // and 5.
            const std::vector<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                                 ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kBatchSize)));
            for (const auto& properties : app.propertiesOfMediaItems(batch)) {
                // Leaves only this batch; the checks before the next batch or before the album
                // pass then decide whether the action ends.
                if (!delegate.canContinueForAgent(*this)) break;
                auto info = makePhotosItemInfo(properties);
                infosByID[info->identifier()] = info;
                // The item is reported before its albums are known; their names are added later to
                // this same shared object.
                delegate.agentDidFetchItem(*this, info);
            }
        }
        if (!delegate.canContinueForAgent(*this) || probe()) return;
        const auto holders = app.answersAlbums() ? app.albums() : app.containers();
        for (const auto& album : holders) {
            // Folders among the containers add no name.
            if (!album.isAlbum) continue;
            for (const auto& id : app.mediaItemIDsOfContainer(album)) {
                if (const auto found = infosByID.find(id); found != infosByID.end()) found->second->addAlbum(album.name);
            }
        }
    });
    if (!built) error = built.error();
    Infos infos;
    infos.reserve(infosByID.size());
    // The map's order makes the result sorted by identifier, not in the order the application
    // listed the items.
    for (auto& [id, info] : infosByID) infos.push_back(std::move(info));
    return infos;
}

// On failure the answer is empty even if a match had been found. The error is overwritten on
// success too, so an old value does not linger.
std::optional<PhotosScriptingContainer> QNPhotosApplicationAgent::fetchAlbumNamed(const std::string& name, std::optional<Error>* error) {
    std::optional<PhotosScriptingContainer> album;
    auto fetched = performBaseAction([&](const ErrorProbe&) {
        for (const auto& container : app().containers()) {
            if (container.name == name) {
                album = container;
                return;
            }
        }
    });
    if (error) *error = fetched ? std::nullopt : std::optional<Error>(fetched.error());
    return fetched ? album : std::nullopt;
}

// Checks only that an album came into being and does not hand it back; fetchOrCreateAlbumNamed
// looks it up again by name.
std::optional<Error> QNPhotosApplicationAgent::createAlbumNamed(const std::string& name) {
    std::optional<PhotosScriptingContainer> album;
    auto created = performBaseAction([&](const ErrorProbe&) { album = app().createAlbum(name); });
    if (!created) return created.error();
    if (!album) return Error(kBundleIdentifier, static_cast<std::int64_t>(FileServicesError::photosRequestFailed));
    return std::nullopt;
}

std::optional<PhotosScriptingContainer> QNPhotosApplicationAgent::fetchOrCreateAlbumNamed(const std::string& name, bool* isCreated,
                                                                                          std::optional<Error>* error) {
    std::optional<Error> failure;
    auto album = fetchAlbumNamed(name, &failure);
    bool attempted = false;
    // A failed search must not lead to a creation, as the album may exist unseen and would then be
    // made twice.
    if (!album && !failure) {
        attempted = true;
        failure = createAlbumNamed(name);
        if (!failure) album = fetchAlbumNamed(name, &failure);
    }
    // Tells that a creation was tried, so it is true also when that creation failed.
    if (isCreated) *isCreated = attempted;
    if (error) *error = failure;
    return album;
}

void QNPhotosApplicationAgent::addMediaItems(std::vector<std::string> identifiers, std::string albumName,
                                             std::optional<std::filesystem::path> exportFolder, AddCallback callback) {
    internalQueue()->execute([self = shared_from_this(), identifiers = std::move(identifiers), albumName = std::move(albumName),
                              exportFolder = std::move(exportFolder), callback = std::move(callback)] {
        std::optional<Error> error;
        // The album is fetched or made before the items are looked up, so it can exist afterwards
        // even when none of them is found.
        const auto album = self->fetchOrCreateAlbumNamed(albumName, nullptr, &error);
        if (!album) {
            callback({}, error);
            return;
        }
        // The vector keeps the given order and any repeats for the add and export calls; the set
        // holds each identifier once for the callback.
        std::vector<std::string> found;
        std::set<std::string> succeeded;
        for (const auto& id : identifiers) {
            bool exists = false;
            auto looked = self->performBaseAction([&](const ErrorProbe&) { exists = self->app().hasMediaItemWithID(id); });
            // One failed lookup ends the operation before anything is added.
            if (!looked) {
                callback({}, looked.error());
                return;
            }
            if (exists) {
                found.push_back(id);
                succeeded.insert(id);
            }
        }
        if (found.empty()) {
            callback({}, std::nullopt);
            return;
        }
        auto added = self->performBaseAction([&](const ErrorProbe&) { self->app().add(found, *album); });
        if (!added) {
            callback({}, added.error());
            return;
        }
        if (!exportFolder) {
            callback(std::move(succeeded), std::nullopt);
            return;
        }
        auto exported = self->performBaseAction([&](const ErrorProbe&) { self->app().exportItems(found, *exportFolder, true); });
        // An export failure still hands over the succeeded identifiers, because by then the items
        // are in the album.
        callback(std::move(succeeded), exported ? std::nullopt : std::optional<Error>(exported.error()));
    });
}

void QNPhotosApplicationAgent::exportInfos(Infos infos, std::filesystem::path destination,
                                           std::function<void(std::optional<Error>)> callback) {
    internalQueue()->execute([self = shared_from_this(), infos = std::move(infos), destination = std::move(destination),
                              callback = std::move(callback)] {
        // Kept apart from the action's own result: the return after a failed folder creation ends
        // the action without marking it as failed. It also stops the remaining items, while those
        // already exported stay.
        std::optional<Error> folderError;
        auto exported = self->performBaseAction([&](const ErrorProbe&) {
            for (const auto& info : infos) {
                if (!self->app().hasMediaItemWithID(info->identifier())) continue;
                const auto folder = exportFolderFor(destination, info->identifier());
                if (!folder) continue;
                std::error_code ec;
                std::filesystem::create_directories(*folder, ec);
                if (ec) {
                    folderError = posixError(ec.value(), "create the export folder " + escapePath(*folder));
                    return;
                }
                self->app().exportItems({info->identifier()}, *folder, false);
            }
        });
        if (folderError) {
            callback(folderError);
            return;
        }
        callback(exported ? std::nullopt : std::optional<Error>(exported.error()));
    });
}

}  // namespace quorin
