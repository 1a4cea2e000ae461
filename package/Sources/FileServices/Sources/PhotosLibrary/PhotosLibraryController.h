#pragma once
// PhotosLibraryController: the masters (originals) and versions (edited forms) of a Photos library
// of the database layout, read from its "photos.db".
//
// - The database is looked for in the library's "database" folder, then "Database"; the first
//   regular file found is the one (kept for the controller's life, absence included).
// - It is opened only through the read-only opener (ForeignDatabase): in place and immutable when
//   no log holds rows, else from a private copy in the cache home that is removed afterwards.
//   Nothing is ever written to the library or beside it, whether the Photos application holds the
//   database or not.
// - fetchVersionsAndMasters runs "SELECT * FROM RKVersion WHERE isInTrash = 0", then the same for
//   RKMaster, each list in row order; columns by name whatever their case, NULL or missing columns
//   read as "" or 0.
// - No database: none. A database that cannot be opened or queried is an error (a damaged
//   library must not look like an empty one).
//
// One controller per listing; no shared state, any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/ForeignDatabase.h"

namespace quorin {

struct ExportedMaster {
    std::string uuid;
    std::int32_t modelId = 0;
    std::string imagePath;  // below the library's "Masters" folder
};

struct ExportedVersion {
    std::string uuid;  // the identifier the Photos application knows the item by
    std::int32_t modelId = 0;
    std::string masterUuid;
    std::optional<ExportedMaster> master;  // left absent by the reader
};

struct ExportedVersionsAndMasters {
    std::vector<ExportedVersion> versions;
    std::vector<ExportedMaster> masters;
};

class PhotosLibraryController {
public:
    using Body = std::function<Result<void>(objectstore::ForeignDatabase& database)>;

    static constexpr const char* kDatabaseFileName = "photos.db";

    explicit PhotosLibraryController(std::filesystem::path libraryURL, objectstore::ForeignDatabaseOptions options = {})
        : libraryURL_(std::move(libraryURL)), options_(std::move(options)) {}

    const std::filesystem::path& libraryURL() const { return libraryURL_; }
    const std::optional<std::filesystem::path>& databaseURL();

    // False when there is no database (the body does not run); the opener's or the body's error.
    Result<bool> readDatabase(const Body& body);

    static Result<ExportedVersionsAndMasters> fetchVersionsAndMasters(objectstore::ForeignDatabase& database);

private:
    const std::filesystem::path libraryURL_;
    const objectstore::ForeignDatabaseOptions options_;
    std::optional<std::optional<std::filesystem::path>> databaseURL_;
};

}  // namespace quorin
