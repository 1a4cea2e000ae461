#pragma once
// The Photos application's scripting objects, as far as its agent uses them: the media items of
// the open library with their properties dictionaries, the albums and other containers with the
// identifiers of their items, opening a library, and the album and export commands.
//
// Property dictionaries hold "id", "name", "date", "favorite", "width", "height", "filename",
// "location" ([latitude, longitude]) and "altitude", each only when the item has it; readers check
// every value's type.
//
// Every call may fail: it then reports the error to the delegate (ScriptingApplication) and
// answers an empty value.
//
// Implementations: PhotosLibraryScripting (read-only, over a library's database: the album and
// export commands fail there) and the tests' in-memory double.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/Archiving/PropertyDictionaryCoding.h"
#include "FileServices/Sources/AppAgents/ScriptingApplication.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

struct PhotosScriptingContainer {
    std::int64_t key = 0;
    std::string name;
    bool isAlbum = true;  // folders are containers too, and hold no media items
};

class PhotosScripting : public ScriptingApplication {
public:
    // The identifiers of the open library's media items, in the application's order.
    virtual std::vector<std::string> mediaItemIDs() const = 0;
    // The properties of the given items, one dictionary per identifier, in the same order.
    virtual std::vector<PropertyDictionary> propertiesOfMediaItems(const std::vector<std::string>& ids) const = 0;
    // Whether the application answers its albums as a list of their own.
    virtual bool answersAlbums() const = 0;
    virtual std::vector<PhotosScriptingContainer> albums() const = 0;
    virtual std::vector<PhotosScriptingContainer> containers() const = 0;
    virtual std::vector<std::string> mediaItemIDsOfContainer(const PhotosScriptingContainer& container) const = 0;
    // Whether the open library has an item with that identifier.
    virtual bool hasMediaItemWithID(const std::string& id) const = 0;

    // Asks the application to open a library; does not wait for it to be open.
    virtual void open(const FileUrl& library) = 0;
    // A new, named album; none when the application made none.
    virtual std::optional<PhotosScriptingContainer> createAlbum(const std::string& name) = 0;
    virtual void add(const std::vector<std::string>& ids, const PhotosScriptingContainer& album) = 0;
    virtual void exportItems(const std::vector<std::string>& ids, const std::filesystem::path& folder, bool usingOriginals) = 0;
};

}  // namespace quorin
