#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/xattr.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "SpecificTools/Sources/Analytics/InstallSource/KQDownloadSourceTracker.h"
#include "SpecificTools/Sources/Analytics/InstallSource/OriginAttribute.h"
#include "base/Sources/TZDefaultsReader.h"
#include "platform/objectstore/ForeignDatabase.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

struct EventRow {
    std::optional<std::string> identifier;
    std::optional<std::string> agent;
    std::optional<std::string> url;  // stored as a blob when not UTF-8
};

// An events database in the layout the tracker reads, written in WAL mode like a live one.
void writeEventsDatabase(const fs::path& path, const std::vector<EventRow>& rows, bool fullTable = true) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* schema = fullTable
                             ? "PRAGMA journal_mode=WAL; CREATE TABLE LSQuarantineEvent (LSQuarantineEventIdentifier TEXT, "
                               "LSQuarantineTimeStamp REAL, LSQuarantineAgentBundleIdentifier TEXT, LSQuarantineAgentName "
                               "TEXT, LSQuarantineDataURLString TEXT, LSQuarantineSenderName TEXT);"
                             : "CREATE TABLE LSQuarantineEvent (LSQuarantineEventIdentifier TEXT, LSQuarantineTimeStamp REAL);"
                               "INSERT INTO LSQuarantineEvent VALUES ('E1', 1.0);";
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (fullTable) {
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO LSQuarantineEvent VALUES (?, 700000000.0, 'org.example', ?, ?, NULL)",
                                     -1, &insert, nullptr),
                  SQLITE_OK);
    }
    for (const auto& row : rows) {
        const auto bind = [&](int index, const std::optional<std::string>& text) {
            if (!text) return sqlite3_bind_null(insert, index);
            return sqlite3_bind_text(insert, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        };
        bind(1, row.identifier);
        bind(2, row.agent);
        bind(3, row.url);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

const std::vector<EventRow> kEvents{
    {"E1", "Firefox", "https://downloads.example.com/Quorin-2.zip"},
    {"E2", "wget", "https://mirror.example.org/get?id=77"},
    {"E3", "Chromium", std::nullopt},
    {"E4", "Chromium", std::string("https://example.com/\xff\xfe-quorin2")},
    {"E5", "Chromium", "https://other.example.com/QUORIN_ 2/setup"},
};

// A file standing for the running program or its package, with or without an origin attribute.
class MarkedFile {
public:
    MarkedFile(const fs::path& path, const std::optional<std::string>& origin) : path_(path) {
        std::ofstream(path_) << "#!/bin/sh\n";
        if (origin) supported_ = ::setxattr(path_.c_str(), kOriginURLAttributeName, origin->data(), origin->size(), 0) == 0;
    }
    const fs::path& path() const { return path_; }
    bool supported() const { return supported_; }

private:
    fs::path path_;
    bool supported_ = true;
};

#define SKIP_WITHOUT_ATTRIBUTES(file) \
    if (!(file).supported()) GTEST_SKIP() << "the test folder's filesystem keeps no user attributes"

struct InstallSourceFixture {
    xdg::TemporaryFolder folder{"install-source"};
    fs::path database = folder.path() / "QuarantineEvents";

    KQDownloadSourceTracker tracker(const MarkedFile& executable, const MarkedFile* package = nullptr) const {
        return KQDownloadSourceTracker(
            KQQuarantine(database),
            {package ? std::optional<fs::path>(package->path()) : std::nullopt, executable.path()});
    }
};

TEST(InstallSourceTests, EntriesAreTheUsableRowsInOrderWithTheirColumns) {
    InstallSourceFixture fixture;
    writeEventsDatabase(fixture.database, kEvents);
    const auto entries = KQQuarantine(fixture.database).entries();
    ASSERT_EQ(entries.size(), 3u) << "no URL and a URL that is not UTF-8 are skipped";
    EXPECT_EQ(entries[0].eventIdentifier(), "E1");
    EXPECT_EQ(entries[0].agentName(), "Firefox");
    EXPECT_EQ(entries[0].dataURLString(), "https://downloads.example.com/Quorin-2.zip");
    EXPECT_EQ(entries[0].timestamp(), 0);
    EXPECT_EQ(entries[1].eventIdentifier(), "E2");
    EXPECT_EQ(entries[2].eventIdentifier(), "E5");
}

TEST(InstallSourceTests, TheMarkedDownloadsEventBeatsTheNameFilter) {
    InstallSourceFixture fixture;
    writeEventsDatabase(fixture.database, kEvents);
    MarkedFile executable(fixture.folder.path() / "quorin2", "https://mirror.example.org/get?id=77");
    SKIP_WITHOUT_ATTRIBUTES(executable);
    const auto entry = fixture.tracker(executable).installSourceEntry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->eventIdentifier(), "E2");
    EXPECT_EQ(entry->agentName(), "wget");
}

TEST(InstallSourceTests, WithoutAMarkTheFirstEventNamingTheProductIsChosen) {
    InstallSourceFixture fixture;
    writeEventsDatabase(fixture.database, kEvents);
    MarkedFile executable(fixture.folder.path() / "quorin2", std::nullopt);
    const auto entry = fixture.tracker(executable).installSourceEntry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->eventIdentifier(), "E1") << "equal timestamps keep the database's order";
}

