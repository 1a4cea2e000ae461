#pragma once
// Photos libraries built by the tests: a package folder with real SQLite "photos.db" files in the
// library's own schema (the tables and columns the reader and the stand-in use), master files
// below "Masters", and the library node a scan would hand over, over a real factory.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/tests/FastWalkTestSupport.h"
#include "platform/xdg/TemporaryFolder.h"

namespace photostest {

using namespace quorin;

struct MasterRow {
    std::string uuid;
    std::string imagePath;  // below Masters
    std::string fileName;
    bool trashed = false;
};

struct VersionRow {
    std::string uuid;
    std::string masterUuid;
    std::string name;
    bool trashed = false;
    double imageDate = 0;
    bool favorite = false;
};

struct AlbumRow {
    std::string name;
    std::vector<std::string> versionUuids;
};

inline void execSql(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "") << " in " << sql;
}

inline std::string quotedText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

// The rows of a library database, written by write() in one go.
struct PhotosDatabaseRows {
    std::vector<MasterRow> masters;
    std::vector<VersionRow> versions;
    std::vector<AlbumRow> albums;

    // One item: a master at `imagePath` and its version `uuid` (master uuid "M-" + uuid).
    void item(const std::string& uuid, const std::string& imagePath, const std::string& name = {}) {
        masters.push_back({"M-" + uuid, imagePath, std::filesystem::path(imagePath).filename().string()});
        versions.push_back({uuid, "M-" + uuid, name.empty() ? uuid : name});
    }

    std::vector<std::string> statements() const {
        std::vector<std::string> sql{
            "CREATE TABLE IF NOT EXISTS RKMaster (modelId INTEGER PRIMARY KEY, uuid VARCHAR, imagePath VARCHAR, fileName VARCHAR, "
            "width INTEGER, height INTEGER, isInTrash INTEGER)",
            "CREATE TABLE IF NOT EXISTS RKVersion (modelId INTEGER PRIMARY KEY, uuid VARCHAR, masterUuid VARCHAR, name VARCHAR, "
            "imageDate TIMESTAMP, isFavorite INTEGER, fileName VARCHAR, processedWidth INTEGER, processedHeight INTEGER, "
            "latitude DECIMAL, longitude DECIMAL, isInTrash INTEGER)",
            "CREATE TABLE IF NOT EXISTS RKAlbum (modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR, isInTrash INTEGER)",
            "CREATE TABLE IF NOT EXISTS RKAlbumVersion (modelId INTEGER PRIMARY KEY, albumId INTEGER, versionId INTEGER)"};
        for (const auto& m : masters) {
            sql.push_back("INSERT INTO RKMaster (uuid, imagePath, fileName, width, height, isInTrash) VALUES (" + quotedText(m.uuid) + ", " +
                          quotedText(m.imagePath) + ", " + quotedText(m.fileName) + ", 640, 480, " + (m.trashed ? "1" : "0") + ")");
        }
        for (const auto& v : versions) {
            sql.push_back("INSERT INTO RKVersion (uuid, masterUuid, name, imageDate, isFavorite, isInTrash) VALUES (" + quotedText(v.uuid) +
                          ", " + quotedText(v.masterUuid) + ", " + quotedText(v.name) + ", " + std::to_string(v.imageDate) + ", " +
                          (v.favorite ? "1" : "0") + ", " + (v.trashed ? "1" : "0") + ")");
        }
        for (const auto& a : albums) {
            sql.push_back("INSERT INTO RKAlbum (uuid, name, isInTrash) VALUES (" + quotedText("A-" + a.name) + ", " + quotedText(a.name) + ", 0)");
            for (const auto& v : a.versionUuids) {
                sql.push_back("INSERT INTO RKAlbumVersion (albumId, versionId) SELECT a.modelId, v.modelId FROM RKAlbum a, RKVersion v "
                              "WHERE a.name = " + quotedText(a.name) + " AND v.uuid = " + quotedText(v));
            }
        }
        return sql;
    }
};

// Writes the rows into a new database file (rollback journal, no side files left).
inline void writeDatabase(const std::filesystem::path& file, const PhotosDatabaseRows& rows) {
    std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    execSql(db, "BEGIN");
    for (const auto& statement : rows.statements()) execSql(db, statement);
    execSql(db, "COMMIT");
    sqlite3_close(db);
}

// The files the Photos application leaves while it has the database open: `inFile` committed to
// the database file, `inLog` only in its "-wal".
inline void writeDatabaseWithLog(const std::filesystem::path& file, const PhotosDatabaseRows& inFile, const PhotosDatabaseRows& inLog) {
    xdg::TemporaryFolder scratch("photos-scratch");
    const auto source = scratch.path() / "photos.db";
    writeDatabase(source, inFile);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    execSql(db, "PRAGMA journal_mode=WAL");
    execSql(db, "PRAGMA wal_autocheckpoint=0");
    execSql(db, "BEGIN");
    auto statements = inLog.statements();
    for (std::size_t i = 4; i < statements.size(); ++i) execSql(db, statements[i]);  // the tables exist
    execSql(db, "COMMIT");
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(source, file);
    std::filesystem::copy_file(source.string() + "-wal", file.string() + "-wal");
    sqlite3_close(db);
}

// A library package in a tree, with a real factory and scan location at the tree's root.
class PhotosLibraryFixture {
public:
    explicit PhotosLibraryFixture(std::string name = "Pictures/Photos Library.photoslibrary") : library(tree / name) {
        std::filesystem::create_directories(library);
    }

    std::filesystem::path database(const std::string& folder = "database") const { return library / folder / "photos.db"; }

    std::filesystem::path masterFile(const std::string& imagePath, const std::string& content = "image bytes") const {
        return writeLibraryFile("Masters/" + imagePath, content);
    }
    std::filesystem::path writeLibraryFile(const std::string& relative, const std::string& content = "image bytes") const {
        const auto path = library / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Writes the rows' database and a file for every master row.
    void writeLibrary(const PhotosDatabaseRows& rows, const std::string& folder = "database") const {
        for (const auto& master : rows.masters) masterFile(master.imagePath, "image of " + master.uuid);
        writeDatabase(database(folder), rows);
    }

    // The library node as the walk hands it over; `version` none: no media-library info.
    MatchingDirectoryNodePtr libraryNode(std::optional<std::int64_t> version) const {
        auto attributes = readNodeAttributes(library, fs::ProcessCredentials::current());
        EXPECT_TRUE(attributes.ok());
        auto node = std::dynamic_pointer_cast<MatchingDirectoryNode>(
            walk.factory->buildNode(nullptr, walk.factory->location(FileUrl(library, true), walk.scanLocation), *attributes));
        if (version) node->setMediaLibraryInfo(std::make_shared<PhotosLibraryInfo>(Version({*version}), true));
        return node;
    }

    walktest::TempTree tree;
    const std::filesystem::path library;
    walktest::WalkFixture walk{tree};
};

}  // namespace photostest
