#include "FileServices/Sources/Autoselection/DetectedSelectonConfigurations.h"

#include <gtest/gtest.h>

#include "FileModel/tests/EntityTestSupport.h"
#include "FileServices/tests/AutoselectionTestSupport.h"

using namespace autoselectiontest;
using S = SelectionStrategy;

namespace {

class DetectedSelectonConfigurationsTests : public filemodeltest::EntityStore {};

}  // namespace

TEST_F(DetectedSelectonConfigurationsTests, SetupWritesTheListAndTheCurrentEntryOntoTheGroup) {
    auto stored = group(7, {1, 2}, nullptr);
    const auto initial = filemodeltest::configuration(S::older, 2, {1});
    stored->setInitialSelectionConfiguration(initial);

    auto copies = detect({fileAt("/data/a/x"), fileAt("/data/b/x")});
    const auto result = Autoselector(resolver(), *rules()).detectSelectionConfigurations(copies.infos, copies.differencesInfo);
    const auto given = result.setup(*stored);

    const auto available = stored->availableSelectionConfigurations();
    ASSERT_EQ(available.size(), result.availableSelectionConfigurations().size());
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
    const auto current = filemodeltest::configuration(S::manual, 1, {2});
    auto stored = group(8, {1, 2}, current, {current});
    EXPECT_EQ(DetectedSelectonConfigurations().setup(*stored), nullptr);
    EXPECT_TRUE(sameConfiguration(stored->currentSelectionConfiguration(), current));
    EXPECT_EQ(stored->availableSelectionConfigurations().size(), 1u);
}