TEST(InstallSourceTests, AMarkNoEventRecordsIsTheSourceOnItsOwn) {
    InstallSourceFixture fixture;
    writeEventsDatabase(fixture.database, kEvents);
    MarkedFile executable(fixture.folder.path() / "quorin2", "https://elsewhere.example.net/q.tar.gz");
    SKIP_WITHOUT_ATTRIBUTES(executable);
    const auto entry = fixture.tracker(executable).installSourceEntry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->dataURLString(), "https://elsewhere.example.net/q.tar.gz");
    EXPECT_FALSE(entry->agentName().has_value());
    EXPECT_FALSE(entry->eventIdentifier().has_value());
}

TEST(InstallSourceTests, TheNameFilterWantsTheProductWordThenTwo) {
    const struct {
        const char* url;
        bool matches;
    } cases[] = {
        {"https://e.com/quorin2.zip", true},       {"https://e.com/QUORIN-2.zip", true},
        {"https://e.com/Quorin_-_ 2", true},       {"https://e.com/quorin%202", false},
        {"https://e.com/quorin3.zip", false},      {"https://e.com/quorin-x2", false},
        {"https://e.com/quorin", false},           {"https://e.com/2quorin", false},
    };
    const auto filter = KQDownloadSourceTracker::regexNameFilter();
    for (const auto& c : cases) {
        KQQuarantineEntry::Fields fields;
        fields.dataURLString = c.url;
        EXPECT_EQ(filter(KQQuarantineEntry(fields)), c.matches) << c.url;
    }
    EXPECT_FALSE(filter(KQQuarantineEntry(KQQuarantineEntry::Fields{}))) << "no URL";
}

TEST(InstallSourceTests, NewerEventsComeFirstAndEqualOnesKeepTheirOrder) {
    std::vector<KQQuarantineEntry> entries;
    for (const auto& [id, time] : std::vector<std::pair<const char*, double>>{{"a", 1}, {"b", 5}, {"c", 5}, {"d", 2}}) {
        KQQuarantineEntry::Fields fields;
        fields.eventIdentifier = id;
        fields.timestamp = time;
        entries.emplace_back(fields);
    }
    const auto all = [](const KQQuarantineEntry&) { return true; };
    EXPECT_EQ(KQDownloadSourceTracker::filterEvent(entries, all)->eventIdentifier(), "b");
    EXPECT_FALSE(KQDownloadSourceTracker::filterEvent(entries, [](const KQQuarantineEntry&) { return false; }));
}

TEST(InstallSourceTests, AMissingDatabaseIsNeverCreatedAndReadingLeavesNoSideFiles) {
    InstallSourceFixture fixture;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(KQQuarantine(fixture.database).entries().empty());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Failed to open database!"), std::string::npos);
    EXPECT_FALSE(fs::exists(fixture.database));

    writeEventsDatabase(fixture.database, kEvents);
    const auto sizeBefore = fs::file_size(fixture.database);
    EXPECT_EQ(KQQuarantine(fixture.database).entries().size(), 3u);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(fs::exists(fixture.database.string() + suffix)) << suffix;
    }
    EXPECT_EQ(fs::file_size(fixture.database), sizeBefore);
}

TEST(InstallSourceTests, ADatabaseInUseIsReadWithoutTouchingItsFilesAndLeavesNoCopy) {
    InstallSourceFixture fixture;
    writeEventsDatabase(fixture.database, kEvents);
    // Another program holds it open with rows still in its log, as a live database would.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(fixture.database.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA wal_autocheckpoint=0; INSERT INTO LSQuarantineEvent VALUES ('E6', 1.0, 'org.example', "
                           "'curl', 'https://e.com/quorin2.tar', NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const fs::path wal = fixture.database.string() + "-wal";
    ASSERT_GT(fs::file_size(wal), 0u);
    const auto databaseSize = fs::file_size(fixture.database), walSize = fs::file_size(wal);

    const auto entries = KQQuarantine(fixture.database).entries();
    ASSERT_EQ(entries.size(), 4u) << "the rows in the log are read too";
    EXPECT_EQ(entries.back().eventIdentifier(), "E6");
    EXPECT_EQ(fs::file_size(fixture.database), databaseSize);
    EXPECT_EQ(fs::file_size(wal), walSize);
    const auto copies = objectstore::ForeignDatabaseOptions::defaultCopiesRoot();
    EXPECT_TRUE(!fs::exists(copies) || fs::is_empty(copies)) << "the private copy is gone once read";
    sqlite3_close(writer);
}

