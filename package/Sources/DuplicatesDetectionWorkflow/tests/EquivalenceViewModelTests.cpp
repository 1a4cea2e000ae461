#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceWarningRule.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/RouterTestSupport.h"
#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/undo/UndoManager.h"

using namespace detectiontest;
using namespace entityviewmodeltest;

namespace {

using Flags = DuplicateDifferenceFlags;
using Identifiers = SelectionConfiguration::IdentifierSet;

// The factory as both kinds of view model see it: one copy view model per copy, each pointed at
// the one group view model under test.
class GroupTestFactory final : public QNEquivalenceViewModelDelegate, public QNDuplicateViewModelDelegate {
public:
    // The router is kept by reference and has to outlive this factory; the fixture declares it
    // earlier for that reason.
    GroupTestFactory(DuplicatesDetectionRouter& router, DuplicateViewModel::ServicesLocatorPtr locator)
        : router_(router), locator_(std::move(locator)) {}

    // Caches by the copy's address, so the group view model and the test compare the same objects.
    // The group argument is ignored.
    DuplicateViewModelPtr viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, EquivalenceViewModelInterface*) override {
        auto& found = copies[duplicate.get()];
        if (!found) {
            // The delegate comes from the weak self pointer, so self must be set before the first
            // request; otherwise the copy's view model would be made without a delegate and its
            // ticks would not reach the group.
            found = std::make_shared<DuplicateViewModel>(duplicate, router_, locator_, self.lock(), nullptr, nullptr);
            // Puts the view model on the copy too, so code that looks there finds the same one as
            // this cache.
            duplicate->setPrivateViewModel(found);
        }
        return found;
    }
    void willRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface&) override { events.push_back("will rearrange"); }
    void didRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface&) override { events.push_back("did rearrange"); }

    std::shared_ptr<EquivalenceViewModelInterface> eqivalenceViewModelForEquivalence(const std::shared_ptr<QNEquivalence>&,
                                                                                     DuplicateViewModel&) override {
        // Answers with the one group view model whatever group is asked for, and with null before
        // it is set or after it is gone.
        return group.lock();
    }
    void populateSmartRuleSuggestionResolver(const SmartRuleSuggestionResolver&, DuplicateViewModel&) override {}
    void putBackWithDuplicateViewModel(DuplicateViewModel&) override {}

    // Weak, because a factory holding itself strongly would not be freed.
    std::weak_ptr<GroupTestFactory> self;
    std::weak_ptr<EquivalenceViewModel> group;
    // Holds the copies' view models strongly for the life of the factory, so their warnings last
    // from one request to the next.
    std::map<const QNDuplicate*, DuplicateViewModelPtr> copies;
    std::vector<std::string> events;

private:
    DuplicatesDetectionRouter& router_;
    DuplicateViewModel::ServicesLocatorPtr locator_;
};

