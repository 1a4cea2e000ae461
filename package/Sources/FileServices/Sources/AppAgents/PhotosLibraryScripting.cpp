/*
 * Reads a library's database once into memory and answers the scripting questions from there. The
 * static open creates the object and runs load through PhotosLibraryController; load takes
 * masters, then versions, then albums and their members, each step using what the one before
 * gathered. Afterwards the queries are plain lookups in containers that no longer change, and the
 * editing calls report an error and do nothing else.
 */
#include "FileServices/Sources/AppAgents/PhotosLibraryScripting.h"
#include "platform/error/EscapedText.h"

#include <cmath>

#include <sqlite3.h>

#include <QDateTime>
#include <QVariantList>

#include "FileServices/Sources/FileServicesError.h"
#include "FileServices/Sources/PhotosLibrary/NamedColumnRows.h"
#include "FileServices/Sources/PhotosLibrary/PhotosLibraryController.h"

namespace quorin {

namespace {

// 2001-01-01 00:00:00 UTC, where the library's timestamps count from.
constexpr std::int64_t kReferenceDateSeconds = 978307200;

// Fallbacks for a version that lacks its own values. Optional members keep a missing master column
// apart from a stored 0.
struct MasterFacts {
    std::optional<std::string> fileName;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
};

// Names are compared in C++, so the case must match exactly. The row callback answers false once
// the name is found, since further rows could not change the result.
Result<bool> hasTable(sqlite3* db, const std::string& name) {
    bool found = false;
    auto listed = forEachNamedColumnRow(db, "SELECT name FROM sqlite_master WHERE type = 'table'", [&](const NamedColumnRow& row) {
        found = found || row.text("name") == name;
        return !found;
    });
    if (!listed) return listed.error();
    return found;
}

}  // namespace

Result<std::shared_ptr<PhotosLibraryScripting>> PhotosLibraryScripting::open(const std::filesystem::path& library,
                                                                              std::shared_ptr<PhotosLibraryLocation> location,
                                                                              const objectstore::ForeignDatabaseOptions& database) {
    // Plain new, because make_shared cannot reach the private constructor. The object is filled
    // before a caller holds it, which is why its containers need no lock.
    std::shared_ptr<PhotosLibraryScripting> scripting(new PhotosLibraryScripting(std::move(location)));
    PhotosLibraryController controller(library, database);
    auto read = controller.readDatabase([&](objectstore::ForeignDatabase& opened) { return scripting->load(opened); });
    if (!read) return read.error();
    // A read that succeeds with false means there was no database to load; a failed read has
    // already returned its own error above.
    if (!*read) {
        Error missing = makeError(FileServicesError::unableToOpenPhotosBridge);
        missing.setInfo(Error::kLocalizedDescriptionKey, "The Photos library has no database: " + escapePath(library));
        return missing;
    }
    return scripting;
}

namespace {

// The latest date a photo's stored seconds are taken for, either side of 1970: far past any photo,
// and far inside what the milliseconds of a date hold. A value outside (or no number) is no date.
constexpr double kLatestPhotoDateSeconds = 253402300799.0;  // 9999-12-31T23:59:59Z

std::optional<QDateTime> photoDate(std::optional<double> referenceSeconds) {
    if (!referenceSeconds) return std::nullopt;
    // For example 86400.5 becomes 978393600.5 seconds since 1970, which is 978393600500 ms or
    // 2001-01-02 00:00:00.5 UTC.
    const double seconds = kReferenceDateSeconds + *referenceSeconds;
    // Must come before the cast below: converting a double that is not finite or does not fit into
    // qint64 is undefined behaviour.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLatestPhotoDateSeconds) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), Qt::UTC);
}

}  // namespace

// The order of the reads matters: versions look up masters, and album rows are translated through
// idOfModel. An error part way leaves the object half filled, but open then drops it and returns
// the error.
Result<void> PhotosLibraryScripting::load(objectstore::ForeignDatabase& database) {
    sqlite3* db = database.handle();
    std::unordered_map<std::string, MasterFacts> masters;
    auto readMasters = forEachNamedColumnRow(db, "SELECT * FROM RKMaster", [&](const NamedColumnRow& row) {
        // A uuid that occurs twice keeps the facts of the later row.
        masters[row.text("uuid")] = {row.optionalText("fileName"), row.optionalInteger("width"), row.optionalInteger("height")};
        return true;
    });
    if (!readMasters) return readMasters.error();

    std::unordered_map<std::int64_t, std::string> idOfModel;
    auto readVersions = forEachNamedColumnRow(db, "SELECT * FROM RKVersion WHERE isInTrash = 0", [&](const NamedColumnRow& row) {
        const auto id = row.text("uuid");
        const auto master = masters.find(row.text("masterUuid"));
        // Lets a version without a master run through the same code with empty facts. It is a
        // named object because facts refers to it until the callback ends.
        const MasterFacts none;
        const MasterFacts& facts = master == masters.end() ? none : master->second;
        PropertyDictionary properties;
        properties["id"] = QString::fromStdString(id);
        if (auto name = row.optionalText("name")) properties["name"] = QString::fromStdString(*name);
        if (auto date = photoDate(row.optionalReal("imageDate"))) properties["date"] = *date;
        if (auto favorite = row.optionalInteger("isFavorite")) properties["favorite"] = static_cast<qlonglong>(*favorite);
        // The test is for presence, not size: a processedWidth of 0 is kept, while NULL with a
        // master width of 4032 gives 4032. Width and height fall back separately.
        if (auto width = row.optionalInteger("processedWidth") ? row.optionalInteger("processedWidth") : facts.width) {
            properties["width"] = static_cast<qlonglong>(*width);
        }
        if (auto height = row.optionalInteger("processedHeight") ? row.optionalInteger("processedHeight") : facts.height) {
            properties["height"] = static_cast<qlonglong>(*height);
        }
        if (auto fileName = row.optionalText("fileName") ? row.optionalText("fileName") : facts.fileName) {
            properties["filename"] = QString::fromStdString(*fileName);
        }
        const auto latitude = row.optionalReal("latitude");
        const auto longitude = row.optionalReal("longitude");
        // Two doubles in this order are the form makePhotosItemInfo accepts; a latitude without a
        // longitude is dropped.
        if (latitude && longitude) properties["location"] = QVariantList{*latitude, *longitude};
        idOfModel[row.integer("modelId")] = id;
        // For a uuid seen before, emplace changes nothing: the first row's properties stay and
        // ids_ holds the id once. Both model numbers are in idOfModel by then, so album rows
        // naming either one find the item.
        if (properties_.emplace(id, std::move(properties)).second) ids_.push_back(id);
        return true;
    });
    if (!readVersions) return readVersions.error();

    // Membership needs both tables. If one is absent the load still succeeds, with the media items
    // in place and no albums.
    for (const char* table : {"RKAlbum", "RKAlbumVersion"}) {
        auto present = hasTable(db, table);
        if (!present) return present.error();
        if (!*present) return {};
    }
    auto readAlbums = forEachNamedColumnRow(db, "SELECT * FROM RKAlbum", [&](const NamedColumnRow& row) {
        auto name = row.optionalText("name");
        // The membership read below does not repeat this test, so itemsOfAlbum_ can hold keys of
        // albums that albums_ leaves out.
        if (name && row.integer("isInTrash") == 0) albums_.push_back({row.integer("modelId"), *name, true});
        return true;
    });
    if (!readAlbums) return readAlbums.error();
    return forEachNamedColumnRow(db, "SELECT * FROM RKAlbumVersion", [&](const NamedColumnRow& row) {
        const auto id = idOfModel.find(row.integer("versionId"));
        // Versions in the trash were not read, so their rows find no id here. With versions 7 and
        // 8 where 8 is trashed, the rows (3, 7) and (3, 8) give album 3 just the uuid of 7.
        if (id != idOfModel.end()) itemsOfAlbum_[row.integer("albumId")].push_back(id->second);
        return true;
    });
}

std::vector<std::string> PhotosLibraryScripting::mediaItemIDs() const { return ids_; }

std::vector<PropertyDictionary> PhotosLibraryScripting::propertiesOfMediaItems(const std::vector<std::string>& ids) const {
    std::vector<PropertyDictionary> answer;
    answer.reserve(ids.size());
    for (const auto& id : ids) {
        const auto found = properties_.find(id);
        // An unknown id still gets an entry, an empty dictionary, so that answer[i] belongs to
        // ids[i].
        answer.push_back(found == properties_.end() ? PropertyDictionary() : found->second);
    }
    return answer;
}

std::vector<std::string> PhotosLibraryScripting::mediaItemIDsOfContainer(const PhotosScriptingContainer& container) const {
    // Just the key is used; the container's name and isAlbum play no part, and an unknown key
    // gives an empty list.
    const auto found = itemsOfAlbum_.find(container.key);
    return found == itemsOfAlbum_.end() ? std::vector<std::string>() : found->second;
}

// add and exportItems return nothing, so this report is their one sign that the request was
// refused.
void PhotosLibraryScripting::refuseEdit() const {
    Error refused = makeError(FileServicesError::photosRequestFailed);
    refused.setInfo(Error::kLocalizedDescriptionKey, std::string("Photos library items are never changed by this application."));
    eventDidFail(refused);
}

std::optional<PhotosScriptingContainer> PhotosLibraryScripting::createAlbum(const std::string&) {
    refuseEdit();
    return std::nullopt;
}

void PhotosLibraryScripting::add(const std::vector<std::string>&, const PhotosScriptingContainer&) { refuseEdit(); }

void PhotosLibraryScripting::exportItems(const std::vector<std::string>&, const std::filesystem::path&, bool) { refuseEdit(); }

}  // namespace quorin
