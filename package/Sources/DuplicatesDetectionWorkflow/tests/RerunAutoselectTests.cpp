/*
 * Checks what becomes of a selection the user chose when the auto-selector runs again. The first
 * tests call the deciding functions on configurations built by hand; the later ones write a small
 * scan result to a store and call rerunAutoselect on its groups. The rule under test is a union:
 * the user's strategy stays and its copies are joined with the run's, less the run's original,
 * unless that would select every member. Groups with an automatic selection simply take the run's
 * answer.
 */
#include <gtest/gtest.h>

#include <span>

#include "DuplicatesDetectionWorkflow/Sources/Results/UserSelectionKeeping.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

using namespace detectiontest;

namespace {

using Ids = std::set<std::int64_t>;

SelectionConfigurationPtr configuration(SelectionStrategy strategy, std::int64_t original, Ids selected) {
    return std::make_shared<const SelectionConfiguration>(strategy, original, std::move(selected));
}

// Keeps the order of the list, which matters because the adjusted configuration is expected at its
// end.
std::vector<SelectionStrategy> strategiesOf(std::span<const SelectionConfiguration> configurations) {
    std::vector<SelectionStrategy> strategies;
    for (const auto& c : configurations) strategies.push_back(c.strategy());
    return strategies;
}

// What the auto-selector answers for members 1 to 4: original 1, copies 2 and 3 selected.
DetectedSelectonConfigurations detectedForFourMembers() {
    using S = SelectionStrategy;
    // The automatic entry is the current one. The newer entry has a different original and selects
    // member 1, so reusing it by mistake in place of an adjusted selection would show up.
    return DetectedSelectonConfigurations({{S::none, 1, {}}, {S::automatic, 1, {2, 3}}, {S::manual, 1, {}}, {S::newer, 4, {1, 2, 3}}},
                                          1);
}

}  // namespace

// A missing configuration counts as not chosen by the user, so callers may pass null.
TEST(UserSelectionKeepingTests, OnlyStrategiesOtherThanAutomaticAndNoneAreTheUsers) {
    EXPECT_FALSE(isSelectionChosenByUser(nullptr));
    for (auto strategy : {SelectionStrategy::automatic, SelectionStrategy::none}) {
        EXPECT_FALSE(isSelectionChosenByUser(configuration(strategy, 1, {})));
    }
    for (auto strategy : {SelectionStrategy::manual, SelectionStrategy::newer, SelectionStrategy::older, SelectionStrategy::random}) {
        EXPECT_TRUE(isSelectionChosenByUser(configuration(strategy, 1, {2})));
    }
}