// One group of three copies (identifiers 1, 2, 3, 1000 bytes each) in a results store opened in a
// main context, with its view model; every copy accessible and writable unless a test says not.
class EquivalenceViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto detection = folder.spec();
        const auto request = requestWith(folder.locator->extendedPreferences());
        auto written = writeNow(*detection, request, scanResultOf({{"a.jpg", "b.jpg", "c.jpg"}}, request));
        ASSERT_TRUE(written.ok()) << written.error().description();
        context = DuplicatesDetectionResults::makeMainContext(written->coordinator);
        auto groups = context->fetch<QNEquivalence>(objectstore::FetchRequest());
        ASSERT_TRUE(groups.ok());
        ASSERT_EQ(groups->size(), 1u);
        group = groups->front();
        // Comes before the view model is made and before any copy's view model is requested, since
        // those take their delegate from it.
        factory->self = factory;
        viewModel = std::make_shared<EquivalenceViewModel>(group, router, locator, factory);
        // Set afterwards because the two need each other: the view model takes the factory in its
        // constructor, and the factory learns of the view model here.
        factory->group = viewModel;
        for (std::int64_t identifier : {1, 2, 3}) setFlags(identifier, Flags{Flags::accessible, Flags::writable});
        // A known starting point: automatic, 1 kept, 2 and 3 selected, plus a "None" configuration.
        arrange(SelectionStrategy::automatic, {2, 3},
                {configurationOf(SelectionStrategy::automatic, {2, 3}), configurationOf(SelectionStrategy::none, {})});
    }

    // Copy 1 is the original in each configuration made here, which is why the tests expect it to
    // be the copy kept by default.
    static SelectionConfigurationPtr configurationOf(SelectionStrategy strategy, Identifiers selected) {
        return std::make_shared<const SelectionConfiguration>(strategy, 1, std::move(selected));
    }

    // Changes made outside the user's actions leave nothing to undo.
    template <typename Change>
    void quietly(Change&& change) {
        undoManager().disableUndoRegistration();
        // A fatal assertion inside the change returns from the change alone, so registration is
        // still turned on again below.
        change();
        // Done while registration is still off, so that the pending changes are settled without
        // leaving an undo step.
        context->processPendingChanges();
        undoManager().enableUndoRegistration();
    }
    // Writes the selection as given, without filtering denied copies or keeping one back, so tests
    // can start from states that the view model would not produce itself.
    void arrange(SelectionStrategy strategy, Identifiers selected, QNEquivalence::Configurations available) {
        quietly([&] {
            group->setAvailableSelectionConfigurations(available);
            group->setCurrentSelectionConfiguration(configurationOf(strategy, std::move(selected)));
        });
        // Brings the warnings in line with the new selection; a tick that follows may depend on
        // them.
        viewModel->detectWarnings();
    }
    // Replaces the copy's whole flag set instead of adding to it, so the flags to keep must be
    // passed again. Warnings are not refreshed here: a test has to detect afterwards.
    void setFlags(std::int64_t identifier, Flags flags, std::optional<std::int64_t> hardLinkChain = std::nullopt) {
        quietly([&] {
            auto duplicate = group->duplicateWithIdentifier(identifier);
            // A copy of the differences is edited and written back whole, which leaves the factors
            // not touched here as they were.
            auto own = differences(*duplicate);
            own.flags = flags;
            if (hardLinkChain) own.setFactor(EquivalenceDifference::hardLinkedGroup, DuplicateFactor::hardLinkedGroup(std::nullopt, hardLinkChain));
            setDifferences(*duplicate, own);
        });
    }
    // Goes through the factory's cache, so the result is the very view model on which the group
    // sets its warnings.
    DuplicateViewModelPtr member(std::int64_t identifier) {
        return factory->viewModelForDuplicate(group->duplicateWithIdentifier(identifier), viewModel.get());
    }
    undo::UndoManager& undoManager() { return *context->undoManager(); }
    Identifiers currentSelection() const { return group->currentSelectionConfiguration()->selectedIDs(); }
    // Keeps the stored order, because the tick test also checks where a replaced configuration
    // ends up.
    std::vector<std::string> availableStrategyIDs() const {
        std::vector<std::string> ids;
        for (const auto& configuration : group->availableSelectionConfigurations()) ids.push_back(configuration->strategyID());
        return ids;
    }

    SpecFolder folder;
    DuplicatesDetectionRouter router;
    std::shared_ptr<LocatorWithMixedPreferences> locator = std::make_shared<LocatorWithMixedPreferences>();
    std::shared_ptr<GroupTestFactory> factory = std::make_shared<GroupTestFactory>(router, locator);
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::shared_ptr<QNEquivalence> group;
    EquivalenceViewModelPtr viewModel;
};

