/*
 * Pins down how the origin of added scan locations is turned into analytics data, and how plain
 * URLs are turned into scan location inputs. A source is built either from an outside origin alone
 * or from an inside action plus its sender, and the tables check the numbers and texts that follow
 * from that. The custom dimensions come from process-wide state in CustomDimensionsHolder, so the
 * test that changes it has to put the old value back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/ScanLocationInput.h"
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"

namespace quorin {
namespace {

using Outside = ScanLocationsSourceOutsideApplication;
using Within = ScanLocationsSourceWithinApplication;

// Outside the application the action text is the same for the three origins and the label tells
// them apart. Inside it is the other way round: the action text follows the kind of addition and
// the label follows the sender alone, so button gives Click Plus for two different actions.
TEST(ScanLocationsSourceTests, ActionsAndLabelsFollowTheOriginOutsideAndTheSenderInside) {
    struct Case {
        ScanLocationsSource source;
        ScanLocationsSourceCategory category;
        int constantValue;
        // The sender's number, which an outside origin does not have. For example,
        // addSuggestedCustomLocation sent by touchbar gives constantValue 2 and 4 here.
        std::optional<int> associatedConstantValue;
        const char* action;
        const char* label;
    } cases[] = {
        {ScanLocationsSource(Outside::dragAndDrop), ScanLocationsSourceCategory::outsideApplication, 0, {}, "Add Scan Location", "Drag and Drop"},
        {ScanLocationsSource(Outside::dragToAppIcon), ScanLocationsSourceCategory::outsideApplication, 1, {}, "Add Scan Location", "Drag to App Icon"},
        {ScanLocationsSource(Outside::servicesMenu), ScanLocationsSourceCategory::outsideApplication, 2, {}, "Add Scan Location", "Services Menu"},
        {ScanLocationsSource(Within::addScanLocation, RouterActionSender::automatic), ScanLocationsSourceCategory::withinApplication, 0, 0,
         "Add Scan Location", "Internal"},
        {ScanLocationsSource(Within::addScanLocation, RouterActionSender::button), ScanLocationsSourceCategory::withinApplication, 0, 1,
         "Add Scan Location", "Click Plus"},
        {ScanLocationsSource(Within::addSuggestedScanLocation, RouterActionSender::menuItem), ScanLocationsSourceCategory::withinApplication,
         1, 2, "Add Suggested Scan Location", "Scan Menu Item"},
        {ScanLocationsSource(Within::addSuggestedScanLocation, RouterActionSender::shortcut), ScanLocationsSourceCategory::withinApplication,
         1, 3, "Add Suggested Scan Location", "Scan Menu Item Shortcut"},
        {ScanLocationsSource(Within::addSuggestedCustomLocation, RouterActionSender::touchbar),
         ScanLocationsSourceCategory::withinApplication, 2, 4, "Add Suggested Custom Location", "Scan Touchbar"},
        {ScanLocationsSource(Within::addSuggestedCustomLocation, RouterActionSender::button), ScanLocationsSourceCategory::withinApplication,
         2, 1, "Add Suggested Custom Location", "Click Plus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " / " + c.label);
        EXPECT_EQ(c.source.sourceTypeCategory(), c.category);
        EXPECT_EQ(c.source.constantValue(), c.constantValue);
        EXPECT_EQ(c.source.associatedConstantValue(), c.associatedConstantValue);
        EXPECT_EQ(c.source.analyticsAction(), c.action);
        EXPECT_EQ(c.source.analyticsLabel(), c.label);
    }
}

TEST(ScanLocationsSourceTests, EnumerationsAcceptOnlyTheirRawValues) {
    // Runs from one below the smallest raw value to one above the largest. The value 2 separates
    // the enumerations: both source types accept it and the category does not.
    for (int raw = -1; raw <= 3; ++raw) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(scanLocationsSourceCategoryFromRawValue(raw).has_value(), raw >= 0 && raw <= 1);
        EXPECT_EQ(scanLocationsSourceOutsideApplicationFromRawValue(raw).has_value(), raw >= 0 && raw <= 2);
        EXPECT_EQ(scanLocationsSourceWithinApplicationFromRawValue(raw).has_value(), raw >= 0 && raw <= 2);
    }
    EXPECT_EQ(scanLocationsSourceOutsideApplicationFromRawValue(2), Outside::servicesMenu);
    EXPECT_EQ(scanLocationsSourceWithinApplicationFromRawValue(1), Within::addSuggestedScanLocation);
}

TEST(ScanLocationsSourceTests, CustomDimensionsAreTheHoldersCurrentValuesOfTheirFiveDimensions) {
    const ScanLocationsSource source(Outside::dragAndDrop);
    // The scan count is shared by the whole process, so it is kept here and put back for the tests
    // that run later.
    const auto before = CustomDimensionsHolder::scanCount();
    CustomDimensionsHolder::setScanCount(41);
    const auto first = source.customDimensions();
    CustomDimensionsHolder::setScanCount(42);
    const auto second = source.customDimensions();
    // Restored before the checks, because at(4) throws if the dimension is absent and would skip
    // anything after it.
    CustomDimensionsHolder::setScanCount(before);

    std::vector<std::int64_t> indexes;
    for (const auto& [index, value] : first) indexes.push_back(index);
    // Comparing as a vector also fixes the order, which must be ascending by index.
    EXPECT_EQ(indexes, (std::vector<std::int64_t>{2, 4, 5, 6, 11}));
    EXPECT_EQ(first.at(4), "41");
    // One source, built before either count was set, gives 41 and then 42. The values are thus
    // looked up on each call and not kept in the source.
    EXPECT_EQ(second.at(4), "42");
}

TEST(ScanLocationInputTests, BareURLsBecomeInputsWithoutFiltersOrNamesAndBack) {
    // The Pictures URL is listed twice on purpose: the conversion must keep duplicates and order,
    // so three URLs give three inputs and the same three URLs again.
    const std::vector<FileUrl> urls{FileUrl("/home/u/Pictures", true), FileUrl("/home/u/a.jpg", false), FileUrl("/home/u/Pictures", true)};
    const auto inputs = scanLocationInputsFromURLs(urls);
    ASSERT_EQ(inputs.size(), urls.size());
    for (const auto& input : inputs) {
        EXPECT_TRUE(input.filters.empty());
        EXPECT_FALSE(input.customImageName);
        EXPECT_FALSE(input.customLocationName);
    }
    EXPECT_EQ(urlsOfScanLocationInputs(inputs), urls);
    EXPECT_TRUE(scanLocationInputsFromURLs({}).empty());
}

}  // namespace
}  // namespace quorin
