/*
 * Checks that entities, properties and transient slots are found by the exact bytes of their name,
 * whether the name comes as a literal, a std::string or a view into longer text. The fixture gives
 * each test an in-memory store and one context, and slice cuts keys out of a shared text in which
 * no key is followed by a zero byte. The first test asks the model alone; the others go through
 * objects in the context, where a wrong match shows up as a changed value, a wrong relationship or
 * a mixed-up slot.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "TestModel.h"

using namespace testmodel;

namespace {

// Keys arrive as literals, as std::strings and as views into longer text (a key path's component,
// a name read from an archive): none of them ends where the key ends, so a lookup that compared
// up to a terminating zero, or by prefix, would find the wrong property.
constexpr std::string_view kTextHoldingKeys = "identifierequivalenceviewModel-rest";

// In the shared text "identifier" takes bytes 0 to 9, "equivalence" 10 to 20 and "viewModel" 21 to
// 29. So slice(10, 11) is "equivalence", while slice(0, 11) is "identifiere", one byte too long.
// Editing the text shifts the offsets the tests pass.
std::string_view slice(std::size_t offset, std::size_t length) { return kTextHoldingKeys.substr(offset, length); }

struct NameCase {
    const char* what;
    std::string_view name;
    int attributeIndex;     // in Duplicate; -1: none
    int relationshipIndex;  // in Duplicate; -1: none
};

class KeyLookupTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, which is why the tests use the
    // context without checking it first.
    void SetUp() override {
        coordinator = PersistentStoreCoordinator::create(model);
        ASSERT_TRUE(coordinator->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
        context = ManagedObjectContext::create(coordinator, queue);
    }

    std::shared_ptr<const Model> model = makeModel();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(true);
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> context;
};

}  // namespace

TEST_F(KeyLookupTest, APropertyIsFoundByExactlyTheBytesOfItsNameHoweverTheNameIsHeld) {
    const EntityDescription* duplicate = model->findEntity("Duplicate");
    ASSERT_NE(duplicate, nullptr);
    const int identifier = 0;   // the first attribute of Duplicate
    const int equivalence = 0;  // its first relationship
    const std::string held = "identifier";
    // Each case states the answer of both lookups, so an attribute's name must also be unknown
    // among the relationships, and the other way round.
    const NameCase cases[] = {
        {"a literal", "identifier", identifier, -1},
        {"a string", held, identifier, -1},
        {"a view followed by more text", slice(0, 10), identifier, -1},
        {"a relationship's name inside longer text", slice(10, 11), -1, equivalence},
        {"a prefix of a name", slice(0, 5), -1, -1},
        {"a name with a character more", slice(0, 11), -1, -1},
        {"a name and a zero byte", std::string_view("identifier\0", 11), -1, -1},
        {"an empty name", std::string_view(), -1, -1},
        // "ignored" and "cleanID" are the same length: each is found as itself, not as the other.
        {"the first of two names of one length", "ignored", 3, -1},
        {"the second of two names of one length", "cleanID", 4, -1},
        {"neither of two names of its length", "ignoreD", -1, -1},
        {"a name longer than any", "privateEquivalenceKindAndMore", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(duplicate->attributeIndex(c.name), c.attributeIndex);
        EXPECT_EQ(duplicate->relationshipIndex(c.name), c.relationshipIndex);
        // The index and the pointer lookups have to agree: -1 goes with a null pointer, and an
        // index from 0 up with a property.
        EXPECT_EQ(duplicate->attribute(c.name) != nullptr, c.attributeIndex >= 0);
        EXPECT_EQ(duplicate->relationship(c.name) != nullptr, c.relationshipIndex >= 0);
    }
    // Cut to 11 bytes, "Equivalences" becomes "Equivalence" and must reach the very same
    // description object; cut to 5 it is "Equiv", which names no entity.
    EXPECT_EQ(model->findEntity(std::string_view("Equivalences").substr(0, 11)), model->findEntity("Equivalence"));
    EXPECT_EQ(model->findEntity(std::string_view("Equivalence").substr(0, 5)), nullptr);
    const EntityDescription* item = model->findEntity("ActivityLogItem");
    ASSERT_NE(item, nullptr);
    // The first 12 bytes are "equivalences", the fetched property; with 11 the key is
    // "equivalence", which must not match it as a prefix.
    EXPECT_NE(item->fetchedProperty(std::string_view("equivalences-and-more").substr(0, 12)), nullptr);
    EXPECT_EQ(item->fetchedProperty(std::string_view("equivalences").substr(0, 11)), nullptr);
}

TEST_F(KeyLookupTest, ValuesAndRelationshipsReadAndWrittenThroughViewsReachTheNamedProperty) {
    auto group = context->insertNewObject<QNEquivalence>();
    auto copy = context->insertNewObject<QNDuplicate>();

    copy->setValue(slice(0, 10), std::int64_t(42));
    EXPECT_EQ(copy->get<std::int64_t>("identifier"), 42);
    EXPECT_EQ(copy->get<std::int64_t>(std::string("identifier")), 42);
    EXPECT_EQ(copy->value(slice(0, 5)), Value()) << "a prefix names no attribute";
    // The write goes to "ident": it must neither fail loudly nor land in "identifier", which keeps
    // its 42.
    copy->setValue(slice(0, 5), std::int64_t(7));
    EXPECT_EQ(copy->get<std::int64_t>("identifier"), 42) << "a write to a prefix changes nothing";
    EXPECT_TRUE(copy->hasChangedValue(slice(0, 10)));
    EXPECT_FALSE(copy->hasChangedValue(slice(0, 11)));

    copy->setToOne(slice(10, 11), group);
    EXPECT_EQ(copy->toOne("equivalence"), group);
    EXPECT_EQ(copy->toOne(slice(10, 5)), nullptr);
    std::string membersKey = "duplicates";
    // Setting the to-one on the copy also fills the group's to-many, so one member is expected
    // here. The assertion stops the test before front() could be called on an empty list.
    ASSERT_EQ(group->toMany(membersKey).size(), 1u);
    EXPECT_EQ(group->toMany(membersKey).front(), copy);
    // The view is "duplicates" without the X. Removing the copy from the group's side must clear
    // the copy's to-one as well.
    group->removeFromMany(std::string_view("duplicatesX").substr(0, 10), copy);
    EXPECT_TRUE(group->toMany("duplicates").empty());
    EXPECT_EQ(copy->toOne("equivalence"), nullptr);
}

TEST_F(KeyLookupTest, ATransientSlotIsOneSlotWhicheverWayItsKeyIsHeld) {
    auto copy = context->insertNewObject<QNDuplicate>();
    const std::string_view viewModelKey = slice(21, 9);  // "viewModel", followed by "-rest"

    copy->setTransient(viewModelKey, 1);
    // The slot has to exist before it is dereferenced, so this check is fatal.
    ASSERT_NE(copy->transient("viewModel"), nullptr);
    EXPECT_EQ(std::any_cast<int>(*copy->transient("viewModel")), 1);

    // Setting the slot again, under a key held otherwise, replaces its value.
    copy->setTransient(std::string("viewModel"), 2);
    EXPECT_EQ(std::any_cast<int>(*copy->transient(viewModelKey)), 2);
    copy->setTransient("viewModel", 3);
    EXPECT_EQ(std::any_cast<int>(*copy->transient(std::string("viewModel"))), 3);

    EXPECT_EQ(copy->transient(slice(21, 4)), nullptr) << "a prefix is another slot";
    EXPECT_EQ(copy->transient(slice(21, 10)), nullptr) << "a longer key is another slot";
    // Now "view" and "viewModel" both hold a value, 4 and 3, and neither write may reach the other
    // slot.
    copy->setTransient(slice(21, 4), 4);
    EXPECT_EQ(std::any_cast<int>(*copy->transient("view")), 4);
    EXPECT_EQ(std::any_cast<int>(*copy->transient("viewModel")), 3);
}

TEST_F(KeyLookupTest, ATransientSlotOutlivesTheTextItsKeyWasGivenIn) {
    auto copy = context->insertNewObject<QNDuplicate>();
    auto other = context->insertNewObject<QNDuplicate>();
    // The keys are 2, 26 and 32 characters long, so they cover text a std::string commonly keeps
    // inside itself as well as text it allocates. The lengths differ, so the keys of '#' looked up
    // later differ too.
    const std::vector<std::string> keys = {"vm", "aKeyLongerThanAShortString", "anotherKeyLongerThanAShortString"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string held = keys[i];
        // The cast matters: std::any keeps the exact type, and any_cast<int> below would throw on
        // a stored std::size_t.
        copy->setTransient(held, static_cast<int>(i));
        // The caller's text changes, then goes: a slot that kept a view of it would now be named
        // by the changed text.
        held.assign(held.size(), '#');
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        const std::any* slot = copy->transient(keys[i]);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(std::any_cast<int>(*slot), static_cast<int>(i));
        EXPECT_EQ(copy->transient(std::string(keys[i].size(), '#')), nullptr);
        EXPECT_EQ(other->transient(keys[i]), nullptr) << "slots are the object's own";
    }
}
