// The members of a group read from the store after unsaved changes: the context's own moves,
// inserts, deletes and their undo win over the rows, whether the group's members are read alone
// or prefetched for many groups at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "TestModel.h"
#include "platform/undo/UndoGrouping.h"

using namespace testmodel;
using quorin::undo::UndoManager;

namespace {

using MembersByGroup = std::map<std::int64_t, std::vector<std::int64_t>>;

// Saved before each case: group 1 holds copies 11 and 12, group 2 copy 21, group 3 copy 31.
const MembersByGroup kSavedMembers = {{1, {11, 12}}, {2, {21}}, {3, {31}}};

// One saved store with a fresh context and undo manager over it. A case changes objects through
// `context`, then the members are read back by one of the two membersRead/membersPrefetched ways,
// which give the same map shape so that one expectation serves both.
class PendingMembersScene {
public:
    PendingMembersScene() {
        coordinator = PersistentStoreCoordinator::create(makeModel());
        // ASSERT macros return from the function and so cannot stand in a constructor; a failed
        // set-up aborts the run instead.
        if (!coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok()) std::abort();
        auto writer = ManagedObjectContext::create(coordinator, queue);
        for (const auto& [groupID, memberIDs] : kSavedMembers) {
            auto group = writer->insertNewObject("Equivalence");
            group->setValue("uniqueIdentifier", groupID);
            for (auto memberID : memberIDs) {
                auto member = writer->insertNewObject("Duplicate");
                member->setValue("identifier", memberID);
                member->setToOne("equivalence", group);
            }
        }
        if (!writer->save().ok()) std::abort();
        // A second context, so that none of the objects inserted above are registered in it and
        // the members have to come from the rows.
        context = ManagedObjectContext::create(coordinator, queue);
        undo = std::make_shared<UndoManager>();
        // The undo manager's end-of-turn work goes to the queue that asOneAction ends. The lambda
        // holds `this`, so a scene must stay where it was built.
        undo->setEndOfTurnScheduler([this](std::function<void()> f) { queue->atEndOfTurn(std::move(f)); });
        context->setUndoManager(undo);
    }

    // Fetched one at a time: no group's members are loaded by these.
    std::shared_ptr<ManagedObject> group(std::int64_t id) { return fetchOne(*context, "Equivalence", "uniqueIdentifier", id); }
    std::shared_ptr<ManagedObject> member(std::int64_t id) { return fetchOne(*context, "Duplicate", "identifier", id); }
    // The group is fetched while the insert is already pending. The new object is returned so that
    // a case can go on to move it.
    std::shared_ptr<ManagedObject> insertMember(std::int64_t id, std::int64_t groupID) {
        auto inserted = context->insertNewObject("Duplicate");
        inserted->setValue("identifier", id);
        inserted->setToOne("equivalence", group(groupID));
        return inserted;
    }
    // Runs `change` in an undo group of its own and ends the turn, as a user action would.
    void asOneAction(const std::function<void()>& change) {
        quorin::undo::performActionNamed(*undo, "Change", [&](UndoManager&) { change(); });
        // Lets the work scheduled for the end of the turn run before a case calls undo().
        queue->endTurn();
    }

