/*
 * Tests log items that record a selection change in a group of duplicates. An item stores the
 * group's identifier and the selection before and after; the group and the sets of selected
 * members are derived from these on reading and then kept. The tests therefore care about order:
 * what is read before a member or group is added, deleted or renumbered decides what a later read
 * shows. The last test covers copying a stored selection between objects without decoding it.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/QNActivityLogItem.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "FileModel/tests/EntityTestSupport.h"

using namespace quorin;
using filemodeltest::configuration;

namespace {

using IDs = std::vector<std::int64_t>;

// Builds saved log items on top of the shared entity store. The helper sets the group's identifier
// as a plain value instead of assigning the group, so the item has to find its group by itself,
// and an identifier without a group is possible. Either configuration may be null.
class QNActivityLogItemTests : public filemodeltest::EntityStore {
protected:
    std::shared_ptr<QNActivityLogItem> item(std::int64_t equivalenceIdentifier, const SelectionConfigurationPtr& previous,
                                            const SelectionConfigurationPtr& current) {
        auto logItem = context->insertNewObject<QNActivityLogItem>();
        logItem->setValue(QNActivityLogItem::kEquivalenceIdentifierKey, equivalenceIdentifier);
        EXPECT_TRUE(logItem->setPreviousSelectionConfiguration(previous).ok());
        EXPECT_TRUE(logItem->setCurrentSelectionConfiguration(current).ok());
        EXPECT_TRUE(context->save().ok());
        return logItem;
    }
};

}  // namespace

TEST_F(QNActivityLogItemTests, InteractionTypesReadByExactRawValue) {
    using Type = QNActivityLogItem::InteractionType;
    struct Case {
        std::string raw;
        std::optional<Type> parsed;
        Type read;
    };
    // Parsing and reading differ for unknown text: parsing gives no value, while the getter falls
    // back to Direct. Case and trailing spaces count, so "undo" and "Undo " are both unknown.
    const std::vector<Case> cases = {
        {"Direct", Type::Direct, Type::Direct}, {"Undo", Type::Undo, Type::Undo}, {"Redo", Type::Redo, Type::Redo},
        {"undo", std::nullopt, Type::Direct},   {"", std::nullopt, Type::Direct},  {"Undo ", std::nullopt, Type::Direct},
    };
    auto logItem = context->insertNewObject<QNActivityLogItem>();
    for (const auto& [raw, parsed, read] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(QNActivityLogItem::interactionTypeFromRawValue(raw), parsed);
        // Written by key because the typed setter accepts only enum values and could not store the
        // unknown strings.
        logItem->setValue(QNActivityLogItem::kRawInteractionTypeKey, raw);
        EXPECT_EQ(logItem->interactionType(), read);
    }
    logItem->setInteractionType(Type::Redo);
    EXPECT_EQ(logItem->rawInteractionType(), "Redo");
}

TEST_F(QNActivityLogItemTests, SelectionChangeGivesNewlySelectedAndDeselectedMembers) {
    auto g = group(7, {1, 2, 3, 4}, configuration(SelectionStrategy::manual, 4, {2, 3}));
    // Identifiers 9 and 8 are in the configurations but not in the group, so they drop out: {1, 2,
    // 9} gives {1, 2} and {2, 3, 8} gives {2, 3}. The newly selected set is then {3} and the newly
    // deselected one {1}.
    auto logItem = item(7, configuration(SelectionStrategy::older, 4, {1, 2, 9}), configuration(SelectionStrategy::manual, 4, {2, 3, 8}));
    EXPECT_EQ(logItem->equivalence(), g);
    EXPECT_EQ(identifiersOf(logItem->previousSelectedDuplicates()), (IDs{1, 2}));
    EXPECT_EQ(identifiersOf(logItem->currentSelectedDuplicates()), (IDs{2, 3}));
    EXPECT_EQ(identifiersOf(logItem->newlySelectedDuplicates()), (IDs{3}));
    EXPECT_EQ(identifiersOf(logItem->newlyDeselectedDuplicates()), (IDs{1}));

    // The sets are kept: a member deleted later is left out, one added later does not appear.
    ASSERT_TRUE(context->deleteObject(member(g, 3)).ok());
    // The current configuration does name 8, so this member would show up if the set were worked
    // out again.
    addMember(g, 8);
    EXPECT_EQ(identifiersOf(logItem->currentSelectedDuplicates()), (IDs{2}));
    EXPECT_TRUE(logItem->newlySelectedDuplicates().empty());

    // An assigned set replaces the kept one as it is: 4 is in neither configuration.
    logItem->setNewlySelectedDuplicates({member(g, 4)});
    EXPECT_EQ(identifiersOf(logItem->newlySelectedDuplicates()), (IDs{4}));
}

TEST_F(QNActivityLogItemTests, TheGroupSetByTheTrackerIsKeptWithoutAFetch) {
    auto g = group(7, {1}, configuration(SelectionStrategy::none, 1, {}));
    auto logItem = context->insertNewObject<QNActivityLogItem>();
    logItem->setEquivalence(g);
    // Assigning the group also stores its identifier, which is what the fetch in equivalences()
    // goes by.
    EXPECT_EQ(logItem->equivalenceIdentifier(), 7);
    EXPECT_EQ(logItem->equivalences(), (std::vector<std::shared_ptr<QNEquivalence>>{g}));

    // Renumbered, the group is no longer fetched by the identifier, but the item still has it.
    g->setUniqueIdentifier(8);
    EXPECT_TRUE(logItem->equivalences().empty());
    EXPECT_EQ(logItem->equivalence(), g);
}

TEST_F(QNActivityLogItemTests, AnItemWithoutItsGroupHasNoGroupAndEmptySets) {
    auto g = group(7, {1, 2}, configuration(SelectionStrategy::none, 1, {}));
    // No group has the identifier 99. The item can still be saved, and reading it gives null and
    // empty sets rather than an error.
    auto orphan = item(99, configuration(SelectionStrategy::none, 1, {1}), configuration(SelectionStrategy::none, 1, {2}));
    EXPECT_EQ(orphan->equivalence(), nullptr);
    EXPECT_TRUE(orphan->currentSelectedDuplicates().empty());
    EXPECT_TRUE(orphan->newlyDeselectedDuplicates().empty());

    auto logItem = item(7, configuration(SelectionStrategy::none, 1, {1}), configuration(SelectionStrategy::none, 1, {2}));
    // This read makes the item keep its group and set, so the checks after the deletion show that
    // kept results are dropped with the group.
    ASSERT_EQ(identifiersOf(logItem->newlySelectedDuplicates()), (IDs{2}));
    ASSERT_TRUE(context->deleteObject(g).ok());
    EXPECT_EQ(logItem->equivalence(), nullptr);
    EXPECT_TRUE(logItem->newlySelectedDuplicates().empty());
    // The same answers are needed both while the deletion is pending and once it has been saved.
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(logItem->equivalence(), nullptr);
    EXPECT_TRUE(logItem->currentSelectedDuplicates().empty());
    EXPECT_TRUE(logItem->previousSelectedDuplicates().empty());

    // Configurations that do not decode select nobody.
    auto g2 = group(5, {1}, configuration(SelectionStrategy::none, 1, {}));
    auto undecodable = item(5, nullptr, nullptr);
    // Raw bytes are stored by key, past the setter that would encode a configuration. The group is
    // still found, since that lookup uses only the identifier.
    undecodable->setValue(QNActivityLogItem::kCurrentSelectionConfigurationKey, objectstore::Bytes{7, 7});
    EXPECT_EQ(undecodable->equivalence(), g2);
    EXPECT_EQ(undecodable->currentSelectionConfiguration(), nullptr);
    EXPECT_TRUE(undecodable->currentSelectedDuplicates().empty());
    EXPECT_TRUE(undecodable->newlySelectedDuplicates().empty());
}

TEST_F(QNActivityLogItemTests, ConfigurationsCopiedAsStoredReadBackAsTheSourcesOwn) {
    using Item = QNActivityLogItem;
    const auto chosen = configuration(SelectionStrategy::manual, 2, {1});
    auto g = group(7, {1, 2}, chosen);
    // Clearing the initial selection is test setup, so it is kept out of the undo history.
    undo->disableUndoRegistration();
    g->setInitialSelectionConfiguration(nullptr);
    undo->enableUndoRegistration();
    auto earlier = item(7, nullptr, configuration(SelectionStrategy::older, 1, {2}));
    // Differs from both selections that get copied, so a target that was not written cannot pass
    // for one that was.
    const auto stale = configuration(SelectionStrategy::none, 1, {});

    struct Case {
        const char* name;
        // A reference, so `g` and `earlier` have to outlive the table of cases.
        const objectstore::ManagedObject& source;
        std::string sourceKey;
        std::string targetKey;
        SelectionConfigurationPtr expected;  // what the target reads afterwards; `stale` where nothing was copied
        bool copies;
    };
    // A source without a value counts as a successful copy and clears the target. The last two
    // rows are refused, because the source attribute has another transformer or none, and the
    // target must then keep `stale`.
    const std::vector<Case> cases = {
        {"a group's current selection", *g, QNEquivalence::kCurrentSelectionConfigurationKey, Item::kCurrentSelectionConfigurationKey,
         chosen, true},
        {"another item's current selection", *earlier, Item::kCurrentSelectionConfigurationKey, Item::kPreviousSelectionConfigurationKey,
         earlier->currentSelectionConfiguration(), true},
        {"a group without an initial selection", *g, QNEquivalence::kInitialSelectionConfigurationKey,
         Item::kPreviousSelectionConfigurationKey, nullptr, true},
        {"another transformer's attribute", *g, "privateEquivalenceInfo", Item::kCurrentSelectionConfigurationKey, stale, false},
        {"an attribute that is not transformable", *g, QNEquivalence::kUniqueIdentifierKey, Item::kPreviousSelectionConfigurationKey,
         stale, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new item for each row, with both attributes set, so a copy to either key starts from
        // the same state.
        auto target = item(7, stale, stale);
        // Read before the copy, so a decoded value kept from before would show.
        ASSERT_EQ(*target->currentSelectionConfiguration(), *stale);
        ASSERT_EQ(*target->previousSelectionConfiguration(), *stale);

        const auto copied = copyTransformableValue(c.source, c.sourceKey, *target, c.targetKey);
        EXPECT_EQ(copied.ok(), c.copies);
        // Reads through the typed getter, which must notice that the stored value changed beneath
        // the value it decoded earlier.
        const auto read = c.targetKey == Item::kCurrentSelectionConfigurationKey ? target->currentSelectionConfiguration()
                                                                                 : target->previousSelectionConfiguration();
        if (c.expected) {
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, *c.expected);
        } else {
            EXPECT_EQ(read, nullptr);
        }
        if (c.copies) {
            // Stricter than the check above: equal configurations could still be encoded
            // differently, and a copy must not encode again.
            EXPECT_EQ(target->value(c.targetKey), c.source.value(c.sourceKey)) << "the stored bytes themselves";
        }
    }
}
