#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <optional>

#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"

using namespace detectiontest;

namespace {

// A store file opened with SQLite itself, not through the store layer; closed when it ends.
class RawSlicedStoreFile {
public:
    explicit RawSlicedStoreFile(const std::filesystem::path& url) {
        if (sqlite3_open_v2(url.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) ADD_FAILURE() << "cannot open " << url;
    }
    ~RawSlicedStoreFile() { sqlite3_close(db_); }
    RawSlicedStoreFile(const RawSlicedStoreFile&) = delete;
    RawSlicedStoreFile& operator=(const RawSlicedStoreFile&) = delete;

    // Each row the statement gives, its columns as text (blobs in hex, each value tagged with its type).
    std::vector<std::string> rows(const std::string& sql) const {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(rowText(statement));
        sqlite3_finalize(statement);
        return rows;
    }
    void execute(const std::string& sql) const {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) ADD_FAILURE() << sql << ": " << message;
        sqlite3_free(message);
    }

private:
    static std::string rowText(sqlite3_stmt* statement) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            switch (sqlite3_column_type(statement, column)) {
                case SQLITE_NULL: text += "null"; break;
                case SQLITE_INTEGER: text += "i:" + std::to_string(sqlite3_column_int64(statement, column)); break;
                case SQLITE_FLOAT: text += "f:" + std::to_string(sqlite3_column_double(statement, column)); break;
                case SQLITE_TEXT: text += "t:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))); break;
                default: {
                    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
                    text += "b:";
                    for (int i = 0; i < sqlite3_column_bytes(statement, column); ++i) {
                        text += kHex[bytes[i] >> 4];
                        text += kHex[bytes[i] & 0xf];
                    }
                }
            }
            text += '|';
        }
        return text;
    }

    sqlite3* db_ = nullptr;
};

// Every table of a store file with its rows in key order, the schema included.
std::map<std::string, std::vector<std::string>> storedRows(const std::filesystem::path& url) {
    RawSlicedStoreFile file(url);
    std::map<std::string, std::vector<std::string>> tables;
    tables["sqlite_master"] = file.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    for (const auto& row : file.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const auto name = row.substr(2, row.size() - 3);  // "t:<name>|"
        tables[name] = file.rows("SELECT * FROM \"" + name + "\" ORDER BY rowid");
    }
    return tables;
}

std::int64_t savedGroupCount(const std::filesystem::path& url) {
    const auto rows = RawSlicedStoreFile(url).rows("SELECT count(*) FROM \"" + objectstore::entityName<QNEquivalence>() + "\"");
    return rows.size() == 1 ? std::stoll(rows[0].substr(2)) : -1;  // "i:<count>|"
}

constexpr std::size_t kSlicedScanGroups = 6;
constexpr std::size_t kSlicedScanCopiesPerGroup = 2;
// Its copies are tracks of a media library, whose node the stored archives name by identity.
constexpr std::size_t kSlicedScanLibraryGroup = 4;

ScanningServiceDuplicate libraryTrack(std::int64_t identifier, const QNDirectoryNodePtr& library, const std::string& name) {
    filemodeltest::NodeFixture fixture;
    fixture.scanLocation = testScanLocation();
    fixture.relative = {"Music.musiclibrary", name};
    fixture.fileResourceID = archive::Bytes{static_cast<std::uint8_t>(identifier), 0x4c};
    return ScanningServiceDuplicate{identifier,
                                    std::make_shared<QNITunesLibraryItemNode>(nullptr, nullptr, library, filemodeltest::nodeParts(fixture)),
                                    EquivalenceKind::exactHash, std::nullopt};
}

// Groups of two copies each, one of them in a media library; the copies of `refused` get no node
// for their second copy, so the store refuses that group after its first copy went in.
ScanningServiceResult scanOfSixGroups(const ScanningServiceRequest& request, std::optional<std::size_t> refused) {
    filemodeltest::NodeFixture libraryFixture;
    libraryFixture.scanLocation = testScanLocation();
    libraryFixture.relative = {"Music.musiclibrary"};
    libraryFixture.type = NodeType::iTunesLibrary;
    const auto library = std::make_shared<const QNDirectoryNode>(filemodeltest::nodeParts(libraryFixture),
                                                                 std::make_shared<ITunesLibraryInfo>(true, std::nullopt, true));
    std::vector<ScanningServiceEquivalence> equivalences;
    std::int64_t identifier = 0;
    for (std::size_t group = 0; group < kSlicedScanGroups; ++group) {
        ScanningServiceEquivalence equivalence{EquivalenceKind::exactHash, {}};
        for (std::size_t copy = 0; copy < kSlicedScanCopiesPerGroup; ++copy) {
            const auto name = "g" + std::to_string(group) + " c" + std::to_string(copy) + ".mp3";
            equivalence.duplicates.push_back(group == kSlicedScanLibraryGroup ? libraryTrack(++identifier, library, name) : namedCopy(++identifier, name));
        }
        equivalences.push_back(std::move(equivalence));
    }
    auto result = buildScanningServiceResult(std::move(equivalences), {library}, *request.scanRules, *request.autoselectionRules,
                                             request.resolver, nullptr, {identifier, identifier * 1000});
    if (refused) result.detectionResults[*refused].equivalence.duplicates[1].node = nullptr;
    return result;
}

struct SlicedWrite {
    Result<WrittenResultsStore> written;
    // Groups the new file held, saved, before each group was inserted.
    std::vector<std::int64_t> savedGroupsBeforeEachGroup;
};

