/*
 * Checks that a set of changed objects keeps its membership and its per-entity answer in step.
 * Objects of two entities go in and out of one set, and after each group of steps the test asks
 * both for single objects and for whole entities.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "TestModel.h"
#include "platform/objectstore/ChangedObjects.h"

using namespace testmodel;

namespace {

struct ChangedObjectsTest : ::testing::Test {
    std::shared_ptr<PersistentStoreCoordinator> coordinator = [] {
        auto made = PersistentStoreCoordinator::create(makeModel());
        EXPECT_TRUE(made->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
        return made;
    }();
    std::shared_ptr<ManagedObjectContext> context =
        ManagedObjectContext::create(coordinator, std::make_shared<ManualContextQueue>(false));
    // Both references point into the coordinator's model, and members are initialized in the order
    // they are declared, so the coordinator has to stay above them.
    const EntityDescription& duplicates = *coordinator->model().findEntity("Duplicate");
    const EntityDescription& groups = *coordinator->model().findEntity("Equivalence");
};

}  // namespace

// A fetch asks whether an entity has changed objects to decide whether pending changes take part:
// the answer must follow every insertion and removal, repeated ones and those of non-members too.
TEST_F(ChangedObjectsTest, AnEntityHasMembersExactlyWhileOneOfItsObjectsIsIn) {
    auto first = context->insertNewObject("Duplicate");
    auto second = context->insertNewObject("Duplicate");
    auto group = context->insertNewObject("Equivalence");
    ChangedObjects changed;
    EXPECT_FALSE(changed.hasMemberOf(duplicates));

    EXPECT_TRUE(changed.insert(first.get()));
    EXPECT_FALSE(changed.insert(first.get())) << "a member already";
    EXPECT_TRUE(changed.insert(second.get()));
    EXPECT_TRUE(changed.hasMemberOf(duplicates));
    EXPECT_FALSE(changed.hasMemberOf(groups));
    // An erase that finds nothing must leave the answers for both entities as they were.
    EXPECT_FALSE(changed.erase(group.get())) << "no member";
    EXPECT_FALSE(changed.hasMemberOf(groups));

    EXPECT_TRUE(changed.erase(first.get()));
    EXPECT_FALSE(changed.erase(first.get())) << "taken out already";
    EXPECT_TRUE(changed.hasMemberOf(duplicates)) << "the second is still in";
    EXPECT_FALSE(changed.contains(first.get()));
    EXPECT_TRUE(changed.contains(second.get()));
    EXPECT_TRUE(changed.erase(second.get()));
    EXPECT_FALSE(changed.hasMemberOf(duplicates));
    EXPECT_TRUE(changed.empty());

    EXPECT_TRUE(changed.insert(group.get()));
    // This object was in the set before and was taken out, so it must count as new again.
    EXPECT_TRUE(changed.insert(first.get()));
    EXPECT_EQ(std::set<ManagedObject*>(changed.begin(), changed.end()), (std::set<ManagedObject*>{group.get(), first.get()}));
    // Clearing has to reset the answer per entity as well as the list of members, which is why
    // both entities are asked afterwards.
    changed.clear();
    EXPECT_FALSE(changed.hasMemberOf(groups));
    EXPECT_FALSE(changed.hasMemberOf(duplicates));
    EXPECT_EQ(changed.size(), 0u);
}
