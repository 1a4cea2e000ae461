/*
 * Drives the activity log's model through a real presentation and session: a test shows groups of
 * copies, changes their selections, lets the main loop run, then compares the log, the stored
 * items, the identifier counter and what the listener heard. Selections reach the log in two
 * stages, first a report when the context processes its pending changes, then a recording queued
 * on the main loop, so the order of those two calls decides what a test observes. Learning follows
 * a recording and hands its counters, and perhaps a suggestion, to the listener. One plain test
 * checks the choice among counters without any session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/SmartRuleSuggestionChoice.h"
#include "DuplicatesDetectionWorkflow/tests/ActivityTrackingTestSupport.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/Sources/Suggestions/SmartRuleSuggestions.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/undo/UndoGrouping.h"
#include "platform/undo/UndoManager.h"

using namespace activitytrackingtest;

namespace {

using Kind = SmartSelectionRule::Kind;
using InteractionType = QNActivityLogItem::InteractionType;

// The base fixture's session, context and listener are shared by the helpers below, which expect
// show() to have set up a session first.
class ActivityTrackingModelTest : public ActivityTrackingFixture {
protected:
    // The presentation exists before any session does. A test that installs its own maker.counting
    // afterwards has to make the presentation again before show(), as the one made here was built
    // with the earlier counting.
    void SetUp() override { presentation = makePresentation(); }

    // Compares object addresses, so only this presentation's own model counts, not just any
    // listener of the factory.
    bool isListening() const {
        const auto& listeners = session->entityViewModelsFactory()->listeners();
        return std::any_of(listeners.begin(), listeners.end(),
                           [&](const auto& holder) { return holder.object().get() == presentation->activityTrackingModel().get(); });
    }
    // Items stored straight into the results' store, as an earlier launch left them.
    void storeItems(const std::shared_ptr<QNEquivalence>& group, const std::vector<std::int64_t>& identifiers) {
        // The results' identifier counter is not advanced here. That is the point: with items 7
        // and 2 stored it still reads 0, as if the state file had not been written.
        for (auto identifier : identifiers) {
            auto item = context()->insertNewObject<QNActivityLogItem>();
            item->setUniqueIdentifier(identifier);
            item->setEquivalence(group);
        }
        // Saved, so that the items are in the store and not just pending in the context. A failed
        // assertion leaves this helper only; the calling test goes on.
        ASSERT_TRUE(context()->save().ok());
    }

    // The change that selects one more copy of the group, with modification dates that make that
    // copy the oldest and every other the newest: evidence for "not the newest".
    static SelectionConfigurationPtr oneMoreOldestSelected(QNEquivalence& group) {
        // The group must have at least one copy, since the first one's identifier is read at the
        // end. The dates are written to the copies at once, while the configuration is only
        // returned, so the evidence is in place before the caller applies the selection and the
        // change is reported.
        const auto copies = group.duplicates();
        // A group nobody has changed yet counts from its initial selection, and one without that
        // from nothing selected.
        const auto current = group.currentSelectionConfiguration() ? group.currentSelectionConfiguration() : group.initialSelectionConfiguration();
        const auto selected = current ? current->selected(group) : std::vector<std::shared_ptr<QNDuplicate>>{};
        std::shared_ptr<QNDuplicate> picked;
        SelectionConfiguration::IdentifierSet identifiers;
        for (const auto& copy : copies) {
            const bool isSelected = std::find(selected.begin(), selected.end(), copy) != selected.end();
            // Takes the first unselected copy in the group's order and keeps those already
            // selected, so the change only adds. With three copies and the first selected, the
            // second is picked: the set holds the first and second, the second is dated 1,000 s
            // and the other two 2,000 s.
            if (!isSelected && !picked) picked = copy;
            if (isSelected || copy == picked) identifiers.insert(copy->identifier());
        }
        EXPECT_TRUE(picked) << "every copy is selected already";
        for (const auto& copy : copies) datedAs(*copy, copy == picked ? ArrangementFactor::min : ArrangementFactor::max);
        // The group must also say that its copies differ by modification date, besides the factors
        // set on the copies themselves.
        setDifferencesInfo(group, EquivalenceDifferencesInfo(EquivalenceDifferenceSet{EquivalenceDifference::dateOfModification}));
        return std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, copies.front()->identifier(), identifiers);
    }
    // Reads the copy's differences, replaces the modification date alone and writes them back, so
    // other factors stay. ArrangementFactor::min gives the earlier date, 1,000 s, and any other
    // position the later, 2,000 s; date and position are set together so that they agree.
    static void datedAs(QNDuplicate& copy, ArrangementFactor position) {
        auto differences = quorin::differences(copy);
        auto date = DuplicateFactor::dateOfModification(Date(std::chrono::seconds(position == ArrangementFactor::min ? 1'000 : 2'000)));
        date.setArrangementFactor(position);
        differences.setFactor(EquivalenceDifference::dateOfModification, date);
        setDifferences(copy, differences);
    }
    // The latest counters the model broadcast, as text, besides those of counting its log anew.
    std::pair<std::vector<std::string>, std::vector<std::string>> broadcastAndAnew() {
        // Text makes a failed comparison readable, and keeps the counters' order, so two lists
        // with the same counters in another order differ.
        const auto described = [](const std::vector<SmartSelectionRuleCounter>& counters) {
            std::vector<std::string> lines;
            for (const auto& counter : counters) {
                lines.push_back(counter.rule.analyticsIdentifier() + " " + counter.plausibleCounter.description() + " " +
                                counter.mandatoryCounter.description() + " " + counter.nodeTypesCounter.description());
            }
            return lines;
        };
        const auto rules = presentation->activityTrackingModel()->autoselectionRules();
        // An ASSERT cannot be used in a function that returns a value, so the failure is noted
        // here and the next line returns. The two empty lists returned then would compare equal in
        // the caller; this expectation is what fails the test.
        EXPECT_TRUE(rules && !listener->counterLists.empty());
        if (!rules || listener->counterLists.empty()) return {};
        // The first list comes from the model's running learning, the second from counting the
        // whole log from the start with the same rules.
        return {described(listener->counterLists.back()), described(processSmartRuleSuggestions(tracking().activityLog(), {}, *rules))};
    }
};

}  // namespace

TEST_F(ActivityTrackingModelTest, AGroupsFirstChangeFollowsItsInitialSelectionAndTheSecondFollowsTheFirst) {
    show({{"a.jpg", "a 2.jpg", "a 3.jpg"}});
    ASSERT_TRUE(isListening());
    const auto group = groups().front();
    const auto initial = group->initialSelectionConfiguration();
    ASSERT_TRUE(initial);

    change({{group, {1}}});
    change({{group, {1, 2}}});

    const auto& log = tracking().activityLog();
    ASSERT_EQ(log.size(), 2u);
    // Configurations are compared by value through the pointers, as the log need not hold the same
    // objects the test built.
    EXPECT_EQ(*log[0]->previousSelectionConfiguration(), *initial);
    EXPECT_EQ(*log[0]->currentSelectionConfiguration(), *manualSelection(*group, {1}));
    EXPECT_EQ(*log[1]->previousSelectionConfiguration(), *manualSelection(*group, {1}));
    EXPECT_EQ(*log[1]->currentSelectionConfiguration(), *manualSelection(*group, {1, 2}));
    EXPECT_EQ(log[1]->equivalence(), group);
    EXPECT_EQ(log[1]->interactionType(), InteractionType::Direct);
    EXPECT_TRUE(log[1]->date().has_value());
    // The index by group must list the same item objects in the same order as the log, which holds
    // here because only one group changed.
    EXPECT_EQ(tracking().activityLogByEquivalenceID().at(group->uniqueIdentifier()), log);
}

TEST_F(ActivityTrackingModelTest, AnUndoAndARedoAreLoggedEachFromTheSelectionTheItemBeforeStored) {
    show({{"a.jpg", "a 2.jpg", "a 3.jpg"}});
    const auto group = groups().front();
    const auto initial = group->initialSelectionConfiguration();
    ASSERT_TRUE(initial);
    const auto chosen = manualSelection(*group, {1, 2});
    auto& undo = *context()->undoManager();

    change({{group, {1, 2}}});
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    // The undo is recorded in a queued block, so the loop has to run before the redo. Otherwise
    // the check below could not show that recording leaves the redo in place.
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_TRUE(undo.canRedo()) << "recording the undo must not clear the redo";
    undo.redo();
    dispatch::MainLoop::shared().runUntilIdle();

    struct Expected {
        InteractionType type;
        SelectionConfigurationPtr previous;
        SelectionConfigurationPtr current;
    };
    // The items form a chain: each starts from the selection the one before ended with. Initial to
    // chosen, chosen back to initial, initial to chosen again.
    const std::vector<Expected> expected{
        {InteractionType::Direct, initial, chosen}, {InteractionType::Undo, chosen, initial}, {InteractionType::Redo, initial, chosen}};
    const auto& log = tracking().activityLog();
    // The sizes must match before the loop below indexes both lists.
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i]->interactionType(), expected[i].type);
        ASSERT_TRUE(log[i]->previousSelectionConfiguration());
        ASSERT_TRUE(log[i]->currentSelectionConfiguration());
        EXPECT_EQ(*log[i]->previousSelectionConfiguration(), *expected[i].previous);
        EXPECT_EQ(*log[i]->currentSelectionConfiguration(), *expected[i].current);
        // Stored exactly as the item's own setters would archive them.
        for (const auto& [key, configuration] : {std::pair{QNActivityLogItem::kPreviousSelectionConfigurationKey, expected[i].previous},
                                                 std::pair{QNActivityLogItem::kCurrentSelectionConfigurationKey, expected[i].current}}) {
            // Compares the raw stored value, not the decoded configuration, so a different
            // encoding of an equal selection would fail here.
            const auto archived = transformedBytes(*log[i], key, archive::CodablePtr(configuration));
            ASSERT_TRUE(archived.ok());
            EXPECT_EQ(log[i]->value(key), objectstore::Value(*archived)) << key;
        }
    }
}

TEST_F(ActivityTrackingModelTest, OneChangeOfThreeGroupsAddsThreeItemsWithConsecutiveIdentifiersOutsideTheUndoHistory) {
    show({{"a.jpg", "a 2.jpg"}, {"b.jpg", "b 2.jpg"}, {"c.jpg", "c 2.jpg"}});
    // Starting at 40 shows that identifiers come from the results' counter and not from the log's
    // size: three items take 40, 41 and 42 and leave it at 43.
    session->results()->setActivityLogIdentifierAutoincrement(40);
    int notices = 0;
    auto observing = tracking().observe(ActivityTrackingModel::kActivityLogKey, kv::kObserveNew, [&](const kv::Change& change) {
        EXPECT_TRUE(change.isChanged());
        ++notices;
    });
    const auto all = groups();

    {
        // The user's own change stays out of the history here, so any undo step would be the log's.
        undo::ScopedUndoRegistrationDisabled quiet(*context()->undoManager());
        // The groups are changed in an order unlike that of groups(), so that the log's order can
        // be told from the order of the groups.
        for (const auto& group : {all[2], all[0], all[1]}) group->setCurrentSelectionConfiguration(manualSelection(*group, {1}));
        // Must happen inside this scope, while undo registration is still off, so that the user's
        // change is processed without leaving an undo step.
        context()->processPendingChanges();
    }
    // The recording runs here, after the scope has ended and registration is on again. Had the log
    // registered anything, canUndo() below would be true.
    dispatch::MainLoop::shared().runUntilIdle();

    // Observers hear once for each item added, not once for the whole turn.
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(identifiersOf(tracking().activityLog()), (std::vector<std::int64_t>{40, 41, 42}));
    std::vector<std::shared_ptr<QNEquivalence>> logged;
    for (const auto& item : tracking().activityLog()) logged.push_back(item->equivalence());
    EXPECT_EQ(logged, (std::vector{all[2], all[0], all[1]})) << "in the order the factory reported them";
    EXPECT_EQ(session->results()->activityLogIdentifierAutoincrement(), 43);
    EXPECT_EQ(storedItems().size(), 3u);
    for (const auto& group : all) EXPECT_EQ(tracking().activityLogByEquivalenceID().at(group->uniqueIdentifier()).size(), 1u);
    EXPECT_FALSE(context()->undoManager()->canUndo()) << "the log must never become an undo step of the user";
}

TEST(SmartRuleSuggestionChoiceTest, ThePreferredSuggestableCounterWinsElseTheFirstSuggestable) {
    struct Case {
        const char* name;
        std::vector<SmartSelectionRuleCounter> counters;
        std::optional<Kind> expected;
    };
    // In ruleCounter the first flag says whether the rule may be suggested and the second whether
    // it is preferred. Being preferred only decides among counters that may be suggested; without
    // a preferred one the order of the list decides.
    const Case cases[] = {
        {"no counters", {}, std::nullopt},
        {"nothing suggestable, even when preferred",
         {ruleCounter(Kind::nonBiggestExactSize, false, true), ruleCounter(Kind::nonFavorite, false, false)},
         std::nullopt},
        {"two suggestable, only the second preferred",
         {ruleCounter(Kind::nonBiggestExactSize, true, false), ruleCounter(Kind::nonNewestModificationDate, true, true)},
         Kind::nonNewestModificationDate},
        {"two suggestable, neither preferred",
         {ruleCounter(Kind::nonBiggestExactSize, true, false), ruleCounter(Kind::nonNewestModificationDate, true, false)},
         Kind::nonBiggestExactSize},
        {"a preferred counter that may not be suggested gives way",
         {ruleCounter(Kind::nonLoved, false, true), ruleCounter(Kind::nonSmallestExactSize, true, false)},
         Kind::nonSmallestExactSize},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto chosen = smartRuleCounterToSuggest(test.counters);
        // Asserted first, as the expected kind is read below only when a counter was chosen.
        ASSERT_EQ(chosen.has_value(), test.expected.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->rule, SmartSelectionRule::simple(*test.expected));
        }
    }
}

TEST_F(ActivityTrackingModelTest, LearningProposesTheChosenRuleForTheLatestGroupAndAlwaysBroadcastsTheCounters) {
    // The second counter is the preferred one, so a proposal of the first would show that the
    // choice was skipped.
    const std::vector<SmartSelectionRuleCounter> counters{ruleCounter(Kind::nonBiggestExactSize, true, false),
                                                          ruleCounter(Kind::nonNewestModificationDate, true, true)};
    std::vector<std::size_t> loggedSizes;
    // Stands in for the real counting and notes the log's size at each learning, which tells both
    // how often learning ran and whether the new item was already in the log.
    maker.counting = [&](const ActivityLog& log, const ActivityTrackingModel::ActivityLogByEquivalenceID& byGroup,
                         const ExtendedAutoselectionRules&) {
        loggedSizes.push_back(log.size());
        EXPECT_EQ(byGroup.size(), log.empty() ? 0u : 1u);
        return counters;
    };
    presentation = makePresentation();
    show({{"a.jpg", "a 2.jpg"}, {"b.jpg", "b 2.jpg"}});

    // With an empty log the rule is proposed for no group.
    tracking().updateSmartRuleSuggestions();
    // A rule is still suggested with nothing logged, but with a null group, since there is no
    // latest item to take one from.
    ASSERT_EQ(listener->suggestions.size(), 1u);
    EXPECT_EQ(listener->suggestions[0].rule, SmartSelectionRule::simple(Kind::nonNewestModificationDate));
    EXPECT_FALSE(listener->suggestions[0].equivalence);

    const auto latest = groups()[1];
    change({{latest, {1}}});
    // The 0 is from the direct call above and the 1 from the change, by which time its item was in
    // the log.
    EXPECT_EQ(loggedSizes, (std::vector<std::size_t>{0, 1})) << "learning runs once, after the item is recorded";
    ASSERT_EQ(listener->suggestions.size(), 2u);
    EXPECT_EQ(listener->suggestions[1].rule, SmartSelectionRule::simple(Kind::nonNewestModificationDate));
    // The group comes from the newest item of the log, here the second group shown.
    EXPECT_EQ(listener->suggestions[1].equivalence, latest);
    ASSERT_EQ(listener->counterLists.size(), 2u);
    ASSERT_EQ(listener->counterLists[1].size(), 2u);
    EXPECT_EQ(listener->counterLists[1][0].rule, counters[0].rule);
    EXPECT_EQ(listener->counterLists[1][1].rule, counters[1].rule);

    // A model without a session has no rules to learn with: nothing is counted or broadcast.
    auto detached = std::make_shared<ActivityTrackingModel>(*presentation, maker.counting);
    detached->updateSmartRuleSuggestions();
    // The sizes still number two, so the counting was not even called, and the listener's lists
    // have not grown either.
    EXPECT_EQ(loggedSizes.size(), 2u);
    EXPECT_EQ(listener->counterLists.size(), 2u);
    EXPECT_EQ(listener->suggestions.size(), 2u);
}

TEST_F(ActivityTrackingModelTest, WithoutASuggestableRuleOnlyTheCountersAreBroadcast) {
    maker.counting = [](const auto&, const auto&, const auto&) {
        // Preferred, but not to be suggested, so the choice yields nothing while the counter
        // itself is still broadcast.
        return std::vector<SmartSelectionRuleCounter>{ruleCounter(Kind::nonBiggestExactSize, false, true)};
    };
    presentation = makePresentation();
    show({{"a.jpg", "a 2.jpg"}});
    change({{groups()[0], {1}}});
    EXPECT_TRUE(listener->suggestions.empty());
    ASSERT_EQ(listener->counterLists.size(), 1u);
    EXPECT_EQ(listener->counterLists[0].size(), 1u);
}

TEST_F(ActivityTrackingModelTest, TheFileServicesCountingRunsOverTheRealLog) {
    // No maker.counting is set here, so the fixture's default counting is the one that runs.
    show({{"a.jpg", "a 2.jpg"}});
    change({{groups()[0], {1}}});
    ASSERT_EQ(listener->counterLists.size(), 1u) << "the counters are broadcast after every recorded change";
    EXPECT_TRUE(listener->suggestions.empty()) << "one change is never enough evidence";
}

TEST_F(ActivityTrackingModelTest, AFailedAttachLeavesTheModelEmptyAndDeaf) {
    // A context without a store: every fetch fails.
    session = sessionWithResults(makeSpec(), nullptr, DuplicatesDetectionResults::makeMainContext(nullptr));
    // The attach reports the failed fetch through its result. The presentation must still leave
    // its loading state, and the model must not stay registered with the factory of a session it
    // could not load.
    const auto attached = wait(presentation->switchSession(session));
    EXPECT_FALSE(attached.ok());
    EXPECT_FALSE(presentation->loading());
    EXPECT_TRUE(tracking().activityLog().empty());
    EXPECT_TRUE(session->entityViewModelsFactory()->listeners().empty());
}

TEST_F(ActivityTrackingModelTest, AReviewOfTheMonitorsFindingsRecordsNothing) {
    // The second argument makes this session a review of the monitor's findings. The selection
    // still changes below, but the model does not listen, so no item is stored and no learning
    // runs.
    show({{"a.jpg", "a 2.jpg"}}, true);
    change({{groups()[0], {1}}});
    EXPECT_TRUE(tracking().activityLog().empty());
    EXPECT_TRUE(storedItems().empty());
    EXPECT_FALSE(isListening());
    EXPECT_TRUE(listener->counterLists.empty());
}

TEST_F(ActivityTrackingModelTest, ARebindingReloadsTheStoredItemsInIdentifierOrderAndRaisesABehindCounter) {
    show({{"a.jpg", "a 2.jpg"}, {"b.jpg", "b 2.jpg"}});
    const auto all = groups();
    // Left by a launch whose state (and counter) was never written.
    storeItems(all[1], {7, 2});
    storeItems(all[0], {5});
    // Confirms the starting point: the items are stored and the counter is behind them.
    ASSERT_EQ(session->results()->activityLogIdentifierAutoincrement(), 0);

    ASSERT_TRUE(wait(presentation->bindSession([] {})).ok());

    // The log is sorted by identifier across groups, whatever order the items were inserted in (7,
    // 2, then 5). The lists by group keep that order too.
    EXPECT_EQ(identifiersOf(tracking().activityLog()), (std::vector<std::int64_t>{2, 5, 7}));
    EXPECT_EQ(identifiersOf(tracking().activityLogByEquivalenceID().at(all[1]->uniqueIdentifier())), (std::vector<std::int64_t>{2, 7}));
    // One past the highest stored identifier: 7 + 1 = 8. Left at 0, the counter would reach 2
    // after two more items and repeat it.
    EXPECT_EQ(session->results()->activityLogIdentifierAutoincrement(), 8);
    EXPECT_TRUE(isListening());

    change({{all[1], {1}}});
    // The next change takes 8, the raised counter's value, and is appended behind the reloaded
    // items.
    EXPECT_EQ(identifiersOf(tracking().activityLog()), (std::vector<std::int64_t>{2, 5, 7, 8}));

    // A counter ahead of the stored items stays where it is.
    session->results()->setActivityLogIdentifierAutoincrement(100);
    // The highest stored identifier is now 8, which would ask for 9. The counter only moves up, so
    // 100 stays.
    ASSERT_TRUE(wait(presentation->bindSession([] {})).ok());
    EXPECT_EQ(session->results()->activityLogIdentifierAutoincrement(), 100);
    EXPECT_EQ(identifiersOf(tracking().activityLog()), (std::vector<std::int64_t>{2, 5, 7, 8}));
}

TEST_F(ActivityTrackingModelTest, ARecordingQueuedBeforeARebindingIsDropped) {
    int learnings = 0;
    maker.counting = [&](const auto&, const auto&, const auto&) {
        ++learnings;
        return std::vector<SmartSelectionRuleCounter>{};
    };
    presentation = makePresentation();
    show({{"a.jpg", "a 2.jpg"}});
    const auto group = groups()[0];

    // The factory hears of the change and the recording is queued; the rebinding comes first.
    group->setCurrentSelectionConfiguration(manualSelection(*group, {1}));
    // Reports the change without running the main loop, so the recording is still waiting when
    // bindSession() is called on the next line. Using change() here would let it finish first.
    context()->processPendingChanges();
    const auto rebinding = presentation->bindSession([] {});
    ASSERT_TRUE(wait(rebinding).ok());

    EXPECT_TRUE(storedItems().empty());
    EXPECT_TRUE(tracking().activityLog().empty());
    // The dropped recording took no identifier, so it leaves no gap in the numbering.
    EXPECT_EQ(session->results()->activityLogIdentifierAutoincrement(), 0);
    EXPECT_EQ(learnings, 0) << "nothing was recorded, so nothing is learned";
    // Dropping the old recording must not cost the model its registration; later changes are still
    // heard.
    EXPECT_TRUE(isListening());

    // The direct call answers the same way, here when the session goes away before the block runs.
    auto recording = tracking().recordActivity({group}, InteractionType::Direct);
    // The recording was asked for while a session was attached, and the session is detached before
    // its block runs.
    ASSERT_TRUE(wait(presentation->switchSession(nullptr)).ok());
    const auto outcome = wait(recording);
    EXPECT_TRUE(storedItems().empty());
    ASSERT_FALSE(outcome.ok());
    // The caller gets a cancellation, which can be told from the model's own error for recording
    // without results.
    EXPECT_TRUE(dispatch::isCancellation(outcome.error()));
}

TEST_F(ActivityTrackingModelTest, RecordingWithoutResultsFailsAndStoresNothing) {
    // There is no show() before this, so the model has no results. That is refused even for an
    // empty list of groups, rather than counted as nothing to do.
    const auto outcome = wait(tracking().recordActivity({}, InteractionType::Undo));
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().is(ActivityTrackingModel::kErrorDomain, ActivityTrackingModel::recordingWithoutResults));
}

TEST_F(ActivityTrackingModelTest, ADetachEmptiesTheLogAndStopsListening) {
    show({{"a.jpg", "a 2.jpg"}});
    change({{groups()[0], {1}}});
    ASSERT_EQ(tracking().activityLog().size(), 1u);
    // Taken before the detach, so that the listeners of the very factory the model was registered
    // with can be checked afterwards.
    const auto factory = session->entityViewModelsFactory();

    ASSERT_TRUE(wait(presentation->switchSession(nullptr)).ok());

    EXPECT_TRUE(tracking().activityLog().empty());
    EXPECT_TRUE(tracking().activityLogByEquivalenceID().empty());
    EXPECT_TRUE(factory->listeners().empty());
}

TEST_F(ActivityTrackingModelTest, TheModelsKeptLearningAnswersAsCountingItsLogAnew) {
    show({{"a.jpg", "a 2.jpg", "a 3.jpg"}, {"b.jpg", "b 2.jpg", "b 3.jpg"}, {"c.jpg", "c 2.jpg", "c 3.jpg"}, {"d.jpg", "d 2.jpg", "d 3.jpg"}});
    const auto all = groups();
    auto& undo = *context()->undoManager();
    // All the groups are changed before the pending changes are processed once, so they are
    // reported together and recorded in one turn of the loop.
    const auto changeTo = [&](const std::vector<std::shared_ptr<QNEquivalence>>& changed) {
        for (const auto& group : changed) group->setCurrentSelectionConfiguration(oneMoreOldestSelected(*group));
        context()->processPendingChanges();
        dispatch::MainLoop::shared().runUntilIdle();
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        bool counts;  // whether the latest change can make candidates
    };
    // The steps share one session and one log, so their order matters: the undo takes back the
    // change before it, the redo applies that again, and the last step needs a group not yet
    // touched. After each, the counters kept so far must match a full recount.
    const std::vector<Step> steps{
        {"one change", [&] { changeTo({all[0]}); }, true},
        {"two groups changed in one turn", [&] { changeTo({all[1], all[2]}); }, true},
        {"an undo",
         [&] {
             undo.undo();
             dispatch::MainLoop::shared().runUntilIdle();
         },
         false},
        {"a redo",
         [&] {
             undo.redo();
             dispatch::MainLoop::shared().runUntilIdle();
         },
         false},
        {"a change after a save",
         [&] {
             // Inside a lambda a failed assertion ends the lambda alone, so the comparison below
             // would still run.
             ASSERT_TRUE(context()->save().ok());
             changeTo({all[3]});
         },
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const auto [broadcast, anew] = broadcastAndAnew();
        EXPECT_EQ(broadcast, anew);
        // Equality alone would pass with two empty lists, so this also fixes whether there should
        // be counters. After an undo or a redo the latest broadcast is an empty list.
        EXPECT_EQ(!broadcast.empty(), step.counts);
    }
}

TEST_F(ActivityTrackingModelTest, ARebindingForgetsTheCopiesDifferencesTheLearningKept) {
    show({{"a.jpg", "a 2.jpg", "a 3.jpg"}, {"b.jpg", "b 2.jpg", "b 3.jpg"}});
    const auto all = groups();
    all[0]->setCurrentSelectionConfiguration(oneMoreOldestSelected(*all[0]));
    context()->processPendingChanges();
    dispatch::MainLoop::shared().runUntilIdle();
    // The learning must have read the first group's copies by now; otherwise it would hold no
    // earlier differences to forget.
    ASSERT_FALSE(broadcastAndAnew().first.empty());

    // What the first change selected turns out to be the newest copy (as a cleaning's hard links
    // can change copies' differences); the log is loaded again by the rebinding.
    for (const auto& copy : tracking().activityLog().front()->newlySelectedDuplicates()) datedAs(*copy, ArrangementFactor::max);
    ASSERT_TRUE(wait(presentation->bindSession([] {})).ok());
    // Changes the other group, because the helper dates every copy of its group and would
    // overwrite the dates just given to the first one.
    all[1]->setCurrentSelectionConfiguration(oneMoreOldestSelected(*all[1]));
    context()->processPendingChanges();
    dispatch::MainLoop::shared().runUntilIdle();

    const auto [broadcast, anew] = broadcastAndAnew();
    // The recount reads the copies' present dates. Had the model kept what it read before the
    // rebinding, it would still count the first change as evidence for "not the newest" and the
    // lists would differ.
    EXPECT_EQ(broadcast, anew);
    // The second group's change still gives evidence of its own, so the lists compared are not
    // empty.
    EXPECT_FALSE(broadcast.empty());
}
