/*
 * Runs the auto-selector over small groups of copies and checks each copy's mode and score and the
 * selection configurations offered. detect numbers the copies 1, 2, … in input order and shares
 * each copy's differences with its info. detectSelectionConfigurations then writes mode, directory
 * bonus and random marks into those shared objects, and score reads them, so tests ask for a score
 * after a run unless they fill in the info by hand. A higher score speaks for keeping a copy, a
 * lower one for selecting it. Rules have to be set before the selector is made.
 */
#include "FileServices/Sources/Autoselection/Autoselector.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "FileServices/Sources/ResultsStore/StoredNodeFacts.h"
#include "FileServices/tests/AutoselectionTestSupport.h"

namespace quorin {
// Sits in the type's namespace because GoogleTest finds PrintTo by argument-dependent lookup.
// Original 1 with copy 2 selected ends in "(original 1, selected { 2 })".
void PrintTo(const SelectionConfiguration& configuration, std::ostream* out) {
    *out << selectionStrategyID(configuration.strategy()) << "(original " << configuration.originalID() << ", selected {";
    for (auto identifier : configuration.selectedIDs()) *out << ' ' << identifier;
    *out << " })";
}
}  // namespace quorin

using namespace autoselectiontest;
using Flags = DuplicateDifferenceFlags;
using SelectionMode = AutoselectionMode;
using S = SelectionStrategy;
using Kind = SmartSelectionRule::Kind;

namespace {

// Copies the offered entries into a vector so that a test can compare the whole list, order
// included, in one go.
std::vector<SelectionConfiguration> configurationsOf(const DetectedSelectonConfigurations& result) {
    std::vector<SelectionConfiguration> list;
    for (const auto& configuration : result.availableSelectionConfigurations()) list.push_back(configuration);
    return list;
}

// What every result must hold, whatever the group.
void expectSound(const DetectedSelectonConfigurations& result, std::size_t copies) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(result.isEmpty());
    bool currentIsListed = false;
    for (const auto& configuration : result.availableSelectionConfigurations()) {
        EXPECT_EQ(configuration.selectedIDs().count(configuration.originalID()), 0u) << ::testing::PrintToString(configuration);
        // At least one copy must remain unselected in each configuration.
        EXPECT_LT(configuration.selectedIDs().size(), copies) << ::testing::PrintToString(configuration);
        // Compares addresses: the current configuration has to be an entry of the list itself, not
        // an equal copy, so the loop must iterate by reference.
        currentIsListed = currentIsListed || &configuration == result.currentSelectionConfiguration();
    }
    EXPECT_TRUE(currentIsListed);
}

bool marked(const DuplicateDifferences& differences, Flags::Member flag) { return differences.flags.contains(flag); }

FakeNodeFacts modifiedAt(const std::string& path, std::int64_t seconds) {
    auto facts = fileAt(path);
    facts.modificationDate = dateAt(seconds);
    return facts;
}

}  // namespace

// Nothing that scores sets the two copies apart: the first stays the original, no automatic entry
// is offered, and random keeps /data/a/x, the smaller path, and selects copy 2.
TEST(AutoselectorTests, EqualCopiesWithoutRandomPickKeepTheFirstAndOfferTheSmallestPathAsRandom) {
    auto group = detect({fileAt("/data/a/x"), fileAt("/data/b/x")});
    Autoselector selector(resolver(), *rules());
    // The second pass starts with the marks the first one left in the shared differences. Both
    // marks together are worth 2.0, so counting them would put copy 1 ahead and bring up an
    // automatic entry.
    for (int run = 0; run < 2; ++run) {
        const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
        expectSound(result, 2);
        EXPECT_EQ(configurationsOf(result), (std::vector<SelectionConfiguration>{
                                                {S::none, 1, {}}, {S::manual, 1, {}}, {S::random, 1, {2}}}))
            << "run " << run;
        EXPECT_EQ(result.currentSelectionConfiguration(), result.configuration(S::none));
        // Copy 1 carries both marks although the random pick is off; it takes the setting to let
        // them decide the automatic selection.
        EXPECT_TRUE(marked(group.differencesOf(1), Flags::smartRandom));
        EXPECT_TRUE(marked(group.differencesOf(1), Flags::randomAmongEqual));
        EXPECT_FALSE(marked(group.differencesOf(2), Flags::smartRandom));
        EXPECT_FALSE(marked(group.differencesOf(2), Flags::randomAmongEqual));
    }
}

