/*
 * Checks the schedule period option: its JSON form, its texts and intervals, and the boxes that
 * wrap it. Importing a plain option reports an unknown kind as an error, while importing a box
 * turns any failure into the box for never. Boxes are compared both as pointers and by content,
 * because some are shared instances.
 */
#include "SpecificTools/Sources/Scheduler/SchedulePeriodOption.h"

#include <gtest/gtest.h>

#include "SpecificTools/Sources/Globals.h"
#include "Tools/Sources/JSONError.h"

using quorin::JSONError;
using quorin::SchedulePeriodOption;
using quorin::SchedulePeriodOptionBox;
using quorin::Value;

TEST(SchedulePeriodOptionTests, KindsImportAndDefaultIsMonthlyOutsideTheSubscriptionStore) {
    // The row for "default" expects monthly, which holds only outside this edition, so the test
    // stops here if it is built as that one.
    ASSERT_FALSE(quorin::Globals::isLudvixVersion());
    struct Case {
        const char* json;
        SchedulePeriodOption::Case expected;
    };
    const Case cases[] = {
        {R"({"kind":"default"})", SchedulePeriodOption::monthly},
        {R"({"kind":"never"})", SchedulePeriodOption::never},
        {R"({"kind":"onceInTwoWeeks"})", SchedulePeriodOption::onceInTwoWeeks},
        {R"({"kind":"annually"})", SchedulePeriodOption::annually},
    };
    for (const auto& c : cases) {
        auto option = quorin::importJSON<SchedulePeriodOption>(*Value::parse(c.json));
        ASSERT_TRUE(option.ok()) << c.json;
        EXPECT_EQ(option->value(), c.expected) << c.json;
        EXPECT_EQ(SchedulePeriodOptionBox::importJSON(*Value::parse(c.json))->boxed(), SchedulePeriodOption(c.expected));
    }
    // A pointer comparison: the default is the shared monthly box itself, not an equal copy.
    EXPECT_EQ(SchedulePeriodOptionBox::defaultBox(), SchedulePeriodOptionBox::monthlyBox());
}

TEST(SchedulePeriodOptionTests, UnknownKindFailsAndItsBoxHoldsNever) {
    auto option = quorin::importJSON<SchedulePeriodOption>(*Value::parse(R"({"kind":"daily"})"));
    ASSERT_FALSE(option.ok());
    EXPECT_EQ(option.error().code(), JSONError::importFailedCode);
    EXPECT_NE(option.error().description().find("Unable to import SchedulePeriodOption of kind daily"), std::string::npos);
    // Covers an unknown name, a kind of the wrong type and a document that is no object.
    for (const char* text : {R"({"kind":"daily"})", R"({"kind":3})", "[]"}) {
        EXPECT_EQ(SchedulePeriodOptionBox::importJSON(*Value::parse(text)), SchedulePeriodOptionBox::neverBox()) << text;
    }
}

TEST(SchedulePeriodOptionTests, IdentifiersIntervalsAndBoxes) {
    SchedulePeriodOption twoWeeks = SchedulePeriodOption::onceInTwoWeeks;
    EXPECT_EQ(twoWeeks.accessibilityIdentifier(), "onceInTwoWeeks");
    EXPECT_EQ(twoWeeks.analyticsIdentifier(), "Once in Two Weeks");
    EXPECT_EQ(twoWeeks.titleKey(), "Once In Two Weeks");
    EXPECT_EQ(twoWeeks.repeatInterval().day, 14);
    EXPECT_EQ(SchedulePeriodOption(SchedulePeriodOption::onceInSixMonths).repeatInterval().month, 6);
    // Never is expressed as a repeat of 1000 years, so callers always get an interval.
    EXPECT_EQ(SchedulePeriodOption(SchedulePeriodOption::never).repeatInterval().year, 1000);
    EXPECT_FALSE(SchedulePeriodOption::fromRawValue(7));
    // Raw values on either side of the valid range give no option instead of a cast to a
    // nonexistent case.
    EXPECT_FALSE(SchedulePeriodOption::fromRawValue(-1));

    auto exported = SchedulePeriodOptionBox::sharedBox(twoWeeks)->exportJSON();
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported->dump(), R"({"kind":"onceInTwoWeeks"})");

    EXPECT_EQ(SchedulePeriodOptionBox::neverBox(), SchedulePeriodOptionBox::neverBox());
    const auto& available = SchedulePeriodOptionBox::optionsAvailableToUser();
    ASSERT_EQ(available.size(), 7u);
    // The first choice offered to the user equals never in content but is a separate object, so
    // code that looks for it by pointer to the shared box will not find it.
    EXPECT_NE(available[0], SchedulePeriodOptionBox::neverBox());
    EXPECT_EQ(*available[0], *SchedulePeriodOptionBox::neverBox());
    EXPECT_EQ(SchedulePeriodOptionBox::monthlyBox()->valueForKey("boxed").as<std::int64_t>(), 3);
}
