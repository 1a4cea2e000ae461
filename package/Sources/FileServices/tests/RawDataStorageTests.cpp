/*
 * Tests the storage that keeps scan settings, selection rules and scan gaps as records of a kind,
 * an index and archived bytes. Values are written either through RawDataStorage or as hand-made
 * records, then read back through the same context or through a second opening of the store file,
 * which shows what was really saved. The cases also cover records that do not fit, failed saves, a
 * context that has gone away, and the undo manager. Lists are ordered by the stored index, while
 * lookups go by position.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileServices/Sources/ResultsStore/ArchivedString.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"

using namespace resultsstoretest;

namespace {

using Records = std::vector<std::pair<std::string, std::int64_t>>;

std::shared_ptr<const TZURLResolver> resolverWithHome(const std::string& home) {
    return std::make_shared<const TZURLResolver>(FileUrl(home, true), FileUrl("/", true));
}

std::shared_ptr<ExtendedScanRules> scanRulesWithSimilars(bool similars) {
    auto rules = ExtendedScanRules::make();
    rules->setSimilarsDetectionEnabled(similars);
    return rules;
}

// A failed archive marks the test as failed but still returns empty bytes, because an ASSERT
// cannot be used in a function that returns a value.
archive::Bytes archived(const archive::CodablePtr& object) {
    auto bytes = archive::archive(object);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : archive::Bytes();
}

// Goes round RawDataStorage, so a test can create kinds, indexes and contents that its setters
// would not write. The record is only inserted; the caller has to save the context.
std::shared_ptr<QNRawData> insertRecord(ManagedObjectContext& context, const std::string& rawKind, std::int64_t index,
                                        const archive::CodablePtr& object) {
    auto record = context.insertNewObject<QNRawData>();
    record->setRawKind(rawKind);
    record->setIndex(index);
    record->setData(archived(object));
    return record;
}

class RawDataStorageTests : public ::testing::Test {
protected:
    StoreFile file_;
    // Opened from file_, so it must be declared after it: members are initialised in declaration
    // order and destroyed in reverse, which lets the store go before its file.
    StoreFile::Opened store_ = file_.open();
};

}  // namespace

TEST(RawDataKindTests, RawValuesAndUnknownTexts) {
    EXPECT_EQ(kAllRawDataKinds.size(), 9u);
    // Converting to text and back must give the same kind, so two kinds sharing one text would
    // fail here.
    for (auto kind : kAllRawDataKinds) EXPECT_EQ(rawDataKind(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(RawDataKind::MediaLibraryNode), "MediaLibraryNode");
    EXPECT_EQ(rawValue(RawDataKind::ScanLocation), "ScanLocation");
    EXPECT_EQ(rawValue(RawDataKind::ScanGap), "ScanGap");
    // The match is exact: a different first letter or a trailing space already makes the text
    // unknown.
    for (const char* text : {"unknown", "", "scanRules", "ScanRules "}) EXPECT_EQ(rawDataKind(text), std::nullopt) << text;
}

TEST_F(RawDataStorageTests, AnEmptyStoreHasNoValues) {
    RawDataStorage storage(store_.context);
    EXPECT_EQ(storage.scanRules(), nullptr);
    EXPECT_EQ(storage.URLResolver(), nullptr);
    EXPECT_TRUE(storage.smartSelectionRuleInfos().empty());
    EXPECT_TRUE(storage.alwaysSelectionRules().empty());
    EXPECT_TRUE(storage.neverSelectionRules().empty());
    EXPECT_TRUE(storage.mediaLibraryNodes().empty());
    EXPECT_TRUE(storage.rawCleaningSessions().empty());
    EXPECT_EQ(storage.rawData(0, RawDataKind::ScanRules), nullptr);
}

TEST_F(RawDataStorageTests, ValuesRoundTripThroughTheStoreFile) {
    {
        RawDataStorage storage(store_.context);
        storage.setScanRules(scanRulesWithSimilars(true));
        storage.setSmartSelectionRuleInfos({ruleInfo(SmartSelectionRule::Kind::nonBiggestExactSize),
                                            ruleInfo(SmartSelectionRule::Kind::nonLoved, false)});
        storage.setAlwaysSelectionRules({"~/Downloads", "/tmp/a"});
        storage.setNeverSelectionRules({"~/Documents"});
        storage.setURLResolver(resolverWithHome("/home/someone"));
    }
    // A list takes one record per element, numbered from 0 within its own kind, and a single value
    // takes one record at index 0. Two always paths, one never path, two rule infos, the rules and
    // the resolver make seven.
    EXPECT_EQ(storedRecords(*store_.context), (Records{{"AlwaysSelectRule", 0}, {"AlwaysSelectRule", 1}, {"NeverSelectRule", 0},
                                                       {"ScanRules", 0}, {"SmartSelectionRule", 0}, {"SmartSelectionRule", 1},
                                                       {"URLResolver", 0}}));

    auto reopened = file_.open();  // a later session: nothing cached, everything decoded
    RawDataStorage storage(reopened.context);
    ASSERT_NE(storage.scanRules(), nullptr);
    EXPECT_TRUE(storage.scanRules()->similarsDetectionEnabled());
    const auto infos = storage.smartSelectionRuleInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0]->backingObject(), SmartSelectionRule::simple(SmartSelectionRule::Kind::nonBiggestExactSize));
    EXPECT_TRUE(infos[0]->isEnabled());
    EXPECT_EQ(infos[1]->backingObject(), SmartSelectionRule::simple(SmartSelectionRule::Kind::nonLoved));
    EXPECT_FALSE(infos[1]->isEnabled());
    EXPECT_EQ(storage.alwaysSelectionRules(), (std::vector<std::string>{"~/Downloads", "/tmp/a"}));
    EXPECT_EQ(storage.neverSelectionRules(), (std::vector<std::string>{"~/Documents"}));
    ASSERT_NE(storage.URLResolver(), nullptr);
    // Compared by value, since the decoded resolver is a different object from the one that was
    // stored.
    EXPECT_EQ(*storage.URLResolver(), *resolverWithHome("/home/someone"));
}

// What a scan could not read travels with its groups: locations and files with their reasons (the
// paths as bytes), and the number of files left unnamed. A record that does not fit is left out.
TEST_F(RawDataStorageTests, ScanGapsRoundTripThroughTheStoreFile) {
    // The name holds a byte that is not valid UTF-8, an escape character and a line break. It only
    // survives if paths are stored as bytes, which is why the native strings are compared below.
    const std::filesystem::path hostile("/data/\xff\x1B[2J\nname");
    {
        RawDataStorage storage(store_.context);
        EXPECT_TRUE(storage.scanGaps().empty());
        storage.setScanGaps({ScanGap::locationNotScanned("/proc", "The folder to walk lies on a system filesystem"),
                             ScanGap::fileNotRead(hostile, "The file is not the one that was scanned."),
                             ScanGap::filesNotNamed(41)});
    }
    auto& context = *store_.context;
    // Index 3 follows the three gaps written above at 0 to 2. Its content is an archived string
    // and not a gap, so reading must give three gaps and not four.
    insertRecord(context, "ScanGap", 3, std::make_shared<ArchivedString>("not a gap"));
    ASSERT_TRUE(context.save().ok());

    auto reopened = file_.open();
    const auto gaps = RawDataStorage(reopened.context).scanGaps();
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0]->kind(), ScanGap::Kind::locationNotScanned);
    EXPECT_EQ(gaps[0]->path(), std::filesystem::path("/proc"));
    EXPECT_EQ(gaps[0]->reason(), "The folder to walk lies on a system filesystem");
    EXPECT_EQ(gaps[1]->kind(), ScanGap::Kind::filesNotRead);
    EXPECT_EQ(gaps[1]->path().native(), hostile.native());
    EXPECT_EQ(gaps[1]->count(), 1);
    // Both factories for unread files give the same kind. A named file has a path and a count of
    // 1, while the unnamed ones have an empty path and carry their number, here 41.
    EXPECT_EQ(gaps[2]->kind(), ScanGap::Kind::filesNotRead);
    EXPECT_TRUE(gaps[2]->path().empty());
    EXPECT_EQ(gaps[2]->count(), 41);
}

TEST_F(RawDataStorageTests, ListPositionsFollowTheIndexesAndWritesRenumber) {
    auto& context = *store_.context;
    // The insertion order and the holes in the numbering are deliberate: only sorting by index
    // gives /zero, /two, /five.
    insertRecord(context, "AlwaysSelectRule", 5, std::make_shared<ArchivedString>("/five"));
    insertRecord(context, "AlwaysSelectRule", 0, std::make_shared<ArchivedString>("/zero"));
    insertRecord(context, "AlwaysSelectRule", 2, std::make_shared<ArchivedString>("/two"));
    ASSERT_TRUE(context.save().ok());

    RawDataStorage storage(store_.context);
    EXPECT_EQ(storage.alwaysSelectionRules(), (std::vector<std::string>{"/zero", "/two", "/five"}));
    // The argument is a position in the sorted list and not a stored index. With the indexes 0, 2
    // and 5, position 1 is the record whose index is 2.
    EXPECT_EQ(storage.rawData(1, RawDataKind::AlwaysSelectRule)->index(), 2);

    storage.setAlwaysSelectionRules({"/a", "/b"});
    // Writing replaces the whole list: the old indexes 0, 2 and 5 are gone and the two new paths
    // are numbered 0 and 1.
    EXPECT_EQ(storedRecords(context), (Records{{"AlwaysSelectRule", 0}, {"AlwaysSelectRule", 1}}));
    auto reopened = file_.open();
    EXPECT_EQ(RawDataStorage(reopened.context).alwaysSelectionRules(), (std::vector<std::string>{"/a", "/b"}));

    // An empty list removes the records of its kind instead of storing an empty value.
    storage.setAlwaysSelectionRules({});
    EXPECT_TRUE(storedRecords(context).empty());
    EXPECT_TRUE(storage.alwaysSelectionRules().empty());
}

TEST_F(RawDataStorageTests, UnknownKindsStayAndTheFirstSingleRecordWins) {
    auto& context = *store_.context;
    insertRecord(context, "unknown", 0, std::make_shared<ArchivedString>("/kept"));
    // This kind differs from the real one only in the case of one letter. It carries the opposite
    // setting, so reading it by mistake would show up as similars detection being off.
    insertRecord(context, "Scanrules", 0, scanRulesWithSimilars(false));
    insertRecord(context, "ScanRules", 0, scanRulesWithSimilars(true));
    ASSERT_TRUE(context.save().ok());

    RawDataStorage storage(store_.context);
    ASSERT_NE(storage.scanRules(), nullptr);
    EXPECT_TRUE(storage.scanRules()->similarsDetectionEnabled());
    // The records of unknown kinds must not turn up under any of the other known kinds either.
    for (auto kind : kAllRawDataKinds) {
        if (kind == RawDataKind::ScanRules) continue;
        EXPECT_EQ(storage.rawData(0, kind), nullptr) << rawValue(kind);
    }

    storage.setScanRules(nullptr);
    EXPECT_EQ(storage.scanRules(), nullptr);
    // Clearing the rules deletes the record of the exact kind only; the two unknown ones stay in
    // the store.
    EXPECT_EQ(storedRecords(context), (Records{{"Scanrules", 0}, {"unknown", 0}}));
}

TEST_F(RawDataStorageTests, RecordsThatDoNotFitTheirKindReadAsAbsent) {
    auto& context = *store_.context;
    // The bytes here decode properly but to an object of the wrong class for the kind, which must
    // read as absent just as undecodable bytes do.
    insertRecord(context, "ScanRules", 0, std::make_shared<ArchivedString>("not rules"));
    insertRecord(context, "URLResolver", 0, scanRulesWithSimilars(true));
    insertRecord(context, "NeverSelectRule", 0, std::make_shared<ArchivedString>("/first"));
    insertRecord(context, "NeverSelectRule", 1, ruleInfo(SmartSelectionRule::Kind::nonLoved));
    auto damaged = insertRecord(context, "NeverSelectRule", 2, nullptr);
    // Overwrites the data with raw bytes, so this record fails at decoding and not at the check of
    // its class.
    damaged->setData(archive::Bytes{0xff, 0x00, 0x13});
    insertRecord(context, "NeverSelectRule", 3, std::make_shared<ArchivedString>("/last"));
    ASSERT_TRUE(context.save().ok());

    RawDataStorage storage(store_.context);
    EXPECT_EQ(storage.scanRules(), nullptr);
    EXPECT_EQ(storage.URLResolver(), nullptr);
    // The records at 1 and 2 are left out without cutting the list short: /last at index 3 is
    // still read, right after /first.
    EXPECT_EQ(storage.neverSelectionRules(), (std::vector<std::string>{"/first", "/last"}));
    EXPECT_NE(storage.rawData(3, RawDataKind::NeverSelectRule), nullptr);  // positions count every record
}

TEST_F(RawDataStorageTests, RecordLookupOutsideTheListsIsAbsent) {
    RawDataStorage storage(store_.context);
    storage.setURLResolver(resolverWithHome("/home/a"));
    storage.setNeverSelectionRules({"/x"});
    EXPECT_NE(storage.rawData(0, RawDataKind::URLResolver), nullptr);
    // The single-record kind is asked beyond position 0, the list on both sides of its one
    // element, and one kind has no records at all. INT64_MAX makes sure that the range check holds
    // for an extreme index.
    const std::vector<std::pair<std::int64_t, RawDataKind>> absent = {
        {1, RawDataKind::URLResolver}, {-1, RawDataKind::URLResolver}, {1, RawDataKind::NeverSelectRule},
        {-1, RawDataKind::NeverSelectRule}, {0, RawDataKind::MediaLibraryNode}, {INT64_MAX, RawDataKind::NeverSelectRule}};
    for (const auto& [index, kind] : absent) EXPECT_EQ(storage.rawData(index, kind), nullptr) << index << " " << rawValue(kind);
    EXPECT_EQ(storage.model(1, RawDataKind::URLResolver), nullptr);
}

TEST_F(RawDataStorageTests, AnEqualResolverWritesNothing) {
    RawDataStorage storage(store_.context);
    storage.setURLResolver(resolverWithHome("/home/a"));
    // Kept to compare identity later: an equal value written by deleting and inserting again would
    // leave a different record.
    const auto record = storage.rawData(0, RawDataKind::URLResolver);

    int saves = 0;
    // The subscription has to stay in a variable for the counter to go on hearing saves.
    auto subscription = store_.context->onDidSave([&](const DidSaveNotice&) { ++saves; });
    storage.setURLResolver(resolverWithHome("/home/a"));  // another object, equal
    storage.setURLResolver(resolverWithHome("/home/a/"));  // the folder mark does not count
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(storage.rawData(0, RawDataKind::URLResolver), record);
    EXPECT_FALSE(store_.context->hasChanges());

    storage.setURLResolver(resolverWithHome("/home/b"));
    // The replacement reaches the store in a single save, so listeners are not told of a state in
    // between without a resolver.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(*storage.URLResolver(), *resolverWithHome("/home/b"));
    storage.setURLResolver(nullptr);
    EXPECT_EQ(storage.URLResolver(), nullptr);
    EXPECT_TRUE(storedRecords(*store_.context).empty());
}

TEST_F(RawDataStorageTests, ReadsAfterARefreshReloadTheSameValues) {
    RawDataStorage storage(store_.context);
    storage.setScanRules(scanRulesWithSimilars(true));
    storage.setSmartSelectionRuleInfos({ruleInfo(SmartSelectionRule::Kind::nonHighestRating)});
    storage.setURLResolver(resolverWithHome("/home/r"));

    // The same storage object is used on both sides of the refresh, so it has to cope with its
    // records being turned stale and load their contents again.
    store_.context->refreshAllObjects();
    ASSERT_NE(storage.scanRules(), nullptr);
    EXPECT_TRUE(storage.scanRules()->similarsDetectionEnabled());
    store_.context->refreshAllObjects();
    ASSERT_EQ(storage.smartSelectionRuleInfos().size(), 1u);
    EXPECT_EQ(storage.smartSelectionRuleInfos()[0]->backingObject(), SmartSelectionRule::simple(SmartSelectionRule::Kind::nonHighestRating));
    // A reset goes further than a refresh, as the context forgets its objects altogether; the
    // storage must find the resolver again from the store.
    store_.context->reset();
    ASSERT_NE(storage.URLResolver(), nullptr);
    EXPECT_EQ(*storage.URLResolver(), *resolverWithHome("/home/r"));
}

TEST_F(RawDataStorageTests, AppendedRuleInfosTakeTheNextIndex) {
    RawDataStorage storage(store_.context);
    storage.setSmartSelectionRuleInfos({ruleInfo(SmartSelectionRule::Kind::nonLoved)});
    // With one info at index 0, the two appends must take 1 and 2 and leave the existing record
    // alone.
    storage.appendSmartSelectionRuleInfo(ruleInfo(SmartSelectionRule::Kind::nonFavorite));
    storage.appendSmartSelectionRuleInfo(ruleInfo(SmartSelectionRule::Kind::nonHighestBitRate));
    EXPECT_EQ(storedRecords(*store_.context),
              (Records{{"SmartSelectionRule", 0}, {"SmartSelectionRule", 1}, {"SmartSelectionRule", 2}}));
    auto reopened = file_.open();
    const auto infos = RawDataStorage(reopened.context).smartSelectionRuleInfos();
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[2]->backingObject(), SmartSelectionRule::simple(SmartSelectionRule::Kind::nonHighestBitRate));
}

TEST_F(RawDataStorageTests, AFailedSaveKeepsTheNewRecordsAndTheNextSaveWritesThem) {
    // Makes saving fail on demand: while the trigger exists, an insert into the table is aborted
    // by SQLite, and dropping it lets inserts through again. The lambda returns nothing because
    // ASSERT_TRUE needs a void function; a failure there leaves the lambda and not the test.
    auto refuseInserts = [&](bool refuse) {
        auto changed = store_.coordinator->withConnection([&](SqlConnection& connection) {
            return connection.execute(refuse ? "CREATE TRIGGER refuse_raw_data BEFORE INSERT ON \"RawData\" "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"
                                             : "DROP TRIGGER refuse_raw_data");
        });
        ASSERT_TRUE(changed.ok()) << describe(changed.error());
    };
    RawDataStorage storage(store_.context);
    refuseInserts(true);
    storage.setAlwaysSelectionRules({"/kept"});
    // The save was refused, yet the new record stays pending in the context, so this session goes
    // on reading the path it was given.
    EXPECT_TRUE(store_.context->hasChanges());
    EXPECT_EQ(storage.alwaysSelectionRules(), (std::vector<std::string>{"/kept"}));
    // A separate opening sees only what reached the file, which is nothing so far.
    EXPECT_TRUE(storedRecords(*file_.open().context).empty());

    refuseInserts(false);
    // This write concerns another kind, but saving covers the whole context, so the pending /kept
    // record is written along with /next.
    storage.setNeverSelectionRules({"/next"});
    EXPECT_FALSE(store_.context->hasChanges());
    auto reopened = file_.open();
    RawDataStorage reread(reopened.context);
    EXPECT_EQ(reread.alwaysSelectionRules(), (std::vector<std::string>{"/kept"}));
    EXPECT_EQ(reread.neverSelectionRules(), (std::vector<std::string>{"/next"}));
}

TEST_F(RawDataStorageTests, WithoutItsContextTheStorageWritesNothing) {
    auto storage = std::make_shared<RawDataStorage>(store_.context);
    storage->setNeverSelectionRules({"/before"});
    // Releasing the fixture's reference ends the context although the storage is still there,
    // which shows that the storage does not keep it alive.
    store_.context.reset();
    EXPECT_EQ(storage->managedObjectContext(), nullptr);
    storage->setNeverSelectionRules({"/after"});
    storage->setURLResolver(resolverWithHome("/home/gone"));
    storage->appendSmartSelectionRuleInfo(ruleInfo(SmartSelectionRule::Kind::nonLoved));
    storage->reload();
    // Without a context the reads give empty answers, even for the path that was saved before.
    EXPECT_TRUE(storage->neverSelectionRules().empty());
    EXPECT_EQ(storage->URLResolver(), nullptr);
    // The file still holds /before: the later calls neither wrote /after nor removed the old
    // record.
    EXPECT_EQ(RawDataStorage(file_.open().context).neverSelectionRules(), (std::vector<std::string>{"/before"}));
}

TEST_F(RawDataStorageTests, WritesAreSavedAtOnceAndLeaveNothingToUndo) {
    // Undoing a saved write would delete the records that node archives name by position.
    using Write = std::function<void(RawDataStorage&)>;
    const std::vector<std::pair<const char*, Write>> writes = {
        {"scan locations", [](RawDataStorage& s) { s.setScanLocations({location("/a"), location("/b")}); }},
        {"scan rules", [](RawDataStorage& s) { s.setScanRules(scanRulesWithSimilars(true)); }},
        {"resolver", [](RawDataStorage& s) { s.setURLResolver(resolverWithHome("/home/u")); }},
        {"rule infos", [](RawDataStorage& s) { s.setSmartSelectionRuleInfos({ruleInfo(SmartSelectionRule::Kind::nonLoved)}); }},
        {"appended rule info", [](RawDataStorage& s) { s.appendSmartSelectionRuleInfo(ruleInfo(SmartSelectionRule::Kind::nonFavorite)); }},
        {"always and never paths",
         [](RawDataStorage& s) {
             // Two setters in one entry, so the second runs with the records of the first already
             // saved and must leave no undo step for either.
             s.setAlwaysSelectionRules({"/x"});
             s.setNeverSelectionRules({"/y"});
         }},
    };
    RawDataStorage storage(store_.context);
    // Declared outside the loop because the check after it needs the manager that was set last.
    auto undo = std::make_shared<undo::UndoManager>();
    for (const auto& [what, write] : writes) {
        // A new manager for each kind of write, so that an undo step left by one write cannot be
        // blamed on the next.
        undo = std::make_shared<undo::UndoManager>();
        store_.context->setUndoManager(undo);
        for (int time = 0; time < 2; ++time) {  // the first write inserts, the second replaces
            write(storage);
            EXPECT_FALSE(store_.context->hasChanges()) << what;
            // Saving alone would not guarantee this: the context must also have kept the change
            // from being registered with the undo manager.
            EXPECT_FALSE(undo->canUndo()) << what << " " << time;
        }
    }
    store_.context->insertNewObject<QNRawData>();  // registration is on again
    EXPECT_TRUE(undo->canUndo());
}