TEST(AutoselectorTests, RandomAmongEqualMakesTheSmallestPathWinTheSameWayEveryRun) {
    auto group = detect({fileAt("/data/a/x"), fileAt("/data/b/x")});
    auto selectRandom = rules();
    // With this on, the marks count towards the selection: copy 1 rises to 2.0, copy 2 stays at
    // 0.0, the scores differ and automatic is offered.
    selectRandom->setSelectRandomAmongEqual(true);
    Autoselector selector(resolver(), *selectRandom);
    for (int run = 0; run < 2; ++run) {
        const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
        expectSound(result, 2);
        // Manual starts from the automatic selection when there is one, here {2}; in the test
        // above it starts empty.
        EXPECT_EQ(configurationsOf(result),
                  (std::vector<SelectionConfiguration>{
                      {S::none, 1, {}}, {S::automatic, 1, {2}}, {S::manual, 1, {2}}, {S::random, 1, {2}}}))
            << "run " << run;
        EXPECT_EQ(result.currentSelectionConfiguration(), result.configuration(S::automatic));
        EXPECT_DOUBLE_EQ(selector.score(*group.infos[0], group.differencesInfo), 2.0);
        EXPECT_DOUBLE_EQ(selector.score(*group.infos[1], group.differencesInfo), 0.0);
    }
}

TEST(AutoselectorTests, MarksLeftByAnEarlierRunDoNotCarryOver) {
    // Stored differences may still carry the marks of a run over another order of the copies.
    auto group = detect({fileAt("/data/a/x"), fileAt("/data/b/x")});
    // On copy 2 the marks would lift it to 2.0 against 0.0 for copy 1 and turn the result round if
    // the run counted them.
    group.differencesOf(2).flags.insert(Flags::smartRandom | Flags::randomAmongEqual);
    Autoselector selector(resolver(), *rules());
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    EXPECT_EQ(configurationsOf(result), (std::vector<SelectionConfiguration>{
                                            {S::none, 1, {}}, {S::manual, 1, {}}, {S::random, 1, {2}}}));
    EXPECT_FALSE(group.differencesOf(2).flags.contains(Flags::smartRandom));
    EXPECT_FALSE(group.differencesOf(2).flags.contains(Flags::randomAmongEqual));
}

TEST(AutoselectorTests, ApplicationFoldersAndCloudCopiesAreKeptAndNeverSelectedAutomatically) {
    auto cloudCopy = fileAt("/data/Tool 3");
    cloudCopy.cloudService = DuplicateFactor::CloudService::dropbox;
    auto group = detect({fileAt("/data/Tool"), fileAt("/Applications/Utilities/Tool"), fileAt("/home/someone/Tool 2"),
                         cloudCopy, fileAt("/home/someone/Applications/Tool")});
    Autoselector selector(resolver(), *rules());
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    expectSound(result, 5);

    // Position i holds copy i + 1. /Applications earns 20, the Applications folder in the
    // resolver's home /home/someone earns 10, and the Dropbox copy gets its mode without a bonus.
    const SelectionMode modes[] = {SelectionMode::regular, SelectionMode::lastOrderSelect, SelectionMode::regular, SelectionMode::lastOrderSelect, SelectionMode::lastOrderSelect};
    const double bonuses[] = {0.0, 20.0, 0.0, 0.0, 10.0};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(group.infos[i]->mode, modes[i]) << i;
        EXPECT_DOUBLE_EQ(group.infos[i]->sumOfBonusesForBeingInDirectory, bonuses[i]) << i;
    }
    // The cloud copy scores lowest of all (-2.0) and still stays.
    EXPECT_DOUBLE_EQ(selector.score(*group.infos[3], group.differencesInfo), -2.0);
    // Copy 2 leads with 20 and is the original. Copies 1 and 3 are regular and get selected;
    // copies 4 and 5 stay because of their lastOrderSelect mode, not because of their score.
    EXPECT_EQ(*result.currentSelectionConfiguration(), SelectionConfiguration(S::automatic, 2, {1, 3}));
}

