/*
 * Checks the file model's object store: its entities and indexes, the opening of files written by
 * earlier model revisions, and what a deletion takes with it. Stores are opened through one
 * helper, on disk when a path is given and in memory otherwise. The revision tests share one
 * course: write a file with an old model, open it with the current one, read the old row, rewrite
 * it, then reopen the file and read again. The deletion tests start from one saved graph of a
 * monitor state, a group, two duplicates and their recent records, and count what is left after a
 * save.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "FileModel/Sources/CoreData/AvailableConfigurationsFacts.h"
#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/CoreData/QNActivityLogItem.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNDuplicateMonitorState.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileModel/Sources/CoreData/QNRecentDuplicate.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

using namespace quorin;
using objectstore::AttributeType;
using objectstore::entityName;
using objectstore::FetchRequest;
using objectstore::Key;
using objectstore::ManagedObjectContext;
using objectstore::ManualContextQueue;
using objectstore::PersistentStoreCoordinator;
using objectstore::SqlConnection;
using objectstore::StoreOptions;
using objectstore::StoreType;
using filemodeltest::TempDir;

namespace {

// The coordinator is kept beside the context because tests use it to read the SQLite schema and to
// detach the store before the same file is opened again.
struct Store {
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> context;
};

// Opens a store the way the model's own builder does, with the current model. Without a path the
// store lives in memory, which is enough for tests that do not reopen it.
Store openStore(const std::optional<std::filesystem::path>& file) {
    Store store;
    store.coordinator = PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    const auto& options = TZPersistentStoreSpecification::defaultOptions();
    auto specification = file ? TZPersistentStoreSpecification::diskPeristentStore(store.coordinator, std::nullopt, *file, options)
                              : TZPersistentStoreSpecification::ramPeristentStore(store.coordinator, std::nullopt, options);
    // This step sets the helper apart from a plain addPersistentStore call: it brings an older
    // file up to the current columns and creates the indexes.
    auto built = buildFileModelPersistentStore(*specification);
    // A failure is recorded but does not stop the helper, since gtest's fatal assertions cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(built.ok()) << describe(built.error());
    store.context = ManagedObjectContext::create(store.coordinator, std::make_shared<ManualContextQueue>(true));
    return store;
}

// A store written by the model of an earlier revision, which has no `absentKey` on `entity` yet:
// it holds what `write` inserts.
void writeStoreOfRevision(FileModelRevision revision, const std::filesystem::path& file, const char* entity, std::string_view absentKey,
                          const std::function<void(ManagedObjectContext&)>& write) {
    // Fatal assertions work here because the function returns void, but they leave just this
    // function, and the calling test goes on.
    auto old = makeFileModel(revision);
    ASSERT_TRUE(old.ok());
    // Guards the premise of the test: if the old model already had the attribute, opening the file
    // would have nothing to add.
    EXPECT_EQ((*old)->findEntity(entity)->attribute(absentKey), nullptr);
    auto coordinator = PersistentStoreCoordinator::create(*old);
    ASSERT_TRUE(coordinator->addPersistentStore(StoreType::sqlite, file, StoreOptions::defaultOptions()).ok());
    auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualContextQueue>(true));
    // A fatal assertion inside the callback leaves the callback alone; the save below still runs.
    write(*context);
    ASSERT_TRUE(context->save().ok());
    // Detaches the file so that the test can open it with the current model.
    coordinator->removePersistentStore();
}

// Returns the single object of a type, or null when the fetch fails or finds none or several.
// Callers have to check the pointer before using it.
template <typename T>
std::shared_ptr<T> onlyObjectIn(ManagedObjectContext& context) {
    // The request names no entity; the type argument of fetch decides what is fetched.
    auto objects = context.fetch<T>(FetchRequest{});
    EXPECT_TRUE(objects.ok() && objects->size() == 1u);
    return objects.ok() && objects->size() == 1u ? objects->front() : nullptr;
}

// Collects the names of one kind of schema object, such as "table" or "index", from SQLite's own
// catalogue. This sees what is really in the file, whatever the model says.
std::set<std::string> namesIn(PersistentStoreCoordinator& coordinator, const std::string& type) {
    std::set<std::string> names;
    // The set is filled by reference from inside the callback, and the callback's own result
    // carries an error alone.
    auto read = coordinator.withConnection([&](SqlConnection& connection) -> Result<void> {
        auto statement = connection.prepare("SELECT name FROM sqlite_master WHERE type = ?");
        if (!statement) return statement.error();
        (*statement)->bind(1, objectstore::Value(type));
        // A step has three outcomes: an error ends the read with that error, false means that the
        // rows are used up, and true means that there is a row to read.
        while (true) {
            auto row = (*statement)->step();
            if (!row) return row.error();
            if (!*row) break;
            names.insert(std::get<std::string>((*statement)->column(0, AttributeType::string)));
        }
        return {};
    });
    EXPECT_TRUE(read.ok());
    return names;
}

// On failure this gives 0 but also records a test failure, so a check that expects 0 cannot pass
// because the count itself failed.
template <typename T>
std::size_t countOf(ManagedObjectContext& context) {
    FetchRequest request;
    request.entityName = entityName<T>();
    auto count = context.count(request);
    EXPECT_TRUE(count.ok());
    return count.ok() ? *count : 0;
}

// A group with two duplicates, each with its recent-duplicate record, in a monitor state.
struct Fixture {
    std::shared_ptr<QNDuplicateMonitorState> state;
    std::shared_ptr<QNEquivalence> group;
    std::vector<std::shared_ptr<QNDuplicate>> duplicates;
    std::vector<std::shared_ptr<QNRecentDuplicate>> recents;
};

// Builds and saves the graph that the deletion tests cut into. The handles stay in the fixture, so
// a test can delete one object and look at the relationships of the others.
Fixture makeFixture(ManagedObjectContext& context) {
    Fixture f;
    f.state = context.insertNewObject<QNDuplicateMonitorState>();
    f.group = context.insertNewObject<QNEquivalence>();
    // The activity log test looks the group up by this number, so the two have to agree.
    f.group->setValue("uniqueIdentifier", std::int64_t(7));
    f.group->setToOne("duplicatesMonitorState", f.state);
    // The two duplicates get the identifiers 1 and 2.
    for (std::int64_t i = 1; i <= 2; ++i) {
        auto duplicate = context.insertNewObject<QNDuplicate>();
        duplicate->setValue("identifier", i);
        // The link is set from the duplicate's side; tests read it back from the group as
        // "duplicates", which relies on the inverse being kept.
        duplicate->setToOne("equivalence", f.group);
        auto recent = context.insertNewObject<QNRecentDuplicate>();
        recent->setToOne("duplicate", duplicate);
        f.state->addToMany("recentDuplicates", recent);
        f.duplicates.push_back(duplicate);
        f.recents.push_back(recent);
    }
    // Saved here, so that a later deletion acts on stored objects and not on pending inserts.
    EXPECT_TRUE(context.save().ok());
    return f;
}

}  // namespace

TEST(FileModelSchemaTests, EntitiesAreNamedAfterTheirClasses) {
    const auto& model = *FileModelModule::instance().managedObjectModel();
    EXPECT_EQ(model.name(), "FileModel");
    // The entity name is the class name without its prefix.
    EXPECT_EQ(entityName<QNRecentDuplicate>(), "RecentDuplicate");
    std::vector<std::string> names;
    for (const auto& entity : model.entities()) names.push_back(entity->name());
    // A vector comparison, so the order of the entities counts as well as their names. A new
    // entity has to be added here.
    EXPECT_EQ(names, (std::vector<std::string>{"Duplicate", "Equivalence", "ActivityLogItem", "DuplicateMonitorState",
                                               "RecentDuplicate", "RawData"}));
    // Fatal when the attribute is missing, because the next check dereferences it.
    ASSERT_TRUE(model.findEntity("Equivalence")->attribute("availableSelectionConfigurations"));
    EXPECT_EQ(model.findEntity("Equivalence")->attribute("availableSelectionConfigurations")->valueTransformerName,
              "SelectionConfigurationFromDataTransformer");
}

TEST(FileModelSchemaTests, AStoreWrittenWithoutIndexesGainsThemWhenOpened) {
    TempDir temp;
    const auto file = temp.path() / "duplicates.db";
    {
        // Adding the store directly, without the builder used by openStore, leaves the indexes
        // out.
        auto bare = PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
        ASSERT_TRUE(bare->addPersistentStore(StoreType::sqlite, file, StoreOptions::defaultOptions()).ok());
        // Confirms the starting point; otherwise the index found later might have been there from
        // the beginning.
        EXPECT_EQ(namesIn(*bare, "index").count("Duplicate_cleanID"), 0u);
        bare->removePersistentStore();
    }
    // Opens the same file through the builder, which has to add the indexes to tables that already
    // exist.
    auto store = openStore(file);
    const auto indexes = namesIn(*store.coordinator, "index");
    for (const char* index : {"Duplicate_cleanID", "Duplicate_identifier", "Equivalence_uniqueIdentifier",
                              "ActivityLogItem_uniqueIdentifier", "RawData_rawKind_index"}) {
        EXPECT_EQ(indexes.count(index), 1u) << index;
    }
}

// Covers a new file from creation to reopening. The first block checks the schema and saves data,
// and the second half reads that data through a fresh coordinator and context, so values come from
// the file and not from objects still in memory.
TEST(FileModelSchemaTests, StoreOpensWithTheSixTablesAndIndexesAndReopens) {
    TempDir temp;
    const auto file = temp.path() / "duplicates.db";
    {
        auto store = openStore(file);
        const auto tables = namesIn(*store.coordinator, "table");
        for (const char* table : {"Duplicate", "Equivalence", "ActivityLogItem", "DuplicateMonitorState", "RecentDuplicate", "RawData"}) {
            EXPECT_EQ(tables.count(table), 1u) << table;
        }
        const auto indexes = namesIn(*store.coordinator, "index");
        for (const char* index : {"Duplicate_equivalence_pk", "Duplicate_cleanID", "Equivalence_uniqueIdentifier",
                                  "RawData_rawKind_index"}) {
            EXPECT_EQ(indexes.count(index), 1u) << index;
        }
        // The returned handles are not needed, since the objects are fetched again after the
        // reopening.
        makeFixture(*store.context);
        // A bare monitor state saves with its defaults.
        store.context->insertNewObject<QNDuplicateMonitorState>();
        ASSERT_TRUE(store.context->save().ok());
        store.coordinator->removePersistentStore();
    }
    auto reopened = openStore(file);
    EXPECT_EQ(countOf<QNDuplicate>(*reopened.context), 2u);
    // One state comes from the fixture and one is the bare state.
    EXPECT_EQ(countOf<QNDuplicateMonitorState>(*reopened.context), 2u);
    auto groups = reopened.context->fetch<QNEquivalence>(FetchRequest{});
    ASSERT_TRUE(groups.ok());
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ((*groups)[0]->toMany("duplicates").size(), 2u);
    // The fixture sets neither this value nor the next, so both are defaults that went through the
    // file.
    EXPECT_EQ((*groups)[0]->get<bool>("expanded"), std::optional<bool>(false));
    EXPECT_EQ((*groups)[0]->get<std::string>("lastResortName"), std::optional<std::string>(""));

    // Goes through execute, which takes the entity from the request, instead of the typed fetch
    // used above.
    FetchRequest bare;
    bare.entityName = entityName<QNDuplicateMonitorState>();
    // Neither state was given this value, so both match if the default was stored as false. A null
    // column would not compare equal to false in SQL.
    bare.predicate = Key("hadScanLocations") == objectstore::Value(false);
    auto states = reopened.context->execute(bare);
    ASSERT_TRUE(states.ok());
    EXPECT_EQ(states->size(), 2u);
    for (const auto& state : *states) EXPECT_EQ(state->get<std::int64_t>("cachedRecentDuplicatesSize"), std::optional<std::int64_t>(0));
}

// A row from the first revision has a node but no facts column. Its counting facts have to come
// from the archived node, and once the node is set again they are also stored in the new column.
TEST(FileModelSchemaTests, AStoreWrittenBeforeNodeFactsOpensAndCountsFromItsNodes) {
    filemodeltest::registerClasses();
    // The coder is set through a free function and outlives the objects of this test; the last
    // line replaces it with an empty one.
    setDuplicateNodeCoder(storedNodeCoder());
    TempDir temp;
    const auto file = temp.path() / "duplicates.db";
    filemodeltest::NodeFixture fixture;
    fixture.hardlinks = 2;
    const auto node = std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture));
    // The node's bytes are archived by hand and set directly, so the old row holds a node without
    // any facts beside it.
    writeStoreOfRevision(FileModelRevision::first, file, "Duplicate", QNDuplicate::kNodeFactsKey, [&](ManagedObjectContext& context) {
        auto copy = context.insertNewObject<QNDuplicate>();
        auto bytes = archiveNode(*node);
        ASSERT_TRUE(bytes.ok());
        copy->setNodeData(*bytes);
    });
    // Names the template instance once, for use on both stores.
    const auto onlyCopy = onlyObjectIn<QNDuplicate>;
    {
        auto store = openStore(file);
        auto copy = onlyCopy(*store.context);
        ASSERT_TRUE(copy);
        // Opening adds the column but does not fill it for rows that are already there.
        EXPECT_TRUE(objectstore::isNull(copy->valueReference(QNDuplicate::kNodeFactsKey)));
        // With the column still null, the facts can come from the stored node alone.
        ASSERT_NE(copy->countingFacts(), nullptr);
        EXPECT_EQ(*copy->countingFacts(), NodeCountingFacts::of(*node));
        // A node written now keeps its facts in the column the opening added.
        ASSERT_TRUE(copy->setNode(node).ok());
        ASSERT_TRUE(store.context->save().ok());
        store.coordinator->removePersistentStore();
    }
    auto reopened = openStore(file);
    auto copy = onlyCopy(*reopened.context);
    ASSERT_TRUE(copy);
    // Now the column itself is filled, which shows that setNode wrote the facts and that the save
    // kept them.
    EXPECT_FALSE(objectstore::isNull(copy->valueReference(QNDuplicate::kNodeFactsKey)));
    ASSERT_NE(copy->countingFacts(), nullptr);
    EXPECT_EQ(*copy->countingFacts(), NodeCountingFacts::of(*node));
    setDuplicateNodeCoder({});
}

TEST(FileModelSchemaTests, AStoreWrittenBeforeConfigurationsFactsOpensAndReadsItsLists) {
    filemodeltest::registerClasses();
    TempDir temp;
    const auto file = temp.path() / "duplicates.db";
    // The two entries differ in strategy, number and identifier set, so swapped or mixed entries
    // would not compare equal.
    const QNEquivalence::Configurations written = {
        std::make_shared<const SelectionConfiguration>(SelectionStrategy::automatic, 1, SelectionConfiguration::IdentifierSet{2}),
        std::make_shared<const SelectionConfiguration>(SelectionStrategy::older, 2, SelectionConfiguration::IdentifierSet{1})};
    // Compares in order and by content, since the lists read back hold other objects. A size
    // mismatch leaves the lambda before any index is used, though the test itself goes on.
    const auto expectWritten = [&](const QNEquivalence& group) {
        const auto read = group.availableSelectionConfigurations();
        ASSERT_EQ(read.size(), written.size());
        for (std::size_t index = 0; index < read.size(); ++index) EXPECT_TRUE(sameConfiguration(read[index], written[index])) << index;
    };
    // Uses the revision that has node facts but no column yet for the facts of the configurations.
    writeStoreOfRevision(FileModelRevision::nodeFacts, file, "Equivalence", kAvailableConfigurationsFactsKey,
                         [&](ManagedObjectContext& context) {
                             // The ordinary setter is used, which shows that it also works on a
                             // model without the facts column.
                             context.insertNewObject<QNEquivalence>()->setAvailableSelectionConfigurations(written);
                         });
    const auto onlyGroup = onlyObjectIn<QNEquivalence>;
    {
        auto store = openStore(file);
        auto group = onlyGroup(*store.context);
        ASSERT_TRUE(group);
        // The old row has no facts, so the list read on the next line has to come from the stored
        // data itself.
        EXPECT_TRUE(objectstore::isNull(group->valueReference(kAvailableConfigurationsFactsKey)));
        expectWritten(*group);
        // A list written now keeps its facts in the column the opening added.
        group->setAvailableSelectionConfigurations(written);
        ASSERT_TRUE(store.context->save().ok());
        store.coordinator->removePersistentStore();
    }
    auto reopened = openStore(file);
    auto group = onlyGroup(*reopened.context);
    ASSERT_TRUE(group);
    // The rewritten list has its facts in the file, and the list read with them has to equal the
    // one read without them.
    EXPECT_FALSE(objectstore::isNull(group->valueReference(kAvailableConfigurationsFactsKey)));
    expectWritten(*group);
}

TEST(FileModelSchemaTests, AStoreWrittenBeforeCleaningNoteFactsOpensAndKeepsItsNotes) {
    TempDir temp;
    const auto file = temp.path() / "results.sqlite";
    const objectstore::Bytes note = {0x0a, 0x0b, 0x0c, 0x0d};
    // Uses the revision that already has the facts of the configurations but not those of the
    // cleaning note. The note is set without an outcome.
    writeStoreOfRevision(FileModelRevision::configurationsFacts, file, "Duplicate", kCleaningNoteFactsKey,
                         [&](ManagedObjectContext& context) { context.insertNewObject<QNDuplicate>()->setCleaningNoteData(note); });
    const auto onlyCopy = onlyObjectIn<QNDuplicate>;
    {
        auto store = openStore(file);
        auto copy = onlyCopy(*store.context);
        ASSERT_TRUE(copy);
        // The note's bytes do not depend on the new column and come through the opening unchanged.
        EXPECT_EQ(copy->cleaningNoteData(), note);
        EXPECT_TRUE(objectstore::isNull(copy->valueReference(kCleaningNoteFactsKey)));
        // An old note has no stored outcome, which is reported as absent and not as some default
        // outcome.
        EXPECT_EQ(copy->storedCleaningNoteOutcome(), std::nullopt);
        // A note written now keeps its facts in the column the opening added.
        copy->setCleaningNoteData(note, CleaningNoteOutcome::failedToRevert);
        ASSERT_TRUE(store.context->save().ok());
        store.coordinator->removePersistentStore();
    }
    auto reopened = openStore(file);
    auto copy = onlyCopy(*reopened.context);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->cleaningNoteData(), note);
    // The outcome can only come from the facts column here, as the note's bytes are the same as
    // before.
    EXPECT_EQ(copy->storedCleaningNoteOutcome(), CleaningNoteOutcome::failedToRevert);
}

// Deletion goes down from the group to its two duplicates and on to their recent records, but not
// up to the monitor state.
TEST(FileModelSchemaTests, DeletingAGroupDeletesItsDuplicatesAndTheirRecords) {
    auto store = openStore(std::nullopt);
    auto f = makeFixture(*store.context);
    ASSERT_TRUE(store.context->deleteObject(f.group).ok());
    ASSERT_TRUE(store.context->save().ok());
    EXPECT_EQ(countOf<QNEquivalence>(*store.context), 0u);
    EXPECT_EQ(countOf<QNDuplicate>(*store.context), 0u);
    EXPECT_EQ(countOf<QNRecentDuplicate>(*store.context), 0u);
    EXPECT_EQ(countOf<QNDuplicateMonitorState>(*store.context), 1u);
}

// One of two duplicates goes, and its recent record goes with it. The group stays even though it
// is left with a single duplicate.
TEST(FileModelSchemaTests, DeletingADuplicateKeepsItsGroup) {
    auto store = openStore(std::nullopt);
    auto f = makeFixture(*store.context);
    ASSERT_TRUE(store.context->deleteObject(f.duplicates[0]).ok());
    ASSERT_TRUE(store.context->save().ok());
    EXPECT_EQ(countOf<QNEquivalence>(*store.context), 1u);
    EXPECT_EQ(countOf<QNDuplicate>(*store.context), 1u);
    EXPECT_EQ(countOf<QNRecentDuplicate>(*store.context), 1u);
    // These two checks read the handles held since before the deletion, so relationships of
    // objects in memory have to drop the deleted members too.
    EXPECT_EQ(f.group->toMany("duplicates").size(), 1u);
    EXPECT_EQ(f.state->toMany("recentDuplicates").size(), 1u);
}

// Unlike the deletion of a duplicate, this does not spread: both duplicates stay, and the one
// concerned just loses its link.
TEST(FileModelSchemaTests, DeletingARecentDuplicateKeepsItsDuplicate) {
    auto store = openStore(std::nullopt);
    auto f = makeFixture(*store.context);
    ASSERT_TRUE(store.context->deleteObject(f.recents[0]).ok());
    ASSERT_TRUE(store.context->save().ok());
    EXPECT_EQ(countOf<QNDuplicate>(*store.context), 2u);
    EXPECT_EQ(countOf<QNRecentDuplicate>(*store.context), 1u);
    EXPECT_EQ(f.duplicates[0]->toOne("recentDuplicate"), nullptr);
}

// The state is at the top of the graph, so its deletion has to empty all four entities checked
// below.
TEST(FileModelSchemaTests, DeletingTheMonitorStateDeletesItsChildren) {
    auto store = openStore(std::nullopt);
    makeFixture(*store.context);
    auto states = store.context->fetch<QNDuplicateMonitorState>(FetchRequest{});
    ASSERT_TRUE(states.ok());
    // Makes sure that there is exactly one state, so that the zero counts below follow from this
    // one deletion.
    ASSERT_EQ(states->size(), 1u);
    ASSERT_TRUE(store.context->deleteObject((*states)[0]).ok());
    ASSERT_TRUE(store.context->save().ok());
    EXPECT_EQ(countOf<QNDuplicateMonitorState>(*store.context), 0u);
    EXPECT_EQ(countOf<QNEquivalence>(*store.context), 0u);
    EXPECT_EQ(countOf<QNDuplicate>(*store.context), 0u);
    EXPECT_EQ(countOf<QNRecentDuplicate>(*store.context), 0u);
}

TEST(FileModelSchemaTests, ActivityLogItemsFetchTheirGroupsAndRawDataFetchesByKindAndIndex) {
    auto store = openStore(std::nullopt);
    makeFixture(*store.context);
    auto item = store.context->insertNewObject<QNActivityLogItem>();
    // The item is tied to the group by this number alone; no relationship is set. The fetched
    // property finds the group whose uniqueIdentifier is 7.
    item->setValue("equivalenceIdentifier", std::int64_t(7));
    for (std::int64_t i = 0; i < 3; ++i) {
        auto raw = store.context->insertNewObject<QNRawData>();
        // Rows 0 and 1 are "ScanRules" and row 2 is "URLResolver".
        raw->setRawKind(i == 2 ? "URLResolver" : "ScanRules");
        raw->setIndex(i);
    }
    ASSERT_TRUE(store.context->save().ok());
    EXPECT_EQ(item->fetchedProperty("equivalences").size(), 1u);

    FetchRequest byKindAndIndex;
    // The kind alone would match two rows, 0 and 1; the index narrows them to row 1.
    byKindAndIndex.predicate = Key("rawKind") == objectstore::Value(std::string("ScanRules")) &&
                               Key("index") == objectstore::Value(std::int64_t(1));
    auto raws = store.context->fetch<QNRawData>(byKindAndIndex);
    ASSERT_TRUE(raws.ok()) << describe(raws.error());
    ASSERT_EQ(raws->size(), 1u);
    EXPECT_EQ((*raws)[0]->index(), 1);
}
