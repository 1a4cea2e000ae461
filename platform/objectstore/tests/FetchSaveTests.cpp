/*
 * Exercises managed objects over a SQLite file: inserting, fetching, prefetching, refreshing,
 * deleting and reading by key range. The fixture owns a temporary directory with the current
 * coordinator and context; many tests build rows through that context, save them, then call
 * open(), so that what is read next comes from the file and not from objects still in memory.
 * Fault flags, awake counts and the number of registered objects then show what a fetch loaded.
 * Stored state can only be checked after a save, and objects obtained before open() belong to the
 * context it replaced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "TestModel.h"
#include "platform/objectstore/SqlConnection.h"
#include "platform/objectstore/StoreError.h"

using namespace testmodel;
using quorin::Result;
using quorin::describe;

namespace {

// GoogleTest makes a new fixture for each test, so no rows or objects pass from one test to
// another. Within a test the cases of a table share the fixture, and those that need an empty
// store change url or clear the directory themselves.
class FetchSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        url = dir / "duplicates.db";
        open();
    }
    void TearDown() override {
        // The context is let go before the coordinator, and both before the directory is removed,
        // so that these members no longer hold the database when its file goes.
        context.reset();
        coordinator.reset();
        std::filesystem::remove_all(dir);
    }
    // Replaces the coordinator and context with new ones over the file that url names now; the
    // model and the queue stay. Unsaved changes of the old context are not carried over, so a test
    // must save first what it wants to read back. If the store cannot be added, the ASSERT returns
    // from here with context still null.
    void open() {
        context.reset();
        coordinator = PersistentStoreCoordinator::create(model);
        ASSERT_TRUE(coordinator->addPersistentStore(StoreType::sqlite, url, StoreOptions::defaultOptions()).ok());
        context = ManagedObjectContext::create(coordinator, queue);
    }
    // Inserts without saving, so the object has no permanent key yet. The id given is an ordinary
    // attribute; a row's key comes from the save, and tests that need the two to agree save each
    // group on its own.
    std::shared_ptr<QNEquivalence> group(std::int64_t id, const std::string& name) {
        auto g = context->insertNewObject<QNEquivalence>();
        g->setValue("uniqueIdentifier", id);
        g->setValue("lastResortName", name);
        return g;
    }
    // A null g makes a copy that belongs to no group. Setting the to-one here also puts the copy
    // in its group's to-many, so callers never edit the other side.
    std::shared_ptr<QNDuplicate> duplicate(std::int64_t id, const std::shared_ptr<ManagedObject>& g) {
        auto d = context->insertNewObject<QNDuplicate>();
        d->setValue("identifier", id);
        // The last byte is the low byte of id, which ties the bytes to their copy: id 5 gives {1,
        // 2, 3, 5}, and id 7002 ends in 90, since 7002 - 27 * 256 = 90.
        d->setValue("nodeData", Bytes{1, 2, 3, static_cast<std::uint8_t>(id)});
        d->setToOne("equivalence", g);
        return d;
    }
    // Groups 1…count, group g holding copies g*10 … g*10+2; inserted highest first when
    // `highestFirst`, so that their key order is not their identifier order.
    void insertGroupsOfThreeCopies(std::int64_t count, bool highestFirst = false) {
        for (std::int64_t g = 1; g <= count; ++g) {
            auto equivalence = group(g, "g" + std::to_string(g));
            // For group 2 the plain order inserts 20, 21, 22 and highestFirst inserts 22, 21, 20.
            // Nothing is saved here; the caller's save gives the keys.
            for (std::int64_t i = 0; i < 3; ++i) duplicate(g * 10 + (highestFirst ? 2 - i : i), equivalence);
        }
    }
    // The object of `entity` whose `key` is `id`, when the context finds exactly one; else none.
    std::shared_ptr<ManagedObject> onlyObjectWith(const char* entity, const char* key, std::int64_t id) {
        // An object found here is registered in the context, so a test that counts registered
        // objects has to allow for this fetch. The predicate is matched against present values,
        // unsaved ones included.
        FetchRequest request;
        request.entityName = entity;
        request.predicate = Key(key) == id;
        auto found = context->execute(request);
        return found.ok() && found->size() == 1 ? found->front() : nullptr;
    }
    std::shared_ptr<ManagedObject> onlyGroupWithIdentifier(std::int64_t id) { return onlyObjectWith("Equivalence", "uniqueIdentifier", id); }
    // Groups 1 and 2 with their members prefetched: few of the groups, so their members are looked
    // up by their owners, not read in one pass over every member.
    Result<std::vector<std::shared_ptr<ManagedObject>>> fetchFirstTwoGroupsWithTheirMembers() {
        FetchRequest fewGroups;
        fewGroups.entityName = "Equivalence";
        // With identifiers counted from 1, "less than 3" leaves groups 1 and 2, and the ascending
        // sort fixes their places: callers take position 0 for group 1 and position 1 for group 2.
        fewGroups.predicate = Key("uniqueIdentifier") < std::int64_t(3);
        fewGroups.sortDescriptors = {{"uniqueIdentifier", true}};
        fewGroups.relationshipKeyPathsForPrefetching = {"duplicates"};
        return context->execute(fewGroups);
    }
    std::vector<std::int64_t> identifiers(const std::vector<std::shared_ptr<ManagedObject>>& objects, const char* key) {
        std::vector<std::int64_t> ids;
        // An object without a value is listed as -1, so it shows up as a wrong entry in its place
        // and does not shorten the list.
        for (const auto& o : objects) ids.push_back(o->get<std::int64_t>(key).value_or(-1));
        return ids;
    }

    // Shared by each coordinator that open() makes, so entity pointers taken from the model stay
    // valid when a test reopens the store.
    std::shared_ptr<const Model> model = makeModel();
    // Tests may point url at another file in dir before calling open(); TearDown removes the
    // directory with whatever files were made in it.
    std::filesystem::path dir, url;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(true);
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> context;
};

// A prefetch case: which objects are fetched, and the groups that must come out loaded.
struct PrefetchCase {
    const char* name;
    // No predicate means that every object of the entity is fetched.
    std::optional<Predicate> predicate;
    // In ascending order, as it is compared with a fetch sorted by identifier or with the contents
    // of a std::set.
    std::vector<std::int64_t> expectedGroups;
};

}  // namespace

// Entity names drop the class prefix, and a model's mistakes are reported by finish(), not by the
// calls that describe it. That lets the faulty models below be built in full before they are
// refused.
TEST(ModelTests, EntityNamesComeFromClassNames) {
    EXPECT_EQ(entityNameFromClassName("QNRecentDuplicate"), "RecentDuplicate");
    EXPECT_EQ(entityName<QNDuplicate>(), "Duplicate");
    Model bad("Bad");
    // Attribute names become column names, so finish() has to refuse a name that is not a plain
    // identifier before it can get into a statement.
    bad.entity("Thing").attribute("name; DROP TABLE x", AttributeType::string);
    auto finished = bad.finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_TRUE(isStoreError(finished.error(), StoreErrorCode::invalidModel));
    Model broken("Broken");
    broken.entity("A").toOne("b", "B", "a");
    // The two sides disagree: A.b names a as its inverse, while B.a names "other", which is not b.
    // finish() compares both ends and fails.
    broken.entity("B").toOne("a", "A", "other");
    EXPECT_FALSE(broken.finish().ok());
}

TEST(ModelTests, EachRelationshipHasASlotAmongThoseOfItsOwnKind) {
    const auto model = makeModel();
    struct Case {
        const char* entity;
        const char* relationship;
        std::size_t slot;
    };
    // To-ones and to-manys are numbered apart, each from 0. Equivalence shows it: duplicates is
    // its only to-many and duplicatesMonitorState its only to-one, so both have slot 0, while the
    // two to-ones of Duplicate get 0 and 1.
    const Case cases[] = {
        {"Duplicate", "equivalence", 0},         {"Duplicate", "recentDuplicate", 1},
        {"Equivalence", "duplicates", 0},        {"Equivalence", "duplicatesMonitorState", 0},
        {"DuplicateMonitorState", "recentDuplicates", 0}, {"DuplicateMonitorState", "equivalences", 1},
        {"RecentDuplicate", "duplicate", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + "." + c.relationship);
        const auto* entity = model->findEntity(c.entity);
        ASSERT_NE(entity, nullptr);
        const int index = entity->relationshipIndex(c.relationship);
        // The index is signed, so that an unknown name can be told from a position. It is checked
        // before the cast below, which would turn a negative number into a huge one.
        ASSERT_GE(index, 0);
        EXPECT_EQ(entity->relationshipSlot(static_cast<std::size_t>(index)), c.slot);
    }
    struct Counts {
        const char* entity;
        std::size_t toOnes;
        std::size_t toManys;
    };
    // The counts give the number of slots of each kind, one more than the highest slot in use:
    // Duplicate has to-one slots 0 and 1 and no to-many. RawData covers an entity with no
    // relationship.
    const Counts counts[] = {{"Duplicate", 2, 0}, {"Equivalence", 1, 1}, {"DuplicateMonitorState", 0, 2}, {"RawData", 0, 0}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.entity);
        const auto* entity = model->findEntity(c.entity);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->toOneCount(), c.toOnes);
        EXPECT_EQ(entity->toManyCount(), c.toManys);
    }
}

TEST_F(FetchSaveTest, InsertFetchSaveAndReopenFromDisk) {
    // The names sort against the identifiers: "alpha" belongs to 20 and "beta" to 10. The sorted
    // fetch below must therefore give 20 before 10, which neither insertion order nor identifier
    // order would.
    auto g1 = group(10, "beta");
    auto g2 = group(20, "alpha");
    for (int i = 1; i <= 3; ++i) duplicate(i, g1);
    duplicate(4, g2);
    // The to-many is filled by setting the to-one of each copy, at once and before any save.
    EXPECT_EQ(g1->toMany("duplicates").size(), 3u);
    ASSERT_TRUE(context->save().ok());
    // The save puts a permanent identifier, made from the row's key, in place of the temporary one
    // an inserted object starts with.
    EXPECT_FALSE(g1->objectID().isTemporary());
    EXPECT_FALSE(context->hasChanges());

    open();
    FetchRequest byName;
    byName.entityName = "Equivalence";
    byName.sortDescriptors = {{"lastResortName", true}};
    byName.relationshipKeyPathsForPrefetching = {"duplicates"};
    auto groups = context->execute(byName);
    ASSERT_TRUE(groups.ok());
    EXPECT_EQ(identifiers(*groups, "uniqueIdentifier"), (std::vector<std::int64_t>{20, 10}));
    // Position 1 is "beta", group 10, which owns copies 1 to 3; copy 4 went to the other group and
    // must not be among them.
    auto members = (*groups)[1]->toMany("duplicates");
    EXPECT_EQ(identifiers(members, "identifier"), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(members.front()->isFault());
    EXPECT_EQ(members.front()->get<Bytes>("nodeData"), (Bytes{1, 2, 3, 1}));
    // This compares pointers: the way back from a member has to lead to the very object that was
    // fetched, not to a second object for the same row.
    EXPECT_EQ(members.front()->toOne("equivalence"), (*groups)[1]);
    EXPECT_EQ(members.front()->get<bool>("ignored"), false);  // the default
}

TEST_F(FetchSaveTest, PredicatesSortsLimitsAndOffsets) {
    auto g = group(1, "g");
    for (int i = 1; i <= 6; ++i) {
        auto d = duplicate(i, g);
        // i % 2 is non-zero for 1, 3 and 5, which become "odd"; 2, 4 and 6 become "even".
        d->setValue("privateEquivalenceKind", std::string(i % 2 ? "odd" : "even"));
    }
    ASSERT_TRUE(context->save().ok());

    struct Case {
        const char* name;
        std::optional<Predicate> predicate;
        // The offset skips rows in sorted order before the limit starts to count: offset 3 with
        // limit 2 passes over 1, 2 and 3 and gives 4 and 5. A limit of 0 sets no bound.
        std::size_t limit, offset;
        bool ascending;
        std::vector<std::int64_t> expected;
    };
    // In the and/or/not case the left half gives 3, 5 and 6 (above 2, but not 4) and the right
    // half adds 1. The empty Value in the "in" list matches no copy, as each has an identifier.
    // The nil relationship case would match six copies, and its limit of 1 keeps the first. The
    // in-memory predicate keeps the identifiers divisible by 3.
    std::vector<Case> cases = {
        {"limit 0 is all", std::nullopt, 0, 0, true, {1, 2, 3, 4, 5, 6}},
        {"descending with limit", std::nullopt, 2, 0, false, {6, 5}},
        {"offset", std::nullopt, 2, 3, true, {4, 5}},
        {"equality", Key("privateEquivalenceKind") == makeValue("odd"), 0, 0, true, {1, 3, 5}},
        {"and/or/not", (Key("identifier") > std::int64_t(2) && !(Key("identifier") == std::int64_t(4))) ||
                           Key("identifier") == std::int64_t(1), 0, 0, true, {1, 3, 5, 6}},
        {"in", Key("identifier").in({std::int64_t(2), std::int64_t(5), Value()}), 0, 0, true, {2, 5}},
        {"through to-one", Key("equivalence.uniqueIdentifier") == std::int64_t(1), 0, 0, true, {1, 2, 3, 4, 5, 6}},
        {"through to-one, no match", Key("equivalence.uniqueIdentifier") == std::int64_t(2), 0, 0, true, {}},
        {"related to", Key("equivalence").relatedTo(g->objectID()), 3, 0, true, {1, 2, 3}},
        {"nil relationship", Key("recentDuplicate") == Value(), 1, 0, true, {1}},
        {"in memory", Predicate::inMemory([](const ManagedObject& o) { return o.get<std::int64_t>("identifier").value_or(0) % 3 == 0; }), 0, 0, true, {3, 6}},
        {"begins with", Key("privateEquivalenceKind").beginsWith("ev"), 0, 0, true, {2, 4, 6}},
        {"ends with", Key("privateEquivalenceKind").endsWith("dd"), 0, 0, true, {1, 3, 5}},
    };
    for (const auto& c : cases) {
        FetchRequest request;
        request.entityName = "Duplicate";
        request.predicate = c.predicate;
        request.fetchLimit = c.limit;
        request.fetchOffset = c.offset;
        request.sortDescriptors = {{"identifier", c.ascending}};
        auto result = context->execute(request);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().description();
        EXPECT_EQ(identifiers(*result, "identifier"), c.expected) << c.name;
    }

    FetchRequest toMany;
    toMany.entityName = "Equivalence";
    // A path may also lead through a to-many: it matches an owner one of whose members matches.
    // Copy 4 has one owner, so one group comes back.
    toMany.predicate = Key("duplicates.identifier") == std::int64_t(4);
    auto groups = context->execute(toMany);
    ASSERT_TRUE(groups.ok());
    EXPECT_EQ(groups->size(), 1u);
}

TEST_F(FetchSaveTest, ValuesWithQuotesAndPatternCharactersStayValues) {
    // Holds a single quote, a double quote and a whole statement. The fetch below can find it, and
    // the table still be there, only if the text is stored and compared as a value and never
    // becomes part of the SQL.
    const std::string tricky = "O'Brien\"; DROP TABLE \"Duplicate\"; --";
    group(1, tricky);
    group(2, "100%_done");
    group(3, "100 and more");
    ASSERT_TRUE(context->save().ok());
    open();
    FetchRequest request;
    request.entityName = "Equivalence";
    request.predicate = Key("lastResortName") == Value(tricky);
    auto found = context->execute(request);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front()->get<std::string>("lastResortName"), tricky);

    // As a LIKE pattern, "100%_" would also match "100 and more", because % stands for any run of
    // characters and _ for any single one. Taken literally it fits the name of group 2 alone.
    request.predicate = Key("lastResortName").beginsWith("100%_");
    found = context->execute(request);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(identifiers(*found, "uniqueIdentifier"), (std::vector<std::int64_t>{2}));
    // Of the three names only the first holds a single quote, so one match shows that the quote is
    // searched for as a character.
    request.predicate = Key("lastResortName").contains("'");
    EXPECT_EQ(context->execute(request)->size(), 1u);
}

TEST_F(FetchSaveTest, KeyPathsAreCheckedAgainstTheModel) {
    // Each path fails for its own reason: a name the entity does not have, text that is no name at
    // all, an unknown name after a valid to-one, a step beyond an attribute, and a relationship
    // compared with a number. They share one error code.
    for (const char* path : {"nosuch", "identifier\" OR 1=1 --", "equivalence.nosuch", "identifier.more", "equivalence"}) {
        FetchRequest request;
        request.entityName = "Duplicate";
        request.predicate = Key(path) == std::int64_t(1);
        auto result = context->execute(request);
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_TRUE(isStoreError(result.error(), StoreErrorCode::invalidKeyPath)) << path;
    }
    FetchRequest sorted;
    sorted.entityName = "Duplicate";
    // A sort key is looked up in the model as a whole, so a direction written into it makes it an
    // unknown name; the direction belongs in the flag beside it.
    sorted.sortDescriptors = {{"identifier DESC", true}};
    EXPECT_FALSE(context->execute(sorted).ok());
    // The bad sort key is removed first, so that the next failure can only come from the prefetch
    // path.
    sorted.sortDescriptors = {};
    sorted.relationshipKeyPathsForPrefetching = {"nosuch"};
    group(1, "x");
    auto g = group(1, "x");
    duplicate(1, g);
    EXPECT_FALSE(context->execute(sorted).ok());
    sorted.entityName = "NoEntity";
    EXPECT_FALSE(context->execute(sorted).ok());
}

// Three kinds of unsaved change meet in one context: copy 2 is deleted, copy 3 is inserted and
// copy 1 is renumbered to 7. An ordinary fetch must answer as if they were saved, giving 3 and 7.
TEST_F(FetchSaveTest, FetchesIncludePendingInsertsAndLeaveOutPendingDeletes) {
    auto g = group(1, "g");
    auto kept = duplicate(1, g);
    auto gone = duplicate(2, g);
    ASSERT_TRUE(context->save().ok());
    ASSERT_TRUE(context->deleteObject(gone).ok());
    duplicate(3, g);
    kept->setValue("identifier", std::int64_t(7));

    FetchRequest request;
    request.entityName = "Duplicate";
    request.sortDescriptors = {{"identifier", true}};
    auto all = context->execute(request);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(identifiers(*all, "identifier"), (std::vector<std::int64_t>{3, 7}));
    request.predicate = Key("identifier") == std::int64_t(1);
    EXPECT_TRUE(context->execute(request)->empty());  // the unsaved value counts
    // The row of this copy still holds 1, so only its unsaved 7 can match; the new copy 3 stays
    // below the bound.
    request.predicate = Key("identifier") > std::int64_t(5);
    EXPECT_EQ(context->execute(request)->size(), 1u);
    request.includesPendingChanges = false;
    request.predicate.reset();
    // Without pending changes the rows alone decide what is listed and in which order: stored
    // identifiers 1 and 2, with the inserted 3 left out and the deleted 2 still there. The first
    // row's object is the one held by the context, so it reads 7, and the list is 7, 2 although
    // ascending order was asked.
    EXPECT_EQ(identifiers(*context->execute(request), "identifier"), (std::vector<std::int64_t>{7, 2}));
    // The to-many follows the unsaved state: the copy now numbered 7 and the new copy 3, without
    // the deleted one.
    EXPECT_EQ(g->toMany("duplicates").size(), 2u);
}

// With changes not saved yet, a fetch sorts the objects its rows gave and those changed here
// together: each once, in the order asked, ties in the order of their keys, new objects after
// stored ones, deleted ones left out.
TEST_F(FetchSaveTest, AFetchWithPendingChangesListsEachObjectOnceInTheOrderAsked) {
    using Copies = std::vector<std::shared_ptr<ManagedObject>>;
    struct Case {
        const char* name;
        bool ascending;
        // Given the stored copies of identifiers base+1 … base+4, their group and base; may add one.
        std::function<void(Copies&, const std::shared_ptr<QNEquivalence>&, std::int64_t)> change;
        // Positions 0 to 3 are the stored copies in the order they were made, which is also the
        // order of their keys; 4 is a copy added by the change.
        std::vector<std::size_t> expected;  // positions in the copies
    };
    // Makes a change that gives the copy at position the identifier base + offset. Offset 0 lies
    // before the stored numbers and 5 after them, while 1 to 4 tie with one. Both arguments are
    // captured by value, because the closure is called after renumber has returned.
    const auto renumber = [](std::size_t position, std::int64_t offset) {
        return [position, offset](Copies& copies, const std::shared_ptr<QNEquivalence>&, std::int64_t base) {
            copies[position]->setValue("identifier", base + offset);
        };
    };
    // In the tied case copy 0 takes base+3, the number of copy 2; the lower key wins, which gives
    // 1, 0, 2, 3. The new copy takes base+2, the number of copy 1, and comes right after it. In
    // the descending case copy 0 becomes base+5 and so moves to the front.
    const Case cases[] = {
        {"a change that moves nothing", true, [](Copies& copies, auto&, std::int64_t) { copies[1]->setValue("ignored", true); }, {0, 1, 2, 3}},
        {"a copy moved to the front", true, renumber(3, 0), {3, 0, 1, 2}},
        {"a copy moved to the end", true, renumber(0, 5), {1, 2, 3, 0}},
        {"a copy tied with a later one comes first by its key", true, renumber(0, 3), {1, 0, 2, 3}},
        {"a new copy comes after a stored one of its identifier", true,
         [this](Copies& copies, const std::shared_ptr<QNEquivalence>& g, std::int64_t base) { copies.push_back(duplicate(base + 2, g)); },
         {0, 1, 4, 2, 3}},
        {"a copy deleted", true, [this](Copies& copies, auto&, std::int64_t) { ASSERT_TRUE(context->deleteObject(copies[2]).ok()); }, {0, 1, 3}},
        {"descending, a copy moved to the front", false, renumber(0, 5), {0, 3, 2, 1}},
    };
    std::int64_t base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows of earlier cases stay in the store. Steps of 100 keep the numbers of the cases
        // apart, so the range in the predicate sees only the present case: base 200 covers 200 to
        // 209.
        base += 100;
        auto g = group(base, c.name);
        Copies copies;
        for (std::int64_t i = 1; i <= 4; ++i) copies.push_back(duplicate(base + i, g));
        ASSERT_TRUE(context->save().ok());
        // Made after the save and not saved itself, so that the fetch has to combine stored rows
        // with a pending change.
        c.change(copies, g, base);

        FetchRequest request;
        request.entityName = "Duplicate";
        request.predicate = Key("identifier") >= base && Key("identifier") < base + 10;
        request.sortDescriptors = {{"identifier", c.ascending}};
        auto fetched = context->execute(request);
        ASSERT_TRUE(fetched.ok());
        Copies expected;
        for (auto position : c.expected) expected.push_back(copies[position]);
        // The lists are compared pointer by pointer, so an object listed twice, left out or made
        // anew for a row already held would fail as much as a wrong order.
        EXPECT_EQ(*fetched, expected);
        // Drops the unsaved change. Otherwise the save of the next case would store it.
        context->reset();
    }
}

// The set of changed values is worked out against the last save, whereas the updated mark only
// records that the object was touched. Setting each value back therefore empties the first and
// leaves the second.
TEST_F(FetchSaveTest, ChangedValuesCountFromTheLastSave) {
    auto g = group(1, "first");
    ASSERT_TRUE(context->save().ok());
    EXPECT_TRUE(g->changedValues().empty());
    g->setValue("lastResortName", std::string("second"));
    g->setValue("expanded", true);
    auto changed = g->changedValues();
    // Two entries, because "expanded" was given true where the saved row holds its default, false.
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(std::get<std::string>(changed["lastResortName"]), "second");
    EXPECT_EQ(g->committedValue("lastResortName"), Value(std::string("first")));
    // Equal to the value saved, so the attribute no longer counts as changed, although it was set
    // twice.
    g->setValue("lastResortName", std::string("first"));
    g->setValue("expanded", false);
    EXPECT_TRUE(g->changedValues().empty());
    EXPECT_TRUE(g->isUpdated());  // still reported as touched
    ASSERT_TRUE(context->save().ok());
    duplicate(1, g);
    EXPECT_TRUE(g->changedValues().count("duplicates") == 0);  // held by the duplicate's key
}

// Fetched and refreshed objects answer their committed values from the row they were read from,
// and a change after the read is measured against that row, not against the changed value.
TEST_F(FetchSaveTest, CommittedValuesOfFetchedAndRefreshedObjectsAreTheRowsValues) {
    duplicate(5, group(1, "g"));
    ASSERT_TRUE(context->save().ok());
    // A new context has to read the copy from its row. In the old one, the committed values would
    // be those kept from the insert.
    open();
    FetchRequest request;
    request.entityName = "Duplicate";
    auto fetched = context->execute(request);
    ASSERT_TRUE(fetched.ok());
    ASSERT_EQ(fetched->size(), 1u);
    auto d = fetched->front();
    EXPECT_TRUE(d->changedValues().empty());
    EXPECT_EQ(d->committedValue("nodeData"), Value(Bytes{1, 2, 3, 5}));

    d->setValue("nodeData", Bytes{9});
    d->setValue("identifier", std::int64_t(6));
    auto changed = d->changedValues();
    // Only the two attributes set since the read are listed, while their committed values go on
    // answering with the row's.
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed["nodeData"], Value(Bytes{9}));
    EXPECT_EQ(d->committedValue("nodeData"), Value(Bytes{1, 2, 3, 5}));
    EXPECT_EQ(d->committedValue("identifier"), Value(std::int64_t(5)));
    EXPECT_EQ(d->committedValue("cleanID"), Value(std::int64_t(0)));  // unchanged: the row's

    // The unsaved identifier stays over the reloaded row; the committed one is the row's.
    d->setValue("nodeData", Bytes{1, 2, 3, 5});
    context->refresh(d, true);
    EXPECT_EQ(d->get<std::int64_t>("identifier"), 6);
    EXPECT_EQ(d->committedValue("identifier"), Value(std::int64_t(5)));
    // The bytes were set back to those of the row before the refresh, so the identifier is the one
    // difference left.
    EXPECT_EQ(d->changedValues().size(), 1u);

    ASSERT_TRUE(context->save().ok());
    EXPECT_TRUE(d->changedValues().empty());
    // The save moves the base line: 6 is now the committed value, and the next change is measured
    // against it and no longer against 5.
    EXPECT_EQ(d->committedValue("identifier"), Value(std::int64_t(6)));
    d->setValue("identifier", std::int64_t(7));
    EXPECT_EQ(d->committedValue("identifier"), Value(std::int64_t(6)));
}

TEST_F(FetchSaveTest, DeleteRulesCascadeAndNullify) {
    auto g = group(1, "g");
    auto d1 = duplicate(1, g);
    auto d2 = duplicate(2, g);
    auto recent = context->insertNewObject<QNRecentDuplicate>();
    recent->setToOne("duplicate", d1);
    // Setting the link from the one side also sets the other, here between two to-ones.
    EXPECT_EQ(d1->toOne("recentDuplicate"), recent);
    ASSERT_TRUE(context->save().ok());

    // The deletion works through the relationships at once, without waiting for the save: the
    // copies of the group are deleted with it, while the recent entry, one step further, survives
    // with its link cleared.
    ASSERT_TRUE(context->deleteObject(g).ok());
    EXPECT_TRUE(d1->isDeleted());
    EXPECT_TRUE(d2->isDeleted());
    EXPECT_EQ(recent->toOne("duplicate"), nullptr);
    ASSERT_TRUE(context->save().ok());
    // Until the save a deleted object still belongs to its context. After it the object cannot be
    // used and names no context, though the test still holds a pointer to it.
    EXPECT_FALSE(d1->canBeUsed());
    EXPECT_EQ(d1->managedObjectContext(), nullptr);
    FetchRequest request;
    request.entityName = "Duplicate";
    EXPECT_TRUE(context->execute(request)->empty());
    open();
    request.entityName = "RecentDuplicate";
    auto recents = context->execute(request);
    ASSERT_EQ(recents->size(), 1u);
    // Read from the file again: the cleared link was saved as well, so the entry does not point to
    // a row that is gone.
    EXPECT_EQ(recents->front()->toOne("duplicate"), nullptr);
}

TEST_F(FetchSaveTest, ToManyWithoutInverseAndFetchedProperty) {
    auto state = context->insertNewObject<QNDuplicateMonitorState>();
    auto r1 = context->insertNewObject<QNRecentDuplicate>();
    auto r2 = context->insertNewObject<QNRecentDuplicate>();
    r1->setValue("status", std::int64_t(1));
    r2->setValue("status", std::int64_t(2));
    state->setToMany("recentDuplicates", {r1, r2});
    group(42, "target");
    auto item = context->insertNewObject<QNActivityLogItem>();
    item->setValue("equivalenceIdentifier", std::int64_t(42));
    ASSERT_TRUE(context->save().ok());
    // Both links are already stored here, so the second save has to take a stored link away, not
    // merely leave out one that was never written.
    state->removeFromMany("recentDuplicates", r1);
    ASSERT_TRUE(context->save().ok());

    open();
    FetchRequest request;
    request.entityName = "DuplicateMonitorState";
    request.relationshipKeyPathsForPrefetching = {"recentDuplicates"};
    auto states = context->execute(request);
    ASSERT_EQ(states->size(), 1u);
    // Only the entry with status 2 is still linked; the one with status 1 keeps its own row but is
    // no member any more.
    EXPECT_EQ(identifiers(states->front()->toMany("recentDuplicates"), "status"), (std::vector<std::int64_t>{2}));
    request.entityName = "ActivityLogItem";
    // A path unknown to the fetched entity fails the fetch, so the path meant for the state must
    // not stay in the request when the entity changes.
    request.relationshipKeyPathsForPrefetching.clear();
    auto items = context->execute(request);
    // The item holds no link to the group, just the number 42; the fetched property finds the
    // group whose identifier equals it.
    auto groups = items->front()->fetchedProperty("equivalences");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front()->get<std::string>("lastResortName"), "target");
}

TEST_F(FetchSaveTest, RefreshWithMergeKeepsUnsavedRelationshipEditsOfEitherKind) {
    // A group's to-one follows its to-many, a state has only to-manys, a copy only to-ones: each
    // kind of relationship must keep its own edit wherever it stands among the others.
    auto g = group(1, "g");
    auto d = duplicate(1, g);
    auto before = context->insertNewObject<QNDuplicateMonitorState>();
    auto after = context->insertNewObject<QNDuplicateMonitorState>();
    auto recent = context->insertNewObject<QNRecentDuplicate>();
    // Saved with a first state, so that the later edit replaces a stored link. A refresh that lost
    // the edit would bring "before" back from the row.
    g->setToOne("duplicatesMonitorState", before);
    ASSERT_TRUE(context->save().ok());

    g->setToOne("duplicatesMonitorState", after);
    after->addToMany("recentDuplicates", recent);
    d->setToOne("recentDuplicate", recent);
    // Refreshing with true reads each object from its row again and lays the unsaved edits over
    // it. The three objects cover the mixes of relationship: one of each kind, to-manys only and
    // to-ones only.
    for (const auto& object : std::vector<std::shared_ptr<ManagedObject>>{g, after, d}) context->refresh(object, true);

    EXPECT_EQ(g->toOne("duplicatesMonitorState"), after);
    // This relationship was not edited; it must come back from the store and not be filled with an
    // edit of its neighbour.
    EXPECT_EQ(g->toMany("duplicates"), (std::vector<std::shared_ptr<ManagedObject>>{d}));
    EXPECT_EQ(after->toMany("recentDuplicates"), (std::vector<std::shared_ptr<ManagedObject>>{recent}));
    // The edit was made on the group's to-one; the state's side follows through the inverse, and
    // the old state must have lost the group.
    EXPECT_EQ(after->toMany("equivalences"), (std::vector<std::shared_ptr<ManagedObject>>{g}));
    EXPECT_TRUE(before->toMany("equivalences").empty());
    EXPECT_EQ(d->toOne("equivalence"), g);
    EXPECT_EQ(d->toOne("recentDuplicate"), recent);

    ASSERT_TRUE(context->save().ok());
    open();
    FetchRequest request;
    request.entityName = "Equivalence";
    auto groups = context->execute(request);
    ASSERT_EQ(groups->size(), 1u);
    const auto state = groups->front()->toOne("duplicatesMonitorState");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->toMany("recentDuplicates").size(), 1u);
    const auto copies = groups->front()->toMany("duplicates");
    ASSERT_EQ(copies.size(), 1u);
    // The same stored entry is reached by two ways, through the copy and through the state, and
    // both must give one object.
    EXPECT_EQ(copies.front()->toOne("recentDuplicate"), state->toMany("recentDuplicates").front());
}

// A copy's to-one is read from its row as a key and looked up when first asked for. Whether it was
// looked up before an edit must not change what the edit does: the target read, whether the copy
// tells a change, and the group stored by the next save.
TEST_F(FetchSaveTest, AToOneReadFromItsRowActsTheSameWhetherOrNotItWasLookedUpFirst) {
    struct Case {
        const char* name;
        // An empty optional stands for a copy saved without a group, which lets "no group" be
        // compared like any other result.
        std::optional<std::int64_t> storedGroup;  // the copy's group as saved: 1, 2 or none
        std::function<void(ManagedObject& copy, const std::shared_ptr<ManagedObject>& one, const std::shared_ptr<ManagedObject>& two)> edit;
        std::optional<std::int64_t> expectedGroup;
        // Compares the end state with the saved one, not the number of edits: moving to group 2
        // and back to group 1 leaves the copy unchanged.
        bool changed;
    };
    // Gives null unless exactly one group carries the identifier.
    const auto groupNamed = [&](std::int64_t id) {
        FetchRequest request;
        request.entityName = "Equivalence";
        request.predicate = Key("uniqueIdentifier") == id;
        auto groups = context->execute(request);
        return groups.ok() && groups->size() == 1 ? groups->front() : nullptr;
    };
    const std::vector<Case> cases = {
        {"no edit", 1, [](auto&, auto&, auto&) {}, 1, false},
        {"no edit, stored without a group", std::nullopt, [](auto&, auto&, auto&) {}, std::nullopt, false},
        {"moved to another group", 1, [](auto& copy, auto&, auto& two) { copy.setToOne("equivalence", two); }, 2, true},
        {"taken out of its group", 1, [](auto& copy, auto&, auto&) { copy.setToOne("equivalence", nullptr); }, std::nullopt, true},
        {"set to the group it had", 1, [](auto& copy, auto& one, auto&) { copy.setToOne("equivalence", one); }, 1, false},
        {"moved and moved back", 1,
         [](auto& copy, auto& one, auto& two) {
             copy.setToOne("equivalence", two);
             copy.setToOne("equivalence", one);
         },
         1, false},
        {"put in a group, stored without one", std::nullopt, [](auto& copy, auto&, auto& two) { copy.setToOne("equivalence", two); }, 2, true},
        {"left without a group, stored without one", std::nullopt, [](auto& copy, auto&, auto&) { copy.setToOne("equivalence", nullptr); },
         std::nullopt, false},
        {"another to-one edited", 1,
         [](auto& copy, auto&, auto&) {
             auto* context = copy.managedObjectContext();
             // In this generic lambda the type of copy, and so that of context, is deduced; the
             // word "template" is needed for the angle brackets to be read as template arguments
             // and not as comparisons.
             copy.setToOne("recentDuplicate", context->template insertNewObject<QNRecentDuplicate>());
         },
         1, false},
    };
    // Asking for the to-one is itself the lookup, so before the edit this may be called only in
    // the variant that looks up first.
    const auto groupOf = [](const std::shared_ptr<ManagedObject>& copy) -> std::optional<std::int64_t> {
        auto g = copy->toOne("equivalence");
        if (!g) return std::nullopt;
        return g->get<std::int64_t>("uniqueIdentifier");
    };
    int stores = 0;
    for (const auto& c : cases) {
        for (const bool lookedUpFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (lookedUpFirst ? ", looked up first" : ", not looked up first"));
            // Nine cases run twice make 18 stores, each in a file of its own. Rows of an earlier
            // run would otherwise break the check that the fetch finds exactly one copy.
            url = dir / ("store" + std::to_string(++stores) + ".db");
            open();
            auto one = group(1, "one");
            auto two = group(2, "two");
            // An empty optional equals neither 1 nor 2, so it falls through to the null group.
            duplicate(7, c.storedGroup == 1 ? one : (c.storedGroup == 2 ? two : nullptr));
            ASSERT_TRUE(context->save().ok());
            // Only a copy read in a new context has its to-one as a key; the one inserted above
            // already holds its group.
            open();

            FetchRequest request;
            request.entityName = "Duplicate";
            auto copies = context->execute(request);
            ASSERT_TRUE(copies.ok());
            ASSERT_EQ(copies->size(), 1u);
            const auto copy = copies->front();
            if (lookedUpFirst) {
                EXPECT_EQ(groupOf(copy), c.storedGroup);
            }
            c.edit(*copy, groupNamed(1), groupNamed(2));
            EXPECT_EQ(copy->hasChangedValue("equivalence"), c.changed);
            // The two ways of asking must agree: the question about one name and the list of
            // changes.
            EXPECT_EQ(copy->changedValues().count("equivalence"), c.changed ? 1u : 0u);
            EXPECT_EQ(groupOf(copy), c.expectedGroup);

            ASSERT_TRUE(context->save().ok());
            // After the save the present group is the committed one, so no change is left even in
            // the cases that moved the copy.
            EXPECT_FALSE(copy->hasChangedValue("equivalence"));
            EXPECT_EQ(groupOf(copy), c.expectedGroup);
            open();
            copies = context->execute(request);
            ASSERT_TRUE(copies.ok());
            ASSERT_EQ(copies->size(), 1u);
            // The last word is the file's: the group is read once more in a context that never saw
            // the edit.
            EXPECT_EQ(groupOf(copies->front()), c.expectedGroup);
        }
    }
}

// A context keeps one object for each row. Asking by identifier and fetching both lead to the
// object already held, while a new context makes its own for the same key.
TEST_F(FetchSaveTest, ExistingObjectAndIdentityMap) {
    auto g = group(5, "g");
    ASSERT_TRUE(context->save().ok());
    ObjectID id = g->objectID();
    auto again = context->existingObject(id);
    ASSERT_TRUE(again.ok());
    // Compares pointers; a second object with the same values would fail.
    EXPECT_EQ(*again, g);
    FetchRequest request;
    request.entityName = "Equivalence";
    EXPECT_EQ(context->execute(request)->front(), g);

    open();
    // An identifier put together from the entity and the key alone is enough to find the row, with
    // no object from the old context involved.
    auto reopened = context->existingObject(ObjectID::permanent(*model->findEntity("Equivalence"), id.pk()));
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ((*reopened)->get<std::int64_t>("uniqueIdentifier"), 5);
    // A well-formed identifier without a row is an error result, not a null object inside a
    // successful one.
    auto missing = context->existingObject(ObjectID::permanent(*model->findEntity("Equivalence"), 999));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(isStoreError(missing.error(), StoreErrorCode::objectNotUsable));
    // The std::string is spelled out because any_cast needs the exact type stored; a bare literal
    // would be kept as a pointer to char.
    context->userInfo()["owner"] = std::string("test");
    EXPECT_EQ(std::any_cast<std::string>(context->userInfo()["owner"]), "test");
}

// The flag given to refresh decides what survives. With false the object becomes a fault again and
// loses unsaved changes and transients; with true both are kept. A reset goes further and cuts the
// object off from the context.
TEST_F(FetchSaveTest, RefreshTurnsIntoFaultAndDropsTransients) {
    auto g = group(1, "g");
    auto d = duplicate(1, g);
    ASSERT_TRUE(context->save().ok());
    d->setTransient("viewModel", 7);
    d->setValue("identifier", std::int64_t(99));
    context->refresh(d, false);
    EXPECT_TRUE(d->isFault());
    // The hook has run exactly once for the one turn into a fault.
    EXPECT_EQ(d->faultHookCalls, 1);
    EXPECT_EQ(d->transient("viewModel"), nullptr);
    EXPECT_EQ(d->get<std::int64_t>("identifier"), 1);  // fired from the row, change dropped
    // Reading the identifier was enough to load the object again, so tests that want to know
    // whether a prefetch loaded an object must look at the flag before reading a value.
    EXPECT_FALSE(d->isFault());
    EXPECT_FALSE(context->hasChanges());

    d->setValue("privateEquivalenceKind", std::string("mine"));
    d->setTransient("viewModel", 8);
    d->setTransient("cache", 9);
    context->refresh(d, true);
    EXPECT_EQ(d->get<std::string>("privateEquivalenceKind"), "mine");
    EXPECT_TRUE(context->hasChanges());
    // A refresh that keeps the unsaved changes keeps every transient slot too, each its own.
    ASSERT_NE(d->transient("viewModel"), nullptr);
    ASSERT_NE(d->transient("cache"), nullptr);
    // Each slot must still hold its own number; two slots are used so that a mix-up between them
    // would show.
    EXPECT_EQ(std::any_cast<int>(*d->transient("viewModel")), 8);
    EXPECT_EQ(std::any_cast<int>(*d->transient("cache")), 9);

    context->reset();
    EXPECT_FALSE(d->canBeUsed());
    // An object cut off from its context answers with an empty value, and a write to it does
    // nothing.
    EXPECT_EQ(d->value("identifier"), Value());
    d->setValue("identifier", std::int64_t(3));  // ignored, no crash
    EXPECT_EQ(context->registeredObjectCount(), 0u);
}

// The rows read by the prefetch still place copy 1 in group 1. The context has to apply the
// unsaved move to what the rows say, for the group that loses the copy and for the one that gains
// it.
TEST_F(FetchSaveTest, PrefetchedMembersFollowUnsavedMoves) {
    auto g1 = group(1, "one");
    auto g2 = group(2, "two");
    duplicate(1, g1);
    duplicate(2, g1);
    duplicate(3, g2);
    ASSERT_TRUE(context->save().ok());
    open();

    FetchRequest duplicates;
    duplicates.entityName = "Duplicate";
    duplicates.predicate = Key("identifier") == std::int64_t(1);
    auto moved = context->execute(duplicates)->front();
    FetchRequest second;
    second.entityName = "Equivalence";
    second.predicate = Key("uniqueIdentifier") == std::int64_t(2);
    auto target = context->execute(second)->front();
    moved->setToOne("equivalence", target);  // neither group's members are loaded yet
    // Has no group while the groups are fetched and joins one afterwards, so it tests adding to a
    // to-many that is already loaded.
    auto fresh = context->insertNewObject("Duplicate");
    fresh->setValue("identifier", std::int64_t(4));

    FetchRequest groups;
    groups.entityName = "Equivalence";
    groups.sortDescriptors = {{"uniqueIdentifier", true}};
    groups.relationshipKeyPathsForPrefetching = {"duplicates"};
    auto found = context->execute(groups);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 2u);
    fresh->setToOne("equivalence", (*found)[0]);
    // Sorted here because this test is about which members a group has, not about where a moved or
    // new one stands among them.
    auto sorted = [&](const std::shared_ptr<ManagedObject>& g) {
        auto ids = identifiers(g->toMany("duplicates"), "identifier");
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // Group 1 began with 1 and 2, lost 1 and gained the new 4. Group 2 began with 3 and gained 1.
    EXPECT_EQ(sorted((*found)[0]), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(sorted((*found)[1]), (std::vector<std::int64_t>{1, 3}));
}

TEST_F(FetchSaveTest, PrefetchedMembersOfManyGroupsLoadFaultsAndKeepLoadedMembersAsTheyAre) {
    // More groups and members than one batch holds, so both the owners and the members still to
    // load span batches.
    constexpr std::int64_t kGroups = 700;
    // Gives 2100 copies with identifiers from 10 to 7002.
    insertGroupsOfThreeCopies(kGroups);
    ASSERT_TRUE(context->save().ok());
    open();

    // Some members are loaded before the groups (all of groups 1 to 4, two of group 5), one of
    // them with an unsaved change.
    FetchRequest firsts;
    firsts.entityName = "Duplicate";
    // Below 52 lie the three copies of each of groups 1 to 4, which is 12, and copies 50 and 51 of
    // group 5: 14 in all. Group 5 is thus left partly loaded, with copy 52 still to come.
    firsts.predicate = Predicate::compare("identifier", ComparisonOperator::less, Value(std::int64_t(52)));
    auto early = context->execute(firsts);
    ASSERT_TRUE(early.ok());
    ASSERT_EQ(early->size(), 14u);
    // No sort was asked for, so this counts on rows coming in key order: the first is copy 10,
    // which the end of the test expects as the first member of group 1.
    auto changed = early->front();
    changed->setValue("nodeData", Bytes{9, 9});

    FetchRequest groups;
    groups.entityName = "Equivalence";
    groups.sortDescriptors = {{"uniqueIdentifier", true}};
    groups.relationshipKeyPathsForPrefetching = {"duplicates"};
    auto found = context->execute(groups);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), static_cast<std::size_t>(kGroups));
    for (std::int64_t g = 1; g <= kGroups; ++g) {
        const auto& equivalence = (*found)[static_cast<std::size_t>(g - 1)];
        auto members = equivalence->toMany("duplicates");
        ASSERT_EQ(members.size(), 3u) << g;
        // Looks at the flag before the identifiers are read below, since reading a value loads a
        // fault and would hide a member the prefetch had passed over.
        for (const auto& member : members) EXPECT_FALSE(member->isFault()) << g;  // loaded by the prefetch, not later
        EXPECT_EQ(identifiers(members, "identifier"), (std::vector<std::int64_t>{g * 10, g * 10 + 1, g * 10 + 2})) << g;
        for (const auto& member : members) EXPECT_EQ(member->toOne("equivalence"), equivalence) << g;
        // The last member is looked at because the first one of group 1 had its bytes changed. The
        // expected byte wraps as in the helper: for group 26 the copy is 262 and the byte is 262 -
        // 256 = 6.
        EXPECT_EQ(members.back()->get<Bytes>("nodeData"), (Bytes{1, 2, 3, static_cast<std::uint8_t>(g * 10 + 2)})) << g;
    }
    // The prefetch met this copy's row again and must not have written the stored bytes over the
    // unsaved ones.
    EXPECT_EQ(changed->get<Bytes>("nodeData"), (Bytes{9, 9}));
    EXPECT_EQ((*found)[0]->toMany("duplicates").front(), changed);
}

TEST_F(FetchSaveTest, PrefetchOfSomeOrMostGroupsMakesOnlyTheirMembersInKeyOrder) {
    // Fetching most groups reads the member table in one pass, fewer groups look their members up:
    // either way each group gets exactly its own members, and no object is made for the members of
    // groups left out.
    constexpr std::int64_t kGroups = 6;
    // Inserted highest first, so key order and identifier order differ within a group. A list
    // sorted by identifier would then fail the check below.
    insertGroupsOfThreeCopies(kGroups, true);
    duplicate(99, nullptr);  // a member of no group
    ASSERT_TRUE(context->save().ok());

    const std::vector<PrefetchCase> cases = {
        {"all groups", std::nullopt, {1, 2, 3, 4, 5, 6}},
        {"most groups", Key("uniqueIdentifier") > std::int64_t(2), {3, 4, 5, 6}},
        {"few groups", Key("uniqueIdentifier") < std::int64_t(3), {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        FetchRequest groups;
        groups.entityName = "Equivalence";
        groups.predicate = c.predicate;
        groups.sortDescriptors = {{"uniqueIdentifier", true}};
        groups.relationshipKeyPathsForPrefetching = {"duplicates"};
        auto found = context->execute(groups);
        ASSERT_TRUE(found.ok()) << describe(found.error());
        ASSERT_EQ(identifiers(*found, "uniqueIdentifier"), c.expectedGroups);
        // Four objects for each group, itself and its three copies: 24, 16 and 8 in the three
        // cases. Copy 99 belongs to no group and is never counted, so making an object for it
        // would fail here.
        EXPECT_EQ(context->registeredObjectCount(), c.expectedGroups.size() * 4);
        for (const auto& equivalence : *found) {
            const std::int64_t g = equivalence->get<std::int64_t>("uniqueIdentifier").value_or(0);
            auto members = equivalence->toMany("duplicates");
            for (const auto& member : members) EXPECT_FALSE(member->isFault()) << g;
            // Key order is the order of insertion, which for group 3 is 32, 31, 30.
            EXPECT_EQ(identifiers(members, "identifier"), (std::vector<std::int64_t>{g * 10 + 2, g * 10 + 1, g * 10})) << g;
        }
    }
}

TEST_F(FetchSaveTest, MembersPrefetchedForFewGroupsWakeInKeyOrderWhenTheirGroupsInterleave) {
    // Copies saved one at a time, alternately into two groups: the owner-key index gives them
    // group by group, out of key order, and they still wake in key order, each group with its own
    // members in key order.
    constexpr std::int64_t kGroups = 6;
    std::vector<std::shared_ptr<QNEquivalence>> groups;
    for (std::int64_t g = 1; g <= kGroups; ++g) groups.push_back(group(g, "g" + std::to_string(g)));
    // The groups are saved before any copy, so each of the six saves that follow stores exactly
    // one copy and settles its key.
    ASSERT_TRUE(context->save().ok());
    for (std::int64_t copy = 1; copy <= 6; ++copy) {
        // Even copies go to group 1 and odd ones to group 2. Keys 1 to 6 then belong to groups 2,
        // 1, 2, 1, 2, 1, and neither group's members lie side by side.
        duplicate(copy, groups[copy % 2 == 0 ? 0 : 1]);
        ASSERT_TRUE(context->save().ok());
    }

    open();
    auto found = fetchFirstTwoGroupsWithTheirMembers();
    ASSERT_TRUE(found.ok()) << describe(found.error());
    ASSERT_EQ(identifiers(*found, "uniqueIdentifier"), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(identifiers(found->at(0)->toMany("duplicates"), "identifier"), (std::vector<std::int64_t>{2, 4, 6}));
    EXPECT_EQ(identifiers(found->at(1)->toMany("duplicates"), "identifier"), (std::vector<std::int64_t>{1, 3, 5}));

    std::vector<std::shared_ptr<QNDuplicate>> copies;
    for (const auto& equivalence : *found) {
        // The cast reaches the counters that the test's own class keeps; they are not part of
        // ManagedObject.
        for (const auto& member : equivalence->toMany("duplicates")) copies.push_back(std::dynamic_pointer_cast<QNDuplicate>(member));
    }
    ASSERT_EQ(copies.size(), 6u);
    // Gathered group by group the copies stand as 2, 4, 6, 1, 3, 5. They are put in key order so
    // that each can be compared with the one before it.
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a->objectID().pk() < b->objectID().pk(); });
    std::vector<std::int64_t> identifiersInKeyOrder;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        identifiersInKeyOrder.push_back(copies[i]->get<std::int64_t>("identifier").value_or(-1));
        EXPECT_EQ(copies[i]->awakeCalls, 1) << i;
        if (i > 0) {
            // lastAwakening grows from one key to the next only if the copies woke in key order
            // across both groups. Waking group 1 first would put copy 2 ahead of copy 1.
            EXPECT_LT(copies[i - 1]->lastAwakening, copies[i]->lastAwakening) << i;
        }
    }
    // Saved one at a time, the copies took their keys in the order they were made.
    EXPECT_EQ(identifiersInKeyOrder, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(FetchSaveTest, MembersPrefetchedForFewGroupsAreTheirsWhereverTheirRowsLie) {
    // Members saved with their groups lie side by side and are read by one walk over their keys;
    // members added, moved in or out later, or saved apart from each other, are not all in such a
    // run: each group still gets exactly its own members in key order, each woken once.
    const auto moveCopy = [&](std::int64_t id, std::int64_t toGroup) {
        // The copy and the group come from the current context, so a move can be made after a save
        // without keeping pointers from the layout step.
        auto copy = onlyObjectWith("Duplicate", "identifier", id);
        auto target = onlyGroupWithIdentifier(toGroup);
        ASSERT_TRUE(copy && target);
        copy->setToOne("equivalence", target);
    };
    struct Case {
        const char* name;
        // Builds the rows, saving on the way where later rows must get later keys. The last step
        // is left unsaved for the save that follows the call.
        std::function<void()> layOut;
        std::vector<std::int64_t> firstGroup;
        std::vector<std::int64_t> secondGroup;
    };
    constexpr std::int64_t kGroups = 10;
    const std::vector<Case> cases = {
        {"saved group by group", [&] { insertGroupsOfThreeCopies(kGroups); }, {10, 11, 12}, {20, 21, 22}},
        {"a copy added to the first group later",
         [&] {
             insertGroupsOfThreeCopies(kGroups);
             // This save comes first, so the 30 copies have their keys before copy 13 is made.
             // Copy 13 then lies behind the copies of all the other groups, far from the rest of
             // group 1.
             ASSERT_TRUE(context->save().ok());
             duplicate(13, onlyGroupWithIdentifier(1));
         },
         {10, 11, 12, 13},
         {20, 21, 22}},
        {"a copy of a later group moved into the second",
         [&] {
             insertGroupsOfThreeCopies(kGroups);
             ASSERT_TRUE(context->save().ok());
             // Copy 51 belongs to group 5 and keeps its key when it moves, so it follows 20, 21
             // and 22 in key order with the copies of groups 3 and 4 in between.
             moveCopy(51, 2);
         },
         {10, 11, 12},
         {20, 21, 22, 51}},
        {"a copy moved out of the first group",
         [&] {
             insertGroupsOfThreeCopies(kGroups);
             ASSERT_TRUE(context->save().ok());
             // Takes out the middle copy, which leaves a key between 10 and 12 that now belongs to
             // another group. Reading by a range of keys alone would bring it in.
             moveCopy(11, 7);
         },
         {10, 12},
         {20, 21, 22}},
        {"copies saved apart from the others of their group",
         [&] {
             std::vector<std::shared_ptr<QNEquivalence>> groups;
             for (std::int64_t g = 1; g <= kGroups; ++g) groups.push_back(group(g, "g" + std::to_string(g)));
             for (std::int64_t round = 0; round < 3; ++round) {
                 // Each round adds one copy to each group, so the order is 10, 20, 30 and so on up
                 // to 100, then 11, 21. Members of one group are ten copies apart.
                 for (std::int64_t g = 1; g <= kGroups; ++g) duplicate(g * 10 + round, groups[static_cast<std::size_t>(g - 1)]);
             }
         },
         {10, 11, 12},
         {20, 21, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use the same url, so the directory is emptied between them, after the context
        // and coordinator that use the file have been let go.
        context.reset();
        coordinator.reset();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        open();
        c.layOut();
        ASSERT_TRUE(context->save().ok());

        open();
        auto found = fetchFirstTwoGroupsWithTheirMembers();
        ASSERT_TRUE(found.ok()) << describe(found.error());
        ASSERT_EQ(identifiers(*found, "uniqueIdentifier"), (std::vector<std::int64_t>{1, 2}));
        // Two groups and their members, nothing else. With copy 13 added that is 2 + 4 + 3 = 9;
        // with copy 11 moved away it is 2 + 2 + 3 = 7.
        EXPECT_EQ(context->registeredObjectCount(), 2 + c.firstGroup.size() + c.secondGroup.size());
        const std::vector<std::int64_t>* expected[] = {&c.firstGroup, &c.secondGroup};
        for (std::size_t g = 0; g < 2; ++g) {
            const auto members = found->at(g)->toMany("duplicates");
            EXPECT_EQ(identifiers(members, "identifier"), *expected[g]) << g;
            for (const auto& member : members) {
                EXPECT_FALSE(member->isFault()) << g;  // loaded by the prefetch, not later
                // A member read both in a walk over keys and by its owner would risk being woken
                // twice; one call shows that it was set up once.
                EXPECT_EQ(std::dynamic_pointer_cast<QNDuplicate>(member)->awakeCalls, 1) << g;
            }
        }
    }
}

TEST_F(FetchSaveTest, PrefetchOfTheGroupsOfSomeOrMostCopiesLoadsExactlyTheirGroups) {
    // The groups of copies reaching most groups are read in one pass over the group table, those of
    // fewer copies looked up by key: either way each copy reaches its own group, loaded, a group
    // loaded before keeps its unsaved change, and no object is made for a group no copy reaches.
    constexpr std::int64_t kGroups = 6;
    insertGroupsOfThreeCopies(kGroups);
    duplicate(99, nullptr);  // a copy of no group
    ASSERT_TRUE(context->save().ok());

    // Above 25 are the copies of groups 3 to 6, from 30 on, and copy 99; below 25 are 10 to 12 and
    // 20 to 22. No copy is numbered 25, so the bound parts whole groups.
    const std::vector<PrefetchCase> cases = {
        {"all copies", std::nullopt, {1, 2, 3, 4, 5, 6}},
        {"copies of most groups", Key("identifier") > std::int64_t(25), {3, 4, 5, 6}},
        {"copies of few groups", Key("identifier") < std::int64_t(25), {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        FetchRequest firstGroup;
        firstGroup.entityName = "Equivalence";
        // Takes a group that the copies of this case do reach, 1 or 3, so that the prefetch comes
        // upon an object already loaded and changed.
        firstGroup.predicate = Key("uniqueIdentifier") == std::int64_t(c.expectedGroups.front());
        auto early = context->execute(firstGroup);
        ASSERT_TRUE(early.ok());
        ASSERT_EQ(early->size(), 1u);
        early->front()->setValue("lastResortName", std::string("renamed"));

        FetchRequest copies;
        copies.entityName = "Duplicate";
        copies.predicate = c.predicate;
        copies.relationshipKeyPathsForPrefetching = {"equivalence"};
        auto found = context->execute(copies);
        ASSERT_TRUE(found.ok()) << describe(found.error());
        // Several copies reach the same group. The set keeps each once and in ascending order, as
        // expectedGroups lists them.
        std::set<std::int64_t> reached;
        for (const auto& copy : *found) {
            const std::int64_t identifier = copy->get<std::int64_t>("identifier").value_or(0);
            auto equivalence = copy->toOne("equivalence");
            // Belongs to no group, so it is passed over before the division below, which would
            // name a group 9 that was never made. It turns up in the first two cases only.
            if (identifier == 99) {
                EXPECT_FALSE(equivalence);
                continue;
            }
            ASSERT_TRUE(equivalence) << identifier;
            EXPECT_FALSE(equivalence->isFault()) << identifier;  // loaded by the prefetch, not later
            // Copies are numbered from ten times their group, so dividing by ten gives the group
            // back: 52 / 10 is 5.
            EXPECT_EQ(equivalence->get<std::int64_t>("uniqueIdentifier").value_or(0), identifier / 10) << identifier;
            reached.insert(identifier / 10);
        }
        EXPECT_EQ(std::vector<std::int64_t>(reached.begin(), reached.end()), c.expectedGroups);
        // The row still holds the old name; the prefetch must have left the loaded group alone.
        EXPECT_EQ(early->front()->get<std::string>("lastResortName"), std::optional<std::string>("renamed"));
        // For the copies of most groups this is 13 copies, with 99 among them, and 4 groups: 17. A
        // group left out that still got an object would raise the number.
        EXPECT_EQ(context->registeredObjectCount(), found->size() + c.expectedGroups.size());
    }
}

TEST_F(FetchSaveTest, MembersPrefetchedThroughTheirGroupsAreTheSameWhateverWasFetched) {
    // A few groups' members are read either for the groups fetched or for copies fetched and their
    // groups (the fetched copies then among the members, loaded already, one with an unsaved
    // change): each group gets exactly its members in key order, loaded, and a loaded member is
    // left as it is.
    constexpr std::int64_t kGroups = 6;
    insertGroupsOfThreeCopies(kGroups, true);
    duplicate(99, nullptr);  // a member of no group
    ASSERT_TRUE(context->save().ok());

    struct Case {
        const char* name;
        const char* entity;
        Predicate predicate;
        // The two-step path goes from the copies to their groups and from there to all members of
        // these groups, including members that the predicate did not fetch.
        const char* keyPath;
    };
    // The last case fetches one copy from each group, 10 and 22. The other four members can then
    // come only through the second step of the path.
    const std::vector<Case> cases = {
        {"groups", "Equivalence", Key("uniqueIdentifier") < std::int64_t(3), "duplicates"},
        {"copies", "Duplicate", Key("identifier") < std::int64_t(25), "equivalence.duplicates"},
        {"some copies of each group", "Duplicate", Key("identifier") == std::int64_t(10) || Key("identifier") == std::int64_t(22),
         "equivalence.duplicates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        FetchRequest firstCopy;
        firstCopy.entityName = "Duplicate";
        firstCopy.predicate = Key("identifier") == std::int64_t(10);
        auto early = context->execute(firstCopy);
        ASSERT_TRUE(early.ok());
        ASSERT_EQ(early->size(), 1u);
        auto changed = early->front();
        // Copy 10 is loaded and changed before the request, and it is a member of group 1 in each
        // case, so its row is met again while the members are read.
        changed->setValue("nodeData", Bytes{9, 9});

        FetchRequest request;
        request.entityName = c.entity;
        request.predicate = c.predicate;
        request.relationshipKeyPathsForPrefetching = {c.keyPath};
        auto found = context->execute(request);
        ASSERT_TRUE(found.ok()) << describe(found.error());
        ASSERT_FALSE(found->empty());
        // The same 8 objects in each case: the copies fetched directly must be recognised among
        // the members and not made a second time. This is checked before the loop, whose lookups
        // could load a group that the prefetch had passed over.
        EXPECT_EQ(context->registeredObjectCount(), 2u * 4) << "groups 1 and 2 with their members, nothing else";
        for (std::int64_t g = 1; g <= 2; ++g) {
            const auto equivalence = onlyGroupWithIdentifier(g);
            ASSERT_TRUE(equivalence);
            auto members = equivalence->toMany("duplicates");
            for (const auto& member : members) {
                EXPECT_FALSE(member->isFault()) << g;  // loaded by the prefetch, not later
                EXPECT_EQ(member->toOne("equivalence"), equivalence) << g;
            }
            EXPECT_EQ(identifiers(members, "identifier"), (std::vector<std::int64_t>{g * 10 + 2, g * 10 + 1, g * 10})) << g;
        }
        EXPECT_EQ(changed->get<Bytes>("nodeData"), (Bytes{9, 9}));
        // Counted again after the groups and members have been walked: finding them needed no
        // further object.
        EXPECT_EQ(context->registeredObjectCount(), 2u * 4);
    }
}

TEST_F(FetchSaveTest, GroupsAndMembersReadByKeyAreThoseOfExactlyTheKeysWhetherOrNotTheyRun) {
    // Groups 1…6 saved one at a time, so that a group's key is its identifier and the copies of
    // group g have keys 3g-2…3g; an unsaved deletion is dropped with its context by the next case. Keys that follow each other are read as a range, others one by
    // one: either way exactly the groups named come, in key order, each with exactly its members.
    constexpr std::int64_t kGroups = 6;
    for (std::int64_t g = 1; g <= kGroups; ++g) {
        auto equivalence = group(g, "g" + std::to_string(g));
        for (std::int64_t i = 0; i < 3; ++i) duplicate(g * 10 + i, equivalence);
        ASSERT_TRUE(context->save().ok());
        // The table below writes keys as plain numbers, so it depends on a group's key being equal
        // to its identifier. The test stops here if the store gives keys in another way.
        ASSERT_EQ(equivalence->objectID().pk(), g);
    }
    const auto* groups = model->findEntity("Equivalence");
    const auto* copies = model->findEntity("Duplicate");
    ASSERT_TRUE(groups && copies);
    struct Case {
        const char* name;
        std::vector<ObjectID> ids;
        std::int64_t deletedBefore;     // a group deleted and saved before the read; 0: none
        std::int64_t deletedUnsaved;    // a group deleted in the reading context, not saved; 0: none
        bool newestFirst;               // fetched in descending identifier order (owners then run backwards)
        std::vector<std::int64_t> expected;
    };
    // Builds identifiers from numbers without asking the store, so a case can name a row that does
    // not exist, such as 7.
    auto keys = [&](std::vector<std::int64_t> pks) {
        std::vector<ObjectID> ids;
        for (auto pk : pks) ids.push_back(ObjectID::permanent(*groups, pk));
        return ids;
    };
    // Adds the identifier of a copy. Its key 3 would continue the run 1, 2, but it is a key of
    // another entity, and taking it for a group would wrongly fetch group 3.
    auto withCopyKey = [&](std::vector<ObjectID> ids, std::int64_t pk) {
        ids.push_back(ObjectID::permanent(*copies, pk));
        return ids;
    };
    // What is asked for is a set: keys given backwards or twice still give each group once and in
    // key order, and a key without a row gives nothing. Only the sort asked for in the
    // newest-first case turns the order round.
    const std::vector<Case> cases = {
        {"a run", keys({2, 3, 4}), 0, 0, false, {2, 3, 4}},
        {"one key", keys({5}), 0, 0, false, {5}},
        {"every key", keys({1, 2, 3, 4, 5, 6}), 0, 0, false, {1, 2, 3, 4, 5, 6}},
        {"a gap", keys({1, 3, 4}), 0, 0, false, {1, 3, 4}},
        {"a run given backwards", keys({4, 3, 2}), 0, 0, false, {2, 3, 4}},
        {"a repeated key", keys({2, 3, 3, 4}), 0, 0, false, {2, 3, 4}},
        {"a run fetched newest first", keys({2, 3, 4}), 0, 0, true, {4, 3, 2}},
        {"a run over a group deleted unsaved", keys({2, 3, 4}), 0, 3, false, {2, 4}},
        {"a key beyond the largest", keys({5, 6, 7}), 0, 0, false, {5, 6}},
        {"the next key of another entity", withCopyKey(keys({1, 2}), 3), 0, 0, false, {1, 2}},
        // Last: the deletion stays saved for the cases after it.
        {"a run over a group deleted before", keys({2, 3, 4}), 3, 0, false, {2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        auto fetchGroup = [&](std::int64_t g) {
            FetchRequest one;
            one.entityName = "Equivalence";
            one.predicate = Key("uniqueIdentifier") == g;
            auto found = context->execute(one);
            return found.ok() && found->size() == 1 ? found->front() : nullptr;
        };
        if (c.deletedBefore) {
            auto gone = fetchGroup(c.deletedBefore);
            ASSERT_TRUE(gone);
            ASSERT_TRUE(context->deleteObject(gone).ok());
            ASSERT_TRUE(context->save().ok());
            // The deletion is in the file now, and the context that made it is replaced, so the
            // reading context knows nothing of group 3 and finds a gap in the run.
            open();
        }
        if (c.deletedUnsaved) {
            auto gone = fetchGroup(c.deletedUnsaved);
            ASSERT_TRUE(gone);
            // Left unsaved, so the row is still in the file and a range over 2 to 4 reads it; the
            // context has to leave it out.
            ASSERT_TRUE(context->deleteObject(gone).ok());
        }
        // Taken after the preparations, so that the difference later on is due to the read alone.
        const std::size_t objectsBefore = context->registeredObjectCount();
        FetchRequest request;
        request.entityName = "Equivalence";
        request.predicate = Predicate::selfIn(c.ids);
        if (c.newestFirst) request.sortDescriptors = {{"uniqueIdentifier", false}};
        request.relationshipKeyPathsForPrefetching = {"duplicates"};
        auto found = context->execute(request);
        ASSERT_TRUE(found.ok()) << describe(found.error());
        EXPECT_EQ(identifiers(*found, "uniqueIdentifier"), c.expected);
        for (const auto& equivalence : *found) {
            const std::int64_t g = equivalence->get<std::int64_t>("uniqueIdentifier").value_or(0);
            auto members = equivalence->toMany("duplicates");
            for (const auto& member : members) EXPECT_FALSE(member->isFault()) << g;
            EXPECT_EQ(identifiers(members, "identifier"), (std::vector<std::int64_t>{g * 10, g * 10 + 1, g * 10 + 2})) << g;
        }
        if (!c.deletedUnsaved) {
            // Each group found brings itself and three copies: the run 2, 3, 4 adds 12 objects,
            // and keys 5, 6, 7 add 8, since 7 has no row.
            EXPECT_EQ(context->registeredObjectCount(), objectsBefore + c.expected.size() * 4) << "nothing of other groups is made";
        }
    }
}

TEST_F(FetchSaveTest, StoredObjectIDsFollowThePredicateAndOrderAndLeaveOutUnsavedObjects) {
    // Group 1 is named "g4" and group 4 "g1", so an order by name cannot be mistaken for an order
    // by key.
    for (std::int64_t g = 1; g <= 4; ++g) group(g, "g" + std::to_string(5 - g));  // names sort the other way round
    ASSERT_TRUE(context->save().ok());
    std::vector<ObjectID> permanent;
    FetchRequest inKeyOrder;
    inKeyOrder.entityName = "Equivalence";
    auto all = context->execute(inKeyOrder);
    ASSERT_TRUE(all.ok());
    // Collected before the unsaved group is made, so the list holds the four permanent identifiers
    // only.
    for (const auto& g : *all) permanent.push_back(g->objectID());
    group(9, "unsaved");

    auto ids = context->fetchStoredObjectIDs(inKeyOrder);
    ASSERT_TRUE(ids.ok());
    EXPECT_EQ(*ids, permanent);
    // Four saved groups, loaded by the fetch above, and the unsaved one make 5. Listing
    // identifiers has added none.
    EXPECT_EQ(context->registeredObjectCount(), 5u) << "no object is made";

    FetchRequest someByName = inKeyOrder;
    someByName.predicate = Key("uniqueIdentifier") > std::int64_t(2);
    someByName.sortDescriptors = {{"lastResortName", true}};
    ids = context->fetchStoredObjectIDs(someByName);
    ASSERT_TRUE(ids.ok());
    // Groups 3 and 4 pass the predicate. Their names are "g2" and "g1", so group 4, at position 3,
    // comes first.
    EXPECT_EQ(*ids, (std::vector<ObjectID>{permanent[3], permanent[2]}));

    // An in-memory predicate has to be given an object, and this call makes none, so it reports an
    // error and does not ignore the condition.
    someByName.predicate = Predicate::inMemory([](const ManagedObject&) { return true; });
    EXPECT_FALSE(context->fetchStoredObjectIDs(someByName).ok());
}

TEST_F(FetchSaveTest, StoredObjectIDsComeInKeyOrderWhenAnIndexReadsThemInAnotherOrder) {
    // An index on the identifier, as the application's model adds, saved one at a time, highest
    // identifier first: the index holds the keys the other way round, and it is the cheaper place
    // to read keys from than the rows.
    ASSERT_TRUE(coordinator->withConnection([](SqlConnection& connection) {
        // The table and its columns have the names of the entity and its attributes. The index
        // exists before any row, so each save below also writes to it.
        return connection.execute("CREATE INDEX \"Equivalence_uniqueIdentifier\" ON \"Equivalence\" (\"uniqueIdentifier\")");
    }).ok());
    std::vector<ObjectID> savedInKeyOrder;
    // Counts down while the keys count up, so position 0 holds identifier 5 and position 4
    // identifier 1.
    for (std::int64_t identifier = 5; identifier >= 1; --identifier) {
        auto g = group(identifier, "g" + std::to_string(identifier));
        ASSERT_TRUE(context->save().ok());
        savedInKeyOrder.push_back(g->objectID());
    }
    // Checks the premise of the rest: the list stands for key order only if later saves got higher
    // keys.
    ASSERT_TRUE(std::is_sorted(savedInKeyOrder.begin(), savedInKeyOrder.end(),
                               [](const ObjectID& a, const ObjectID& b) { return a.pk() < b.pk(); }));
    FetchRequest byIdentifier;
    byIdentifier.entityName = "Equivalence";
    byIdentifier.sortDescriptors = {{"uniqueIdentifier", true}};
    std::vector<ObjectID> inKeyOrderReversed(savedInKeyOrder.rbegin(), savedInKeyOrder.rend());
    auto ids = context->fetchStoredObjectIDs(byIdentifier);
    ASSERT_TRUE(ids.ok());
    // Asked for by identifier, the list is the reverse of key order, which proves that the two
    // orders differ here and that the next checks can tell them apart.
    ASSERT_EQ(*ids, inKeyOrderReversed);

    FetchRequest inKeyOrder;
    inKeyOrder.entityName = "Equivalence";
    ids = context->fetchStoredObjectIDs(inKeyOrder);
    ASSERT_TRUE(ids.ok());
    // Without a sort descriptor the result is in key order, even where the index would give the
    // keys from identifier 1 upwards.
    EXPECT_EQ(*ids, savedInKeyOrder);
    inKeyOrder.predicate = Key("uniqueIdentifier") < std::int64_t(4);
    ids = context->fetchStoredObjectIDs(inKeyOrder);
    ASSERT_TRUE(ids.ok());
    // Identifiers below 4 are 3, 2 and 1, at positions 2, 3 and 4. A condition on the indexed
    // column makes reading through the index likelier still, and key order must hold all the same.
    EXPECT_EQ(*ids, (std::vector<ObjectID>{savedInKeyOrder[2], savedInKeyOrder[3], savedInKeyOrder[4]}));
}

TEST_F(FetchSaveTest, StoredKeysListedAPartAtATimeComeOnceEachInKeyOrder) {
    // Groups 1…`groups`, each saved on its own so that keys follow identifiers, then `deleted`
    // removed; the saved keys are listed a part at a time, each part after the last key of the one
    // before, up to the largest key, until a part comes back empty.
    struct Case {
        const char* name;
        std::int64_t groups;
        std::vector<std::int64_t> deleted;
        std::size_t limit;
        std::vector<std::vector<std::int64_t>> parts;
    };
    // With 2, 3, 4 and 8 deleted out of nine, the keys 1, 5, 6, 7, 9 remain; the limit counts rows
    // and not key numbers, so the parts are 1 and 5, then 6 and 7, then 9. With the largest
    // deleted, the listing ends at the largest one left.
    const std::vector<Case> cases = {
        {"no rows", 0, {}, 3, {}},
        {"one row", 1, {}, 3, {{1}}},
        {"fewer rows than a part", 2, {}, 3, {{1, 2}}},
        {"an exact multiple of a part", 6, {}, 3, {{1, 2, 3}, {4, 5, 6}}},
        {"one more than a multiple", 7, {}, 3, {{1, 2, 3}, {4, 5, 6}, {7}}},
        {"parts of one key", 3, {}, 1, {{1}, {2}, {3}}},
        {"a limit of zero read as one", 2, {}, 0, {{1}, {2}}},
        {"keys with gaps", 9, {2, 3, 4, 8}, 2, {{1, 5}, {6, 7}, {9}}},
        {"the first and largest keys deleted", 5, {1, 5}, 2, {{2, 3}, {4}}},
        {"every row deleted", 3, {1, 2, 3}, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file for each case, named after it, so that keys start from 1 again and match the
        // identifiers in the table.
        url = dir / (std::string(c.name) + ".db");
        open();
        std::map<std::int64_t, std::int64_t> identifierOfKey;
        // Keeps the saved objects at hand, so that deleting them needs no fetch.
        std::map<std::int64_t, std::shared_ptr<QNEquivalence>> groupOfIdentifier;
        for (std::int64_t g = 1; g <= c.groups; ++g) {
            auto saved = group(g, "g" + std::to_string(g));
            ASSERT_TRUE(context->save().ok());
            identifierOfKey[saved->objectID().pk()] = g;
            groupOfIdentifier[g] = saved;
        }
        for (std::int64_t g : c.deleted) ASSERT_TRUE(context->deleteObject(groupOfIdentifier[g]).ok());
        ASSERT_TRUE(context->save().ok());
        const std::size_t objectsBefore = context->registeredObjectCount();

        auto last = context->largestStoredKey("Equivalence");
        // An empty table is no error either: the cases without rows get a bound that the listing
        // can use, and their first part is empty.
        ASSERT_TRUE(last.ok()) << describe(last.error());
        std::vector<std::vector<std::int64_t>> parts;
        // The lower bound is left out of the range and the keys begin at 1, so 0 starts before the
        // first row.
        std::int64_t after = 0;
        for (;;) {
            auto part = context->fetchStoredObjectIDsInKeyRange("Equivalence", after, *last, c.limit);
            ASSERT_TRUE(part.ok()) << describe(part.error());
            if (part->empty()) break;
            // A part that is not empty moves on by at least one row, so there can be no more parts
            // than groups. Without this check a listing that gave the same part again would never
            // end.
            ASSERT_LE(parts.size(), static_cast<std::size_t>(c.groups)) << "the listing does not move on";
            std::vector<std::int64_t> identifiers;
            // A key that was never saved by this case is listed as -1 and so fails the comparison.
            for (const auto& id : *part) identifiers.push_back(identifierOfKey.count(id.pk()) ? identifierOfKey[id.pk()] : -1);
            parts.push_back(identifiers);
            // The last key of this part is the excluded lower bound of the next, so no row comes
            // twice and none between the parts is passed over.
            after = part->back().pk();
        }
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(context->registeredObjectCount(), objectsBefore) << "no object is made";
    }
}

TEST_F(FetchSaveTest, StoredRowsReadAPartAtATimeComeOnceEachInKeyOrderWithTheirMembers) {
    // Groups 1…`groups`, each with copy g*10 and saved on its own so that keys follow identifiers,
    // then `deleted` removed and saved, and `deletedUnsaved` removed but not saved; the saved rows
    // are read a part at a time with their copies, each part after the last key the one before
    // read, up to the largest key, until a part reads no row.
    struct Case {
        const char* name;
        std::int64_t groups;
        std::vector<std::int64_t> deleted;
        std::vector<std::int64_t> deletedUnsaved;
        std::size_t limit;
        std::vector<std::vector<std::int64_t>> parts;
    };
    // The limit counts the rows read, before unsaved deletions are taken out. With 2 and 5 deleted
    // unsaved, the rows 1 and 2 give only 1, the rows 3 and 4 give both, and row 5 gives an empty
    // part. An empty part therefore does not mean the end.
    const std::vector<Case> cases = {
        {"no rows", 0, {}, {}, 3, {}},
        {"one row", 1, {}, {}, 3, {{1}}},
        {"fewer rows than a part", 2, {}, {}, 3, {{1, 2}}},
        {"an exact multiple of a part", 6, {}, {}, 3, {{1, 2, 3}, {4, 5, 6}}},
        {"one more than a multiple", 7, {}, {}, 3, {{1, 2, 3}, {4, 5, 6}, {7}}},
        {"parts of one key", 3, {}, {}, 1, {{1}, {2}, {3}}},
        {"a limit of zero read as one", 2, {}, {}, 0, {{1}, {2}}},
        {"keys with gaps", 9, {2, 3, 4, 8}, {}, 2, {{1, 5}, {6, 7}, {9}}},
        {"the first and largest keys deleted", 5, {1, 5}, {}, 2, {{2, 3}, {4}}},
        {"every row deleted", 3, {1, 2, 3}, {}, 2, {}},
        {"unsaved deletions left out of their parts", 5, {}, {2, 5}, 2, {{1}, {3, 4}, {}}},
        {"a part of unsaved deletions only is read past", 6, {}, {3, 4}, 2, {{1, 2}, {}, {5, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        url = dir / (std::string(c.name) + ".db");
        open();
        for (std::int64_t g = 1; g <= c.groups; ++g) {
            duplicate(g * 10, group(g, "g" + std::to_string(g)));
            ASSERT_TRUE(context->save().ok());
        }
        FetchRequest everyGroup;
        everyGroup.entityName = "Equivalence";
        auto groups = context->execute(everyGroup);
        ASSERT_TRUE(groups.ok());
        // Keys are turned back into identifiers through this map, filled from the first context;
        // it holds plain numbers and so stays usable after the store is reopened.
        std::map<std::int64_t, std::int64_t> identifierOfKey;
        std::map<std::int64_t, std::shared_ptr<ManagedObject>> groupOfIdentifier;
        for (const auto& g : *groups) {
            identifierOfKey[g->objectID().pk()] = *g->get<std::int64_t>("uniqueIdentifier");
            groupOfIdentifier[*g->get<std::int64_t>("uniqueIdentifier")] = g;
        }
        for (std::int64_t g : c.deleted) ASSERT_TRUE(context->deleteObject(groupOfIdentifier[g]).ok());
        ASSERT_TRUE(context->save().ok());
        // Lets go of the pointers to the old context's objects before that context is replaced.
        groups->clear();
        groupOfIdentifier.clear();
        // A new context, where only the groups deleted without saving are loaded.
        open();
        for (std::int64_t g : c.deletedUnsaved) {
            auto doomed = onlyGroupWithIdentifier(g);
            ASSERT_TRUE(doomed);
            ASSERT_TRUE(context->deleteObject(doomed).ok());
        }

        auto last = context->largestStoredKey("Equivalence");
        ASSERT_TRUE(last.ok()) << describe(last.error());
        std::vector<std::vector<std::int64_t>> parts;
        std::int64_t after = 0;
        for (;;) {
            // Counted anew for each part, so that each part is held to its own additions. Groups
            // deleted without saving are registered already, and reading past their rows must not
            // add their copies.
            const std::size_t objectsBefore = context->registeredObjectCount();
            auto part = context->fetchStoredInKeyRange("Equivalence", after, *last, c.limit, {"duplicates"});
            ASSERT_TRUE(part.ok()) << describe(part.error());
            EXPECT_EQ(context->registeredObjectCount(), objectsBefore + 2 * part->objects.size()) << "each group with its copy";
            // The end is known by the last key standing still, not by an empty list, since a part
            // made up of unsaved deletions is empty although it read rows.
            if (part->lastKeyRead == after) {
                EXPECT_TRUE(part->objects.empty());
                break;
            }
            ASSERT_GT(part->lastKeyRead, after) << "the reading moves on";
            // Bounds the loop should the reading never come to an end: each part reads at least
            // one row, so the parts cannot outnumber the groups.
            ASSERT_LE(parts.size(), static_cast<std::size_t>(c.groups)) << "the reading ends";
            std::vector<std::int64_t> partIdentifiers;
            for (const auto& g : part->objects) {
                EXPECT_FALSE(g->isFault());
                // The last key read may lie beyond the last object listed, when the row with that
                // key was deleted without saving, but never before it.
                EXPECT_LE(g->objectID().pk(), part->lastKeyRead);
                const std::int64_t identifier = identifierOfKey.count(g->objectID().pk()) ? identifierOfKey[g->objectID().pk()] : -1;
                partIdentifiers.push_back(identifier);
                // The copy of group 4 is 40. An unknown key would give -1 and so ask for a copy
                // -10 that does not exist.
                EXPECT_EQ(identifiers(g->toMany("duplicates"), "identifier"), (std::vector<std::int64_t>{identifier * 10}));
            }
            parts.push_back(partIdentifiers);
            after = part->lastKeyRead;
        }
        EXPECT_EQ(parts, c.parts);
    }
}

TEST_F(FetchSaveTest, AKeyRangeReadInPartsLeavesOutRowsDeletedOrSavedMeanwhileAfterItsLastKey) {
    std::vector<std::shared_ptr<QNEquivalence>> groups;
    for (std::int64_t g = 1; g <= 6; ++g) {
        groups.push_back(group(g, "g" + std::to_string(g)));
        ASSERT_TRUE(context->save().ok());
    }
    // Counts from 0, so key(0) is the key of group 1 and key(5) that of group 6.
    auto key = [&](std::size_t index) { return groups[index]->objectID(); };
    auto keysOf = [](const ManagedObjectContext::StoredKeyRangePart& part) {
        std::vector<ObjectID> keys;
        for (const auto& object : part.objects) keys.push_back(object->objectID());
        return keys;
    };
    auto last = context->largestStoredKey("Equivalence");
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(*last, key(5).pk());

    auto part = context->fetchStoredInKeyRange("Equivalence", 0, *last, 2);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(keysOf(*part), (std::vector<ObjectID>{key(0), key(1)}));
    EXPECT_EQ(part->lastKeyRead, key(1).pk());
    EXPECT_EQ(part->objects.front(), groups[0]) << "the object the context holds";

    // Between the parts: the next row in line and the largest are deleted, and a row is saved
    // after them; it is not given the largest key again.
    ASSERT_TRUE(context->deleteObject(groups[2]).ok());
    ASSERT_TRUE(context->deleteObject(groups[5]).ok());
    ASSERT_TRUE(context->save().ok());
    auto later = group(7, "g7");
    ASSERT_TRUE(context->save().ok());
    // A plain SQLite row key is one more than the largest present, which would hand out the
    // deleted key again. A reader still using the old bound would then take the new row for one of
    // its own.
    EXPECT_GT(later->objectID().pk(), *last);
    auto largest = context->largestStoredKey("Equivalence");
    ASSERT_TRUE(largest.ok());
    EXPECT_EQ(*largest, later->objectID().pk());

    // Goes on after group 2 with the old bound: group 3 is passed over and the part is filled up
    // with 4 and 5.
    part = context->fetchStoredInKeyRange("Equivalence", key(1).pk(), *last, 2);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(keysOf(*part), (std::vector<ObjectID>{key(3), key(4)}));
    // Between group 5 and the old bound no row is left. The bound itself is gone and group 7 lies
    // beyond it, so the last key read stays where the range started.
    part = context->fetchStoredInKeyRange("Equivalence", key(4).pk(), *last, 2);
    ASSERT_TRUE(part.ok());
    EXPECT_TRUE(part->objects.empty());
    EXPECT_EQ(part->lastKeyRead, key(4).pk());
    // With the new bound the same start reaches the group saved meanwhile, past the key of the
    // deleted group 6.
    part = context->fetchStoredInKeyRange("Equivalence", key(4).pk(), *largest, 2);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(keysOf(*part), (std::vector<ObjectID>{later->objectID()}));
    part = context->fetchStoredInKeyRange("Equivalence", *largest, key(0).pk(), 2);
    ASSERT_TRUE(part.ok());
    EXPECT_TRUE(part->objects.empty()) << "a range that ends before it starts holds no row";
    EXPECT_EQ(part->lastKeyRead, *largest);

    // An entity that the model does not have is an error, unlike an empty range. The entity name
    // and the prefetch path are both reported with the code for an invalid key path.
    auto unknownLargest = context->largestStoredKey("NoSuchEntity");
    ASSERT_FALSE(unknownLargest.ok());
    EXPECT_TRUE(unknownLargest.error().is(kStoreErrorDomain, static_cast<int>(StoreErrorCode::invalidKeyPath)));
    auto unknownRange = context->fetchStoredInKeyRange("NoSuchEntity", 0, 10, 2);
    ASSERT_FALSE(unknownRange.ok());
    EXPECT_TRUE(unknownRange.error().is(kStoreErrorDomain, static_cast<int>(StoreErrorCode::invalidKeyPath)));
    auto unknownPath = context->fetchStoredInKeyRange("Equivalence", 0, *largest, 2, {"nosuch"});
    ASSERT_FALSE(unknownPath.ok());
    EXPECT_TRUE(unknownPath.error().is(kStoreErrorDomain, static_cast<int>(StoreErrorCode::invalidKeyPath)));
}

TEST_F(FetchSaveTest, RoomForStoredRowsMakesNoObjectAndRefusesAnUnknownEntity) {
    duplicate(10, group(1, "g"));
    ASSERT_TRUE(context->save().ok());
    // Empties the context while the rows stay in the file, so that any object made by the call
    // below would show in a count that starts at 0.
    context->reset();

    auto reserved = context->reserveForStoredRowsOf({"Equivalence", "Duplicate"});
    ASSERT_TRUE(reserved.ok()) << describe(reserved.error());
    EXPECT_EQ(context->registeredObjectCount(), 0u);

    // The first name is valid and the second is not: one unknown entity is enough to make the call
    // fail.
    reserved = context->reserveForStoredRowsOf({"Equivalence", "NoSuchEntity"});
    ASSERT_FALSE(reserved.ok());
    EXPECT_TRUE(reserved.error().is(kStoreErrorDomain, static_cast<int>(StoreErrorCode::invalidKeyPath)));
}

// New objects have no keys until the save, so links between them can only be written once the save
// has given each its key. The second save mixes links between new objects, links to a group saved
// before and an insert that was taken back.
TEST_F(FetchSaveTest, InsertsOfALaterSaveReachEachOtherByTheirNewKeys) {
    auto first = group(1, "first");
    duplicate(10, first);
    ASSERT_TRUE(context->save().ok());
    // The second save's inserts were made after the first's, with a gap where one was deleted
    // before it was saved, and link to saved objects as well as to each other.
    auto second = group(2, "second");
    auto dropped = duplicate(20, second);
    duplicate(21, second);
    auto recentOfDropped = context->insertNewObject<QNRecentDuplicate>();
    recentOfDropped->setValue("status", std::int64_t(20));
    recentOfDropped->setToOne("duplicate", dropped);
    // The copy never had a row, so there is nothing to remove from the file; its deletion clears
    // the link of the recent entry, which stays and is saved without one.
    ASSERT_TRUE(context->deleteObject(dropped).ok());
    // A new copy in a group saved before: the owner's key is known, the copy's is not.
    duplicate(11, first);
    auto recentOfKept = context->insertNewObject<QNRecentDuplicate>();
    recentOfKept->setValue("status", std::int64_t(22));
    // Both ends are new, and the copy belongs to a new group as well, so the save has to supply
    // two keys along this chain.
    recentOfKept->setToOne("duplicate", duplicate(22, second));
    ASSERT_TRUE(context->save().ok());

    open();
    FetchRequest copies;
    copies.entityName = "Duplicate";
    copies.sortDescriptors = {{"identifier", true}};
    auto stored = context->execute(copies);
    ASSERT_TRUE(stored.ok());
    std::vector<std::pair<std::int64_t, std::int64_t>> groupOfCopy;
    for (const auto& copy : *stored) {
        auto owner = copy->toOne("equivalence");
        // A copy without an owner is listed with -1, so a lost link shows beside the number of its
        // copy.
        groupOfCopy.emplace_back(copy->get<std::int64_t>("identifier").value_or(-1),
                                 owner ? owner->get<std::int64_t>("uniqueIdentifier").value_or(-1) : -1);
    }
    // Copy 20 is absent and its neighbours keep their own groups. A key assigned one place off
    // because of the gap would move a copy to another group or lose its link.
    EXPECT_EQ(groupOfCopy, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 1}, {11, 1}, {21, 2}, {22, 2}}));
    FetchRequest recents;
    recents.entityName = "RecentDuplicate";
    // The status repeats the number of the copy each entry was linked to, so after sorting
    // position 0 is the entry of the dropped copy 20 and position 1 that of copy 22.
    recents.sortDescriptors = {{"status", true}};
    auto storedRecents = context->execute(recents);
    ASSERT_TRUE(storedRecents.ok());
    ASSERT_EQ(storedRecents->size(), 2u);
    EXPECT_EQ((*storedRecents)[0]->toOne("duplicate"), nullptr) << "its copy was never saved";
    auto kept = (*storedRecents)[1]->toOne("duplicate");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->get<std::int64_t>("identifier"), 22);
}

// A writer that saves a large insert a part at a time lets go of each saved part; what it lets go
// of stays stored as saved, and nothing unsaved is let go.
TEST_F(FetchSaveTest, ForgettingSavedObjectsLetsGoOfThemAndOfNothingUnsaved) {
    struct Case {
        const char* name;
        bool withUndoManager;
        bool forgotten;  // whether the saved, unchanged group and its copies are let go
    };
    const Case cases[] = {{"a context without undo", false, true}, {"a context whose undo actions may name them", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        url = dir / (std::string(c.name) + ".db");
        open();
        // Set before anything is inserted, so that the inserts may already be named by undo
        // actions, which would need the objects again.
        if (c.withUndoManager) context->setUndoManager(std::make_shared<quorin::undo::UndoManager>());
        auto saved = group(1, "saved");
        // Elements in braces are evaluated from left to right, so copy 10 is inserted before copy
        // 11, as the check at the end expects.
        std::vector<std::shared_ptr<ManagedObject>> savedPart = {saved, duplicate(10, saved), duplicate(11, saved)};
        auto changed = group(2, "changed");
        ASSERT_TRUE(context->save().ok());
        // Saved once and changed again, so it has a row and an unsaved value at the same time;
        // letting go of it would lose the change.
        changed->setValue("lastResortName", "changed after the save");
        auto inserted = group(3, "inserted");
        const auto registered = context->registeredObjectCount();

        // Weak pointers do not keep the objects alive, so they tell whether the context has really
        // let them go.
        std::vector<std::weak_ptr<ManagedObject>> watched(savedPart.begin(), savedPart.end());
        // Also names the changed and the inserted group: the call itself has to pick out what may
        // be forgotten, the caller need not sort it.
        context->forgetSavedObjects({saved, savedPart[1], savedPart[2], changed, inserted});
        // The test's own pointers are dropped too, for as long as one is held the object lives on,
        // whatever the context does.
        savedPart.clear();
        saved.reset();
        // Of five objects, group 1 and its two copies go, which leaves the changed and the
        // inserted group. With an undo manager all five stay.
        EXPECT_EQ(context->registeredObjectCount(), registered - (c.forgotten ? 3 : 0));
        for (const auto& weak : watched) EXPECT_EQ(weak.expired(), c.forgotten);
        EXPECT_TRUE(changed->canBeUsed() && changed->isUpdated());
        EXPECT_TRUE(inserted->canBeUsed() && inserted->isInserted());

        // The context must still be able to save what it kept, after the objects beside it have
        // gone.
        ASSERT_TRUE(context->save().ok());
        open();
        FetchRequest byIdentifier;
        byIdentifier.entityName = "Equivalence";
        byIdentifier.sortDescriptors = {{"uniqueIdentifier", true}};
        auto groups = context->execute(byIdentifier);
        ASSERT_TRUE(groups.ok());
        ASSERT_EQ(groups->size(), 3u);
        EXPECT_EQ((*groups)[0]->get<std::string>("lastResortName"), "saved");
        // The forgotten group and its copies are read back with their links: forgetting touched
        // only memory, not the rows.
        EXPECT_EQ(identifiers((*groups)[0]->toMany("duplicates"), "identifier"), (std::vector<std::int64_t>{10, 11}));
        EXPECT_EQ((*groups)[1]->get<std::string>("lastResortName"), "changed after the save");
        EXPECT_EQ((*groups)[2]->get<std::string>("lastResortName"), "inserted");
    }
}