TEST(AutoselectorTests, ModesFollowTheirPrecedence) {
    // change edits the differences after detection; configure edits the rules before the selector
    // is made.
    struct Case {
        const char* name;
        std::string path;
        std::function<void(DuplicateDifferences&)> change;
        std::function<void(ExtendedAutoselectionRules&)> configure;
        SelectionMode expected;
    };
    // The returned lambda copies flags, since the parameter is gone by the time a case runs it.
    auto set = [](Flags flags) { return [flags](DuplicateDifferences& d) { d.flags.insert(flags); }; };
    auto clear = [](Flags flags) { return [flags](DuplicateDifferences& d) { d.flags.remove(flags); }; };
    auto inCloud = [](DuplicateDifferences& d) { d.setFactor(EquivalenceDifference::cloud, DuplicateFactor::cloud(DuplicateFactor::CloudService::oneDrive)); };
    auto noChange = [](DuplicateDifferences&) {};
    auto noRules = [](ExtendedAutoselectionRules&) {};
    auto allowInvalidLibraries = [](ExtendedAutoselectionRules& r) { r.setAllowSelectionOfMembersOfInvalidMediaLibraries(true); };
    // This rule set and the next mirror each other: the deeper of the listed folders decides.
    // /data/keep/f lies under both /data and /data/keep and follows the rule of the latter.
    auto nestedNeverUnderAlways = [](ExtendedAutoselectionRules& r) {
        r.setAlwaysSelectPaths({"/data"});
        r.setNeverSelectPaths({"/data/keep"});
    };
    auto nestedAlwaysUnderNever = [](ExtendedAutoselectionRules& r) {
        r.setAlwaysSelectPaths({"/data/pick"});
        r.setNeverSelectPaths({"/data"});
    };
    // A cloud copy in an always-select folder is lastOrderSelect and a non-writable one there is
    // neverSelect, so both conditions outrank the always rule. /ApplicationsOld/Tool stays
    // regular, so a folder has to match by its whole name, not as a text prefix. Allowing invalid
    // libraries turns the untested library case from neverSelect to regular.
    const std::vector<Case> cases{
        {"plain", "/srv/f", noChange, noRules, SelectionMode::regular},
        {"not accessible", "/srv/f", clear(Flags::accessible), noRules, SelectionMode::neverSelect},
        {"non-default library", "/srv/f", set(Flags::memberOfNonDefaultITunesLibrary), noRules, SelectionMode::neverSelect},
        {"untested library", "/srv/f", set(Flags::memberOfNonTestedMediaLibrary), noRules, SelectionMode::neverSelect},
        {"untested library allowed", "/srv/f", set(Flags::memberOfNonTestedMediaLibrary), allowInvalidLibraries, SelectionMode::regular},
        {"not writable", "/srv/f", clear(Flags::writable), noRules, SelectionMode::neverSelect},
        {"cloud", "/srv/f", inCloud, noRules, SelectionMode::lastOrderSelect},
        {"application folder", "/Applications/Tool", noChange, noRules, SelectionMode::lastOrderSelect},
        {"not an application folder", "/ApplicationsOld/Tool", noChange, noRules, SelectionMode::regular},
        {"never under always", "/data/keep/f", noChange, nestedNeverUnderAlways, SelectionMode::neverSelect},
        {"always outside the never folder", "/data/other/f", noChange, nestedNeverUnderAlways, SelectionMode::alwaysSelect},
        {"always under never", "/data/pick/f", noChange, nestedAlwaysUnderNever, SelectionMode::alwaysSelect},
        {"never outside the always folder", "/data/other/f", noChange, nestedAlwaysUnderNever, SelectionMode::neverSelect},
        {"always but in a cloud", "/data/pick/f", inCloud, nestedAlwaysUnderNever, SelectionMode::lastOrderSelect},
        {"always but not writable", "/data/pick/f", clear(Flags::writable), nestedAlwaysUnderNever, SelectionMode::neverSelect},
    };
    for (const auto& c : cases) {
        auto group = detect({fileAt(c.path)});
        // Has to follow detect, which creates and fills the differences changed here.
        c.change(group.differencesOf(1));
        auto configured = rules();
        // Has to precede the selector, which keeps the rules as they were when it was made.
        c.configure(*configured);
        Autoselector selector(resolver(), *configured);
        // Asks for the mode directly, without a run, so a group of one copy is enough.
        EXPECT_EQ(selector.autoselectionMode(*group.infos[0]), c.expected) << c.name;
    }
}

