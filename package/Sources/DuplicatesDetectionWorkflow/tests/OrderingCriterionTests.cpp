/*
 * Holds the ordering criteria to fixed texts, identifiers and sort descriptors, and checks the
 * boxes that wrap a criterion as an object. The first test runs a table through the free
 * functions, then compares a box mostly with what those functions return. The second covers the
 * lists, the defaults and the transformer between enum numbers and identifiers. Several checks
 * compare addresses, because the lists are expected to be shared objects and not fresh copies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "Tools/Sources/TZEnumValueTransformer.h"

namespace quorin {
namespace {

using O = OrderingCriterion;

TEST(OrderingCriterionTests, EveryCriterionHasTheValuesOfItsRow) {
    struct Row {
        O criterion;
        const char* name;
        const char* title;
        const char* shortIdentifier;
        OrderingSortKey key;
        const char* keyPath;
        // False for the two counts, whose key paths count a collection: they may order groups but
        // not the copies inside a group.
        bool ordersCopies;
    } rows[] = {
        {O::bySize, "Size", "Size", "by-size", OrderingSortKey::exactSize, "exactSize", true},
        {O::byName, "Name", "Name", "by-name", OrderingSortKey::name, "name", true},
        {O::byNumberOfDuplicates, "Count", "Number of Duplicates", "by-number-of-duplicates", OrderingSortKey::numberOfDuplicates,
         "duplicates.@count", false},
        {O::byNumberOfSelectedDuplicates, "Selected Count", "Number of Selected Duplicates", "by-number-of-selected-duplicates",
         OrderingSortKey::numberOfSelectedDuplicates, "selectedDuplicates.@count", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(orderingCriterionName(row.criterion), row.name);
        EXPECT_EQ(orderingCriterionTitle(row.criterion), row.title);
        EXPECT_NE(orderingCriterionTooltip(row.criterion), "");
        // The full identifier is a fixed prefix plus the short part, so the size row expects
        // "duplicates-detection-workflow-module.equivalence-ordering-criterion.by-size".
        EXPECT_EQ(orderingCriterionIdentifier(row.criterion),
                  std::string("duplicates-detection-workflow-module.equivalence-ordering-criterion.") + row.shortIdentifier);
        EXPECT_EQ(orderingCriterionOfIdentifier(orderingCriterionIdentifier(row.criterion)), row.criterion);
        EXPECT_TRUE(supportsEquivalencesOrderning(row.criterion));
        EXPECT_EQ(supportsDuplicatesOrderning(row.criterion), row.ordersCopies);

        // Bound by reference on purpose: the address is compared further down, and a copy would
        // have another one.
        const auto& ascending = ascendingSortDescriptors(row.criterion);
        // Stops the test here if the list is empty, since the next lines read element 0.
        ASSERT_EQ(ascending.size(), 1u);
        EXPECT_EQ(ascending[0], (OrderingSortDescriptor{row.key, true}));
        EXPECT_EQ(ascending[0].keyPath(), row.keyPath);
        // Descending is the same single descriptor with its flag turned: {exactSize, true} becomes
        // {exactSize, false}.
        EXPECT_EQ(descendingSortDescriptors(row.criterion), OrderingSortDescriptors{ascending[0].reversed()});
        EXPECT_FALSE(descendingSortDescriptors(row.criterion)[0].ascending);
        // Shared: the same list object on every request.
        EXPECT_EQ(&sortDescriptors(row.criterion, false), &descendingSortDescriptors(row.criterion));
        EXPECT_EQ(&sortDescriptors(row.criterion, true), &ascending);

        const OrderingCriterionBox box(row.criterion);
        EXPECT_EQ(box.identifier(), orderingCriterionIdentifier(row.criterion));
        EXPECT_EQ(&box.sortDescriptors(false), &descendingSortDescriptors(row.criterion));
        EXPECT_EQ(box.supportsDuplicatesOrderning(), row.ordersCopies);
        // Two separate boxes of one criterion are equal by value, and equal boxes must hash alike
        // to work as keys.
        EXPECT_EQ(box, OrderingCriterionBox(row.criterion));
        EXPECT_EQ(box.hash(), OrderingCriterionBox(row.criterion).hash());
    }
    // The short part alone finds nothing; the lookup needs the prefix as well.
    EXPECT_FALSE(orderingCriterionOfIdentifier("by-size"));
}

TEST(OrderingCriterionTests, ListsDefaultsAndTheIdentifierTransformer) {
    // Vector equality also fixes the order of the criteria, not just which ones are listed.
    EXPECT_EQ(allOrderingCriteria(), (std::vector<O>{O::bySize, O::byName, O::byNumberOfDuplicates, O::byNumberOfSelectedDuplicates}));
    EXPECT_EQ(equivalenceOrderingCriteria(), allOrderingCriteria());
    EXPECT_EQ(duplicateOrderingCriteria(), (std::vector<O>{O::bySize, O::byName}));

    std::vector<O> groupBoxes, copyBoxes;
    for (const auto& box : OrderingCriterionBox::boxesSupportEquivalences()) groupBoxes.push_back(box->boxed());
    for (const auto& box : OrderingCriterionBox::boxesSupportDuplicates()) copyBoxes.push_back(box->boxed());
    EXPECT_EQ(groupBoxes, equivalenceOrderingCriteria());
    EXPECT_EQ(copyBoxes, duplicateOrderingCriteria());
    EXPECT_EQ(&OrderingCriterionBox::boxesSupportDuplicates(), &OrderingCriterionBox::boxesSupportDuplicates());
    EXPECT_EQ(OrderingCriterionBox::defaultEquivalenceBox()->boxed(), O::bySize);
    EXPECT_EQ(OrderingCriterionBox::defaultDuplicateBox()->boxed(), O::bySize);
    EXPECT_EQ(OrderingCriterionBox::boxing(std::nullopt), nullptr);
    EXPECT_EQ(OrderingCriterionBox::boxing(O::byName)->boxed(), O::byName);

    const auto& transformer = *orderingCriterionIdentifierTransformer();
    EXPECT_EQ(transformer.defaultValue(), 0);
    EXPECT_EQ(*transformer.stringFromEnumValue(1), orderingCriterionIdentifier(O::byName));
    EXPECT_EQ(transformer.enumValueFromString(orderingCriterionIdentifier(O::byNumberOfSelectedDuplicates)), 3);
    // Without its prefix the text is unknown, so the answer is the default 0 and not 1, the number
    // of byName.
    EXPECT_EQ(transformer.enumValueFromString("by-name"), 0);
}

}  // namespace
}  // namespace quorin
