/*
 * Checks how detected selection configurations are written onto a stored group and how an entry is
 * found by its strategy. The first two tests run setup on a stored group and read the group back,
 * once with a real detection result and once with an empty one. The last test needs no store and
 * searches a list written by hand.
 */
#include "FileServices/Sources/Autoselection/DetectedSelectonConfigurations.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "FileModel/tests/EntityTestSupport.h"
#include "FileServices/tests/AutoselectionTestSupport.h"

using namespace autoselectiontest;
using S = SelectionStrategy;

namespace {

class DetectedSelectonConfigurationsTests : public filemodeltest::EntityStore {};

}  // namespace

TEST_F(DetectedSelectonConfigurationsTests, SetupWritesTheListAndTheCurrentEntryOntoTheGroup) {
    auto stored = group(7, {1, 2}, nullptr);
    // Set before setup runs, so the last check can show that setup does not touch it.
    const auto initial = filemodeltest::configuration(S::older, 2, {1});
    stored->setInitialSelectionConfiguration(initial);

    auto copies = detect({fileAt("/data/a/x"), fileAt("/data/b/x")});
    const auto result = Autoselector(resolver(), *rules()).detectSelectionConfigurations(copies.infos, copies.differencesInfo);
    const auto given = result.setup(*stored);

    const auto available = stored->availableSelectionConfigurations();
    ASSERT_EQ(available.size(), result.availableSelectionConfigurations().size());
    // The group's entries are compared by value with the result's list, place by place, so the
    // order must survive as well.
    for (std::size_t i = 0; i < available.size(); ++i) {
        ASSERT_TRUE(available[i]) << i;
        EXPECT_EQ(*available[i], result.availableSelectionConfigurations()[i]) << i;
    }
    // Scores that do not differ start the group with nothing selected, the original still named.
    const auto current = stored->currentSelectionConfiguration();
    ASSERT_TRUE(current);
    EXPECT_EQ(current, given);
    // The group's current configuration is its list's entry of that strategy, one object.
    EXPECT_EQ(current, stored->configuration(S::none));
    EXPECT_EQ(current->strategy(), S::none);
    EXPECT_TRUE(current->selectedIDs().empty());
    EXPECT_EQ(current->originalID(), 1);
    EXPECT_TRUE(sameConfiguration(stored->initialSelectionConfiguration(), initial));  // left to the caller
}

TEST_F(DetectedSelectonConfigurationsTests, AnEmptyResultLeavesTheGroupAlone) {
    // The same configuration is both the current one and the sole list entry. An empty result must
    // return null and keep both, not clear them.
    const auto current = filemodeltest::configuration(S::manual, 1, {2});
    auto stored = group(8, {1, 2}, current, {current});
    EXPECT_EQ(DetectedSelectonConfigurations().setup(*stored), nullptr);
    EXPECT_TRUE(sameConfiguration(stored->currentSelectionConfiguration(), current));
    EXPECT_EQ(stored->availableSelectionConfigurations().size(), 1u);
}

// The entry a strategy made is found at its own place, and a strategy not offered nowhere.
TEST(DetectedSelectonConfigurationsSearchTests, EachStrategyIsFoundAtItsPlaceOnly) {
    const std::vector<SelectionConfiguration> offered = {
        {S::none, 1, {}}, {S::automatic, 1, {2}}, {S::manual, 1, {}}, {S::random, 2, {1}}};
    const DetectedSelectonConfigurations detected(offered, 1);
    struct Case {
        S strategy;
        // Holds no value for a strategy that is not in the list.
        std::optional<std::size_t> place;
    };
    const Case cases[] = {{S::none, 0}, {S::automatic, 1}, {S::manual, 2}, {S::random, 3}, {S::newer, std::nullopt}, {S::older, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(selectionStrategyID(c.strategy));
        EXPECT_EQ(placeOfStrategy(offered, c.strategy), c.place);
        EXPECT_EQ(placeOfStrategy({}, c.strategy), std::nullopt);
        // Compares addresses: the lookup returns a pointer into the list held by the object, not
        // to a copy. Automatic has place 1, so the pointer must be that of element 1; newer is not
        // offered and gives null.
        EXPECT_EQ(detected.configuration(c.strategy), c.place ? &detected.availableSelectionConfigurations()[*c.place] : nullptr);
    }
}