TEST(AutoselectorTests, AnAlwaysSelectCopyScoresTheBonusAndIsSelected) {
    auto configured = rules();
    // /data/pick lies inside the never-select folder /data; being the deeper one, it wins for copy
    // 2.
    configured->setAlwaysSelectPaths({"/data/pick"});
    configured->setNeverSelectPaths({"/data"});
    auto group = detect({fileAt("/a/plain"), fileAt("/data/pick/f")});
    Autoselector selector(resolver(), *configured);
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    expectSound(result, 2);
    EXPECT_EQ(group.infos[1]->mode, SelectionMode::alwaysSelect);
    // Equals bonusForBeingAlwaysSelect with nothing else added, which puts the copy far below the
    // plain copy 1, the original.
    EXPECT_DOUBLE_EQ(selector.score(*group.infos[1], group.differencesInfo), -20.0);
    EXPECT_EQ(*result.currentSelectionConfiguration(), SelectionConfiguration(S::automatic, 1, {2}));
}

TEST(AutoselectorTests, ANonWritableFirstCopyStaysTheOriginalAndNoConfigurationSelectsIt) {
    auto locked = fileAt("/data/x/report 2.txt");
    // Set on the facts before detection, so that the differences come out without the writable
    // flag.
    locked.writable = false;
    auto group = detect({locked, fileAt("/data/report.txt"), fileAt("/data/report copy.txt")});
    Autoselector selector(resolver(), *rules());
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    expectSound(result, 3);
    EXPECT_EQ(group.infos[0]->mode, SelectionMode::neverSelect);
    // Automatic takes copy 3, whose name has a copy word, and leaves copy 2. Random takes copy 2
    // instead, which fits keeping the smallest path: a space sorts before a dot, so "/data/report
    // copy.txt" comes before "/data/report.txt". Copy 1, which cannot be selected, is the original
    // in each entry.
    EXPECT_EQ(configurationsOf(result),
              (std::vector<SelectionConfiguration>{
                  {S::none, 1, {}}, {S::automatic, 1, {3}}, {S::manual, 1, {3}}, {S::random, 1, {2}}}));
    EXPECT_EQ(result.currentSelectionConfiguration(), result.configuration(S::automatic));
}

TEST(AutoselectorTests, NewerAndOlderKeepTheirExtremeAndNeverSelectTheirOriginal) {
    auto group = detect({modifiedAt("/data/a", 1), modifiedAt("/data/b", 2), modifiedAt("/data/c", 3)});
    Autoselector selector(resolver(), *rules());
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    expectSound(result, 3);
    // Newer selects what is newer than the oldest copy: original 1, selected {2, 3}. Older is the
    // reverse: original 3, selected {1, 2}. The middle copy falls in both. No automatic entry
    // appears, as differing dates alone do not set the scores apart under the default rules.
    EXPECT_EQ(configurationsOf(result),
              (std::vector<SelectionConfiguration>{{S::none, 1, {}},
                                                   {S::manual, 1, {}},
                                                   {S::newer, 1, {2, 3}},
                                                   {S::older, 3, {1, 2}},
                                                   {S::random, 1, {2, 3}}}));
}