TEST(UserSelectionKeepingTests, TheUsersStrategyKeepsItsCopiesGainsTheNewOnesAndNeverTheNewOriginal) {
    struct Case {
        const char* name;
        SelectionConfigurationPtr chosen;
        Ids members;
        bool adjusted;
        Ids selected;
        std::vector<SelectionStrategy> available;
    };
    using S = SelectionStrategy;
    const Case cases[] = {
        {"manual selection with the new original in it", configuration(S::manual, 2, {1, 4}), {1, 2, 3, 4}, true, {2, 3, 4},
         {S::none, S::automatic, S::newer, S::manual}},
        {"newer keeps its strategy and drops the detected newer", configuration(S::newer, 3, {4}), {1, 2, 3, 4}, true, {2, 3, 4},
         {S::none, S::automatic, S::manual, S::newer}},
        {"a selection of every member but the new original is kept", configuration(S::manual, 1, {2, 3, 4}), {1, 2, 3, 4}, true,
         {2, 3, 4}, {S::none, S::automatic, S::newer, S::manual}},
        {"the union would take every member: the run's answer stands", configuration(S::manual, 4, {2, 3}), {2, 3}, false, {2, 3},
         {S::none, S::automatic, S::manual, S::newer}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto detected = detectedForFourMembers();
        const auto kept = keepingUserSelection(detected, *test.chosen, test.members);
        ASSERT_TRUE(kept.currentSelectionConfiguration());
        EXPECT_EQ(kept.currentSelectionConfiguration()->strategy(), test.adjusted ? test.chosen->strategy() : S::automatic);
        EXPECT_EQ(kept.currentSelectionConfiguration()->originalID(), 1);
        EXPECT_EQ(kept.currentSelectionConfiguration()->selectedIDs(), test.selected);
        EXPECT_EQ(strategiesOf(kept.availableSelectionConfigurations()), test.available);
        // The current configuration is the last list element itself and not an equal copy. The
        // detected entry with the same strategy is dropped and the adjusted one added at the end,
        // so a strategy appears only once.
        if (test.adjusted) { EXPECT_EQ(&kept.availableSelectionConfigurations().back(), kept.currentSelectionConfiguration()); }
    }
    // With no detected configurations there is nothing to adjust, and the user's selection is not
    // turned into a result by itself.
    EXPECT_TRUE(keepingUserSelection({}, *configuration(S::manual, 1, {2}), {1, 2}).isEmpty());
}

namespace {

struct RerunFixture : ::testing::Test {
    SpecFolder folder;

    // Writes two groups, of three copies and of two, into a results store and returns the opened
    // results. The write finishes through the main loop, so it is waited for there. A failed write
    // is reported and gives null, which the tests check before going on.
    std::shared_ptr<DuplicatesDetectionResults> scan(bool review = false) {
        const auto request = requestWith(folder.locator->extendedPreferences());
        auto result = scanResultOf({{"a.mp3", "a copy.mp3", "a copy 2.mp3"}, {"b.mp3", "b copy.mp3"}}, request);
        auto written = waitOnMainLoop(
            writeFreshResults(folder.spec(review), request, std::make_shared<const ScanningServiceResult>(std::move(result)), {}));
        EXPECT_TRUE(written.ok());
        return written.ok() ? written->first : nullptr;
    }
    static std::shared_ptr<QNEquivalence> group(DuplicatesDetectionResults& results, const std::string& name) {
        auto groups = results.managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
        for (const auto& g : groups.value()) {
            if (g->lastResortName() == name) return g;
        }
        // A fatal assertion can only be used in a function returning void, so a missing group is
        // recorded as a failure and null is returned.
        ADD_FAILURE() << "no group " << name;
        return nullptr;
    }
};

}  // namespace

TEST_F(RerunFixture, UserChosenGroupsKeepTheirChoiceAndOthersTakeTheNewRun) {
    auto results = scan();
    ASSERT_TRUE(results);
    auto chosen = group(*results, "a.mp3");
    auto automatic = group(*results, "b.mp3");
    const auto detected = chosen->currentSelectionConfiguration();
    ASSERT_TRUE(detected);
    const auto originalID = detected->originalID();
    Ids members;
    for (const auto& d : chosen->duplicates()) members.insert(d->identifier());
    // The user keeps another copy and selects every other one, the run's original included.
    const auto kept = *std::find_if(members.begin(), members.end(), [&](std::int64_t id) { return id != originalID; });
    // With members o, k and x, where o is the run's original and k the copy the user keeps, this
    // selection is {o, x}. It conflicts with the run on purpose, since the run wants to keep o.
    Ids userSelection = members;
    userSelection.erase(kept);
    chosen->setCurrentSelectionConfiguration(configuration(SelectionStrategy::manual, kept, userSelection));
    const auto automaticBefore = automatic->currentSelectionConfiguration();

    // Both groups go through one call, so the choice between keeping and replacing has to be made
    // for each group.
    results->rerunAutoselect({chosen, automatic});

    const auto after = chosen->currentSelectionConfiguration();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->strategy(), SelectionStrategy::manual);
    EXPECT_EQ(after->originalID(), originalID);
    EXPECT_EQ(after->selectedIDs().count(originalID), 0u) << "the new original is never selected";
    // The copy the user kept is left out of this check: the run may select it itself, and the
    // union then takes it over.
    for (auto id : members) {
        if (id != originalID && id != kept) { EXPECT_EQ(after->selectedIDs().count(id), 1u) << "the user's copy " << id << " stays selected"; }
    }
    EXPECT_LT(after->selectedIDs().size(), members.size());
    ASSERT_FALSE(chosen->availableSelectionConfigurations().empty());
    EXPECT_EQ(*chosen->availableSelectionConfigurations().back(), *after);
    ASSERT_TRUE(automatic->currentSelectionConfiguration());
    // Compared by value, because the run may store a new object with the same content.
    EXPECT_EQ(*automatic->currentSelectionConfiguration(), *automaticBefore) << "an automatic group takes the run's answer";
}