// Checks the rule as a plain function of flags, selection and group facts, with no store behind
// it.
TEST(EquivalenceWarningRuleTest, TheFirstMatchingLineDecides) {
    using W = DuplicateWarning;
    const Flags fine{Flags::accessible, Flags::writable};
    // Adds flags to those of an accessible, writable copy, so a case differs from a faultless copy
    // by nothing but the named flags.
    const auto with = [&](std::initializer_list<Flags::Member> more) {
        Flags flags = fine;
        for (auto flag : more) flags.insert(flag);
        return flags;
    };
    struct Case {
        const char* what;
        Flags flags;
        bool selected;
        EquivalenceWarningFacts facts;
        std::optional<W> expected;
    };
    // The first fact lifts the refusals for media libraries, the second says that a single
    // unselected copy is left. With both set, an unselected library copy gets the last-copy
    // warning and a selected one gets none.
    const EquivalenceWarningFacts strict{false, false};
    const EquivalenceWarningFacts lastLeft{false, true};
    const EquivalenceWarningFacts allowing{true, true};
    // Cases that match several lines fix the order: a copy with no flags is both inaccessible and
    // unwritable, and must be reported as inaccessible.
    const std::vector<Case> cases{
        {"inaccessible and unwritable", Flags(), false, strict, W::isNonAccessible},
        {"unwritable", Flags(Flags::accessible), false, strict, W::isNonWritable},
        {"untested Music library", with({Flags::memberOfNonTestedMediaLibrary, Flags::memberOfITunesLibrary}), true, strict,
         W::isMemberOfNonTestedITunesLibrary},
        {"untested Photos library", with({Flags::memberOfNonTestedMediaLibrary, Flags::memberOfPhotosLibrary}), true, strict,
         W::isMemberOfNonTestedPhotosLibrary},
        {"untested library of no known kind is denied", with({Flags::memberOfNonTestedMediaLibrary}), true, strict,
         W::isMemberOfNonTestedITunesLibrary},
        {"non-default Music library", with({Flags::memberOfNonDefaultITunesLibrary}), true, strict, W::isMemberOfNonDefaultITunesLibrary},
        {"non-default library allowed, last unselected", with({Flags::memberOfNonDefaultITunesLibrary}), false, allowing,
         W::isLastUnselectedDuplicateOfEquivalence},
        {"untested library allowed, selected", with({Flags::memberOfNonTestedMediaLibrary, Flags::memberOfPhotosLibrary}), true,
         allowing, std::nullopt},
        {"last unselected", fine, false, lastLeft, W::isLastUnselectedDuplicateOfEquivalence},
        {"last one left but selected", fine, true, lastLeft, std::nullopt},
        {"nothing to warn of", fine, false, strict, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equivalenceMemberWarning(c.flags, c.selected, c.facts), c.expected) << c.what;
        if (c.expected) {
            // In this table the last-copy warning alone still permits the tick; the others deny
            // it. The two sides must agree, so a permission changed for either kind fails here.
            EXPECT_EQ(selectionPermission(*c.expected) == SelectionPermission::denied,
                      *c.expected != W::isLastUnselectedDuplicateOfEquivalence)
                << c.what;
        }
    }
}

TEST_F(EquivalenceViewModelTest, TickingACopyIsOneNamedStepThatOneUndoTakesBack) {
    // Starts with a stored manual configuration in first place, so the tick has an old one to
    // replace.
    arrange(SelectionStrategy::automatic, {2},
            {configurationOf(SelectionStrategy::manual, {}), configurationOf(SelectionStrategy::automatic, {2}),
             configurationOf(SelectionStrategy::none, {})});
    const auto availableBefore = group->availableSelectionConfigurations();
    const auto currentBefore = group->currentSelectionConfiguration();

    member(3)->setSelected(true);
    EXPECT_EQ(group->currentSelectionConfiguration()->strategy(), SelectionStrategy::manual);
    EXPECT_EQ(group->currentSelectionConfiguration()->originalID(), 1);
    // Copy 2 was selected already and stays so: the manual selection is built from the current one
    // plus the tick.
    EXPECT_EQ(currentSelection(), (Identifiers{2, 3}));
    // The old manual entry leaves its first place and the new one is appended, which turns Manual,
    // Automatic, None into Automatic, None, Manual.
    EXPECT_EQ(availableStrategyIDs(), (std::vector<std::string>{"Automatic", "None", "Manual"}));
    ASSERT_TRUE(undoManager().canUndo());
    EXPECT_EQ(undoManager().undoActionName(), "Select Duplicates");

    // One undo has to restore both the current configuration and the stored list, including the
    // place of the old manual entry.
    undoManager().undo();
    EXPECT_TRUE(sameConfiguration(group->currentSelectionConfiguration(), currentBefore));
    // Fatal, since the loop below indexes the restored list by the old size.
    ASSERT_EQ(group->availableSelectionConfigurations().size(), availableBefore.size());
    for (std::size_t i = 0; i < availableBefore.size(); ++i) {
        EXPECT_TRUE(sameConfiguration(group->availableSelectionConfigurations()[i], availableBefore[i])) << i;
    }
    // Nothing is left to undo, so the change of the list was not a separate step.
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(EquivalenceViewModelTest, TwoClicksUndoOneAtATimeAndUntickingIsNamedSo) {
    // The selection goes from 2 and 3 to 3 alone and then to nothing; the two undos walk back
    // through the same states.
    member(2)->setSelected(false);
    EXPECT_EQ(undoManager().undoActionName(), "Unselect Duplicates");
    member(3)->setSelected(false);
    EXPECT_EQ(currentSelection(), Identifiers{});
    undoManager().undo();
    EXPECT_EQ(currentSelection(), Identifiers{3});
    // The name now belongs to the first click, which is the step still on the stack.
    EXPECT_EQ(undoManager().undoActionName(), "Unselect Duplicates");
    undoManager().undo();
    EXPECT_EQ(currentSelection(), (Identifiers{2, 3}));
}

TEST_F(EquivalenceViewModelTest, ADeniedCopyStaysOutOfTheAppliedSelectionButInTheStoredManualOne) {
    arrange(SelectionStrategy::automatic, {2}, {configurationOf(SelectionStrategy::automatic, {2})});
    // Accessible but not writable, which is a warning that denies selection.
    setFlags(3, Flags(Flags::accessible));
    viewModel->detectWarnings();
    ASSERT_EQ(member(3)->warning(), DuplicateWarning::isNonWritable);

    member(3)->setSelected(true);
    // The tick is remembered but not applied: copy 3 is filtered from the current selection by its
    // warning, while the stored manual configuration read below keeps it.
    EXPECT_EQ(currentSelection(), Identifiers{2});
    const auto manual = group->configuration(SelectionStrategy::manual);
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->selectedIDs(), (Identifiers{2, 3}));
    EXPECT_FALSE(member(3)->selected());
}

