// A refresh of many objects in one call reads their rows a batch at a time: each object must end
// exactly as a refresh of it alone leaves it, and be told of the same way.

#include <gtest/gtest.h>

#include <sstream>

#include "TestModel.h"
#include "platform/undo/UndoManager.h"

using namespace testmodel;

namespace {

// What the second context does to the object's row before the refresh.
enum class InStore { unchanged, changed, deleted };

// What happens to one object between its fetch and the refresh.
struct Treatment {
    // The cases fill this by position, as {inStore, changedHere, loaded}, so the order of the
    // fields matters. An empty {} means a loaded object that nobody touched.
    InStore inStore = InStore::unchanged;
    bool changedHere = false;  // an unsaved change in the refreshing context
    bool loaded = true;        // else a fault when refreshed
};

using Treat = std::function<Treatment(std::size_t)>;

// A store of `groups` groups with `copies` copies spread over them, a main context that read them,
// and a second context that changes the store under it.
struct World {
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManualQueue> mainQueue = std::make_shared<ManualQueue>(true);
    // `main` holds the objects under test; `writer` fills the store and later changes it, which
    // leaves main's objects behind their rows.
    std::shared_ptr<ManagedObjectContext> main, writer;
    std::shared_ptr<quorin::undo::UndoManager> undo = std::make_shared<quorin::undo::UndoManager>();
    std::vector<std::shared_ptr<ManagedObject>> copies, groups;
    // Labels taken from main's change notices, in the order they were told, so that two runs can
    // be compared for order as well as content.
    std::vector<std::string> refreshedTold, updatedTold;
    // Declared last and so destroyed first: the listener writes to the vectors above through
    // `this` and must not outlive them.
    ManagedObjectContext::Subscription listening;

    // Groups not read are reached from the copies: faults never read.
    World(std::size_t copyCount, std::size_t groupCount, bool readGroups) {
        coordinator = PersistentStoreCoordinator::create(makeModel());
        EXPECT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
        writer = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(false));
        std::vector<std::shared_ptr<ManagedObject>> written;
        for (std::size_t g = 0; g < groupCount; ++g) {
            auto group = writer->insertNewObject("Equivalence");
            group->setValue("uniqueIdentifier", static_cast<std::int64_t>(g));
            // Values name their source: "stored" is the first save, "theirs" the writer's later
            // change and "mine" an unsaved one in main.
            group->setValue("lastResortName", std::string("stored"));
            written.push_back(group);
        }
        for (std::size_t c = 0; c < copyCount; ++c) {
            auto copy = writer->insertNewObject("Duplicate");
            copy->setValue("identifier", static_cast<std::int64_t>(c));
            // The first byte is a version that treat() raises to 2, the second the copy's number.
            // The cast wraps at 256, so copy 300 carries 44; the test makes the same cast when it
            // compares.
            copy->setValue("nodeData", Bytes{1, static_cast<std::uint8_t>(c)});
            copy->setValue("privateEquivalenceKind", std::string("stored"));
            // Deals the copies out in turn: with 4 copies and 2 groups, copies 0 and 2 go to group
            // 0, and 1 and 3 to group 1. The group count must not be zero.
            copy->setToOne("equivalence", written[c % groupCount]);
        }
        EXPECT_TRUE(writer->save().ok());
        main = ManagedObjectContext::create(coordinator, mainQueue);
        main->setUndoManager(undo);
        copies = fetchAll(*main, "Duplicate", "identifier");
        if (readGroups) {
            groups = fetchAll(*main, "Equivalence", "uniqueIdentifier");
        } else {
            // Copy g belongs to group g because of the dealing above, so the first copies reach
            // each group once. This needs at least as many copies as groups.
            for (std::size_t g = 0; g < groupCount; ++g) groups.push_back(copies[g]->toOne("equivalence"));
        }
        listening = main->onObjectsDidChange([this](const ObjectsDidChange& notice) {
            for (const auto& o : notice.refreshed) refreshedTold.push_back(label(*o));
            for (const auto& o : notice.updated) updatedTold.push_back(label(*o));
        });
    }