TEST(InstallSourceTests, DatabasesOfAnotherShapeOrNoDatabaseGiveNoEntries) {
    InstallSourceFixture fixture;
    writeEventsDatabase(fixture.database, {}, /*fullTable=*/false);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(KQQuarantine(fixture.database).entries().empty());
    ::testing::internal::GetCapturedStderr();

    const fs::path notADatabase = fixture.folder.path() / "text";
    std::ofstream(notADatabase) << "just text, not SQLite\n";
    EXPECT_TRUE(KQQuarantine(notADatabase).entries().empty());
    EXPECT_TRUE(KQQuarantine(std::nullopt).entries().empty());

    MarkedFile executable(fixture.folder.path() / "quorin2", std::nullopt);
    EXPECT_FALSE(KQDownloadSourceTracker(KQQuarantine(std::nullopt), {std::nullopt, executable.path()})
                     .installSourceEntry()
                     .has_value());
}

TEST(InstallSourceTests, AtMostTheRowCapIsRead) {
    InstallSourceFixture fixture;
    std::vector<EventRow> rows(KQQuarantine::kMaximumRows + 5, EventRow{"E", "agent", "https://e.com/x"});
    writeEventsDatabase(fixture.database, rows);
    EXPECT_EQ(KQQuarantine(fixture.database).entries().size(), KQQuarantine::kMaximumRows);
}

// ext4 keeps attribute values of one block at most; tmpfs holds larger ones, so the cap can be
// shown with a real file there.
class LargeAttributeFolder {
public:
    LargeAttributeFolder() {
        std::string pattern = "/dev/shm/quorin-attributes-XXXXXX";
        if (fs::is_directory("/dev/shm") && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~LargeAttributeFolder() {
        if (!path_.empty()) fs::remove_all(path_);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(InstallSourceTests, TheOriginAttributeIsReadWithoutUserInfoAndWithinItsCap) {
    LargeAttributeFolder folder;
    if (folder.path().empty()) GTEST_SKIP() << "no tmpfs folder for large attributes";
    const std::string longURL = "https://e.com/" + std::string(700, 'a');  // past the first, small buffer
    const struct {
        std::optional<std::string> attribute;
        std::optional<std::string> url;
    } cases[] = {
        {"https://user:pass@downloads.example.com/Quorin2.AppImage", "https://downloads.example.com/Quorin2.AppImage"},
        {longURL, longURL},
        {"https://e.com/" + std::string(10 * 1024, 'a'), std::nullopt},
        {"no url here", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        MarkedFile file(folder.path() / ("file-" + std::to_string(n++)), c.attribute);
        SKIP_WITHOUT_ATTRIBUTES(file);
        EXPECT_EQ(KQQuarantine::originURLForPath(file.path()), c.url) << c.attribute.value_or("(none)").substr(0, 60);
    }
    EXPECT_FALSE(KQQuarantine::originURLForPath(folder.path() / "missing").has_value());
}

TEST(InstallSourceTests, ThePackagesMarkComesBeforeTheProgramsOwn) {
    InstallSourceFixture fixture;
    MarkedFile executable(fixture.folder.path() / "quorin2", "https://program.example.com/q2");
    MarkedFile package(fixture.folder.path() / "Quorin2.AppImage", "https://package.example.com/Quorin2.AppImage");
    MarkedFile unmarkedPackage(fixture.folder.path() / "Other.AppImage", std::nullopt);
    SKIP_WITHOUT_ATTRIBUTES(executable);
    EXPECT_EQ(fixture.tracker(executable, &package).markedOriginURL(), "https://package.example.com/Quorin2.AppImage");
    EXPECT_EQ(fixture.tracker(executable, &unmarkedPackage).markedOriginURL(), "https://program.example.com/q2");
}

// A defaults store of one text value.
class OneSetting final : public TZDefaultsReader {
public:
    explicit OneSetting(std::string value) : value_(std::move(value)) {}
    std::optional<TZDefaultsValue> objectForKey(const std::string& key) const override {
        if (key != KQQuarantine::kEventsDatabaseKey) return std::nullopt;
        return TZDefaultsValue(value_);
    }

private:
    std::string value_;
};

TEST(InstallSourceTests, TheDatabaseIsOnlyTheOneTheSettingNames) {
    const auto previous = TZCurrentDefaultsReader();
    EXPECT_FALSE(KQQuarantine::systemQuarantine().path().has_value()) << "none by default";
    const struct {
        const char* setting;
        std::optional<fs::path> path;
    } cases[] = {{"", std::nullopt}, {"relative/events.db", std::nullopt}, {"/var/lib/events.db", "/var/lib/events.db"}};
    ::testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        TZSetDefaultsReader(std::make_shared<OneSetting>(c.setting));
        EXPECT_EQ(KQQuarantine::systemQuarantine().path(), c.path) << '"' << c.setting << '"';
    }
    ::testing::internal::GetCapturedStderr();
    TZSetDefaultsReader(previous);
}

}  // namespace
}  // namespace quorin