// In both cases the rerun has to leave the group exactly as it was, and not fall back to some
// default selection.
TEST_F(RerunFixture, NothingChangesInAReviewOrWithoutSelectionRules) {
    struct Case {
        const char* name;
        bool review;
        bool withoutRules;
    };
    const Case cases[] = {{"review of the monitor's store", true, false}, {"no selection rules", false, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto results = scan(test.review);
        ASSERT_TRUE(results);
        // Lets work still queued after the scan finish first, so that it cannot run after the
        // rules have been removed below.
        dispatch::MainLoop::shared().runUntilIdle();
        if (test.withoutRules) {
            folder.locator->replacePreferences(preferencesWith(nullptr));
            // The store has local rules of its own besides those in the preferences, so both are
            // cleared.
            ResultsStoreContext(*results->managedObjectContext()).setLocalAutoselectionRules(nullptr);
        }
        auto chosen = group(*results, "a.mp3");
        // Nothing is selected here, so copies joined in by a run would make the configuration
        // differ from this one.
        const auto manual = configuration(SelectionStrategy::manual, chosen->duplicates().front()->identifier(), {});
        chosen->setCurrentSelectionConfiguration(manual);
        results->rerunAutoselect({chosen});
        ASSERT_TRUE(chosen->currentSelectionConfiguration());
        EXPECT_EQ(*chosen->currentSelectionConfiguration(), *manual);
        // The folder is shared by the cases, so the rules are put back for the next one.
        folder.locator->replacePreferences(preferencesWith(ExtendedAutoselectionRules::make()));
    }
}

// A copy whose stored node no longer decodes stays in its group, but a new run never leaves it as
// the group's only kept copy: whichever strategy the user picks, a readable copy stays unselected.
TEST_F(RerunFixture, ACopyWhoseNodeDoesNotDecodeIsNeverTheOnlyCopyARunKeeps) {
    auto results = scan();
    ASSERT_TRUE(results);
    auto lostIn = group(*results, "a.mp3");
    ASSERT_TRUE(lostIn && lostIn->currentSelectionConfiguration());
    // Takes the copy that the first run decided to keep, so the new run cannot simply repeat its
    // answer.
    const auto lost = lostIn->duplicateWithIdentifier(lostIn->currentSelectionConfiguration()->originalID());
    ASSERT_TRUE(lost);
    lost->setNodeData(archive::Bytes{0x13, 0x37});
    // The object holds on to a node it has already decoded. Without this reset the old node would
    // still be used and the new bytes would never be read.
    lost->privateNode() = FetchableValue<std::shared_ptr<QNBaseNode>>::notFetched();
    resetDifferencesInfo(*lostIn);

    results->rerunAutoselect({lostIn});

    // A copy of the list with the current selection added, so that the checks cover what the user
    // could switch to as well as what is set now.
    std::vector<SelectionConfigurationPtr> configurations = lostIn->availableSelectionConfigurations();
    configurations.push_back(lostIn->currentSelectionConfiguration());
    ASSERT_GT(configurations.size(), 1u);
    for (const auto& configuration : configurations) {
        ASSERT_TRUE(configuration);
        SCOPED_TRACE(configuration->strategyID());
        EXPECT_NE(configuration->originalID(), lost->identifier());
        EXPECT_EQ(configuration->selectedIDs().count(lost->identifier()), 0u);
        // Of three copies one is unreadable, so the limit is 3 - 1 = 2 and at most one copy may be
        // selected. The lost copy is not selected either, which leaves at least one readable copy
        // beside it.
        EXPECT_LT(configuration->selectedIDs().size(), lostIn->duplicates().size() - 1) << "a readable copy stays";
    }
}