// Writes the way a finished scan does, with the flush step that runs before each group looking at
// the new file first, then doing `beforeGroup` (with the group's index).
SlicedWrite writeInSlices(const SpecFolder& folder, const ScanningServiceRequest& request, const ScanningServiceResult& result,
                          std::size_t copiesPerSlice, const std::function<void(std::size_t)>& beforeGroup = {}) {
    const auto spec = folder.spec();
    const auto freshURL = freshStoreURL(spec->urlOfStateDB());
    std::vector<std::int64_t> saved;
    auto written = writeResultsStore(
        *spec, request, result, std::make_shared<objectstore::ManualContextQueue>(false),
        [&] {
            saved.push_back(savedGroupCount(freshURL));
            if (beforeGroup) beforeGroup(saved.size() - 1);
        },
        {}, {}, copiesPerSlice);
    if (written.ok()) written->coordinator.reset();
    return {std::move(written), std::move(saved)};
}

}  // namespace

// A write saves a slice of groups at a time and lets go of it; the file it puts in place holds
// what one save of the whole scan gives, row for row and key for key, and the statistics are the
// same, wherever the slices end and wherever a refused group falls.
TEST(FreshResultsStoreTests, AStoreWrittenInSlicesHoldsTheRowsOfOneSave) {
    struct Case {
        const char* name;
        std::size_t copiesPerSlice;
        std::optional<std::size_t> refusedGroup;
        std::vector<std::int64_t> savedGroupsBeforeEachGroup;
    };
    const std::size_t allCopies = kSlicedScanGroups * kSlicedScanCopiesPerGroup;
    const Case cases[] = {
        {"a save after every group", 1, std::nullopt, {0, 1, 2, 3, 4, 5}},
        {"one slice of exactly every copy", allCopies, std::nullopt, {0, 0, 0, 0, 0, 0}},
        {"slices of two groups", 2 * kSlicedScanCopiesPerGroup, std::nullopt, {0, 0, 2, 2, 4, 4}},
        {"a refused group where a slice would end", 2 * kSlicedScanCopiesPerGroup, 1, {0, 0, 0, 2, 2, 4}},
        {"a refused group where a slice begins", 2 * kSlicedScanCopiesPerGroup, 2, {0, 0, 2, 2, 2, 4}},
        {"a refused group alone in its slice", 1, 3, {0, 1, 2, 3, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpecFolder oneSaveFolder;
        const auto request = requestWith(oneSaveFolder.locator->extendedPreferences());
        const auto result = scanOfSixGroups(request, c.refusedGroup);
        const auto oneSave = writeInSlices(oneSaveFolder, request, result, allCopies + 1);
        ASSERT_TRUE(oneSave.written.ok()) << oneSave.written.error().description();
        EXPECT_EQ(oneSave.savedGroupsBeforeEachGroup, std::vector<std::int64_t>(kSlicedScanGroups, 0));

        SpecFolder slicedFolder;
        const auto sliced = writeInSlices(slicedFolder, request, result, c.copiesPerSlice);
        ASSERT_TRUE(sliced.written.ok()) << sliced.written.error().description();
        EXPECT_EQ(sliced.savedGroupsBeforeEachGroup, c.savedGroupsBeforeEachGroup);

        const auto expected = storedRows(oneSaveFolder.spec()->urlOfStateDB());
        const auto& groups = expected.at(objectstore::entityName<QNEquivalence>());
        EXPECT_EQ(groups.size(), c.refusedGroup ? kSlicedScanGroups - 1 : kSlicedScanGroups);
        EXPECT_EQ(expected.at(objectstore::entityName<QNDuplicate>()).size(), groups.size() * kSlicedScanCopiesPerGroup);
        EXPECT_TRUE(storedRows(slicedFolder.spec()->urlOfStateDB()) == expected);
        EXPECT_TRUE(sliced.written->stat == oneSave.written->stat);
    }
}

// A save that fails after earlier slices were saved fails the write, and the store in place stays
// the one from before, whole.
TEST(FreshResultsStoreTests, AFailedSaveOfALaterSliceFailsTheWriteAndLeavesTheStoreBefore) {
    SpecFolder folder;
    const auto request = requestWith(folder.locator->extendedPreferences());
    ASSERT_TRUE(writeNow(*folder.spec(), request, scanResultOf({{"old.mp3", "old copy.mp3"}}, request)).ok());
    const auto storeURL = folder.spec()->urlOfStateDB();
    const auto before = storedRows(storeURL);

    const auto group = objectstore::entityName<QNEquivalence>();
    const auto failed = writeInSlices(folder, request, scanOfSixGroups(request, std::nullopt), 2 * kSlicedScanCopiesPerGroup, [&](std::size_t index) {
        // After the first slice was saved, the new file refuses any further group.
        if (index == 2) {
            RawSlicedStoreFile(freshStoreURL(storeURL))
                .execute("CREATE TRIGGER refuse_later_groups BEFORE INSERT ON \"" + group + "\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
    });
    ASSERT_FALSE(failed.written.ok());
    EXPECT_EQ(failed.savedGroupsBeforeEachGroup, (std::vector<std::int64_t>{0, 0, 2, 2}));
    EXPECT_TRUE(storedRows(storeURL) == before);
    EXPECT_EQ(storedGroupNames(storeURL), (std::multiset<std::string>{"old.mp3"}));
}