    // Goes by the saved group ids, so a group that lost all its members still appears, with an
    // empty list.
    MembersByGroup membersReadOneGroupAtATime() {
        MembersByGroup members;
        for (const auto& [groupID, saved] : kSavedMembers) members[groupID] = identifiersOf(group(groupID)->toMany("duplicates"));
        return members;
    }
    // Without a predicate all groups come back from one fetch, with their members asked for along
    // with them. If the fetch fails the map is empty, which also fails the comparison in the test.
    MembersByGroup membersPrefetched() {
        FetchRequest request;
        request.entityName = "Equivalence";
        request.relationshipKeyPathsForPrefetching = {"duplicates"};
        auto groups = context->execute(request);
        EXPECT_TRUE(groups.ok());
        MembersByGroup members;
        if (!groups.ok()) return members;
        for (const auto& g : *groups) members[*g->get<std::int64_t>("uniqueIdentifier")] = identifiersOf(g->toMany("duplicates"));
        return members;
    }

    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(true);
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> context;
    std::shared_ptr<UndoManager> undo;

private:
    // Hands back an object that exists exactly once or aborts, so the cases can use the result
    // without testing for null.
    static std::shared_ptr<ManagedObject> fetchOne(ManagedObjectContext& in, const char* entity, const char* key, std::int64_t id) {
        FetchRequest request;
        request.entityName = entity;
        request.predicate = Key(key) == id;
        auto found = in.execute(request);
        if (!found.ok() || found->size() != 1) {
            ADD_FAILURE() << entity << " " << id << " not found once";
            std::abort();
        }
        return found->front();
    }
    // Sorted so that the order in which members come back does not matter. A member without an
    // identifier becomes -1, which no expected list holds, so it shows up as a mismatch.
    static std::vector<std::int64_t> identifiersOf(const std::vector<std::shared_ptr<ManagedObject>>& objects) {
        std::vector<std::int64_t> ids;
        for (const auto& o : objects) ids.push_back(o->get<std::int64_t>("identifier").value_or(-1));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// `expected` names all three groups, each with its identifiers in ascending order, as
// identifiersOf returns them.
struct PendingMembersCase {
    const char* name;
    std::function<void(PendingMembersScene&)> change;
    MembersByGroup expected;
};

class PendingMembersTest : public ::testing::TestWithParam<PendingMembersCase> {};

TEST_P(PendingMembersTest, MembersReadAfterTheChangeShowIt) {
    for (bool prefetched : {false, true}) {
        SCOPED_TRACE(prefetched ? "prefetched" : "one group at a time");
        // A new scene for each way of reading: once members are loaded in a context, a second read
        // there would no longer test the first one.
        PendingMembersScene scene;
        GetParam().change(scene);
        EXPECT_EQ(prefetched ? scene.membersPrefetched() : scene.membersReadOneGroupAtATime(), GetParam().expected);
    }
}

// The table copies kSavedMembers, which must therefore stay defined above it: globals of one file
// are initialised from top to bottom.
const PendingMembersCase kPendingMembersCases[] = {
    {"NothingChanged", [](PendingMembersScene&) {}, kSavedMembers},
    {"AnInsertedMemberJoins", [](PendingMembersScene& s) { s.insertMember(13, 1); }, {{1, {11, 12, 13}}, {2, {21}}, {3, {31}}}},
    {"AMemberTakenOutLeaves", [](PendingMembersScene& s) { s.member(11)->setToOne("equivalence", nullptr); },
     {{1, {12}}, {2, {21}}, {3, {31}}}},
    {"ADeletedMemberLeaves", [](PendingMembersScene& s) { ASSERT_TRUE(s.context->deleteObject(s.member(12)).ok()); },
     {{1, {11}}, {2, {21}}, {3, {31}}}},
    {"AMovedMemberLeavesOneGroupAndJoinsTheOther", [](PendingMembersScene& s) { s.member(11)->setToOne("equivalence", s.group(2)); },
     {{1, {12}}, {2, {11, 21}}, {3, {31}}}},
    {"AMemberMovedTwiceIsOnlyInTheLastGroup",
     [](PendingMembersScene& s) {
         // Group 2 is just a stop on the way: it must end with 21 alone, while 11 appears in group
         // 3.
         auto moved = s.member(11);
         moved->setToOne("equivalence", s.group(2));
         moved->setToOne("equivalence", s.group(3));
     },
     {{1, {12}}, {2, {21}}, {3, {11, 31}}}},
    {"AnInsertedMemberMovedIsOnlyInTheLastGroup", [](PendingMembersScene& s) { s.insertMember(13, 1)->setToOne("equivalence", s.group(2)); },
     {{1, {11, 12}}, {2, {13, 21}}, {3, {31}}}},
    {"AMemberWhoseOtherValueChangedStays", [](PendingMembersScene& s) { s.member(21)->setValue("ignored", true); }, kSavedMembers},
    {"AnUndoneMovePutsTheMemberBack",
     [](PendingMembersScene& s) {
         // Wrapped as one action so that a single undo() takes back the whole move.
         s.asOneAction([&] { s.member(11)->setToOne("equivalence", s.group(2)); });
         s.undo->undo();
     },
     kSavedMembers},
    {"ARedoneMoveMovesItAgain",
     [](PendingMembersScene& s) {
         s.asOneAction([&] { s.member(11)->setToOne("equivalence", s.group(2)); });
         s.undo->undo();
         // Must end exactly as the plain move does: 11 gone from group 1 and listed beside 21 in
         // group 2.
         s.undo->redo();
     },
     {{1, {12}}, {2, {11, 21}}, {3, {31}}}},
    {"AnUndoneInsertLeavesNothingBehind",
     [](PendingMembersScene& s) {
         s.asOneAction([&] { s.insertMember(13, 2); });
         s.undo->undo();
     },
     kSavedMembers},
    {"ARedoneInsertJoinsAgain",
     [](PendingMembersScene& s) {
         s.asOneAction([&] { s.insertMember(13, 2); });
         s.undo->undo();
         s.undo->redo();
     },
     {{1, {11, 12}}, {2, {13, 21}}, {3, {31}}}},
    {"AnUndoneDeleteBringsTheMemberBack",
     [](PendingMembersScene& s) {
         // A failed ASSERT leaves just this inner lambda; the undo and the comparison of members
         // still run after it.
         s.asOneAction([&] { ASSERT_TRUE(s.context->deleteObject(s.member(12)).ok()); });
         s.undo->undo();
     },
     kSavedMembers},
    {"AMoveAfterASavedMoveCountsBoth",
     [](PendingMembersScene& s) {
         // After the save the move of 11 is in its row, while the move of 12 exists in the context
         // alone. Reading must combine them: group 1 is left empty, group 2 gains 11 from the
         // store and group 3 gains 12 from the pending change.
         s.member(11)->setToOne("equivalence", s.group(2));
         ASSERT_TRUE(s.context->save().ok());
         s.member(12)->setToOne("equivalence", s.group(3));
     },
     {{1, {}}, {2, {11, 21}}, {3, {12, 31}}}},
    {"AMemberChangedHereKeepsItsGroupWhenAnotherContextMovedItUnmerged",
     // Its key to the group is still the row's as first read: no object stands for the group yet.
     [](PendingMembersScene& s) {
         // An unsaved change to another value is enough: 21 must stay in group 2 here although its
         // row will say group 3.
         s.member(21)->setValue("ignored", true);
         // Works on the same coordinator, so its save changes the row underneath the scene's
         // context, which is not told to merge it.
         auto other = ManagedObjectContext::create(s.coordinator, std::make_shared<ManualQueue>(false));
         other->performAndWait([&] {
             FetchRequest request;
             request.entityName = "Duplicate";
             request.predicate = Key("identifier") == std::int64_t(21);
             auto found = other->execute(request);
             ASSERT_TRUE(found.ok() && found->size() == 1);
             // The request is used again for the group, so both the entity and the predicate have
             // to be replaced before the next execute.
             request.entityName = "Equivalence";
             request.predicate = Key("uniqueIdentifier") == std::int64_t(3);
             auto target = other->execute(request);
             ASSERT_TRUE(target.ok() && target->size() == 1);
             found->front()->setToOne("equivalence", target->front());
             ASSERT_TRUE(other->save().ok());
         });
     },
     kSavedMembers},
};

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Changes, PendingMembersTest, ::testing::ValuesIn(kPendingMembersCases),
                         [](const ::testing::TestParamInfo<PendingMembersCase>& info) { return std::string(info.param.name); });

}  // namespace