TEST_F(EquivalenceViewModelTest, TickingTheLastUnselectedCopySelectsItAndClearsTheWarning) {
    ASSERT_EQ(member(1)->warning(), DuplicateWarning::isLastUnselectedDuplicateOfEquivalence);
    EXPECT_FALSE(member(2)->warning());
    member(1)->setSelected(true);
    // The last-copy warning informs but does not deny, so a tick on the copy itself goes through
    // and leaves nothing unselected.
    EXPECT_EQ(currentSelection(), (Identifiers{1, 2, 3}));
    for (std::int64_t identifier : {1, 2, 3}) EXPECT_FALSE(member(identifier)->warning()) << identifier;
}

TEST_F(EquivalenceViewModelTest, WarningsFollowTheSelectionAndTheLocalRules) {
    // Two of three selected: the third is the last one left; one selected: nobody is.
    EXPECT_EQ(member(1)->warning(), DuplicateWarning::isLastUnselectedDuplicateOfEquivalence);
    // With copy 2 alone selected, 1 and 3 are both left, so neither is the last one.
    arrange(SelectionStrategy::automatic, {2}, {configurationOf(SelectionStrategy::automatic, {2})});
    for (std::int64_t identifier : {1, 2, 3}) EXPECT_FALSE(member(identifier)->warning()) << identifier;

    // The added flag alone gives copy 3 a warning, although the selection has not changed.
    setFlags(3, Flags{Flags::accessible, Flags::writable, Flags::memberOfNonDefaultITunesLibrary});
    viewModel->detectWarnings();
    EXPECT_EQ(member(3)->warning(), DuplicateWarning::isMemberOfNonDefaultITunesLibrary);

    auto rules = std::make_shared<ExtendedAutoselectionRules>();
    rules->setAllowSelectionOfMembersOfInvalidMediaLibraries(true);
    // The rules are stored in the results store's context, where the next detection reads them;
    // the view model is not told directly.
    ResultsStoreContext(*context).setLocalAutoselectionRules(rules);
    viewModel->detectWarnings();
    EXPECT_FALSE(member(3)->warning());
}

// The pass that follows a selection change's notice detects again whenever the selection or the
// copies differ from what the last detection saw, however they changed.
TEST_F(EquivalenceViewModelTest, TheNoticePassDetectsAgainAfterAnyChangeOfTheSelectionOrTheCopies) {
    using W = DuplicateWarning;
    ASSERT_EQ(member(1)->warning(), W::isLastUnselectedDuplicateOfEquivalence);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::optional<W> firstWarning;
    };
    // The steps build on one another: selecting 3 leaves 1 and 2, undo returns to 2 and 3
    // selected, redo goes back to 3. Ignoring copy 2 then makes 1 the last one left although the
    // configuration is untouched.
    const std::vector<Step> steps = {
        {"the group written directly", [&] { group->setCurrentSelectionConfiguration(configurationOf(SelectionStrategy::manual, {3})); },
         std::nullopt},
        {"undone", [&] { undoManager().undo(); }, W::isLastUnselectedDuplicateOfEquivalence},
        {"redone", [&] { undoManager().redo(); }, std::nullopt},
        {"a copy ignored, the selection as it was", [&] { quietly([&] { group->duplicateWithIdentifier(2)->setIgnored(true); }); },
         W::isLastUnselectedDuplicateOfEquivalence},
    };
    for (const auto& step : steps) {
        step.change();
        viewModel->detectWarningsAfterSelectionChange();
        EXPECT_EQ(member(1)->warning(), step.firstWarning) << step.what;
    }
}

