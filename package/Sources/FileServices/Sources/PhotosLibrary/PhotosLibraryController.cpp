/*
 * Finds the library's database file once, opens it for the length of one callback, and copies its
 * rows into plain structs. readDatabase gets the file from databaseURL and passes the open
 * database to the body, where fetchVersionsAndMasters can run; its result owns its strings and
 * does not depend on the open database.
 */
#include "FileServices/Sources/PhotosLibrary/PhotosLibraryController.h"

#include <sys/stat.h>

#include "FileServices/Sources/PhotosLibrary/NamedColumnRows.h"

namespace quorin {

const std::optional<std::filesystem::path>& PhotosLibraryController::databaseURL() {
    // The outer optional records that the search ran, the inner one whether it found a file, so an
    // absent database is remembered too.
    if (!databaseURL_) {
        databaseURL_.emplace();
        for (const char* folder : {"database", "Database"}) {
            const auto candidate = libraryURL_ / folder / kDatabaseFileName;
            struct stat info {};
            // stat follows links, so a link to a regular file counts, while a folder of that name
            // is passed over.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                *databaseURL_ = candidate;
                break;
            }
        }
    }
    return *databaseURL_;
}

Result<bool> PhotosLibraryController::readDatabase(const Body& body) {
    const auto& file = databaseURL();
    if (!file) return false;
    auto database = objectstore::ForeignDatabase::open(*file, options_);
    if (!database) return database.error();
    if (auto ran = body(**database); !ran) return ran.error();
    return true;
}

Result<ExportedVersionsAndMasters> PhotosLibraryController::fetchVersionsAndMasters(objectstore::ForeignDatabase& database) {
    ExportedVersionsAndMasters found;
    auto versions = forEachNamedColumnRow(database.handle(), "SELECT * FROM RKVersion WHERE isInTrash = 0", [&](const NamedColumnRow& row) {
        found.versions.push_back({row.text("uuid"), static_cast<std::int32_t>(row.integer("modelId")), row.text("masterUuid"), std::nullopt});
        return true;
    });
    if (!versions) return versions.error();
    auto masters = forEachNamedColumnRow(database.handle(), "SELECT * FROM RKMaster WHERE isInTrash = 0", [&](const NamedColumnRow& row) {
        found.masters.push_back({row.text("uuid"), static_cast<std::int32_t>(row.integer("modelId")), row.text("imagePath")});
        return true;
    });
    // A failure here also drops the versions already read, so a caller gets both lists or an
    // error.
    if (!masters) return masters.error();
    return found;
}

}  // namespace quorin
