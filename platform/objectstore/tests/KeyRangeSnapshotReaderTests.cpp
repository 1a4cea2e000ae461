/*
 * Checks that groups and their copies, decoded from a snapshot on the reader's own connections and
 * then taken in by a context, equal what an ordinary read in a context gives. Data is saved
 * through a separate writer context, a reader is opened, and its read (or readOwners followed by
 * readMembers) fills a part that takeInKeyRangePart turns into registered objects. The context
 * `there` takes parts in, while `here` serves as the yardstick or makes competing changes. The
 * order is what matters: a save or a conflicting unsaved change between opening the snapshot and
 * taking a part in must make the context refuse it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "SqliteFileHooks.h"
#include "TestModel.h"
#include "platform/dispatch/detail/Signal.h"
#include "platform/dispatch/tests/DeadlockWatchdog.h"
#include "platform/objectstore/KeyRangeSnapshotReader.h"
#include "platform/objectstore/StoreError.h"

using namespace testmodel;
using quorin::Result;
using quorin::describe;

namespace {

// Turns a value into text for comparing and for failure messages. An unset value reads "none"
// while empty bytes read "bytes", so the two stay apart.
std::string text(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            std::ostringstream out;
            if constexpr (std::is_same_v<V, std::monostate>) {
                out << "none";
            } else if constexpr (std::is_same_v<V, Date>) {
                out << "date " << v.microsecondsSince1970;
            } else if constexpr (std::is_same_v<V, Bytes>) {
                out << "bytes";
                // The cast prints numbers; a byte streamed as it is would come out as a character.
                // Bytes{7, 2} gives "bytes 7 2".
                for (auto byte : v) out << ' ' << static_cast<int>(byte);
            } else {
                out << v;
            }
            return out.str();
        },
        value);
}

// Gives 0 for no object, so an unset to-one can be printed like a set one.
std::int64_t keyOf(const std::shared_ptr<ManagedObject>& object) { return object ? object->objectID().pk() : 0; }

// Everything a reader of the objects can tell of them: keys, state, values, relationships, what
// was counted as changed, and the order the copies woke in.
std::string describePart(const std::vector<std::shared_ptr<ManagedObject>>& groups, std::int64_t lastKeyRead) {
    std::ostringstream out;
    out << "read to " << lastKeyRead << "\n";
    std::vector<std::shared_ptr<QNDuplicate>> copies;
    // Fault state and change counts are written before any value is read, so they show the object
    // as it was handed over; whether it has unsaved changes is asked last, after the reads.
    auto describeObject = [&](const ManagedObject& object) {
        out << object.entity().name() << ' ' << object.objectID().pk() << (object.isFault() ? " fault" : "") << " changes "
            << object.valuesChangeCount() << '/' << object.relationshipsChangeCount();
        for (const auto& attribute : object.entity().attributes()) out << " | " << attribute.name << '=' << text(object.value(attribute.name));
        for (const auto& relationship : object.entity().relationships()) {
            // To-many relationships are left out here; the loop over the groups below follows
            // "duplicates" itself.
            if (!relationship.isToMany) out << " | " << relationship.name << "->" << keyOf(object.toOne(relationship.name));
        }
        out << (object.hasChanges() ? " unsaved" : "") << "\n";
    };
    for (const auto& group : groups) {
        describeObject(*group);
        for (const auto& copy : group->toMany("duplicates")) {
            out << "  ";
            describeObject(*copy);
            // The cast yields null for an object of another class, and the sort below dereferences
            // each entry, so the members of "duplicates" have to be QNDuplicate objects.
            copies.push_back(std::dynamic_pointer_cast<QNDuplicate>(copy));
        }
    }
    // Only the order of waking is printed, not the lastAwakening numbers, so two contexts whose
    // numbers differ can still match. Copies with equal numbers stay in the order they were
    // walked. A copy with key 4 woken once prints as "4x1".
    std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a->lastAwakening < b->lastAwakening; });
    out << "woken:";
    for (const auto& copy : copies) out << ' ' << copy->objectID().pk() << 'x' << copy->awakeCalls;
    return out.str();
}

// The members a part holds as decoded: each one's key, owner and values, and where batches end.
std::string describeMembers(const DecodedKeyRangePart& part) {
    std::ostringstream out;
    out << "read " << part.membersRead << ", batches end at";
    for (const auto end : part.batchEnds) out << ' ' << end;
    for (std::size_t m = 0; m < part.members.size(); ++m) {
        // rows and ownerOfMember run in parallel: entry m of one belongs to entry m of the other.
        // Printing both shows a member attached to the wrong owner even when its values are right.
        const auto& row = part.members.rows[m];
        out << "\n" << row.pk << " of " << part.ownerOfMember[m] << " version " << row.version << " left out " << row.leftOut;
        for (const auto& value : row.values) out << " | " << text(value);
    }
    return out.str();
}

// Holds one file store in a temporary directory and two contexts on the same coordinator, so that
// a part taken in by one can be compared with a read by the other.
struct KeyRangeSnapshotReaderTest : ::testing::Test {
    void SetUp() override { dir = makeTempDir(); }
    // Contexts and coordinator are let go of before the directory goes, so the store is not still
    // in use when its file is removed.
    void TearDown() override {
        here.reset();
        there.reset();
        coordinator.reset();
        std::filesystem::remove_all(dir);
    }
    // Starts over with a fresh coordinator and two empty contexts. The name becomes the file's
    // name, so cases within one test need different names; a repeated one would open the file
    // already filled by the earlier case.
    void open(const std::string& name) {
        here.reset();
        there.reset();
        coordinator = PersistentStoreCoordinator::create(model);
        ASSERT_TRUE(coordinator->addPersistentStore(StoreType::sqlite, dir / (name + ".db"), StoreOptions::defaultOptions()).ok());
        here = ManagedObjectContext::create(coordinator, queue);
        there = ManagedObjectContext::create(coordinator, queue);
    }
    // Groups 1…groups with `copies` copies each (their keys in the opposite order of their
    // identifiers when `highestFirst`), saved by a context of their own.
    void store(std::int64_t groups, std::int64_t copies, bool highestFirst = false) {
        // Saving through a context of its own leaves `here` and `there` with nothing registered,
        // so a test decides what they have loaded. Calling this again adds more groups, with
        // identifiers starting from 1 again.
        auto writer = ManagedObjectContext::create(coordinator, queue);
        for (std::int64_t g = 1; g <= groups; ++g) {
            auto group = writer->insertNewObject("Equivalence");
            group->setValue("uniqueIdentifier", g);
            group->setValue("lastResortName", "g" + std::to_string(g));
            // Only even groups get this value, so the parts hold both set and unset ones.
            if (g % 2 == 0) group->setValue("currentSelectionConfiguration", Bytes{7, static_cast<std::uint8_t>(g)});
            for (std::int64_t i = 0; i < copies; ++i) {
                auto copy = writer->insertNewObject("Duplicate");
                // With three copies, group 3 gets 30, 31, 32, or 32, 31, 30 when highestFirst is
                // set. More than ten copies would run into the identifiers of the next group.
                copy->setValue("identifier", g * 10 + (highestFirst ? copies - 1 - i : i));
                copy->setValue("nodeData", Bytes{1, 2, static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(i)});
                copy->setToOne("equivalence", group);
            }
        }
        ASSERT_TRUE(writer->save().ok());
    }
    // A copy of group `identifier` saved after the others, its key past theirs.
    void storeLaterCopyOf(std::int64_t identifier) {
        auto writer = ManagedObjectContext::create(coordinator, queue);
        FetchRequest request;
        request.entityName = "Equivalence";
        request.predicate = Key("uniqueIdentifier") == identifier;
        auto found = writer->execute(request);
        // Needs exactly one group with the identifier, so it cannot follow two calls of store that
        // both made that group.
        ASSERT_TRUE(found.ok() && found->size() == 1);
        auto copy = writer->insertNewObject("Duplicate");
        // Ends in 9, past the identifiers given by store as long as a group has at most nine
        // copies: group 3 with 30 to 32 gets 39.
        copy->setValue("identifier", identifier * 10 + 9);
        copy->setToOne("equivalence", found->front());
        ASSERT_TRUE(writer->save().ok());
    }
    Result<std::unique_ptr<KeyRangeSnapshotReader>> reader() { return KeyRangeSnapshotReader::open(*coordinator, "Equivalence", "duplicates"); }
    // A fatal assertion can only stand in a function returning void, so a failure is recorded with
    // EXPECT and 0 returned, which leaves the key range empty.
    std::int64_t lastKey() {
        auto last = here->largestStoredKey("Equivalence");
        EXPECT_TRUE(last.ok());
        return last.ok() ? *last : 0;
    }

    std::shared_ptr<const Model> model = makeModel();
    std::filesystem::path dir;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(true);
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> here;
    std::shared_ptr<ManagedObjectContext> there;
};

}  // namespace

// Walks the same key range twice in step, once by decoding and taking in, once by an ordinary
// fetch, and compares the two descriptions part by part.
TEST_F(KeyRangeSnapshotReaderTest, PartsTakenInAreThePartsAReadInTheContextGives) {
    struct Case {
        const char* name;
        std::int64_t groups;
        std::int64_t copies;
        bool highestFirst;
        std::size_t limit;
        bool copiesLoadedBefore;  // every copy fetched by both contexts first
        bool unsavedChangeElsewhere;  // both hold an unsaved object of an entity the read does not reach
        // With a limit of 2, groups 3 and 4 form the second part, so a later copy of 3 belongs to
        // that part's first group and one of 4 to its last.
        std::int64_t laterCopyOf = 0;  // the group given a copy in a later save, if any
    };
    const Case cases[] = {
        {"groups of three copies", 7, 3, false, 2, false, false},
        {"copies whose keys run against their order", 7, 3, true, 3, false, false},
        {"groups without copies", 6, 0, false, 2, false, false},
        {"copies loaded before", 7, 2, false, 2, true, false},
        {"an unsaved change of another entity", 7, 2, false, 2, false, true},
        {"more owners than one statement asks for", 1300, 1, false, 600, false, false},
        // The walk over the part's copies hands the first group's over, then finds one missing.
        {"a later copy of a part's first group", 7, 3, false, 2, false, false, 3},
        // The run from the first group's copies to the last one's is mostly other copies.
        {"a later copy of a part's last group", 7, 3, false, 2, false, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.name);
        store(c.groups, c.copies, c.highestFirst);
        if (c.laterCopyOf != 0) storeLaterCopyOf(c.laterCopyOf);
        // Both contexts are prepared alike, otherwise the descriptions and the registered counts
        // compared below would differ for reasons that have nothing to do with the reader.
        for (const auto& context : {here, there}) {
            if (c.copiesLoadedBefore) {
                FetchRequest everyCopy;
                everyCopy.entityName = "Duplicate";
                ASSERT_TRUE(context->execute(everyCopy).ok());
            }
            if (c.unsavedChangeElsewhere) context->insertNewObject("RecentDuplicate")->setValue("status", std::int64_t(3));
        }
        // The upper bound is read once and used for all parts, after the last save of the case, so
        // both walks end at the same key.
        const std::int64_t last = lastKey();
        auto snapshot = reader();
        ASSERT_TRUE(snapshot.ok()) << describe(snapshot.error());
        std::int64_t after = 0;
        std::size_t parts = 0;
        for (;;) {
            auto decoded = (*snapshot)->read(after, last, c.limit);
            ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
            // The counts are taken before the part is handed to the context, so they describe what
            // was decoded whatever taking in does to the part.
            const std::size_t copiesDecoded = decoded->members.size();
            const std::size_t ownersOfCopies = decoded->ownerOfMember.size();
            auto taken = there->takeInKeyRangePart(*decoded);
            ASSERT_TRUE(taken.has_value()) << "part " << parts;
            auto read = here->fetchStoredInKeyRange("Equivalence", after, last, c.limit, {"duplicates"});
            ASSERT_TRUE(read.ok()) << describe(read.error());
            EXPECT_EQ(describePart(taken->objects, taken->lastKeyRead), describePart(read->objects, read->lastKeyRead)) << "part " << parts;
            // Equal counts show that taking in registers no extra objects that the description of
            // the groups would not reveal.
            EXPECT_EQ(there->registeredObjectCount(), here->registeredObjectCount());
            // Each copy decoded once, however the copies were read.
            std::size_t copiesRead = 0;
            for (const auto& group : read->objects) copiesRead += group->toMany("duplicates").size();
            EXPECT_EQ(copiesDecoded, copiesRead) << "part " << parts;
            EXPECT_EQ(ownersOfCopies, copiesRead) << "part " << parts;
            // An empty read leaves the last key where it was, and that ends the walk. The check
            // comes after the comparison, so the empty part is compared as well.
            if (read->lastKeyRead == after) break;
            after = read->lastKeyRead;
            // Each part that moves on holds at least one group, so there cannot be more parts than
            // groups; this stops a walk that would not end.
            ASSERT_LE(++parts, static_cast<std::size_t>(c.groups));
        }
        // The division rounds up: 7 groups in twos make (7 + 1) / 2 = 4 parts, and 1300 in 600s
        // make 1899 / 600 = 3.
        EXPECT_EQ(parts, (static_cast<std::size_t>(c.groups) + c.limit - 1) / c.limit);
    }
}

// Each case opens a snapshot, lets something happen, and expects the context to turn the part down
// without registering anything.
TEST_F(KeyRangeSnapshotReaderTest, APartIsNotTakenInWhenAReadInTheContextMightDiffer) {
    struct Case {
        const char* name;
        // The parts ask for 2 groups. Out of 6 that is a minority, so those cases are refused for
        // what happens meanwhile; out of 3 it is most of the table, and the part is refused though
        // nothing happens.
        std::int64_t groups;
        // Done between the snapshot and the take in.
        std::function<void(KeyRangeSnapshotReaderTest&)> meanwhile;
    };
    // Fetching also loads the group into the given context, which is all that the case of a group
    // loaded already does. Returns null when the fetch fails or finds nothing.
    auto firstGroup = [](ManagedObjectContext& context) {
        FetchRequest request;
        request.entityName = "Equivalence";
        request.predicate = Key("uniqueIdentifier") == std::int64_t(1);
        auto found = context.execute(request);
        return found.ok() && !found->empty() ? found->front() : nullptr;
    };
    const Case cases[] = {
        {"a save of another context", 6,
         [&](KeyRangeSnapshotReaderTest& t) {
             // The deletion is made and saved in `here`, so `there` has no changes of its own and
             // must notice the save of another context.
             auto group = firstGroup(*t.here);
             ASSERT_TRUE(group);
             ASSERT_TRUE(t.here->deleteObject(group).ok());
             ASSERT_TRUE(t.here->save().ok());
         }},
        {"a save of the context itself", 6,
         [&](KeyRangeSnapshotReaderTest& t) {
             // The saved object is neither a group nor a copy; a save that touches nothing in the
             // part is still enough for a refusal.
             t.there->insertNewObject("RecentDuplicate");
             ASSERT_TRUE(t.there->save().ok());
         }},
        {"a save through another coordinator of the same file", 6,
         [&](KeyRangeSnapshotReaderTest& t) {
             // The second coordinator opens the same file, so this save reaches the file without
             // passing through the coordinator the snapshot was opened from.
             auto url = t.coordinator->storeURL();
             ASSERT_TRUE(url);
             auto elsewhere = PersistentStoreCoordinator::create(t.model);
             ASSERT_TRUE(elsewhere->addPersistentStore(StoreType::sqlite, *url, StoreOptions::defaultOptions()).ok());
             auto other = ManagedObjectContext::create(elsewhere, t.queue);
             auto group = firstGroup(*other);
             ASSERT_TRUE(group);
             ASSERT_TRUE(other->deleteObject(group).ok());
             ASSERT_TRUE(other->save().ok());
         }},
        {"an unsaved deletion of a group", 6,
         [&](KeyRangeSnapshotReaderTest& t) {
             auto group = firstGroup(*t.there);
             ASSERT_TRUE(group);
             ASSERT_TRUE(t.there->deleteObject(group).ok());
         }},
        {"an unsaved change of a copy", 6,
         [&](KeyRangeSnapshotReaderTest& t) {
             FetchRequest request;
             request.entityName = "Duplicate";
             request.fetchLimit = 1;
             auto copies = t.there->execute(request);
             ASSERT_TRUE(copies.ok() && !copies->empty());
             // The change stays unsaved and lies in a copy, not a group, so the pending changes of
             // the members' entity have to count too.
             copies->front()->setValue("ignored", true);
         }},
        {"an unsaved new group", 6, [&](KeyRangeSnapshotReaderTest& t) { t.there->insertNewObject("Equivalence"); }},
        {"a group of the part loaded already", 6, [&](KeyRangeSnapshotReaderTest& t) { ASSERT_TRUE(firstGroup(*t.there)); }},
        {"owners that are most of their table", 3, [](KeyRangeSnapshotReaderTest&) {}},
        {"the store closed", 6, [](KeyRangeSnapshotReaderTest& t) { t.coordinator->removePersistentStore(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.name);
        store(c.groups, 2);
        const std::int64_t last = lastKey();
        auto snapshot = reader();
        ASSERT_TRUE(snapshot.ok()) << describe(snapshot.error());
        c.meanwhile(*this);
        // The reader still reads its snapshot: what was saved meanwhile is not in it.
        auto decoded = (*snapshot)->read(0, last, 2);
        // Reading must succeed even after the store was closed or the first group deleted: the
        // reader works on its own connections, and the snapshot still gives 2 owners.
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        EXPECT_EQ(decoded->owners.size(), 2u);
        // A part may come without its members, so their number, 2 groups of 2 copies, is checked
        // only when they were read.
        if (decoded->membersRead) {
            EXPECT_EQ(decoded->members.size(), 4u) << "the copies come from the groups' snapshot";
        }
        // Counted after the interference, which may itself have loaded or inserted objects in
        // `there`.
        const std::size_t objectsBefore = there->registeredObjectCount();
        EXPECT_FALSE(there->takeInKeyRangePart(*decoded).has_value());
        EXPECT_EQ(there->registeredObjectCount(), objectsBefore) << "nothing is made of a part not taken in";
    }
}

// The store holds valid data, so each refusal comes from the entity, the relationship or the kind
// of store. Closing the store comes last, because the earlier cases need it open.
TEST_F(KeyRangeSnapshotReaderTest, OpeningNeedsAFileStoreAndAToManyReachedByAToOne) {
    open("file");
    store(1, 1);
    struct Case {
        const char* name;
        const char* entity;
        const char* relationship;
        StoreErrorCode error;
    };
    const Case cases[] = {
        {"an unknown entity", "NoSuchEntity", "duplicates", StoreErrorCode::invalidKeyPath},
        {"an unknown relationship", "Equivalence", "nosuch", StoreErrorCode::invalidKeyPath},
        {"a to-one", "Duplicate", "equivalence", StoreErrorCode::invalidKeyPath},
        {"a to-many through a join table", "DuplicateMonitorState", "recentDuplicates", StoreErrorCode::invalidKeyPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = KeyRangeSnapshotReader::open(*coordinator, c.entity, c.relationship);
        ASSERT_FALSE(opened.ok());
        EXPECT_TRUE(isStoreError(opened.error(), c.error)) << describe(opened.error());
    }
    auto inMemory = PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(inMemory->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
    EXPECT_FALSE(KeyRangeSnapshotReader::open(*inMemory, "Equivalence", "duplicates").ok()) << "a store in memory has no second connection";
    coordinator->removePersistentStore();
    auto closed = reader();
    ASSERT_FALSE(closed.ok());
    EXPECT_TRUE(isStoreError(closed.error(), StoreErrorCode::storeClosed));
}

// The opener thread is held inside the opening of a file while this thread saves. If the save
// waited for a lock held during opening, neither could go on, and the watchdog is there for that
// deadlock.
TEST_F(KeyRangeSnapshotReaderTest, ASaveWaitsForNoneOfTheSnapshotsConnectionsToOpen) {
    quorin::dispatch::testing::DeadlockWatchdog watchdog("a save while a snapshot's connections open");
    open("saved while opening");
    store(6, 2);
    // Set up after the store was opened and filled, so the store's own opening is not held back by
    // the callback.
    quorin::objectstore::testing::SqliteFileHooks files;
    quorin::dispatch::detail::Signal opening, saved;
    // The first of the snapshot's connections opens only once the save is done.
    files.onOpenMainFile([&] {
        opening.notify();
        saved.wait();
    });
    // Starts as an empty pointer, is assigned on the opener thread and is read here only after
    // join, so it needs no lock.
    Result<std::unique_ptr<KeyRangeSnapshotReader>> snapshot = std::unique_ptr<KeyRangeSnapshotReader>();
    std::thread opener([&] { snapshot = reader(); });
    opening.wait();
    store(1, 2);
    saved.notify();
    opener.join();
    ASSERT_TRUE(snapshot.ok()) << describe(snapshot.error());
    // The version and the snapshot are of one state, which holds the save.
    auto part = (*snapshot)->readOwners(0, lastKey(), 100);
    ASSERT_TRUE(part.ok()) << describe(part.error());
    // The 6 groups stored first and the 1 saved while the connection was held back; the limit of
    // 100 takes them in one part.
    EXPECT_EQ(part->owners.size(), 7u);
    EXPECT_TRUE(coordinator->storeIsStill(part->storeVersion));
}

TEST_F(KeyRangeSnapshotReaderTest, ASnapshotOfAStoreClosedWhileItsConnectionsOpenIsRefused) {
    struct Case {
        const char* name;
        std::function<void(KeyRangeSnapshotReaderTest&, const std::filesystem::path&)> whileOpening;
    };
    const Case cases[] = {
        {"the store closed", [](KeyRangeSnapshotReaderTest& t, const std::filesystem::path&) { t.coordinator->removePersistentStore(); }},
        // A connection opened to the file the store had, which the store no longer reads.
        {"the store closed and another file opened at its path",
         [](KeyRangeSnapshotReaderTest& t, const std::filesystem::path& url) {
             t.coordinator->removePersistentStore();
             std::filesystem::remove(url);
             ASSERT_TRUE(t.coordinator->addPersistentStore(StoreType::sqlite, url, StoreOptions::defaultOptions()).ok());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.name);
        store(6, 2);
        // Kept from before the closing, because the second case removes the file and opens a new
        // store at this path.
        const auto url = coordinator->storeURL();
        ASSERT_TRUE(url);
        quorin::objectstore::testing::SqliteFileHooks files;
        // Between the snapshot's two connections: the first is open to the file the store had.
        // The files the store opens again come after them.
        int opens = 0;
        files.onOpenMainFile([&] {
            // Only the second opening triggers the change. Reopening the store from inside the
            // callback opens files too, and those raise the count past 2 without starting it
            // again.
            if (++opens == 2) c.whileOpening(*this, *url);
        });
        auto snapshot = reader();
        ASSERT_GE(opens, 2);
        ASSERT_FALSE(snapshot.ok());
        // The error is storeClosed in both cases, so an open store at the same path does not pass
        // for the one the snapshot began with.
        EXPECT_TRUE(isStoreError(snapshot.error(), StoreErrorCode::storeClosed)) << describe(snapshot.error());
    }
}

// Splits the reading into owners first and members on two threads, then checks each part against a
// reader that does both on a single members' connection.
TEST_F(KeyRangeSnapshotReaderTest, MembersReadOnSeveralConnectionsAtOnceAreThoseOneConnectionReads) {
    open("members connections");
    store(40, 3, true);
    const std::int64_t last = lastKey();
    auto one = reader();
    auto two = KeyRangeSnapshotReader::open(*coordinator, "Equivalence", "duplicates", 2);
    ASSERT_TRUE(one.ok()) << describe(one.error());
    ASSERT_TRUE(two.ok()) << describe(two.error());
    EXPECT_EQ((*one)->membersConnections(), 1u);
    EXPECT_EQ((*two)->membersConnections(), 2u);

    // Every part's owners first, then the members of part k on connection k % 2, both at once.
    constexpr std::size_t kLimit = 3;
    std::vector<DecodedKeyRangePart> parts;
    for (std::int64_t after = 0;;) {
        auto owners = (*two)->readOwners(after, last, kLimit);
        ASSERT_TRUE(owners.ok()) << describe(owners.error());
        if (owners->lastKeyRead == after) break;
        // The key is copied out before the part is moved into the vector.
        after = owners->lastKeyRead;
        parts.push_back(std::move(*owners));
    }
    // 40 groups in threes make 13 full parts and one of a single group.
    ASSERT_EQ(parts.size(), 14u);
    // Sized before the threads start, so each writes only its own elements and nothing is
    // reallocated under them. Thread 0 takes parts 0, 2, up to 12, thread 1 takes 1, 3, up to 13,
    // and each keeps to one connection.
    std::vector<Result<void>> membersRead(parts.size(), Result<void>{});
    std::vector<std::thread> readers;
    for (std::size_t connection = 0; connection < 2; ++connection) {
        // The connection number is captured by value, since the loop changes it while the thread
        // runs.
        readers.emplace_back([&, connection] {
            for (std::size_t k = connection; k < parts.size(); k += 2) membersRead[k] = (*two)->readMembers(parts[k], connection);
        });
    }
    for (auto& thread : readers) thread.join();

    for (std::size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE("part " + std::to_string(k));
        ASSERT_TRUE(membersRead[k].ok()) << describe(membersRead[k].error());
        // Starting from the part's own afterKey with the same limit makes the single reader cover
        // the same groups.
        auto expected = (*one)->read(parts[k].afterKey, last, kLimit);
        ASSERT_TRUE(expected.ok()) << describe(expected.error());
        EXPECT_TRUE(parts[k].membersRead);
        EXPECT_EQ(parts[k].members.size(), 3 * parts[k].owners.size());
        EXPECT_EQ(describeMembers(parts[k]), describeMembers(*expected));
    }

    // Connections count from 0, so with two of them index 2 is the first that does not exist.
    auto unopened = (*two)->readMembers(parts.front(), 2);
    ASSERT_FALSE(unopened.ok()) << "a members' connection the reader was not opened with";
    EXPECT_TRUE(isStoreError(unopened.error(), StoreErrorCode::cannotOpen)) << describe(unopened.error());
}

// Follows the objects by address from the decoded part into the context, and checks that they stay
// usable once the part and the reader are gone.
TEST_F(KeyRangeSnapshotReaderTest, TheObjectsMadeWithTheRowsAreTheOnesTakenInAndOutliveThePart) {
    struct Case {
        const char* name;
        bool copiesLoadedBefore;  // the context keeps the copies it holds, and the ones made are let go of
    };
    const Case cases[] = {{"nothing loaded before", false}, {"the copies loaded before", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.name);
        store(5, 2);
        std::set<const ManagedObject*> loadedBefore;
        // Holding the loaded copies keeps them alive, so their addresses cannot be reused by
        // objects made later, which would upset the comparison of addresses.
        std::vector<std::shared_ptr<ManagedObject>> keptBefore;
        if (c.copiesLoadedBefore) {
            FetchRequest everyCopy;
            everyCopy.entityName = "Duplicate";
            auto copies = there->execute(everyCopy);
            ASSERT_TRUE(copies.ok());
            keptBefore = *copies;
            for (const auto& copy : keptBefore) loadedBefore.insert(copy.get());
        }
        const std::size_t registeredBefore = there->registeredObjectCount();
        auto snapshot = reader();
        ASSERT_TRUE(snapshot.ok()) << describe(snapshot.error());
        // Wrapped in an optional so that the part can be destroyed in the middle of the test; the
        // reference `part` must not be used after that reset.
        std::optional<Result<DecodedKeyRangePart>> decoded = (*snapshot)->read(0, lastKey(), 2);
        ASSERT_TRUE(decoded->ok()) << describe(decoded->error());
        auto& part = **decoded;
        ASSERT_TRUE(part.membersRead);
        ASSERT_EQ(part.owners.objects.size(), 2u);
        ASSERT_EQ(part.members.objects.size(), 4u);
        std::vector<const ManagedObject*> groupsMade;
        std::set<const ManagedObject*> copiesMade;
        for (const auto& object : part.owners.objects) groupsMade.push_back(object.get());
        for (const auto& object : part.members.objects) copiesMade.insert(object.get());
        EXPECT_EQ(there->registeredObjectCount(), registeredBefore) << "objects made with rows belong to no context";

        auto taken = there->takeInKeyRangePart(part);
        ASSERT_TRUE(taken.has_value());
        decoded.reset();
        (*snapshot).reset();
        ASSERT_EQ(taken->objects.size(), 2u);
        for (std::size_t g = 0; g < 2; ++g) {
            const auto& group = taken->objects[g];
            EXPECT_EQ(group.get(), groupsMade[g]) << "group " << g;
            EXPECT_EQ(group->value("lastResortName"), Value(std::string("g") + std::to_string(g + 1)));
            const auto copies = group->toMany("duplicates");
            ASSERT_EQ(copies.size(), 2u);
            for (const auto& copy : copies) {
                // A copy already loaded wins over the one made with the row, so each copy must be
                // found in exactly one of the two sets.
                EXPECT_EQ(copiesMade.count(copy.get()), c.copiesLoadedBefore ? 0u : 1u);
                EXPECT_EQ(loadedBefore.count(copy.get()), c.copiesLoadedBefore ? 1u : 0u);
                EXPECT_EQ(copy->toOne("equivalence"), group);
                const auto identifier = text(copy->value("identifier"));
                EXPECT_TRUE(identifier == std::to_string((g + 1) * 10) || identifier == std::to_string((g + 1) * 10 + 1)) << identifier;
            }
        }
        // Two new groups are registered either way; their 2 × 2 copies add 4 more only when the
        // context did not hold them yet.
        EXPECT_EQ(there->registeredObjectCount(), registeredBefore + (c.copiesLoadedBefore ? 2u : 6u));
    }
}