TEST_F(EquivalenceViewModelTest, TickingTheWholeGroupIsOneStep) {
    viewModel->setSelected(false);
    EXPECT_EQ(currentSelection(), Identifiers{});
    EXPECT_EQ(undoManager().undoActionName(), "Unselect Duplicates");
    undoManager().undo();
    EXPECT_EQ(currentSelection(), (Identifiers{2, 3}));
    // Two copies were unticked, yet one undo empties the stack, so they were not unticked as two
    // steps.
    EXPECT_FALSE(undoManager().canUndo());
    // The group's own tick reads false here because copy 1 is not selected.
    EXPECT_EQ(viewModel->valueForKey("selected"), kv::AnyValue(false));
}

// Nothing but a tick of the last copy itself, which carries its warning, leaves the group without
// a copy to keep: ticking the whole group and applying a stored configuration keep one.
TEST_F(EquivalenceViewModelTest, OnlyATickOfTheWarnedLastCopyLeavesTheGroupWithoutAKeptCopy) {
    // Holds the selection before the change, the change itself and the selection expected
    // afterwards.
    struct Case {
        const char* name;
        Identifiers before;
        std::function<void()> change;
        Identifiers after;
    };
    // With nothing selected the original, copy 1, is the one kept. If a different copy is the one
    // left, as with 1 and 3 selected, that copy stays kept and the original is not swapped back
    // in.
    const std::vector<Case> cases = {
        {"the group ticked with nothing selected", {}, [&] { viewModel->setSelected(true); }, {2, 3}},
        {"the group ticked with the original alone left", {2, 3}, [&] { viewModel->setSelected(true); }, {2, 3}},
        {"the group ticked with another copy left", {1, 3}, [&] { viewModel->setSelected(true); }, {1, 3}},
        {"a stored selection of every copy applied",
         {2},
         [&] {
             // Stores the full selection without an undo step and without applying it; the
             // strategy change below is what applies it and has to hold copy 1 back.
             quietly([&] {
                 group->setAvailableSelectionConfigurations(
                     {configurationOf(SelectionStrategy::automatic, {2}), configurationOf(SelectionStrategy::manual, {1, 2, 3})});
             });
             viewModel->setCurrentSelectionStrategy(SelectionStrategy::manual);
         },
         {2, 3}},
        {"the warned last copy ticked", {2, 3}, [&] { member(1)->setSelected(true); }, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Includes a detection, so in the last case copy 1 already carries its warning when it is
        // ticked.
        arrange(SelectionStrategy::automatic, c.before,
                {configurationOf(SelectionStrategy::automatic, c.before), configurationOf(SelectionStrategy::none, {})});
        c.change();
        EXPECT_EQ(currentSelection(), c.after);
        if (c.after.size() == 2) {
            // Two of three selected leave one copy. If 1 is among them the pair is 1 and 3, so 2
            // is left; otherwise 1 is.
            const auto left = c.after.count(1) ? std::int64_t{2} : std::int64_t{1};
            EXPECT_EQ(member(left)->warning(), DuplicateWarning::isLastUnselectedDuplicateOfEquivalence) << "the copy left says so";
        }
    }
}

// A copy whose node did not decode (not accessible) stays, but the group cannot keep it: the last
// readable copy left is the one that carries the warning, and the group's tick leaves it.
TEST_F(EquivalenceViewModelTest, ACopyThatCannotBeFoundIsNotCountedAsTheKeptCopy) {
    // Takes the accessible flag away and keeps writable, so the warning below comes from
    // accessibility alone.
    setFlags(3, Flags(Flags::writable));
    arrange(SelectionStrategy::automatic, {2}, {configurationOf(SelectionStrategy::automatic, {2})});
    EXPECT_EQ(member(3)->warning(), DuplicateWarning::isNonAccessible);
    // Copies 1 and 3 are both unselected, but 3 cannot serve as the kept copy, so 1 counts as the
    // last.
    EXPECT_EQ(member(1)->warning(), DuplicateWarning::isLastUnselectedDuplicateOfEquivalence);

    arrange(SelectionStrategy::none, {}, {configurationOf(SelectionStrategy::none, {})});
    viewModel->setSelected(true);
    // Copy 3 is denied and copy 1 is held back as the last readable one, which leaves 2 as the
    // single copy that the group's tick may select.
    EXPECT_EQ(currentSelection(), Identifiers{2});
    EXPECT_EQ(member(1)->warning(), DuplicateWarning::isLastUnselectedDuplicateOfEquivalence);
}

TEST_F(EquivalenceViewModelTest, SwitchingStrategyAppliesItsStoredConfigurationAsOneNamedStep) {
    // No configuration is stored for this strategy, so the request changes nothing and leaves no
    // undo step.
    viewModel->setCurrentSelectionStrategy(SelectionStrategy::older);
    EXPECT_EQ(group->currentSelectionConfiguration()->strategy(), SelectionStrategy::automatic);
    EXPECT_FALSE(undoManager().canUndo());

    // Written by key with the boxed strategy, the way a binding would do it, and it must act like
    // the direct setter.
    ASSERT_TRUE(viewModel->setValueForKey("currentSelectionStrategyModel", kv::AnyValue(SelectionStrategyBox::noneBox())).ok());
    EXPECT_EQ(viewModel->currentSelectionStrategy(), SelectionStrategy::none);
    EXPECT_EQ(undoManager().undoActionName(), "Change Selection Configuration");
    undoManager().undo();
    EXPECT_EQ(viewModel->currentSelectionStrategy(), SelectionStrategy::automatic);
    EXPECT_FALSE(undoManager().canUndo());
    // Switching and undoing leave the list of stored configurations as it was.
    EXPECT_EQ(viewModel->availableSelectionStrategies(), (std::set<SelectionStrategy>{SelectionStrategy::automatic, SelectionStrategy::none}));

    // Re-applying the current strategy drops a copy that may no longer be selected.
    setFlags(2, Flags());
    // The strategy is applied against the warnings already detected, so copy 2's lost flags have
    // to be turned into a warning first.
    viewModel->detectWarnings();
    viewModel->setCurrentSelectionStrategyModel(SelectionStrategyBox::automaticBox());
    // The stored configuration still names 2 and 3; the denied copy 2 is filtered out on applying
    // it.
    EXPECT_EQ(currentSelection(), Identifiers{3});
}

// The group cells, the strategy menus and the outline of the results browser bind these by name.
TEST_F(EquivalenceViewModelTest, TheKeysTheWindowBindsAreReadAndWrittenByName) {
    const auto copy = member(2);
    // The names are matched as text, so their exact spelling is part of the contract with the
    // window.
    for (const char* key : {"exsists", "availableSelectionStrategies", "currentSelectionStrategy", "children", "isLeaf", "viewModel"}) {
        // Checked apart from the reads below, so that a missing key is reported by its name.
        EXPECT_NE(viewModel->propertyTable().find(key), nullptr) << "group: " << key;
    }
    for (const char* key : {"children", "isLeaf", "viewModel"}) EXPECT_NE(copy->propertyTable().find(key), nullptr) << "copy: " << key;

    EXPECT_EQ(viewModel->value<bool>("exsists"), true);
    EXPECT_EQ(viewModel->value<std::set<SelectionStrategy>>("availableSelectionStrategies"),
              (std::set<SelectionStrategy>{SelectionStrategy::automatic, SelectionStrategy::none}));
    EXPECT_EQ(viewModel->value<SelectionStrategy>("currentSelectionStrategy"), SelectionStrategy::automatic);
    EXPECT_EQ(viewModel->value<bool>("isLeaf"), false);
    EXPECT_EQ(viewModel->value<EquivalenceViewModelPtr>("viewModel"), viewModel);
    EXPECT_EQ(copy->value<bool>("isLeaf"), true);
    EXPECT_EQ(copy->value<DuplicateViewModelPtr>("viewModel"), copy);
    // A copy has the key but no children, so an outline that asks for them gets an empty value and
    // no unknown key.
    EXPECT_TRUE(copy->valueForKey("children").isNone());

    // Writing by key must reach the stored group and not just the view model, which is why both
    // are read back.
    ASSERT_TRUE(viewModel->setValueForKey("currentSelectionStrategy", kv::AnyValue(SelectionStrategy::none)).ok());
    EXPECT_EQ(group->currentSelectionConfiguration()->strategy(), SelectionStrategy::none);
    EXPECT_EQ(viewModel->value<SelectionStrategy>("currentSelectionStrategy"), SelectionStrategy::none);
}

TEST_F(EquivalenceViewModelTest, SizesCountEachHardLinkChainOnce) {
    // Three copies of 1000 bytes, with no links between them yet.
    EXPECT_EQ(viewModel->size(), 3000);
    setFlags(1, Flags{Flags::accessible, Flags::writable}, 7);
    setFlags(2, Flags{Flags::accessible, Flags::writable}, 7);
    // Copies 1 and 2 are in chain 7 and count as one file: 1000 for the chain and 1000 for copy 3.
    EXPECT_EQ(viewModel->size(), 2000);
    EXPECT_EQ(viewModel->exactSize(), 2000);
    EXPECT_TRUE(viewModel->exsists());

    // An ignored copy is no member: not counted, and a group of one copy no longer exists.
    quietly([&] { group->duplicateWithIdentifier(3)->setIgnored(true); });
    EXPECT_EQ(viewModel->duplicates().size(), 2u);
    // The two copies that remain share one chain, so the group takes up the space of a single
    // file.
    EXPECT_EQ(viewModel->size(), 1000);
    quietly([&] { group->duplicateWithIdentifier(2)->setIgnored(true); });
    // Copies 2 and 3 are both ignored now, and a single copy is no group.
    EXPECT_FALSE(viewModel->exsists());
}

TEST_F(EquivalenceViewModelTest, SizesBeforeAnyDetectionCountSharedFilesOnceWithoutDetecting) {
    // Copy 2 turns out to be a second link to copy 1's file, and nothing is detected yet.
    quietly([&] {
        // Describes a new node for copy 2 with the same sizes as before, so a changed total can
        // come from the shared file alone.
        filemodeltest::NodeFixture fixture;
        fixture.scanLocation = testScanLocation();
        fixture.relative = {"Music", "b.jpg"};
        fixture.diskSize = 1000;
        fixture.exactSize = 1000;
        fixture.fileResourceID = archive::Bytes{1, 0, 0};  // copy 1's, as namedCopy gives it
        ASSERT_TRUE(group->duplicateWithIdentifier(2)->setNode(std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture))).ok());
        // Clears what an earlier detection stored, so the sizes cannot lean on hard link groups
        // found before.
        for (const auto& copy : group->duplicates()) copy->setPrivateDifferences({});
        group->setPrivateDifferencesInfo({});
    });
    // Three names but two files, told apart by their resource identifiers: 1000 for the shared one
    // and 1000 for copy 3.
    EXPECT_EQ(viewModel->exactSize(), 2000);
    EXPECT_EQ(viewModel->size(), 2000);
    // Reading a size must not write differences as a side effect; the copies are still as
    // undetected as before.
    for (const auto& copy : group->duplicates()) EXPECT_FALSE(copy->privateDifferences().has_value()) << copy->identifier();

    // The detection agrees.
    (void)differencesInfo(*group);
    // Fatal, because two copies without a hard link group would also compare equal on the next
    // line.
    ASSERT_NE(member(1)->hardlinkedGroupID(), std::nullopt);
    EXPECT_EQ(member(2)->hardlinkedGroupID(), member(1)->hardlinkedGroupID());
    EXPECT_EQ(viewModel->exactSize(), 2000);
}

