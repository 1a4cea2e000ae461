/*
 * Checks at two levels that a to-many relationship lists a member once. The first suite drives the
 * ToManyMembers container directly with bare objects, covering order, removal and members whose
 * objects have died. The second goes through managed objects in a context, saves them to an
 * in-memory store and counts the members again from another context. Both are repeated over
 * several lengths.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestModel.h"
#include "platform/objectstore/ToManyMembers.h"

using namespace testmodel;

namespace {

std::vector<std::shared_ptr<ManagedObject>> freshObjects(std::size_t count) {
    std::vector<std::shared_ptr<ManagedObject>> objects;
    for (std::size_t i = 0; i < count; ++i) objects.push_back(std::make_shared<ManagedObject>());
    return objects;
}

// Lists the members in order, with null for one whose object is gone. The pointers own nothing, so
// the caller must keep the objects alive while comparing them.
std::vector<ManagedObject*> membersOf(const ToManyMembers& members) {
    std::vector<ManagedObject*> out;
    for (const auto& member : members) out.push_back(member.lock().get());
    return out;
}

// Lists short enough to be scanned and long enough to be indexed behave the same.
class ToManyMembersTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ToManyMembersTest, AddsEachObjectOnceAndRemovesInOrder) {
    auto objects = freshObjects(GetParam());
    ToManyMembers members;
    for (const auto& object : objects) EXPECT_TRUE(members.add(object));
    // The second pass must be refused for every object and leave the size as it was.
    for (const auto& object : objects) EXPECT_FALSE(members.add(object));
    ASSERT_EQ(members.size(), objects.size());

    std::vector<ManagedObject*> odd;
    for (std::size_t i = 1; i < objects.size(); i += 2) odd.push_back(objects[i].get());
    std::size_t position = 0;
    // The predicate ignores the member and counts its own calls, so this also requires one call
    // per member, in list order. With 3 objects the calls see positions 0, 1 and 2; the first and
    // last are removed and objects[1] stays.
    members.removeIf([&](const ToManyMembers::Member&) { return position++ % 2 == 0; });
    EXPECT_EQ(membersOf(members), odd);
    for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(members.contains(objects[i]), i % 2 == 1) << i;

    // A removed object can join again, at the end.
    EXPECT_TRUE(members.add(objects[0]));
    EXPECT_EQ(membersOf(members).back(), objects[0].get());
    members.clear();
    EXPECT_EQ(members.size(), 0u);
    EXPECT_FALSE(members.contains(objects[1]));
    EXPECT_TRUE(members.add(objects[1]));
}

TEST_P(ToManyMembersTest, AMemberThatIsGoneDoesNotStandForANewObject) {
    auto objects = freshObjects(GetParam());
    ToManyMembers members;
    for (const auto& object : objects) members.add(object);
    // The container holds its members weakly, so this destroys the objects while their entries
    // remain in the list.
    objects.clear();
    // New objects may take the addresses of the ones just freed; none of them is a member.
    for (const auto& object : freshObjects(GetParam())) {
        EXPECT_FALSE(members.contains(object));
        EXPECT_TRUE(members.add(object));
    }
    // Entries of dead objects still count: 3 dead and 3 new ones make 6.
    EXPECT_EQ(members.size(), 2 * GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lengths, ToManyMembersTest, ::testing::Values(std::size_t{3}, std::size_t{33}, std::size_t{200}));

// A relationship through the member's to-one (with an inverse) and one kept in a table of its own
// (without) both list a member once however often it is added.
class ToManyRelationshipTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ToManyRelationshipTest, AddingAMemberTwiceListsItOnceAndSavesOnce) {
    auto coordinator = PersistentStoreCoordinator::create(makeModel());
    ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
    auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualContextQueue>(false));
    auto group = context->insertNewObject<QNEquivalence>();
    auto state = context->insertNewObject<QNDuplicateMonitorState>();
    std::vector<std::shared_ptr<ManagedObject>> copies, recents;
    for (std::size_t i = 0; i < GetParam(); ++i) {
        copies.push_back(context->insertNewObject<QNDuplicate>());
        recents.push_back(context->insertNewObject<QNRecentDuplicate>());
    }
    // The lists are first set whole, then every member is added once more, which must change
    // neither their length nor their order.
    group->setToMany("duplicates", copies);
    state->setToMany("recentDuplicates", recents);
    for (const auto& copy : copies) group->addToMany("duplicates", copy);
    for (const auto& recent : recents) state->addToMany("recentDuplicates", recent);
    EXPECT_EQ(group->toMany("duplicates"), copies);
    EXPECT_EQ(state->toMany("recentDuplicates"), recents);

    // Replacing the members by the first one leaves only it.
    state->setToMany("recentDuplicates", {recents.front()});
    EXPECT_EQ(state->toMany("recentDuplicates"), (std::vector<std::shared_ptr<ManagedObject>>{recents.front()}));
    // Puts the full list back, so the save below has to store all the members and not only the one
    // just kept.
    state->setToMany("recentDuplicates", recents);
    ASSERT_TRUE(context->save().ok());

    // A second context has none of the first one's objects, so its member counts come from what
    // was saved.
    auto reader = ManagedObjectContext::create(coordinator, std::make_shared<ManualContextQueue>(false));
    FetchRequest request;
    request.entityName = "DuplicateMonitorState";
    auto states = reader->execute(request);
    ASSERT_TRUE(states.ok());
    ASSERT_EQ(states->size(), 1u);
    EXPECT_EQ(states->front()->toMany("recentDuplicates").size(), GetParam());
    request.entityName = "Equivalence";
    auto groups = reader->execute(request);
    ASSERT_TRUE(groups.ok());
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ(groups->front()->toMany("duplicates").size(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lengths, ToManyRelationshipTest, ::testing::Values(std::size_t{2}, std::size_t{100}));

}  // namespace
