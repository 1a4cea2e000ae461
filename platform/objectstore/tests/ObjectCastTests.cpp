#include <gtest/gtest.h>

#include <memory>

#include "platform/objectstore/ObjectCast.h"

using quorin::objectstore::ManagedObject;
using quorin::objectstore::objectAs;

namespace {

struct Group : ManagedObject {};
// A class below the one asked for is not the entity's own class: it takes the slower way and
// must still come back as what was asked for.
struct MergedGroup : Group {};
struct Copy : ManagedObject {};

// The same object comes back as a Group exactly when it is one, whatever its own class.
TEST(ObjectCastTests, AnObjectComesBackAsTheClassAskedForExactlyWhenItIsOne) {
    struct Case {
        const char* name;
        std::shared_ptr<ManagedObject> object;
        bool isGroup;
    };
    const Case cases[] = {
        {"the class itself", std::make_shared<Group>(), true},
        {"a class below it", std::make_shared<MergedGroup>(), true},
        {"another class", std::make_shared<Copy>(), false},
        {"the base class", std::make_shared<ManagedObject>(), false},
        {"no object", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ManagedObject* address = c.object.get();
        const long holdersBefore = c.object.use_count();
        auto group = objectAs<Group>(c.object);
        EXPECT_EQ(group != nullptr, c.isGroup);
        if (group) {
            EXPECT_EQ(static_cast<const ManagedObject*>(group.get()), address);
            EXPECT_EQ(c.object.use_count(), holdersBefore + 1) << "the object is shared, not copied";
        }
    }
}

}  // namespace