// Whatever strategy the user switches to, a copy the user protected stays: the protected copy is
// put where each strategy would pick it (oldest, in between, newest, undated, a copy name).
TEST(AutoselectorTests, ProtectedCopiesAreInNoOfferedConfiguration) {
    // apply changes the facts before detection, so that the differences are worked out from the
    // protected state; the folder case needs no change and rests on the rules.
    struct Protection {
        const char* name;
        std::string folder;
        std::function<void(FakeNodeFacts&)> apply;
    };
    const Protection protections[] = {
        {"never-select folder", "/data/keep", [](FakeNodeFacts&) {}},
        {"not writable", "/data/locked", [](FakeNodeFacts& facts) { facts.writable = false; }},
        {"node did not decode", "/data/lost", [](FakeNodeFacts& facts) { facts.hasScanLocationURL = false; }},
    };
    struct Placement {
        const char* name;
        std::int64_t date;  // of the protected copy; 0: its date factor is never arranged
    };
    const Placement placements[] = {{"oldest", 1}, {"in between", 2}, {"newest", 3}, {"undated", 0}};
    auto configured = rules();
    // Covers just the first protection; the folders of the other two lie outside it, so those rest
    // on their own cause.
    configured->setNeverSelectPaths({"/data/keep"});
    Autoselector selector(resolver(), *configured);

    for (const auto& protection : protections) {
        for (const auto& placement : placements) {
            SCOPED_TRACE(std::string(protection.name) + ", " + placement.name);
            // The protected copy is 3, and its name marks it as the copy to remove.
            auto protectedCopy = modifiedAt(protection.folder + "/report copy.txt", placement.date == 0 ? 2 : placement.date);
            protection.apply(protectedCopy);
            // Dates the others so that the protected copy holds its place: for oldest (1) they get
            // 2 and 3, for newest (3) 1 and 2, otherwise 1 and 3. The fourth copy has date 2
            // throughout.
            const std::int64_t others[] = {placement.date == 1 ? 2 : 1, placement.date == 3 ? 2 : 3};
            auto group = detect({modifiedAt("/data/a/report.txt", others[0]), modifiedAt("/data/b/report.txt", others[1]),
                                 protectedCopy, modifiedAt("/data/c/report.txt", 2)});
            if (placement.date == 0) {
                // Swaps the detected factor for a fresh one that has the date but no arrangement;
                // this has to follow detect, which fills the factors in.
                group.differencesOf(3).setFactor(EquivalenceDifference::dateOfModification,
                                                 DuplicateFactor::dateOfModification(dateAt(2)));
            }
            const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
            expectSound(result, 4);
            EXPECT_EQ(group.infos[2]->mode, SelectionMode::neverSelect);
            // Makes sure these strategies are offered at all; if they were not, the loop below
            // would pass without checking them.
            for (auto strategy : {S::newer, S::older, S::random}) {
                EXPECT_NE(result.configuration(strategy), nullptr) << selectionStrategyID(strategy);
            }
            for (const auto& configuration : result.availableSelectionConfigurations()) {
                EXPECT_EQ(configuration.selectedIDs().count(3), 0u) << ::testing::PrintToString(configuration);
            }
        }
    }
}

// A copy whose stored node did not decode has no facts: no path, no date, not accessible. It stays
// in its group but can never be the copy the group keeps, whichever strategy the user picks.
TEST(AutoselectorTests, ACopyWhoseNodeDidNotDecodeIsNeverTheOnlyCopyKept) {
    // The undecoded copy stands last in one group and first in the other. The first place matters
    // because a group with equal scores otherwise takes its first copy as the original.
    const std::vector<std::vector<std::shared_ptr<const DuplicateNodeFacts>>> groups = {
        {std::make_shared<FakeNodeFacts>(modifiedAt("/data/a/report.txt", 2)), std::make_shared<FakeNodeFacts>(modifiedAt("/data/b/report copy.txt", 3)),
         nodeFacts(nullptr)},
        {nodeFacts(nullptr), std::make_shared<FakeNodeFacts>(modifiedAt("/data/a/report.txt", 3)),
         std::make_shared<FakeNodeFacts>(modifiedAt("/data/b/report 2.txt", 3))},
    };
    Autoselector selector(resolver(), *rules());
    for (std::size_t place = 0; place < groups.size(); ++place) {
        SCOPED_TRACE(place);
        auto group = detect(groups[place]);
        const std::int64_t lost = place == 0 ? 3 : 1;
        // A precondition for the checks below: the undecoded copy must really count as unfit to be
        // kept.
        ASSERT_FALSE(canBeKeptCopy(group.differencesOf(lost).flags));
        const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
        expectSound(result, 3);
        for (const auto& configuration : result.availableSelectionConfigurations()) {
            SCOPED_TRACE(::testing::PrintToString(configuration));
            EXPECT_NE(configuration.originalID(), lost);
            EXPECT_EQ(configuration.selectedIDs().count(lost), 0u);
            // Stricter than expectSound, which lets two of three copies be selected: that could
            // leave just the undecoded one.
            EXPECT_LT(configuration.selectedIDs().size(), 2u) << "a readable copy stays";
        }
    }
}

