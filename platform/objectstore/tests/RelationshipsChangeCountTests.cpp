/*
 * Checks which changes move an object's relationshipsChangeCount and which leave it as it was.
 * SetUp saves two groups through one context and reads them with their members into a main context
 * that has undo and merges other contexts' saves. Each case then runs its prepare step, has the
 * counts of the named objects noted, makes its change and has the counts compared by name. The
 * members of A are read last, as a check that the change itself took hold. Changes come from the
 * main context, from undo and redo, or from a save elsewhere that is merged when the main queue's
 * turn ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestModel.h"

using namespace testmodel;
using quorin::undo::UndoManager;

namespace {

// Two saved groups, A holding copies 11 and 12 and B holding 21, read into the main context with
// their members loaded, as the results list reads them.
class RelationshipsChangeCountTest;

// `moved` and `unmoved` hold keys of the fixture's `objects`. A name in neither list goes
// unchecked: "aNewMemberJoins" says nothing of a1 and a2. The class is declared ahead because
// these functions take the fixture, while the fixture's base needs this type.
struct MembershipChange {
    const char* name;
    // Brings the objects into the state the change starts from (its counts are read after it).
    std::function<void(RelationshipsChangeCountTest&)> prepare;
    std::function<void(RelationshipsChangeCountTest&)> change;
    std::vector<std::int64_t> membersOfAAfter;
    std::vector<std::string> moved;
    std::vector<std::string> unmoved;
};

// GoogleTest finds this by its argument type and prints the case by name in place of the raw bytes
// of the struct.
void PrintTo(const MembershipChange& change, std::ostream* out) { *out << change.name; }

class RelationshipsChangeCountTest : public ::testing::TestWithParam<MembershipChange> {
protected:
    void SetUp() override {
        coordinator = PersistentStoreCoordinator::create(model);
        ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
        main = ManagedObjectContext::create(coordinator, mainQueue);
        // saveElsewhere depends on this: without it, a save by another context would not be merged
        // into the objects whose counts are compared.
        main->setAutomaticallyMergesChangesFromStore(true);
        undo = std::make_shared<UndoManager>();
        undo->setEndOfTurnScheduler([this](std::function<void()> f) { mainQueue->atEndOfTurn(std::move(f)); });
        main->setUndoManager(undo);
        auto writer = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(false));
        for (const auto& [group, members] : std::map<std::int64_t, std::vector<std::int64_t>>{{1, {11, 12}}, {2, {21}}}) {
            auto g = writer->insertNewObject("Equivalence");
            g->setValue("uniqueIdentifier", group);
            for (auto identifier : members) {
                auto d = writer->insertNewObject("Duplicate");
                d->setValue("identifier", identifier);
                d->setToOne("equivalence", g);
            }
        }
        ASSERT_TRUE(writer->save().ok());
        mainQueue->endTurn();  // the main context takes the save in
        objects["A"] = fetchOne(main, "Equivalence", "uniqueIdentifier", 1);
        objects["B"] = fetchOne(main, "Equivalence", "uniqueIdentifier", 2);
        ASSERT_TRUE(objects["A"] && objects["B"]);
        const std::map<std::int64_t, std::string> memberNames{{11, "a1"}, {12, "a2"}, {21, "b1"}};
        for (const auto& group : {"A", "B"}) {
            // Reading the to-many side here loads the members of both groups before any count is
            // noted. The map then keeps the objects alive, so each name stands for the same
            // instance throughout the test.
            for (const auto& member : objects[group]->toMany("duplicates")) {
                objects[memberNames.at(*member->get<std::int64_t>("identifier"))] = member;
            }
        }
        // A, B, a1, a2 and b1; fewer means that a member was not reached through its group.
        ASSERT_EQ(objects.size(), 5u);
    }

public:
    // Null stands for a failed fetch, no match and several matches alike. It is public, like the
    // members below, because the cases' functions use the fixture from outside the class.
    static std::shared_ptr<ManagedObject> fetchOne(const std::shared_ptr<ManagedObjectContext>& context, const std::string& entity,
                                                   const std::string& key, std::int64_t value) {
        FetchRequest request;
        request.entityName = entity;
        request.predicate = Key(key) == value;
        auto found = context->execute(request);
        return found.ok() && found->size() == 1 ? found->front() : nullptr;
    }
    // A change made and saved by a context of its own, then merged into the main one.
    void saveElsewhere(const std::function<void(ManagedObjectContext&)>& change) {
        auto elsewhere = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(false));
        change(*elsewhere);
        ASSERT_TRUE(elsewhere->save().ok());
        // Ending the main queue's turn is what brings the other context's save into the main one,
        // so the counts may be read as soon as this returns.
        mainQueue->endTurn();
    }
    // Not a neutral look at the group: it may load members again and so move the very counts under
    // test.
    std::vector<std::int64_t> membersOfA() {
        std::vector<std::int64_t> identifiers;
        for (const auto& member : objects["A"]->toMany("duplicates")) identifiers.push_back(*member->get<std::int64_t>("identifier"));
        std::sort(identifiers.begin(), identifiers.end());
        return identifiers;
    }

    std::shared_ptr<const Model> model = makeModel();
    std::shared_ptr<ManualQueue> mainQueue = std::make_shared<ManualQueue>(true);
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> main;
    std::shared_ptr<UndoManager> undo;
    std::map<std::string, std::shared_ptr<ManagedObject>> objects;
};

using Fixture = RelationshipsChangeCountTest;

void nothing(Fixture&) {}
void moveA1ToB(Fixture& t) {
    t.objects["a1"]->setToOne("equivalence", t.objects["B"]);
    // Lets the undo manager's end-of-turn work run, so that a case can undo the move right
    // afterwards.
    t.mainQueue->endTurn();
}
void deleteA1(Fixture& t) {
    ASSERT_TRUE(t.main->deleteObject(t.objects["a1"]).ok());
    t.mainQueue->endTurn();
}

// Counts are compared with those noted after `prepare`, not with the saved state. In
// "aMoveIsUndone" A goes from {12} back to {11, 12}, the members it began with, and its count must
// still differ from the one noted after the move. Turning A into a fault must move its count too,
// though its members remain 11 and 12.
const MembershipChange kChanges[] = {
    {"aNewMemberJoins", nothing,
     [](Fixture& t) {
         // No turn ends in this change, so A's count must already have moved by the time the
         // setters return.
         auto d = t.main->insertNewObject("Duplicate");
         d->setValue("identifier", std::int64_t(13));
         d->setToOne("equivalence", t.objects["A"]);
     },
     {11, 12, 13}, {"A"}, {"B", "b1"}},
    {"aMemberIsAddedOnTheToManySideLeavingItsGroup", nothing, [](Fixture& t) { t.objects["A"]->addToMany("duplicates", t.objects["b1"]); },
     {11, 12, 21}, {"A", "B", "b1"}, {}},
    {"aMemberIsRemovedOnTheToManySide", nothing, [](Fixture& t) { t.objects["A"]->removeFromMany("duplicates", t.objects["a1"]); },
     {12}, {"A", "a1"}, {"B", "b1"}},
    {"aMemberMovesByItsToOne", nothing, moveA1ToB, {12}, {"A", "B", "a1"}, {"a2", "b1"}},
    {"aMemberIsDeleted", nothing, deleteA1, {12}, {"A"}, {"B"}},
    {"theGroupIsDeleted", nothing, [](Fixture& t) { ASSERT_TRUE(t.main->deleteObject(t.objects["A"]).ok()); }, {}, {"a1", "a2"},
     {"B", "b1"}},
    {"aMoveIsUndone", moveA1ToB, [](Fixture& t) { t.undo->undo(); }, {11, 12}, {"A", "B"}, {}},
    {"aMoveIsRedone",
     [](Fixture& t) {
         moveA1ToB(t);
         // The undo belongs to the preparation, so the counts show the effect of the redo alone.
         t.undo->undo();
     },
     [](Fixture& t) { t.undo->redo(); }, {12}, {"A", "B"}, {}},
    {"aDeletionIsUndone", deleteA1, [](Fixture& t) { t.undo->undo(); }, {11, 12}, {"A"}, {"B"}},
    {"aSavedDeletionIsUndone",
     [](Fixture& t) {
         deleteA1(t);
         // With the deletion saved, the undo has to bring back a member whose row is already gone
         // from the store.
         ASSERT_TRUE(t.main->save().ok());
     },
     [](Fixture& t) { t.undo->undo(); }, {11, 12}, {"A"}, {"B"}},
    {"theGroupIsTurnedIntoAFault", nothing, [](Fixture& t) { t.main->refresh(t.objects["A"], false); }, {11, 12}, {"A"}, {}},
    {"aMoveIntoTheGroupSavedElsewhereIsMerged", nothing,
     [](Fixture& t) {
         t.saveElsewhere([](ManagedObjectContext& elsewhere) {
             // fetchOne takes a shared pointer, while the callback is given a reference.
             auto shared = elsewhere.shared_from_this();
             Fixture::fetchOne(shared, "Duplicate", "identifier", 21)
                 ->setToOne("equivalence", Fixture::fetchOne(shared, "Equivalence", "uniqueIdentifier", 1));
         });
     },
     {11, 12, 21}, {"A", "B"}, {}},
    {"aDeletionSavedElsewhereIsMerged", nothing,
     [](Fixture& t) {
         t.saveElsewhere([](ManagedObjectContext& elsewhere) {
             ASSERT_TRUE(elsewhere.deleteObject(Fixture::fetchOne(elsewhere.shared_from_this(), "Duplicate", "identifier", 11)).ok());
         });
     },
     {12}, {"A"}, {}},
    // What does not change a relationship leaves the counts alone: state derived from them is kept.
    {"aMembersValueChanges", nothing,
     [](Fixture& t) {
         // Saving and ending the turn are part of the case: neither the setter nor the save of a
         // plain value may move a count.
         t.objects["a1"]->setValue("ignored", true);
         ASSERT_TRUE(t.main->save().ok());
         t.mainQueue->endTurn();
     },
     {11, 12}, {}, {"A", "B", "a1"}},
    {"theMembersAreReadAgain", nothing, [](Fixture& t) { (void)t.membersOfA(); }, {11, 12}, {}, {"A", "a1", "a2"}},
};

TEST_P(RelationshipsChangeCountTest, MovesExactlyWhenWhatARelationshipReachesMayHaveChanged) {
    const auto& change = GetParam();
    change.prepare(*this);
    std::map<std::string, std::uint64_t> before;
    // Noted for all five objects, whichever of them the case names.
    for (const auto& [name, object] : objects) before[name] = object->relationshipsChangeCount();
    change.change(*this);
    // Read before the members are: reading them may load them again, which moves the count too.
    for (const auto& name : change.moved) EXPECT_NE(objects[name]->relationshipsChangeCount(), before[name]) << name << " did not move";
    for (const auto& name : change.unmoved) EXPECT_EQ(objects[name]->relationshipsChangeCount(), before[name]) << name << " moved";
    // Also confirms that the change happened at all: a case whose change did nothing could
    // otherwise pass on its `unmoved` names.
    EXPECT_EQ(membersOfA(), change.membersOfAAfter);
}

INSTANTIATE_TEST_SUITE_P(EveryWayMembershipChanges, RelationshipsChangeCountTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<MembershipChange>& info) { return std::string(info.param.name); });

}  // namespace