    // Sorting by the number given at creation puts object i at position i, which the treatments
    // and the checks rely on. A failed fetch gives an empty list, which the size checks in the
    // test then catch.
    static std::vector<std::shared_ptr<ManagedObject>> fetchAll(ManagedObjectContext& context, const std::string& entity,
                                                               const std::string& key) {
        FetchRequest request;
        request.entityName = entity;
        request.sortDescriptors = {{key, true}};
        auto fetched = context.execute(request);
        EXPECT_TRUE(fetched.ok());
        return fetched.ok() ? *fetched : std::vector<std::shared_ptr<ManagedObject>>{};
    }

    // Both worlds of a case are built by the same steps in stores of their own, so equal labels
    // stand for corresponding objects.
    static std::string label(const ManagedObject& object) { return object.entity().name() + "#" + std::to_string(object.objectID().pk()); }

    // Applies the treatments; `key` is the attribute both contexts change.
    void treat(const std::vector<std::shared_ptr<ManagedObject>>& objects, const Treat& treatmentOf, const std::string& key) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto treatment = treatmentOf(i);
            // An object belongs to one context, so the writer looks up its own instance by object
            // ID. Its changes stay unsaved until settle().
            auto theirs = writer->existingObject(objects[i]->objectID());
            ASSERT_TRUE(theirs.ok());
            if (treatment.inStore == InStore::changed) (*theirs)->setValue(key, std::string("theirs"));
            // A second attribute that main leaves alone. It shows whether a merge takes the
            // store's value for one attribute while keeping an unsaved value in another.
            if (treatment.inStore == InStore::changed && objects[i]->entity().name() == "Duplicate") {
                (*theirs)->setValue("nodeData", Bytes{2, static_cast<std::uint8_t>(i)});
            }
            if (treatment.inStore == InStore::deleted) {
                ASSERT_TRUE(writer->deleteObject(*theirs).ok());
            }
            if (treatment.changedHere) objects[i]->setValue(key, std::string("mine"));
            // Comes after the unsaved change on purpose: refreshing without merge drops that
            // change, so an object with both settings ends up as a fault without "mine".
            if (!treatment.loaded) main->refresh(objects[i], false);
        }
    }

    // Must run between the treatments and the refresh. The save puts the writer's changes in the
    // store, ending the turn delivers the notices the treatments caused, and clearing the lists
    // last leaves them to tell of the refresh alone.
    void settle() {
        ASSERT_TRUE(writer->save().ok());
        mainQueue->endTurn();
        refreshedTold.clear();
        updatedTold.clear();
    }

    // All an observer can tell of the objects and of the context, without loading a fault.
    std::string describe(const std::vector<std::shared_ptr<ManagedObject>>& objects) const {
        std::ostringstream out;
        for (const auto& object : objects) {
            out << label(*object) << (object->canBeUsed() ? " usable" : "") << (object->isFault() ? " fault" : "")
                << (object->isUpdated() ? " updated" : "") << " values#" << object->valuesChangeCount() << " relationships#"
                << object->relationshipsChangeCount();
            if (object->canBeUsed()) {
                for (const auto& attribute : object->entity().attributes()) out << ' ' << attribute.name << '=' << text(object->value(attribute.name));
                for (const auto& [key, value] : object->changedValues()) out << " changed:" << key << '=' << text(value);
            }
            // The counters exist on the copies' class; for a group the cast gives null and this
            // part is left out. They reveal a hook called more or less often, or keys told in
            // another order, even where the final values agree.
            if (auto* copy = dynamic_cast<const QNDuplicate*>(object.get())) {
                out << " faultHooks=" << copy->faultHookCalls << " awoken=" << copy->awakeCalls << " told:";
                for (const auto& key : copy->changedKeys) out << key << ',';
            }
            out << '\n';
        }
        out << "context changes=" << main->hasChanges() << " updated=" << main->updatedObjects().size() << " canUndo=" << undo->canUndo();
        return out.str();
    }

    // Bytes are written with a dot after each, so {1, 3} reads "1.3.". The last branch hands the
    // value to std::to_string, so a new kind of value that is not a number needs a branch of its
    // own to compile.
    static std::string text(const Value& value) {
        return std::visit(
            [](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return "none";
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return v;
                } else if constexpr (std::is_same_v<T, Bytes>) {
                    std::string bytes;
                    for (auto byte : v) bytes += std::to_string(byte) + '.';
                    return bytes;
                } else if constexpr (std::is_same_v<T, Date>) {
                    return std::to_string(v.microsecondsSince1970);
                } else {
                    return std::to_string(v);
                }
            },
            value);
    }
};