TEST(AutoselectorTests, AnUndatedCopyIsNeitherNewerNorOlder) {
    auto group = detect({modifiedAt("/data/a", 1), modifiedAt("/data/b", 2), modifiedAt("/data/c", 3)});
    // The new factor has a date but no arrangement, so copy 2 counts neither as an extreme nor as
    // in between. With its detected arrangement it would be in both sets, as in the test of three
    // dates above.
    group.differencesOf(2).setFactor(EquivalenceDifference::dateOfModification, DuplicateFactor::dateOfModification(dateAt(2)));
    Autoselector selector(resolver(), *rules());
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    expectSound(result, 3);
    EXPECT_EQ(result.configuration(S::newer)->selectedIDs(), SelectionConfiguration::IdentifierSet{3});
    EXPECT_EQ(result.configuration(S::older)->selectedIDs(), SelectionConfiguration::IdentifierSet{1});
}

TEST(AutoselectorTests, AConfigurationThatWouldSelectEveryCopyIsNotOffered) {
    // Differences that say the dates differ, over factors that put every copy in between.
    auto group = detect({modifiedAt("/data/a", 1), modifiedAt("/data/b", 2)});
    for (std::int64_t identifier : {1, 2}) {
        auto factor = DuplicateFactor::dateOfModification(dateAt(identifier));
        // mid is neither oldest nor newest, so newer would take both copies, and so would older.
        factor.setArrangementFactor(ArrangementFactor::mid);
        group.differencesOf(identifier).setFactor(EquivalenceDifference::dateOfModification, factor);
    }
    Autoselector selector(resolver(), *rules());
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    expectSound(result, 2);
    // Newer and older are missing because each would leave no copy to keep; random still keeps
    // copy 1.
    EXPECT_EQ(configurationsOf(result), (std::vector<SelectionConfiguration>{
                                            {S::none, 1, {}}, {S::manual, 1, {}}, {S::random, 1, {2}}}));
}

TEST(AutoselectorTests, HardLinkedCopiesAreSelectedOnlyWhenAllowed) {
    // The shared resourceID is what makes copies 1 and 2 hard links of one file; copy 3 is not
    // given it.
    auto linked = [](const std::string& path) {
        auto facts = fileAt(path);
        facts.resourceID = differencestest::bytes("inode-7");
        return facts;
    };
    for (bool allowed : {false, true}) {
        auto group = detect({linked("/data/a"), linked("/data/a copy"), fileAt("/data/b")});
        auto configured = rules();
        configured->setAllowAutoselectionWithinHardlinkedGroups(allowed);
        Autoselector selector(resolver(), *configured);
        const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
        expectSound(result, 3);
        EXPECT_EQ(group.infos[1]->mode, allowed ? SelectionMode::regular : SelectionMode::neverSelect);
        const SelectionConfiguration::IdentifierSet expected = allowed ? SelectionConfiguration::IdentifierSet{2}
                                                                       : SelectionConfiguration::IdentifierSet{};
        // Automatic is offered in both runs; when the links may not be selected it just has an
        // empty set. Copy 2 is the candidate because of the copy word in its name.
        EXPECT_EQ(result.configuration(S::automatic)->selectedIDs(), expected) << allowed;
    }
}

TEST(AutoselectorTests, AGroupOfOneKeepsItsCopy) {
    auto group = detect({fileAt("/data/only")});
    Autoselector selector(resolver(), *rules());
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    expectSound(result, 1);
    // Random is absent, as there is no second copy for it to select.
    EXPECT_EQ(configurationsOf(result), (std::vector<SelectionConfiguration>{{S::none, 1, {}}, {S::manual, 1, {}}}));
    EXPECT_EQ(result.currentSelectionConfiguration(), result.configuration(S::none));
}

TEST(AutoselectorTests, AnEmptyGroupGivesAnEmptyResult) {
    Autoselector selector(resolver(), *rules());
    // With no copy to be the original, not even none and manual are offered, unlike in a group of
    // one.
    const auto result = selector.detectSelectionConfigurations({}, EquivalenceDifferencesInfo());
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(result.availableSelectionConfigurations().empty());
    const auto selection = selector.selectDuplicates({}, EquivalenceDifferencesInfo());
    EXPECT_FALSE(selection.scoresDiffer);
    EXPECT_TRUE(selection.all.empty());
}