TEST_F(EquivalenceViewModelTest, ExpansionIsStoredWithoutUndo) {
    ASSERT_FALSE(viewModel->expanded());
    viewModel->setExpanded(true);
    EXPECT_TRUE(group->expanded());
    EXPECT_FALSE(undoManager().canUndo());
    // Puts a real step on the stack, so the undo below has something to take back and could reveal
    // an expansion registered with it.
    member(3)->setSelected(false);
    undoManager().undo();
    EXPECT_TRUE(viewModel->expanded());
}

TEST_F(EquivalenceViewModelTest, NamesOriginalsAndPreviewWithAndWithoutModel) {
    EXPECT_EQ(viewModel->automaticOriginalDuplicate(), member(1));
    EXPECT_EQ(viewModel->name(), QString("a.jpg"));
    // The kept copy changes; the name stays the automatic original's.
    arrange(SelectionStrategy::manual, {1}, {configurationOf(SelectionStrategy::manual, {1})});
    // The value read by key is an optional string, so the expected value has to be wrapped the
    // same way to compare equal.
    EXPECT_EQ(viewModel->valueForKey("name"), kv::AnyValue(std::optional<QString>("a.jpg")));
    // No file is on disk: the generic document icon.
    EXPECT_EQ(viewModel->previewItemURL(), missingIconURL());

    // Without a delegate this view model cannot get view models for the copies. It therefore shows
    // no members even though the group still has three, and falls back to the last resort name.
    auto orphan = std::make_shared<EquivalenceViewModel>(group, router, locator, nullptr);
    quietly([&] { group->setLastResortName("fallback"); });
    EXPECT_FALSE(orphan->automaticOriginalDuplicate());
    EXPECT_TRUE(orphan->duplicates().empty());
    EXPECT_EQ(orphan->name(), QString("fallback"));

    // From here on the view model has no group behind it, and its getters must answer with
    // defaults: a fixed description, not expanded, no strategy and an empty set.
    ASSERT_TRUE(context->deleteObject(group).ok());
    EXPECT_EQ(orphan->description(), "No name");
    EXPECT_FALSE(orphan->expanded());
    EXPECT_EQ(orphan->currentSelectionStrategy(), SelectionStrategy::none);
    EXPECT_TRUE(orphan->availableSelectionStrategies().empty());
}

