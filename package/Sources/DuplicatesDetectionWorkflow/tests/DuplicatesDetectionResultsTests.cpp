/*
 * Exercises the store that holds a scan's results: writing it under a temporary name and renaming
 * it into place, reopening it, setting aside one that cannot be read, destroying it, and reading
 * its groups back in slices. ResultsFixture writes stores and looks at them through the live
 * context, through the file reopened and with SQLite directly. SliceFetchFixture reopens such a
 * store and reads it while a test changes, closes or cancels something after the first slice.
 * Futures are finished by turning the main loop, and connections are closed before a test spoils a
 * file, so that only the file's bytes decide what a later open finds.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "EquivalenceAccumulation/Sources/QNExactHashingHelper.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/JSON.h"
#include "platform/objectstore/DispatchContextQueues.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/tests/SqliteFileHooks.h"

using namespace detectiontest;

namespace {

// Index names in the file, read with SQLite itself (not through the store layer).
std::set<std::string> indexNamesInFile(const std::filesystem::path& url) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    // Opened read-only, so looking at a path without a file fails instead of creating an empty
    // database there.
    if (sqlite3_open_v2(url.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << url;
        // SQLite usually gives out a handle even when opening fails, and it has to be closed then
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        return names;
    }
    sqlite3_stmt* statement = nullptr;
    // Names that begin with sqlite_ belong to indexes SQLite makes itself, for example for a
    // UNIQUE constraint, and say nothing about the file model's.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'", -1, &statement,
                       nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

// The indexes the file model adds to a store, as a store made without them and then indexed gains.
std::set<std::string> fileModelIndexNames(const std::filesystem::path& folder) {
    // The names are found as a difference: those in the file after indexing that were not there
    // before. The reference file stays in the folder, so this works once for each folder; a second
    // call would find the indexes present, add none and fail the check below.
    const auto url = folder / "reference.db";
    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    EXPECT_TRUE(coordinator->addPersistentStore(objectstore::StoreType::sqlite, url, objectstore::StoreOptions::defaultOptions()).ok());
    const auto before = indexNamesInFile(url);
    EXPECT_TRUE(createFileModelIndexes(*coordinator).ok());
    std::set<std::string> added;
    for (const auto& name : indexNamesInFile(url)) {
        if (!before.count(name)) added.insert(name);
    }
    EXPECT_FALSE(added.empty());
    return added;
}

bool hasFileModelIndexes(const std::filesystem::path& url, const std::filesystem::path& folder) {
    const auto present = indexNamesInFile(url);
    const auto wanted = fileModelIndexNames(folder);
    // std::includes needs sorted ranges, which std::set provides. Further indexes in the file are
    // allowed; only a missing one makes this false.
    return std::includes(present.begin(), present.end(), wanted.begin(), wanted.end());
}

// A multiset, because groups may share a name and the order of the fetch is of no interest here.
std::multiset<std::string> groupNamesIn(objectstore::ManagedObjectContext& context) {
    std::multiset<std::string> names;
    auto groups = context.fetch<QNEquivalence>(objectstore::FetchRequest{});
    EXPECT_TRUE(groups.ok());
    if (groups.ok()) {
        for (const auto& group : *groups) names.insert(group->lastResortName());
    }
    return names;
}

struct ResultsFixture : ::testing::Test {
    SpecFolder folder;
    // Built once from the locator's preferences and used for each scan of the test, so the rules
    // stored with the results can be compared with the request's.
    ScanningServiceRequest request = requestWith(folder.locator->extendedPreferences());

    FreshResults scan(const std::vector<std::vector<std::string>>& groups, bool review = false) {
        return scanResult(scanResultOf(groups, request), review);
    }
    // Writes the store, makes it the current one and waits on the main loop for the live results.
    // A failure is recorded here and gives an empty pair, so callers check the first member before
    // they use it.
    FreshResults scanResult(ScanningServiceResult result, bool review = false) {
        auto written = waitOnMainLoop(writeFreshResults(folder.spec(review), request,
                                                        std::make_shared<const ScanningServiceResult>(std::move(result)), {}));
        EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().description());
        return written.ok() ? *written : FreshResults{};
    }
    std::filesystem::path storeURL() const { return folder.folder.path() / "duplicates.db"; }
};

}  // namespace

TEST_F(ResultsFixture, ANewScanReplacesTheStoreAndIsReadBackWithItsValuesAndIndexes) {
    auto first = scan({{"old-a.mp3", "old-a copy.mp3"}, {"old-b.mp3", "old-b copy.mp3"}});
    ASSERT_TRUE(first.first);
    first.first.reset();  // a rescan replaces results whose store the session has not destroyed yet

    const auto [results, stat] = scan({{"a.mp3", "a copy.mp3"}, {"b.mp3", "b copy.mp3"}, {"c.mp3", "c 2.mp3", "c 3.mp3"}});
    ASSERT_TRUE(results);
    auto& context = *results->managedObjectContext();
    EXPECT_EQ(groupNamesIn(context), (std::multiset<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    // Compares the live context with the file opened anew, so groups that exist only in memory
    // would be noticed.
    EXPECT_EQ(storedGroupNames(storeURL()), groupNamesIn(context)) << "what the file holds once reopened";

    const auto all = stat.statistics().at(FilteringCriterion::all);
    // Groups of 2, 2 and 3 copies make 7, at 1000 bytes each 7000. The four copies of the first
    // scan must not be counted.
    EXPECT_EQ(all.total.count, 7);
    EXPECT_EQ(all.total.size, 7000);
    // The exact choice belongs to the autoselection rules. What has to hold here is that some
    // copies are selected and some are kept.
    EXPECT_GT(all.autoSelected.count, 0);
    EXPECT_LT(all.autoSelected.count, 7);
    EXPECT_EQ(stat.scannedNodesCount(), 7);

    ResultsStoreContext facts(context);
    EXPECT_TRUE(facts.resolver());
    EXPECT_EQ(facts.globalAutoselectionRules(), request.autoselectionRules);
    EXPECT_TRUE(facts.localAutoselectionRules());
    EXPECT_EQ(facts.scanLocations().size(), 1u);
    EXPECT_EQ(results->activityLogIdentifierAutoincrement(), 0);
    EXPECT_EQ(results->usedSizeThreshold(), std::optional<std::int64_t>(0));
    EXPECT_TRUE(results->undoManager());

    EXPECT_TRUE(hasFileModelIndexes(storeURL(), folder.folder.path()));
    // SQLite finds a write-ahead log by the database's name. A log left under the temporary name
    // would no longer belong to the renamed file, and the pages in it would be lost to the store.
    for (const char* leftover : {"duplicates.db.new", "duplicates.db.new-wal", "duplicates.db.new-shm"}) {
        EXPECT_FALSE(std::filesystem::exists(folder.folder.path() / leftover)) << leftover;
    }
}

// The new file is written without the file model's indexes and gains them before it takes the
// store's place: a copy taken right after the rename, before anything reopens it, has them.
TEST_F(ResultsFixture, TheNewFileHasItsIndexesWhenItTakesTheStoresPlace) {
    const auto atRename = folder.folder.path() / "at-rename.db";
    // The copy is made inside the step callback, before the write goes on, and takes the main file
    // alone. Indexes still sitting in a write-ahead log would therefore be missing from it.
    auto written = writeNow(*folder.spec(), request, scanResultOf({{"a.mp3", "a copy.mp3"}}, request), [&](StoreReplacementStep step) {
        if (step == StoreReplacementStep::afterRename) std::filesystem::copy_file(storeURL(), atRename);
    });
    ASSERT_TRUE(written.ok()) << written.error().description();
    ASSERT_TRUE(std::filesystem::exists(atRename));
    EXPECT_TRUE(hasFileModelIndexes(atRename, folder.folder.path()));
}

// The writer's steps are heard in order, each once the files are as it says, and the write hands
// back its context saved (nothing left that freeing it later could lose) for the caller to free.
TEST_F(ResultsFixture, AWriteTellsItsStepsInOrder) {
    const auto freshURL = freshStoreURL(storeURL());
    // Filled by the callback together with filesAtStep, one entry in each for every step, so the
    // same index in both describes the same moment.
    std::vector<ResultsWriteStep> steps;
    std::vector<std::pair<bool, bool>> filesAtStep;  // the new file, the store
    const auto result = scanResultOf({{"a.mp3", "a copy.mp3"}, {"b.mp3", "b 2.mp3", "b 3.mp3"}}, request);
    auto written = writeResultsStore(*folder.spec(), request, result, std::make_shared<objectstore::ManualContextQueue>(false), {}, {},
                                     [&](ResultsWriteStep step) {
                                         steps.push_back(step);
                                         filesAtStep.emplace_back(std::filesystem::exists(freshURL), std::filesystem::exists(storeURL()));
                                     });
    ASSERT_TRUE(written.ok()) << written.error().description();
    EXPECT_EQ(steps, (std::vector<ResultsWriteStep>{ResultsWriteStep::groupsInserted, ResultsWriteStep::saved, ResultsWriteStep::writerFreed,
                                                    ResultsWriteStep::putInPlace, ResultsWriteStep::reopened}));
    // Until the rename only the new file exists, and after it only the store. The first value is
    // false from the start because this folder has not held a store yet.
    EXPECT_EQ(filesAtStep, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}, {true, false}, {false, true}, {false, true}}));
    // The write hands back a coordinator with the store already open, so a context can be made on
    // it without opening the file again.
    auto context = DuplicatesDetectionResults::makeMainContext(written->coordinator);
    EXPECT_EQ(groupNamesIn(*context), (std::multiset<std::string>{"a.mp3", "b.mp3"}));
}

TEST_F(ResultsFixture, AScanWithoutGroupsStillGivesAStoreAndStatistics) {
    // A scan that finds nothing is a success with an empty store, not an error, and it must leave
    // a file that can be opened like any other.
    const auto [results, stat] = scan(std::vector<std::vector<std::string>>{});
    ASSERT_TRUE(results);
    EXPECT_TRUE(groupNamesIn(*results->managedObjectContext()).empty());
    EXPECT_EQ(stat.existingCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(storeURL()));
}

TEST_F(ResultsFixture, AGroupTheStoreRefusesIsLeftOutWithItsCopiesAndUncounted) {
    auto result = scanResultOf({{"a.mp3", "a copy.mp3"}, {"b.mp3", "b copy.mp3"}}, request);
    // The second copy of the first group has no node: storing it fails after the first copy went in.
    result.detectionResults[0].equivalence.duplicates[1].node = nullptr;
    const auto [results, stat] = scanResult(std::move(result));
    ASSERT_TRUE(results);
    auto& context = *results->managedObjectContext();
    EXPECT_EQ(groupNamesIn(context), (std::multiset<std::string>{"b.mp3"}));
    // Copies are fetched on their own, not through their groups: the good copy of the refused
    // group would otherwise go unnoticed, as no group leads to it.
    auto copies = context.fetch<QNDuplicate>(objectstore::FetchRequest{});
    ASSERT_TRUE(copies.ok());
    EXPECT_EQ(copies->size(), 2u) << "no copy without a group is left behind";
    EXPECT_EQ(stat.existingCount(), 2);
}

TEST_F(ResultsFixture, ReopeningFindsTheSavedGroupsAndADamagedStoreFailsAsInvalid) {
    scan({{"a.mp3", "a copy.mp3"}});
    // The counter comes from the state passed in, not from the store, so a value the scan did not
    // write shows which of the two is used.
    auto state = DuplicatesDetectionResultsState::make();
    state->setActivityLogIdentifierAutoincrement(12);
    auto reopened = waitOnMainLoop(DuplicatesDetectionResults::create(state, {testScanLocation()}, folder.spec(), nullptr, 40));
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(groupNamesIn(*(*reopened)->managedObjectContext()), (std::multiset<std::string>{"a.mp3"}));
    EXPECT_EQ((*reopened)->activityLogIdentifierAutoincrement(), 12);
    EXPECT_EQ((*reopened)->usedSizeThreshold(), std::optional<std::int64_t>(40));
    EXPECT_TRUE(hasFileModelIndexes(storeURL(), folder.folder.path()));

    // The results and the remaining connections have to go before the file is overwritten; an open
    // connection could still serve pages it has cached or write to the file.
    reopened->reset();
    objectstore::PersistentStoreCoordinator::closeConnectionsAt(storeURL());
    // With the log left in place SQLite could take pages from it, and the test would no longer be
    // about the damaged file alone. Removing a file that is not there is no error.
    std::filesystem::remove(folder.folder.path() / "duplicates.db-wal");
    std::filesystem::remove(folder.folder.path() / "duplicates.db-shm");
    std::ofstream(storeURL(), std::ios::trunc) << "this is no database, not even close to one";
    auto damaged = waitOnMainLoop(DuplicatesDetectionResults::create(state, {}, folder.spec(), nullptr, std::nullopt));
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().domain(), DuplicatesDetectionWorkflowError::kDomain);
    // The caller gets the workflow's own error and not SQLite's, so it can tell a store that
    // cannot be used from other failures by its code.
    EXPECT_EQ(damaged.error().code(), DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore);
}

namespace {

// Gives the whole file for comparison byte by byte. A changed or rewritten store would differ even
// if it held the same groups.
std::string storeFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns void because the fatal gtest assertions leave the function with a plain return. The
// message is allocated by SQLite and has to be released with sqlite3_free, which accepts null.
void runOnStoreFile(const std::filesystem::path& url, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(url.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Adds a column and the matching entry in the store's own table of its model, so the file
// describes an attribute this build's model does not have. The checkpoint moves the change out of
// the log into the main file, the one the tests compare.
void makeNewerVersionStore(const std::filesystem::path& url) {
    runOnStoreFile(url, "ALTER TABLE Duplicate ADD COLUMN laterAttribute TEXT;"
                        "INSERT INTO _quorin_model (entity, property, kind) VALUES ('Duplicate', 'laterAttribute', 'string');"
                        "PRAGMA wal_checkpoint(TRUNCATE);");
}

// Spoils the first page of the groups' table (not the schema's page 1): the store opens, and only
// a read of the groups fails.
void damageGroupsPage(const std::filesystem::path& url) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(url.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    std::int64_t rootPage = 0;
    std::int64_t pageSize = 0;
    // The page is looked up for each store, since its number depends on how the tables were
    // created. Any failure leaves both values at 0, which the assertions below catch.
    if (sqlite3_prepare_v2(db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE name = 'Equivalence'", -1,
                           &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        rootPage = sqlite3_column_int64(statement, 0);
        pageSize = sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    ASSERT_GT(rootPage, 1) << "the groups' table has a page of its own";
    ASSERT_GT(pageSize, 0);
    // Opened for reading and writing without truncation, so the bytes outside the spoiled part
    // stay as they were.
    std::fstream file(url, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1. Page 5 of a file with 4096-byte pages, for example, starts at
    // (5 - 1) * 4096 = 16384. The page's header comes first, so a few bytes there are enough to
    // make it unreadable.
    file.seekp((rootPage - 1) * pageSize);
    const std::string junk(64, '\x7f');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    ASSERT_TRUE(file.good());
}

}  // namespace

// A store the session cannot open again because of what it holds keeps everything it held (the
// notes that say where moved copies came from among it): it goes beside itself, the user is told
// where, and the next scan's store never replaces it.
TEST_F(ResultsFixture, AStoreThatCannotBeReopenedIsSetAsideWholeAndNoScanReplacesIt) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
    } cases[] = {
        {"made by a newer version", makeNewerVersionStore},
        {"a page of its groups damaged", damageGroupsPage},
        {"its schema page damaged",
         [](const std::filesystem::path& url) {
             std::fstream file(url, std::ios::in | std::ios::out | std::ios::binary);
             // The first 100 bytes of a database are the file header, and the schema's page header
             // follows directly. Leaving the former alone keeps the file recognisable as a
             // database whose schema cannot be read.
             file.seekp(100);
             const std::string junk(400, '\x7f');
             file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scan({{"a.mp3", "a copy.mp3"}});
        objectstore::PersistentStoreCoordinator::closeConnectionsAt(storeURL());
        // Adds a row the scan did not write, so the file holds something another scan could not
        // bring back. The checkpoint puts it in the main file, where the byte comparison sees it.
        runOnStoreFile(storeURL(), "INSERT INTO RawData (rawKind, \"index\") VALUES ('CleaningSession', 0); PRAGMA wal_checkpoint(TRUNCATE);");
        c.spoil(storeURL());
        // Taken after the spoiling and before the reopening: this is exactly what the file set
        // aside has to contain.
        const auto held = storeFileBytes(storeURL());

        auto reopened = waitOnMainLoop(DuplicatesDetectionResults::create(DuplicatesDetectionResultsState::make(), {testScanLocation()},
                                                                          folder.spec(), nullptr, std::nullopt));
        ASSERT_FALSE(reopened.ok());
        EXPECT_EQ(reopened.error().code(), DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore);
        // The place of the store travels in the error itself, as a path for the program and,
        // checked below, as a file name in the text shown to the user.
        const auto* setAside = reopened.error().info(kSetAsideStoreKey);
        ASSERT_TRUE(setAside);
        const auto asidePath = std::get<std::filesystem::path>(*setAside);
        EXPECT_EQ(asidePath.parent_path(), storeURL().parent_path());
        EXPECT_EQ(storeFileBytes(asidePath), held);
        EXPECT_NE(reopened.error().infoString(Error::kLocalizedRecoverySuggestionKey).find(asidePath.filename().string()), std::string::npos);
        // The store was moved and not copied, so its usual path is free for the next scan.
        EXPECT_FALSE(std::filesystem::exists(storeURL()));

        scan({{"b.mp3", "b copy.mp3"}});
        EXPECT_EQ(storeFileBytes(asidePath), held) << "the next scan left it alone";
        EXPECT_EQ(storedGroupNames(storeURL()), (std::multiset<std::string>{"b.mp3"}));
        // Leaves the folder without a set-aside store for the next case.
        std::filesystem::remove(asidePath);
    }
}

// A store no session reopened first (a start without restoring) is set aside by the scan that
// would replace it, the same way.
TEST_F(ResultsFixture, AScanSetsAsideAnUnreadableStoreInsteadOfReplacingIt) {
    const struct {
        const char* name;
        void (*spoil)(const std::filesystem::path&);
    } cases[] = {
        {"made by a newer version", makeNewerVersionStore},
        {"a page of its groups damaged", damageGroupsPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scan({{"a.mp3", "a copy.mp3"}});
        objectstore::PersistentStoreCoordinator::closeConnectionsAt(storeURL());
        c.spoil(storeURL());
        const auto held = storeFileBytes(storeURL());
        // scan records a failure if the write does not succeed, so this also checks that an
        // unreadable store in the way does not stop a new scan.
        scan({{"b.mp3", "b copy.mp3"}});
        std::vector<std::filesystem::path> setAside;
        for (const auto& entry : std::filesystem::directory_iterator(folder.folder.path())) {
            // rfind with position 0 looks only at the beginning of the name, which makes this a
            // test for the prefix.
            if (entry.path().filename().string().rfind("duplicates.db.damaged-", 0) == 0) setAside.push_back(entry.path());
        }
        ASSERT_EQ(setAside.size(), 1u);
        EXPECT_EQ(storeFileBytes(setAside.front()), held);
        EXPECT_EQ(storedGroupNames(storeURL()), (std::multiset<std::string>{"b.mp3"}));
        // The next case counts the files with this prefix again, so one left over would make it
        // find two.
        for (const auto& aside : setAside) std::filesystem::remove(aside);
    }
}

// The session's list may have lost the scanned location (removed after the scan) or gained others:
// the store keeps the list its scan used, so the stored copies keep their location and still read,
// and a location no scan of it used is not added.
TEST_F(ResultsFixture, ReopeningKeepsEveryLocationTheStoredCopiesNameWhateverTheSessionListsNow) {
    scan({{"a.mp3", "a copy.mp3"}});
    const auto later = resultsstoretest::location("/Volumes/Later");
    // The first list names a location the scan did not use, and the second names none. Neither
    // contains the scanned location, which the store therefore has to supply itself.
    for (const auto& sessionList : {std::vector<ScanLocationPtr>{later}, std::vector<ScanLocationPtr>{}}) {
        SCOPED_TRACE(sessionList.size());
        auto reopened = waitOnMainLoop(DuplicatesDetectionResults::create(DuplicatesDetectionResultsState::make(), sessionList, folder.spec(),
                                                                          nullptr, std::nullopt));
        ASSERT_TRUE(reopened.ok()) << reopened.error().description();
        auto& context = *(*reopened)->managedObjectContext();
        auto copies = context.fetch<QNDuplicate>(objectstore::FetchRequest{});
        ASSERT_TRUE(copies.ok());
        ASSERT_EQ(copies->size(), 2u);
        for (const auto& copy : *copies) EXPECT_TRUE(copy->node()) << "a copy of the scanned location reads";
        std::vector<std::string> locations;
        for (const auto& location : ResultsStoreContext(context).scanLocations()) locations.push_back(location->abbreviatedPath());
        // Only the scan's own location is there: the later one was not added, and the empty list
        // removed nothing.
        EXPECT_EQ(locations, (std::vector<std::string>{"/Volumes/Data"}));
        // Frees this round's results before the next round opens the same file.
        reopened->reset();
    }
}

// Results an earlier build grouped with digests of another length are not reopened, however whole
// the store; the next scan writes the store anew and reopens.
TEST_F(ResultsFixture, StoredResultsGroupedByAnotherDigestAreNotReopenedUntilTheNextScan) {
    struct Case {
        const char* name;
        std::optional<std::size_t> digestLength;
        bool reopens;
    };
    // The cases run in order on one folder. The store refused in the second case is still in place
    // when the third one scans, which shows that a new scan is enough to recover. Without an exact
    // digest there is no length to object to, so the last store reopens.
    const Case cases[] = {
        {"digests of this build", QNExactHashingHelper::kDigestLength, true},
        {"digests of an earlier build", 20, false},
        {"the next scan's digests", QNExactHashingHelper::kDigestLength, true},
        {"no exact digest", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanningServiceEquivalence equivalence{EquivalenceKind::exactHash, {namedCopy(1, "a.mp3"), namedCopy(2, "a copy.mp3")}};
        if (c.digestLength) {
            // Only the length matters to the check, so the content is a repeated filler byte, the
            // same for both copies.
            for (auto& copy : equivalence.duplicates) copy.node->sharedContent()->setExactFileHashData(archive::Bytes(*c.digestLength, 0x5a));
        }
        scanResult(buildScanningServiceResult({equivalence}, {}, *request.scanRules, *request.autoselectionRules, request.resolver,
                                              nullptr, {2, 2000}));
        auto reopened = waitOnMainLoop(
            DuplicatesDetectionResults::create(DuplicatesDetectionResultsState::make(), {testScanLocation()}, folder.spec(), nullptr, 0));
        ASSERT_EQ(reopened.ok(), c.reopens);
        if (c.reopens) {
            EXPECT_EQ(groupNamesIn(*(*reopened)->managedObjectContext()), (std::multiset<std::string>{"a.mp3"}));
        } else {
            EXPECT_TRUE(reopened.error().is(DuplicatesDetectionWorkflowError::kDomain,
                                            DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore));
            // Unlike a store that cannot be read, this one stays under its own name and is not set
            // aside.
            EXPECT_TRUE(std::filesystem::exists(storeURL())) << "nothing is destroyed: the next scan replaces it";
        }
    }
}

TEST_F(ResultsFixture, DestroyRemovesOnlyAStoreTheResultsOwnAndStillHold) {
    struct Case {
        const char* name;
        bool review;
        bool replacedSinceOpened;
        bool fileRemains;
    };
    // The file may go only if the results own it and it is still the one they opened. A store
    // under review belongs to the monitor, and a replaced one belongs to the newer scan, so both
    // of those files remain.
    const Case cases[] = {
        {"own store", false, false, false},
        {"the monitor's store under review", true, false, true},
        {"own store replaced by a newer scan", false, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto url = folder.spec(test.review)->urlOfStateDB();
        if (test.review) {
            // The monitor's store: written like any results store.
            ASSERT_TRUE(writeNow(*folder.spec(true), request, scanResultOf({{"m.mp3", "m copy.mp3"}}, request)).ok());
        }
        auto [results, stat] = scan({{"a.mp3", "a copy.mp3"}}, test.review);
        ASSERT_TRUE(results);
        // The newer store has the same path as the one the results opened, so the path alone
        // cannot tell destroy() whose file it would remove.
        if (test.replacedSinceOpened) { ASSERT_TRUE(writeNow(*folder.spec(), request, scanResultOf({{"new.mp3", "new 2.mp3"}}, request)).ok()); }
        results->destroy();
        EXPECT_EQ(std::filesystem::exists(url), test.fileRemains);
        // Holds in each case: the results close their own store even where the file has to stay.
        EXPECT_FALSE(results->storeCoordinator()->hasPersistentStore());
        if (test.replacedSinceOpened) { EXPECT_EQ(storedGroupNames(url), (std::multiset<std::string>{"new.mp3"})); }
    }
}

TEST(DuplicatesDetectionResultsStateTests, TheCounterStartsAtZeroAndAMissingValueReadsZero) {
    registerDetectionClasses();
    EXPECT_EQ(DuplicatesDetectionResultsState::make()->activityLogIdentifierAutoincrement(), 0);
    // An object without the counter's key is accepted and reads as 0, just like a new state,
    // instead of failing to decode.
    auto empty = DuplicatesDetectionResultsState::fromJSON(Value::object());
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ((*empty)->activityLogIdentifierAutoincrement(), 0);

    auto state = DuplicatesDetectionResultsState::make();
    state->setActivityLogIdentifierAutoincrement(41);
    // The counter has to survive both forms the state can be saved in, JSON here and the archive
    // below.
    auto json = state->exportJSON();
    ASSERT_TRUE(json.ok());
    auto fromJSON = DuplicatesDetectionResultsState::fromJSON(*json);
    ASSERT_TRUE(fromJSON.ok());
    EXPECT_EQ((*fromJSON)->activityLogIdentifierAutoincrement(), 41);
    auto bytes = archive::archive(state);
    ASSERT_TRUE(bytes.ok());
    archive::DecodeOptions options;
    // Only the state's own class may be decoded, so the archive must not depend on a further class
    // being allowed.
    options.allowedClasses = {DuplicatesDetectionResultsState::kArchiveClassName};
    auto decodedState = archive::unarchiveAs<DuplicatesDetectionResultsState>(*bytes, options);
    ASSERT_TRUE(decodedState.ok()) << decodedState.error().description();
    EXPECT_EQ((*decodedState)->activityLogIdentifierAutoincrement(), 41);
}

TEST_F(ResultsFixture, GlobalRulesFollowThePreferencesWhileTheResultsLive) {
    auto [results, stat] = scan({{"a.mp3", "a copy.mp3"}});
    ASSERT_TRUE(results);
    dispatch::MainLoop::shared().runUntilIdle();
    // Held apart from the results, so the context can still be read after they are gone.
    auto context = results->managedObjectContext();
    const auto changed = preferencesWith(ExtendedAutoselectionRules::make());
    folder.locator->replacePreferences(changed);
    // Checked without turning the main loop: the stored rules change as soon as the preferences
    // are replaced.
    EXPECT_EQ(ResultsStoreContext(*context).globalAutoselectionRules(), changed->autoselectionRules());

    results.reset();
    // Different rules from those in changed. If the results' observer were still there, the
    // context would now give these.
    folder.locator->replacePreferences(preferencesWith(ExtendedAutoselectionRules::make()));
    EXPECT_EQ(ResultsStoreContext(*context).globalAutoselectionRules(), changed->autoselectionRules())
        << "the binding ends with the results";
}

TEST_F(ResultsFixture, GroupsComeBackInSlicesInKeyOrderWithTheirCopiesAndACancelStopsThem) {
    scan({{"a.mp3", "a 2.mp3"}, {"b.mp3", "b 2.mp3", "b 3.mp3"}, {"c.mp3", "c 2.mp3"}, {"d.mp3", "d 2.mp3"}, {"e.mp3", "e 2.mp3"}});
    auto reopen = [&] {
        auto reopened = waitOnMainLoop(DuplicatesDetectionResults::create(DuplicatesDetectionResultsState::make(), {testScanLocation()},
                                                                          folder.spec(), nullptr, std::nullopt));
        EXPECT_TRUE(reopened.ok());
        return reopened.ok() ? *reopened : nullptr;
    };
    // The order and the count are first taken from one plain fetch. Its results are freed at the
    // end of the block, so the sliced fetch below starts on a new context that has none of the
    // copies loaded.
    std::vector<std::string> namesInKeyOrder;
    std::size_t copiesInStore = 0;
    {
        auto results = reopen();
        ASSERT_TRUE(results);
        auto groups = results->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
        ASSERT_TRUE(groups.ok());
        for (const auto& group : *groups) {
            namesInKeyOrder.push_back(group->lastResortName());
            copiesInStore += group->duplicates().size();
        }
        ASSERT_EQ(namesInKeyOrder.size(), 5u);
        // Groups of 2, 3, 2, 2 and 2 copies.
        ASSERT_EQ(copiesInStore, 11u);
    }

    auto results = reopen();
    ASSERT_TRUE(results);
    std::vector<std::size_t> sliceSizes;
    std::vector<std::string> names;
    std::size_t copies = 0;
    // Five groups in slices of two come as 2, 2 and 1; the last slice holds what is left.
    auto fetched = results->fetchGroupsInSlices(2, [&](GroupsSlice slice) {
        sliceSizes.push_back(slice.size());
        for (const auto& group : slice) {
            names.push_back(group->lastResortName());
            for (const auto& copy : group->duplicates()) {
                // A fault is an object whose values are not loaded yet. Reading one here would
                // mean a trip to the store for each copy on the main thread.
                EXPECT_FALSE(copy->isFault()) << "copies come loaded with their group";
                ++copies;
            }
        }
    });
    EXPECT_TRUE(sliceSizes.empty()) << "no slice is read before the main loop turns";
    auto count = waitOnMainLoop(fetched);
    ASSERT_TRUE(count.ok()) << count.error().description();
    EXPECT_EQ(*count, 5u);
    EXPECT_EQ(sliceSizes, (std::vector<std::size_t>{2, 2, 1}));
    EXPECT_EQ(names, namesInKeyOrder);
    EXPECT_EQ(copies, copiesInStore);

    sliceSizes.clear();
    // The callback cancels the very future the call returns, so the variable has to exist first.
    // It is filled in time, because no slice arrives before the main loop turns.
    std::optional<dispatch::Future<std::size_t>> cancelled;
    cancelled = results->fetchGroupsInSlices(2, [&](GroupsSlice slice) {
        sliceSizes.push_back(slice.size());
        cancelled->cancel();
    });
    auto stopped = waitOnMainLoop(*cancelled);
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(dispatch::isCancellation(stopped.error()));
    // The slice that was being handed over counts; the remaining three groups must not follow it.
    EXPECT_EQ(sliceSizes, (std::vector<std::size_t>{2})) << "nothing is handed over after the cancel";
}

namespace {

// Five groups (b with three copies) reopened as a restored session reopens them, read a group at a
// time while something else happens after the first.
struct SliceFetchFixture : ResultsFixture {
    // Runs again for each case of the table tests below, so every case starts from the same five
    // groups whatever the one before did to the store.
    void SetUp() override {
        reopenWith({{"a.mp3", "a 2.mp3"}, {"b.mp3", "b 2.mp3", "b 3.mp3"}, {"c.mp3", "c 2.mp3"}, {"d.mp3", "d 2.mp3"}, {"e.mp3", "e 2.mp3"}});
    }
    void scanAndReopenAgain() { SetUp(); }
    // The results of a scan that found `groups`, in place of those held.
    void reopenWith(const std::vector<std::vector<std::string>>& groups) {
        // The old results go first, and the main loop runs what they left queued, so nothing of
        // theirs is still at work on the file when the scan replaces it.
        results.reset();
        dispatch::MainLoop::shared().runUntilIdle();
        // The results the scan returns are dropped at once. The ones kept are opened from the
        // file, so no group is loaded in their context yet.
        scan(groups);
        auto reopened = waitOnMainLoop(DuplicatesDetectionResults::create(DuplicatesDetectionResultsState::make(), {testScanLocation()},
                                                                          folder.spec(), nullptr, std::nullopt));
        ASSERT_TRUE(reopened.ok());
        results = *reopened;
    }
    objectstore::ManagedObjectContext& context() { return *results->managedObjectContext(); }
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator() {
        return context().persistentStoreCoordinator()->shared_from_this();
    }
    // The group named `name`, loaded in `in`.
    std::shared_ptr<QNEquivalence> groupNamed(objectstore::ManagedObjectContext& in, const std::string& name) {
        auto groups = in.fetch<QNEquivalence>(objectstore::FetchRequest{});
        EXPECT_TRUE(groups.ok());
        if (groups.ok()) {
            for (const auto& group : *groups) {
                if (group->lastResortName() == name) return group;
            }
        }
        ADD_FAILURE() << "no group named " << name;
        return nullptr;
    }
    // Reads every group a slice of one at a time, `afterFirst` run once the first is handed over.
    // The names of the groups handed over, each with the number of its copies.
    std::vector<std::string> fetchEach(const std::function<void()>& afterFirst, Result<std::size_t>& outcome) {
        // A group b with three copies is listed as "b.mp3 3", so one comparison covers the order,
        // the names and the number of copies.
        std::vector<std::string> names;
        auto fetched = results->fetchGroupsInSlices(1, [&](GroupsSlice slice) {
            for (const auto& group : slice) {
                for (const auto& copy : group->duplicates()) EXPECT_FALSE(copy->isFault()) << "copies come loaded with their group";
                names.push_back(group->lastResortName() + " " + std::to_string(group->duplicates().size()));
            }
            // Runs inside the handler of the first slice, before another one is handed over. Each
            // slice adds one name, so the size is 1 a single time.
            if (names.size() == 1) afterFirst();
        });
        outcome = waitOnMainLoop(fetched);
        return names;
    }

    std::shared_ptr<DuplicatesDetectionResults> results;
};

// The first column of the first row `sql` gives on the store's writer connection.
std::optional<std::int64_t> firstColumnOf(objectstore::PersistentStoreCoordinator& coordinator, const std::string& sql) {
    // Stays empty when the statement fails as well as when it gives no row, so callers cannot
    // mistake an error for a value of 0.
    std::optional<std::int64_t> value;
    auto run = coordinator.withConnection([&](objectstore::SqlConnection& connection) -> Result<void> {
        auto stmt = connection.prepare(sql);
        if (!stmt) return stmt.error();
        auto row = (*stmt)->step();
        if (!row) return row.error();
        if (*row) value = (*stmt)->columnInt(0);
        (*stmt)->reset();
        return {};
    });
    return run.ok() ? value : std::nullopt;
}

// Whether a checkpoint could copy the whole log into the store: no reader holds an older snapshot.
bool checkpointsFully(objectstore::PersistentStoreCoordinator& coordinator) {
    return firstColumnOf(coordinator, "PRAGMA wal_checkpoint(TRUNCATE)") == 0;
}

}  // namespace

TEST_F(SliceFetchFixture, LaterSlicesShowWhatWasSavedOrLeftUnsavedMeanwhileAsAReadOnTheMainThreadDoes) {
    struct Case {
        const char* name;
        std::function<void(SliceFetchFixture&)> afterFirst;
        std::vector<std::string> expected;
    };
    // A second context on the same coordinator: its changes reach the store through save() and are
    // not made in the context the slices are read into.
    auto another = [](SliceFetchFixture& f) { return objectstore::ManagedObjectContext::create(f.coordinator(), objectstore::mainContextQueue()); };
    const Case cases[] = {
        {"nothing", [](SliceFetchFixture&) {}, {"a.mp3 2", "b.mp3 3", "c.mp3 2", "d.mp3 2", "e.mp3 2"}},
        {"a later group deleted by another context",
         [&](SliceFetchFixture& f) {
             auto other = another(f);
             ASSERT_TRUE(other->deleteObject(f.groupNamed(*other, "d.mp3")).ok());
             ASSERT_TRUE(other->save().ok());
         },
         {"a.mp3 2", "b.mp3 3", "c.mp3 2", "e.mp3 2"}},
        {"a later group renamed and a copy deleted by another context",
         [&](SliceFetchFixture& f) {
             auto other = another(f);
             auto group = f.groupNamed(*other, "c.mp3");
             // Changes two groups that are still to come. The rename of c has to show in its name,
             // and the copy deleted from b in its number, 2 instead of 3.
             group->setLastResortName("c renamed.mp3");
             ASSERT_TRUE(other->deleteObject(f.groupNamed(*other, "b.mp3")->duplicates().front()).ok());
             ASSERT_TRUE(other->save().ok());
         },
         {"a.mp3 2", "b.mp3 2", "c renamed.mp3 2", "d.mp3 2", "e.mp3 2"}},
        {"a later group deleted through another coordinator of the same file",
         [](SliceFetchFixture& f) {
             // A coordinator of its own on the same file, so the deletion does not pass through
             // the one the fetch reads with.
             auto elsewhere = objectstore::PersistentStoreCoordinator::create(f.coordinator()->sharedModel());
             ASSERT_TRUE(elsewhere->addPersistentStore(objectstore::StoreType::sqlite, f.storeURL(), objectstore::StoreOptions::defaultOptions()).ok());
             auto other = objectstore::ManagedObjectContext::create(elsewhere, objectstore::mainContextQueue());
             ASSERT_TRUE(other->deleteObject(f.groupNamed(*other, "d.mp3")).ok());
             ASSERT_TRUE(other->save().ok());
         },
         {"a.mp3 2", "b.mp3 3", "c.mp3 2", "e.mp3 2"}},
        {"a later group deleted here, unsaved",
         [](SliceFetchFixture& f) { ASSERT_TRUE(f.context().deleteObject(f.groupNamed(f.context(), "d.mp3")).ok()); },
         {"a.mp3 2", "b.mp3 3", "c.mp3 2", "e.mp3 2"}},
        {"a later group renamed here, unsaved",
         [](SliceFetchFixture& f) { f.groupNamed(f.context(), "e.mp3")->setLastResortName("e renamed.mp3"); },
         {"a.mp3 2", "b.mp3 3", "c.mp3 2", "d.mp3 2", "e renamed.mp3 2"}},
        {"a group saved after the fetch began",
         [](SliceFetchFixture& f) {
             // The group is saved, yet not expected: which groups are handed over is settled when
             // the fetch begins, and only their content and deletion follow later changes.
             auto group = f.context().insertNewObject<QNEquivalence>();
             group->setLastResortName("f.mp3");
             ASSERT_TRUE(f.context().save().ok());
         },
         {"a.mp3 2", "b.mp3 3", "c.mp3 2", "d.mp3 2", "e.mp3 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scanAndReopenAgain();
        // A starting value only, since a Result needs one; fetchEach replaces it with the real
        // outcome.
        Result<std::size_t> outcome = std::size_t(0);
        EXPECT_EQ(fetchEach([&] { c.afterFirst(*this); }, outcome), c.expected);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description();
        // The future counts the groups handed over, not those present at the start: with d deleted
        // it gives 4.
        EXPECT_EQ(*outcome, c.expected.size());
    }
}

TEST_F(SliceFetchFixture, ACancelledFetchHandsNothingMoreOverAndLetsTheStoreCheckpoint) {
    std::optional<dispatch::Future<std::size_t>> fetched;
    std::size_t slices = 0;
    fetched = results->fetchGroupsInSlices(1, [&](GroupsSlice) {
        ++slices;
        // Written after every snapshot the fetch has taken: only a checkpoint past them all
        // empties the log.
        context().insertNewObject<QNEquivalence>()->setLastResortName("later.mp3");
        ASSERT_TRUE(context().save().ok());
        fetched->cancel();
    });
    auto stopped = waitOnMainLoop(*fetched);
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(dispatch::isCancellation(stopped.error()));
    // The reader may let go a little after the cancellation is reported, so the checkpoint is
    // tried again while the main loop turns.
    EXPECT_TRUE(dispatch::MainLoop::shared().runUntil([&] { return checkpointsFully(*coordinator()); }))
        << "the reader lets go of its snapshot";
    // Gives a slice that was already on its way the chance to arrive before the count is checked.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(slices, 1u) << "nothing is handed over after the cancel";
}

TEST_F(SliceFetchFixture, AReaderThatCannotReadTheCopiesLetsGoOfItsSnapshotWhileTheSlicesAreReadHere) {
    // More groups than slices are read ahead: the groups' reader is far from its last slice when
    // the first slice's copies fail.
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> expected;
    // Twelve groups of two copies, named a to l.
    for (char letter = 'a'; letter <= 'l'; ++letter) {
        const std::string name(1, letter);
        groups.push_back({name + ".mp3", name + " 2.mp3"});
        expected.push_back(name + ".mp3 2");
    }
    // Replaces the five groups SetUp made. This has to come before the hooks below, as reopening
    // opens new connections that they would affect.
    reopenWith(groups);
    // Every page in the store's file and none in its log: a snapshot reads every page from the file.
    ASSERT_TRUE(checkpointsFully(*coordinator()));
    // The table's number is its root page in the file. A failing read there makes all the copies
    // unreadable for a connection while the groups can still be read.
    const auto copiesRoot = firstColumnOf(*coordinator(), "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = '" +
                                                              objectstore::entityName<QNDuplicate>() + "'");
    const auto pageSize = firstColumnOf(*coordinator(), "PRAGMA page_size");
    ASSERT_TRUE(copiesRoot && pageSize);
    // The connections opened from now on, the snapshot's, cannot read the copies' table; the
    // store's own, which read the slices here, can.
    objectstore::testing::SqliteFileHooks files;
    files.failReadsOfPageInLaterOpens(*copiesRoot, static_cast<int>(*pageSize));

    // Set inside the handler of the first slice, so a true value proves that the snapshot was
    // released with eleven groups still to come and not merely at the end.
    bool checkpointedDuringTheFetch = false;
    Result<std::size_t> outcome = std::size_t(0);
    const auto names = fetchEach(
        [&] {
            // Written after the snapshot: only a checkpoint past it empties the log. A checkpoint
            // waits for readers up to the store's busy timeout, a few times over on a loaded machine.
            context().insertNewObject<QNEquivalence>()->setLastResortName("later.mp3");
            ASSERT_TRUE(context().save().ok());
            for (int attempt = 0; attempt < 6 && !checkpointedDuringTheFetch; ++attempt) {
                checkpointedDuringTheFetch = checkpointsFully(*coordinator());
            }
        },
        outcome);
    EXPECT_TRUE(checkpointedDuringTheFetch) << "the reader lets go of its snapshot once the slices are read here";
    // Every group arrives with both copies although the reader failed: the slices are then read on
    // the store's own connections. The group saved during the fetch is not among them.
    EXPECT_EQ(names, expected);
    ASSERT_TRUE(outcome.ok()) << outcome.error().description();
    EXPECT_EQ(*outcome, expected.size());
}

TEST_F(SliceFetchFixture, AStoreClosedDuringTheFetchEndsItWithTheStoresError) {
    struct Case {
        const char* name;
        std::function<void(SliceFetchFixture&)> afterFirst;
    };
    // Both cases take the store away from within the first slice's handler, once directly and once
    // through the results that own it.
    const Case cases[] = {
        {"the store closed", [](SliceFetchFixture& f) { f.coordinator()->removePersistentStore(); }},
        {"the results destroyed with their store", [](SliceFetchFixture& f) { f.results->destroy(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scanAndReopenAgain();
        Result<std::size_t> outcome = std::size_t(0);
        const auto names = fetchEach([&] { c.afterFirst(*this); }, outcome);
        // The first group was handed over before the store went, so it stands. Nothing follows it,
        // and the end is reported as a closed store, which callers can tell from a cancellation.
        EXPECT_EQ(names, (std::vector<std::string>{"a.mp3 2"}));
        ASSERT_FALSE(outcome.ok());
        EXPECT_TRUE(objectstore::isStoreError(outcome.error(), objectstore::StoreErrorCode::storeClosed)) << outcome.error().description();
    }
}

TEST_F(SliceFetchFixture, TheFetchKeepsTheContextItMakesObjectsInUntilItEnds) {
    // A weak reference, so the test itself does not keep the context alive and can see when the
    // last owner lets go.
    std::weak_ptr<objectstore::ManagedObjectContext> context = results->managedObjectContext();
    Result<std::size_t> outcome = std::size_t(0);
    // The results are freed in the middle of the fetch. The four groups still to come need a
    // context to be made in, so the fetch has to own it.
    EXPECT_EQ(fetchEach([&] { results.reset(); }, outcome), (std::vector<std::string>{"a.mp3 2", "b.mp3 3", "c.mp3 2", "d.mp3 2", "e.mp3 2"}));
    ASSERT_TRUE(outcome.ok()) << outcome.error().description();
    EXPECT_EQ(*outcome, 5u);
    // The last reference may go only after the future has completed, so the main loop is turned
    // until it does.
    dispatch::MainLoop::shared().runUntil([&] { return context.expired(); });
    EXPECT_TRUE(context.expired()) << "and lets go of it once it has ended";
}

TEST_F(SliceFetchFixture, SlicesComeAllTheSameWhenTheStoreCannotBeOpenedAgain) {
    // The store's own connections keep the file they opened; a new one finds none at its path.
    const auto aside = storeURL().string() + ".aside";
    // A rename leaves files that are already open usable, so this affects only connections opened
    // from now on, such as the one a snapshot would need.
    std::filesystem::rename(storeURL(), aside);
    Result<std::size_t> outcome = std::size_t(0);
    // The same groups as in an undisturbed fetch: being unable to open a further connection
    // changes how the slices are read, not what is handed over.
    EXPECT_EQ(fetchEach([] {}, outcome), (std::vector<std::string>{"a.mp3 2", "b.mp3 3", "c.mp3 2", "d.mp3 2", "e.mp3 2"}));
    ASSERT_TRUE(outcome.ok()) << outcome.error().description();
    EXPECT_EQ(*outcome, 5u);
    std::filesystem::rename(aside, storeURL());
}