struct RefreshCase {
    const char* what;
    std::size_t copies;
    std::size_t groups;
    Treat copyTreatment;
    Treat groupTreatment;
    bool groupsInTheCall;  // the groups follow the copies in the same call
    // When false, the groups are reached through the copies and must still be faults after the
    // refresh.
    bool groupsRead = true;
};

Treatment plain(std::size_t) { return {}; }

// In the case with deletions, the even copies are deleted in the store and the odd ones changed
// there, while 0 and 3 also have unsaved changes. Copy 0 thus meets a deletion with a change
// pending, and copy 3 a change on both sides.
const std::vector<RefreshCase> kCases = {
    {"unchanged objects", 4, 2, plain, plain, false},
    {"changed in the store", 4, 2, [](std::size_t) { return Treatment{InStore::changed, false, true}; }, plain, false},
    {"changed in the store and unsaved here", 4, 2, [](std::size_t) { return Treatment{InStore::changed, true, true}; }, plain, false},
    {"unsaved here only", 4, 2, [](std::size_t) { return Treatment{InStore::unchanged, true, true}; }, plain, false},
    {"some deleted in the store, some changed here", 6, 2,
     [](std::size_t i) { return Treatment{i % 2 ? InStore::changed : InStore::deleted, i % 3 == 0, true}; }, plain, false},
    {"faults, some changed in the store", 4, 2, [](std::size_t i) { return Treatment{i % 2 ? InStore::changed : InStore::unchanged, false, false}; },
     plain, false},
    {"groups never read, changed in the store", 4, 2, plain, [](std::size_t) { return Treatment{InStore::changed, false, true}; }, true,
     false},
    {"copies and groups in one call", 6, 3, [](std::size_t i) { return Treatment{InStore::changed, i % 3 == 0, true}; },
     [](std::size_t i) { return Treatment{i == 1 ? InStore::changed : InStore::unchanged, i == 2, i != 0}; }, true},
    {"more objects than one batch", 1203, 7,
     [](std::size_t i) {
         // The cycles of 5, 7 and 11 share no factor, so their combinations repeat after 385
         // copies and all occur among the 1203. Copy 37, for one, is changed in the store (37 % 5
         // is 2), changed here (37 % 7 is 2) and made a fault (37 % 11 is 4).
         const InStore inStore[] = {InStore::unchanged, InStore::changed, InStore::changed, InStore::deleted, InStore::changed};
         return Treatment{inStore[i % 5], i % 7 == 2, i % 11 != 4};
     },
     [](std::size_t i) { return Treatment{InStore::changed, i % 2 == 0, true}; }, true},
};

