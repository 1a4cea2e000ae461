#pragma once
// PhotosLibraryScripting: the Photos application's scripting side as a read-only stand-in over a
// library's own database ("database/photos.db", read through PhotosLibraryController, never
// written). There is no Photos application on this system; the database is the form in which a
// library can be read here.
//
// The database is read once, when the stand-in is opened. What the agent reads, and from where:
//
//   scripting            database
//   ---------            --------
//   media items          the RKVersion rows with isInTrash = 0, in row order
//   "id"                 RKVersion.uuid (so an item joins with its master file by that uuid)
//   "name"               RKVersion.name (absent when NULL)
//   "date"               RKVersion.imageDate: seconds since 2001-01-01 00:00 UTC (absent when NULL)
//   "favorite"           RKVersion.isFavorite (absent when NULL)
//   "width", "height"    RKVersion.processedWidth/processedHeight, else the master's width/height
//   "filename"           RKVersion.fileName, else the master's fileName (master: RKMaster row
//                        whose uuid is RKVersion.masterUuid)
//   "location"           [RKVersion.latitude, RKVersion.longitude] when both are present
//   albums               RKAlbum rows with isInTrash = 0 that have a name (key: modelId); the
//                        application answers albums
//   album items          RKAlbumVersion rows (albumId → RKAlbum.modelId, versionId →
//                        RKVersion.modelId); a database without album tables has no albums
//
// Columns are found by name whatever their case; missing ones read as absent.
// open: selects the library as the current one (PhotosLibraryLocation), which is what the
// application does once it has opened it. Album creation, adding to albums and exporting fail
// (photosRequestFailed): library edits are refused, so nothing in a library is touched.
// isRunning: the database could be read. Immutable after opening apart from the selection; safe to
// call from any thread.

#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "FileServices/Sources/AppAgents/PhotosLibraryLocation.h"
#include "FileServices/Sources/AppAgents/PhotosScripting.h"
#include "platform/objectstore/ForeignDatabase.h"

namespace quorin {

class PhotosLibraryScripting final : public PhotosScripting {
public:
    // Fails when the library has no database or it cannot be read.
    static Result<std::shared_ptr<PhotosLibraryScripting>> open(const std::filesystem::path& library,
                                                                std::shared_ptr<PhotosLibraryLocation> location,
                                                                const objectstore::ForeignDatabaseOptions& database = {});

    bool isRunning() const override { return true; }
    std::vector<std::string> mediaItemIDs() const override;
    std::vector<PropertyDictionary> propertiesOfMediaItems(const std::vector<std::string>& ids) const override;
    bool answersAlbums() const override { return true; }
    std::vector<PhotosScriptingContainer> albums() const override { return albums_; }
    std::vector<PhotosScriptingContainer> containers() const override { return albums_; }
    std::vector<std::string> mediaItemIDsOfContainer(const PhotosScriptingContainer& container) const override;
    bool hasMediaItemWithID(const std::string& id) const override { return properties_.count(id) != 0; }

    void open(const FileUrl& library) override { location_->selectLibrary(library.path()); }
    std::optional<PhotosScriptingContainer> createAlbum(const std::string& name) override;
    void add(const std::vector<std::string>& ids, const PhotosScriptingContainer& album) override;
    void exportItems(const std::vector<std::string>& ids, const std::filesystem::path& folder, bool usingOriginals) override;

private:
    explicit PhotosLibraryScripting(std::shared_ptr<PhotosLibraryLocation> location) : location_(std::move(location)) {}
    Result<void> load(objectstore::ForeignDatabase& database);
    void refuseEdit() const;

    const std::shared_ptr<PhotosLibraryLocation> location_;
    std::vector<std::string> ids_;
    std::unordered_map<std::string, PropertyDictionary> properties_;
    std::vector<PhotosScriptingContainer> albums_;
    std::unordered_map<std::int64_t, std::vector<std::string>> itemsOfAlbum_;
};

}  // namespace quorin