TEST_F(EquivalenceViewModelTest, DisplayedOrdersAreKeptUntilResetAndObserversHearEachReset) {
    // Subscribed before the first order is set, so the log holds the complete nesting of that
    // change.
    NoticeLog log(*viewModel, {"displayedDuplicates", "gridViewDisplayedDuplicates", "children"});
    viewModel->setNonReorderableDisplayedDuplicates({member(3), member(1), member(2)});
    // The copies were handed over as 3, 1, 2 and are shown by path: a.jpg, b.jpg, c.jpg.
    const EquivalenceViewModel::Members byPath{member(1), member(2), member(3)};
    EXPECT_EQ(viewModel->displayedDuplicates(), byPath);
    EXPECT_EQ(viewModel->gridViewDisplayedDuplicates(), byPath);
    EXPECT_EQ(viewModel->valueForKey("children"), kv::AnyValue(byPath));
    // The notices are nested: the did entries come in the reverse order of the will entries. An
    // observer of children or of the grid is thus told inside the change of the displayed copies
    // they depend on.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"will displayedDuplicates", "will children", "will gridViewDisplayedDuplicates",
                                                     "did gridViewDisplayedDuplicates", "did children", "did displayedDuplicates"}));

    // A cached order stays as it was until reset.
    log.entries.clear();
    // Takes copy 2 out of the stored group; the cached order still lists its view model until it
    // is reset.
    quietly([&] { group->removeDuplicate(group->duplicateWithIdentifier(2)); });
    EXPECT_EQ(viewModel->displayedDuplicates(), byPath);
    viewModel->updateDisplayedDuplicates();
    EXPECT_FALSE(log.entries.empty());

    // Choosing another difference rearranges through the delegate; choosing it again does nothing.
    viewModel->setSelectedDifference(EquivalenceDifferenceBox(EquivalenceDifference::dateOfModification));
    viewModel->setSelectedDifference(EquivalenceDifferenceBox(EquivalenceDifference::dateOfModification));
    // One pair of events for two calls shows that the repeated choice was recognised as the same.
    // The will event comes first so that the receiver can prepare before the rows move.
    EXPECT_EQ(factory->events, (std::vector<std::string>{"will rearrange", "did rearrange"}));
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(EquivalenceViewModelTest, ObserversOfTheGroupHearASelectionChange) {
    NoticeLog log(*viewModel, {"currentSelectionConfiguration", "selectedDuplicates"});
    member(2)->setSelected(false);
    // Searched for instead of comparing the whole log, so the test does not fix how many notices a
    // tick sends or in which order.
    EXPECT_NE(std::find(log.entries.begin(), log.entries.end(), "did currentSelectionConfiguration"), log.entries.end());
    EXPECT_NE(std::find(log.entries.begin(), log.entries.end(), "did selectedDuplicates"), log.entries.end());
    // The start has 2 and 3 selected, so unticking 2 leaves copy 3.
    EXPECT_EQ(viewModel->selectedDuplicates(), EquivalenceViewModel::Members{member(3)});
}

}  // namespace