// The same world refreshed twice: one object at a time, and all in one call.
TEST(RefreshTest, ManyInOneCallEndAsEachAlone) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string outcome[2];
        std::vector<std::string> refreshed[2], updated[2];
        // Index 0 of the result arrays is the run with one object at a time, index 1 the run with
        // a single call. Each builds its own world, since a refresh uses up the state it is tested
        // on.
        for (int batched = 0; batched < 2; ++batched) {
            World world(c.copies, c.groups, c.groupsRead);
            ASSERT_EQ(world.groups.size(), c.groups);
            ASSERT_EQ(world.copies.size(), c.copies);
            world.treat(world.copies, c.copyTreatment, "privateEquivalenceKind");
            world.treat(world.groups, c.groupTreatment, "lastResortName");
            world.settle();
            std::vector<std::shared_ptr<ManagedObject>> objects = world.copies;
            // The single refreshes go through the same list in the same order, so the two outcomes
            // can be compared as plain text.
            if (c.groupsInTheCall) objects.insert(objects.end(), world.groups.begin(), world.groups.end());
            if (batched) {
                world.main->refresh(objects, true);
            } else {
                for (const auto& object : objects) world.main->refresh(object, true);
            }
            // The notices are delivered when the turn ends, so the lists are read after this.
            world.mainQueue->endTurn();
            outcome[batched] = world.describe(objects);
            refreshed[batched] = world.refreshedTold;
            updated[batched] = world.updatedTold;

            // What each treatment must come to, whichever way.
            if (!c.groupsRead) {
                for (const auto& group : world.groups) EXPECT_TRUE(group->isFault());
            }
            for (std::size_t i = 0; i < world.copies.size(); ++i) {
                const auto treatment = c.copyTreatment(i);
                const auto& copy = world.copies[i];
                // Being a fault comes before being deleted: copy 48 of the large case is deleted
                // in the store (48 % 5 is 3) but was made a fault (48 % 11 is 4), so it is
                // expected to remain one.
                if (treatment.inStore == InStore::deleted && treatment.loaded) {
                    EXPECT_FALSE(copy->canBeUsed()) << i;
                    continue;
                }
                if (!treatment.loaded) {
                    EXPECT_TRUE(copy->isFault()) << i;
                    continue;
                }
                // An unsaved value wins over the store's when both changed.
                const auto expected = treatment.changedHere ? "mine" : treatment.inStore == InStore::changed ? "theirs" : "stored";
                EXPECT_EQ(copy->get<std::string>("privateEquivalenceKind"), expected) << i;
                // Goes by the store alone, as main does not touch nodeData: copy 3 of the case
                // with deletions ends with "mine" in the other attribute and {2, 3} here.
                const std::uint8_t version = treatment.inStore == InStore::changed ? 2 : 1;
                EXPECT_EQ(copy->get<Bytes>("nodeData"), (Bytes{version, static_cast<std::uint8_t>(i)})) << i;
                EXPECT_EQ(copy->isUpdated(), treatment.changedHere) << i;
            }
        }
        EXPECT_EQ(outcome[1], outcome[0]);
        // Keeps the next comparison from passing merely because neither run told of anything.
        EXPECT_FALSE(refreshed[0].empty());
        EXPECT_EQ(refreshed[1], refreshed[0]);
        EXPECT_EQ(updated[1], updated[0]);
    }
}

// Without merge every object drops its changes and turns into a fault, in one call as alone.
TEST(RefreshTest, ManyWithoutMergeEndAsEachAlone) {
    std::string outcome[2];
    // Of the nine copies, 1, 4 and 7 change in the store and the even ones here, so copy 4 has
    // both and must drop its own change all the same.
    const Treat treatment = [](std::size_t i) { return Treatment{i % 3 == 1 ? InStore::changed : InStore::unchanged, i % 2 == 0, true}; };
    for (int batched = 0; batched < 2; ++batched) {
        World world(9, 3, true);
        world.treat(world.copies, treatment, "privateEquivalenceKind");
        world.settle();
        if (batched) {
            world.main->refresh(world.copies, false);
        } else {
            for (const auto& copy : world.copies) world.main->refresh(copy, false);
        }
        world.mainQueue->endTurn();
        for (const auto& copy : world.copies) EXPECT_TRUE(copy->isFault());
        // Here the number of refreshed objects is compared, not the order in which they were told.
        outcome[batched] = world.describe(world.copies) + "\nrefreshed=" + std::to_string(world.refreshedTold.size());
    }
    EXPECT_EQ(outcome[1], outcome[0]);
}

}  // namespace