TEST(AutoselectorTests, ExactScoresAddTheirTerms) {
    auto arranged = [](DuplicateFactor factor, ArrangementFactor arrangement) {
        factor.setArrangementFactor(arrangement);
        return factor;
    };
    auto pattern = [](bool isLast, std::int64_t numbers, bool prefix, bool suffix, bool autonamed) {
        PathComponentPattern p;
        p.isLastComponent = isLast;
        p.numberOfSuffixMatchingNumberPatterns = numbers;
        p.hasPrefixMatchingCopyPattern = prefix;
        p.hasSuffixMatchingCopyPattern = suffix;
        p.isAutonamed = autonamed;
        return p;
    };
    struct Case {
        const char* name;
        Flags flags;
        std::vector<PathComponentPattern> patterns;
        std::vector<DuplicateFactor> factors;
        SelectionMode mode;
        double directoryBonus;
        double expected;
    };
    const Flags base = Flags::accessible | Flags::writable;
    // Each expected value is the sum of its terms. bonusForBeingLoved is 7.0, so of the 10.0 for
    // favorite and loved 3.0 comes from favorite. Of the -4.0 for a number and a copy word, the
    // number makes up -2.0, as for "Tool 3" above. The cases with false or min add 0. The mode
    // alwaysSelect adds -20.0; lastOrderSelect adds nothing, its 20.0 being the directory bonus.
    const std::vector<Case> cases{
        {"nothing", base, {}, {}, SelectionMode::regular, 0.0, 0.0},
        {"own name with a number and a copy word", base, {pattern(true, 1, false, true, false)}, {}, SelectionMode::regular, 0.0, -4.0},
        {"auto-named folder", base, {pattern(false, 0, false, false, true)}, {}, SelectionMode::regular, 0.0, -3.0},
        {"folder with two numbers and a copy prefix", base, {pattern(false, 2, true, false, false)}, {}, SelectionMode::regular, 0.0, -8.0},
        {"thumbnail", base | Flags::hasSuffixMatchingThumbnailPattern, {}, {}, SelectionMode::regular, 0.0, -1.0},
        {"random marks", base | Flags::smartRandom | Flags::randomAmongEqual, {}, {}, SelectionMode::regular, 0.0, 2.0},
        {"libraries", base | Flags::memberOfITunesLibrary | Flags::memberOfPhotosLibrary | Flags::memberOfNonTestedMediaLibrary,
         {}, {}, SelectionMode::regular, 0.0, 13.0},
        {"lacking tags", base | Flags::lacksArtistName | Flags::lacksTrackTitle, {}, {}, SelectionMode::regular, 0.0, -2.0},
        {"favorite and loved", base, {}, {DuplicateFactor::favorite(true), DuplicateFactor::loved(true)}, SelectionMode::regular, 0.0, 10.0},
        {"not favorite", base, {}, {DuplicateFactor::favorite(false)}, SelectionMode::regular, 0.0, 0.0},
        {"newest version", base, {}, {arranged(DuplicateFactor::appVersion(Version::parse("2.0"), "2.0"), ArrangementFactor::max)},
         SelectionMode::regular, 0.0, 5.0},
        {"best track facts", base, {},
         {arranged(DuplicateFactor::rating(80), ArrangementFactor::max), arranged(DuplicateFactor::playDate(dateAt(5)), ArrangementFactor::max),
          arranged(DuplicateFactor::playCount(9), ArrangementFactor::max)},
         SelectionMode::regular, 0.0, 9.0},
        {"lowest rating", base, {}, {arranged(DuplicateFactor::rating(10), ArrangementFactor::min)}, SelectionMode::regular, 0.0, 0.0},
        {"oldest date earns nothing", base, {}, {arranged(DuplicateFactor::dateOfModification(dateAt(1)), ArrangementFactor::min)},
         SelectionMode::regular, 0.0, 0.0},
        {"always select", base, {}, {}, SelectionMode::alwaysSelect, 0.0, -20.0},
        {"application folders", base, {}, {}, SelectionMode::lastOrderSelect, 20.0, 20.0},
    };
    Autoselector selector(resolver(), *rules());
    for (const auto& c : cases) {
        DuplicateFactors factors;
        // Keyed by the kind of difference: a second factor of the same kind would replace the
        // first.
        for (const auto& factor : c.factors) factors.insert_or_assign(factor.equivalenceDifference(), factor);
        for (EquivalenceKind kind : {EquivalenceKind::exactHash, EquivalenceKind::similarImage}) {
            auto differences = std::make_shared<DuplicateDifferences>(c.flags, c.patterns, factors);
            // Built without detect or a run, so mode and directory bonus have to be filled in
            // before score reads them.
            NodeAutoselectionInfo info(1, std::make_shared<FakeNodeFacts>(fileAt("/data/f")), kind, differences);
            info.mode = c.mode;
            info.sumOfBonusesForBeingInDirectory = c.directoryBonus;
            // A similar group is scored by its smart-selection rules alone.
            EXPECT_DOUBLE_EQ(selector.score(info, EquivalenceDifferencesInfo()), kind.isSimilar() ? 0.0 : c.expected)
                << c.name << (kind.isSimilar() ? " (similar)" : "");
        }
    }
}

TEST(AutoselectorTests, EnabledSmartRulesOfTheGroupsClassLowerTheScore) {
    // The date rule applies to exact groups, the image rule to similar images, and the third rule
    // is disabled, so a single rule lowers a score in each group below.
    auto configured = rules();
    configured->setSmartSelectionRuleInfos({enabled(Kind::nonNewestModificationDate), enabled(Kind::nonBiggestImageDimension),
                                            enabled(Kind::nonOldestModificationDate, false)});
    Autoselector selector(resolver(), *configured);

    auto exact = detect({modifiedAt("/data/new", 2), modifiedAt("/data/old", 1)});
    auto result = selector.detectSelectionConfigurations(exact.infos, exact.differencesInfo);
    // Copy 2 is not the newest and loses 2.0. The disabled rule would have hit copy 1, which is
    // not the oldest.
    EXPECT_DOUBLE_EQ(selector.score(*exact.infos[1], exact.differencesInfo), -2.0);
    EXPECT_EQ(*result.currentSelectionConfiguration(), SelectionConfiguration(S::automatic, 1, {2}));

    auto image = [](const std::string& path, std::int64_t side) {
        auto facts = fileAt(path);
        facts.image = DuplicateNodeFacts::ImageInfo{};
        facts.image->size = ImageSize{side, side};
        facts.modificationDate = dateAt(side);  // the date rule does not apply to similar groups
        return facts;
    };
    auto similar = detect({image("/data/small", 100), image("/data/big", 200)}, EquivalenceKind::similarImage);
    result = selector.detectSelectionConfigurations(similar.infos, similar.differencesInfo);
    // The small image loses 3.0 for its dimensions alone; it is also the older one, so the date
    // rule would have lowered it further.
    EXPECT_DOUBLE_EQ(selector.score(*similar.infos[0], similar.differencesInfo), -3.0);
    EXPECT_DOUBLE_EQ(selector.score(*similar.infos[1], similar.differencesInfo), 0.0);
    EXPECT_EQ(*result.currentSelectionConfiguration(), SelectionConfiguration(S::automatic, 2, {1}));
}

TEST(AutoselectorTests, ASimilarGroupWithoutApplyingRulesSelectsNothingAutomatically) {
    auto selectRandom = rules();
    selectRandom->setSelectRandomAmongEqual(true);  // the marks do not enter a similar group's score
    Autoselector selector(resolver(), *selectRandom);
    // The smaller path comes second, so random keeps copy 2 while none and manual keep copy 1.
    auto group = detect({fileAt("/data/b/x"), fileAt("/data/a/x")}, EquivalenceKind::similarImage);
    const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
    expectSound(result, 2);
    // If the marks counted here, copy 2 would score 2.0 and an automatic entry would be offered.
    EXPECT_EQ(configurationsOf(result), (std::vector<SelectionConfiguration>{
                                            {S::none, 1, {}}, {S::manual, 1, {}}, {S::random, 2, {1}}}));
}

TEST(AutoselectorTests, ReportListsTheRulesAsTheyWereWhenMade) {
    EXPECT_EQ(Autoselector(resolver(), *rules()).reportOfSmartSelectionRules(), "none");

    auto configured = rules();
    configured->setSmartSelectionRuleInfos({enabled(Kind::nonBiggestImageDimension), enabled(Kind::nonLoved, false)});
    Autoselector selector(resolver(), *configured);
    // Emptied after construction: the report below must still list both rules, so the selector
    // cannot depend on the later state of this object.
    configured->setSmartSelectionRuleInfos({});
    // Disabled rules are listed too. Each line starts with a tab, and a newline stands between
    // lines but not at the end.
    EXPECT_EQ(selector.reportOfSmartSelectionRules(),
              "\tSelect all images of smaller dimensions - enabled\n\tSelect all non-loved audios - disabled");
    EXPECT_EQ(selector.logAuthor(), "Autoselector");
}
