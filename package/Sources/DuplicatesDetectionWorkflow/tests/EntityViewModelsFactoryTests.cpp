/*
 * Tests the factory that hands out one view model per copy or group, keeps it in the entity's own
 * slot and reports selection changes. The fixture writes two groups to a results store, opens them
 * in a main context, and gives the factory a maker of light group view models that are recorded
 * weakly. Tests change a group, end the turn with processPendingChanges, and read from a recording
 * listener which groups were named, by which kind of interaction, and how many detections had run
 * by then. Lifetime tests drop or reset the owners and check that the weak records have expired.
 * Requests meant for the session are read back from a recording delegate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModelsFactory.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/RouterTestSupport.h"
#include "FileModel/Sources/CoreData/ManagedObjectViewModel.h"
#include "platform/undo/UndoGrouping.h"

using namespace detectiontest;
using namespace entityviewmodeltest;

namespace {

using InteractionType = QNActivityLogItem::InteractionType;

// A group view model that, like the real one, holds its group strongly and hears of its faults.
class FactoryMadeGroupViewModel final : public EquivalenceViewModelInterface, public ManagedObjectViewModel {
public:
    explicit FactoryMadeGroupViewModel(std::shared_ptr<QNEquivalence> group) : group(std::move(group)) {}

    // Turns false once willTurnIntoFault has cleared the group, so a view model that outlives its
    // entity's data reports that it has no model.
    bool hasModel() const override { return group != nullptr; }
    void manuallySetSelected(bool, bool, DuplicateViewModel&) override {}
    // Counts calls without detecting anything; the listener adds up these counts to show that
    // detection came before the news.
    void detectWarnings() override { ++detections; }
    bool allowsSelectAllWithinFolder() const override { return false; }
    std::shared_ptr<const ShorthandPathBuilder> shorthandPathBuilder() override { return nullptr; }
    // Letting go of the group here breaks the ownership cycle between group and view model.
    // Without it the pair would keep each other alive after a context reset and the lifetime tests
    // would fail.
    void willTurnIntoFault(objectstore::ManagedObject&) override { group.reset(); }

    std::shared_ptr<QNEquivalence> group;
    int detections = 0;
};

// What a listener heard, with the detections its groups' view models had made by then.
struct FactoryNews {
    // Identifiers instead of pointers, so that the record does not keep groups alive in tests that
    // check what is freed.
    std::vector<std::int64_t> groups;
    InteractionType type;
    // Sum over the groups named in one call. The counts are running totals, so a third change of
    // the same group reads 3 here, not 1.
    int detectionsSoFar;
};

// Stores one entry per call and then runs the test's hook, which lets a test alter the factory's
// listeners in the middle of a round of calls.
class RecordingFactoryListener final : public QNEntityViewModelsFactoryListener {
public:
    void entityViewModelsFactoryDidChangeSelectionConfigurationsOf(EntityViewModelsFactory& factory,
                                                                  const std::vector<std::shared_ptr<QNEquivalence>>& equivalences,
                                                                  InteractionType interactionType) override {
        FactoryNews news{{}, interactionType, 0};
        for (const auto& equivalence : equivalences) {
            news.groups.push_back(equivalence->uniqueIdentifier());
            // The static cast holds because the fixture's maker makes no other type. A group view
            // model first made by this request would still have a count of 0, so a positive sum
            // proves that detection ran earlier.
            auto viewModel = std::static_pointer_cast<FactoryMadeGroupViewModel>(factory.viewModelForEquivalence(equivalence));
            news.detectionsSoFar += viewModel->detections;
        }
        // Stored before the hook runs, so the news is on record whatever the hook does to the
        // factory.
        heard.push_back(news);
        if (onCall) onCall(factory);
    }

    std::vector<FactoryNews> heard;
    std::function<void(EntityViewModelsFactory&)> onCall;
};

// Writes the three kinds of request into one list, so a test can check their order relative to
// each other and not just that they came.
class RecordingFactoryDelegate final : public QNEntityViewModelsFactoryDelegate {
public:
    void putBackDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, EntityViewModelsFactory&) override {
        events.push_back("put back " + std::to_string(duplicate->identifier()));
    }
    void suppressScrollingOfPresentationWithEntityViewModelsFactory(EntityViewModelsFactory&) override { events.push_back("suppress"); }
    void unsuppressScrollingOfPresentationWithEntityViewModelsFactory(EntityViewModelsFactory&) override { events.push_back("unsuppress"); }

    std::vector<std::string> events;
};

// Two groups of two copies in a results store, opened in a main context with an undo manager.
class EntityViewModelsFactoryTest : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests use the context,
    // groups and factory without checking them again.
    void SetUp() override {
        const auto detection = folder.spec();
        const auto request = requestWith(folder.locator->extendedPreferences());
        auto written = writeNow(*detection, request, scanResultOf({{"a.jpg", "b.jpg"}, {"c.jpg", "d.jpg"}}, request));
        ASSERT_TRUE(written.ok()) << written.error().description();
        context = DuplicatesDetectionResults::makeMainContext(written->coordinator);
        auto duplicates = context->fetch<QNDuplicate>(objectstore::FetchRequest());
        ASSERT_TRUE(duplicates.ok());
        for (const auto& duplicate : *duplicates) copies[duplicate->identifier()] = duplicate;
        auto equivalences = context->fetch<QNEquivalence>(objectstore::FetchRequest());
        ASSERT_TRUE(equivalences.ok());
        // Several tests take front() and back() as two different groups, which needs exactly this
        // size.
        ASSERT_EQ(equivalences->size(), 2u);
        groups = *equivalences;
        factory = makeFactory();
        listener = std::make_shared<RecordingFactoryListener>();
        // The holder is weak, so the fixture's own pointer is what keeps the listener alive
        // through the test.
        factory->insertListener(EntityViewModelsFactory::ListenerHolder::weakHolderForObject(listener));
    }

    // The maker captures the fixture, so a factory made here must not be asked for group view
    // models after the fixture is gone.
    EntityViewModelsFactoryPtr makeFactory() {
        return EntityViewModelsFactory::make(context, router, locator, delegate,
                                             [this](const std::shared_ptr<QNEquivalence>& group, DuplicatesDetectionRouter&,
                                                    const EntityViewModelsFactory::ServicesLocatorPtr&,
                                                    const std::shared_ptr<QNEquivalenceViewModelDelegate>&) {
                                                 auto viewModel = std::make_shared<FactoryMadeGroupViewModel>(group);
                                                 // A weak entry, since a strong one would itself keep
                                                 // the view model alive and allFreed could not
                                                 // succeed.
                                                 madeGroupViewModels.push_back(viewModel);
                                                 return viewModel;
                                             });
    }
    std::shared_ptr<FactoryMadeGroupViewModel> groupViewModelOf(const std::shared_ptr<QNEquivalence>& group) {
        return std::static_pointer_cast<FactoryMadeGroupViewModel>(factory->viewModelForEquivalence(group));
    }
    // The user picks the group's first copy alone, as one undo step, and the turn ends.
    void selectFirstCopyOf(const std::shared_ptr<QNEquivalence>& group) {
        // The explicit grouping makes the pick a single step, so one undo() in a test takes back
        // exactly one call of this helper.
        auto* undoManager = context->undoManager();
        undoManager->beginUndoGrouping();
        // The first copy serves both as the configuration's original and as its one selected
        // member.
        const auto first = group->duplicates().front()->identifier();
        group->setCurrentSelectionConfiguration(
            std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, first, SelectionConfiguration::IdentifierSet{first}));
        undoManager->endUndoGrouping();
        // Pending changes become a change notice here. Without this call the factory would have
        // nothing to pass on when the test looks at the listener.
        context->processPendingChanges();
    }

    // The user folds or unfolds the group's row: written at once, outside undo, and the turn ends.
    void foldOrUnfold(const std::shared_ptr<QNEquivalence>& group) {
        // Toggling guarantees a real change whatever the row's state was. With registration off,
        // the next undo() reaches the selection step below and not the fold.
        undo::performBlockWithDisabledUndoRegistration(*context->undoManager(),
                                                       [&](undo::UndoManager&) { group->setExpanded(!group->expanded()); });
        context->processPendingChanges();
    }

    // Asks for the view model of every copy and group; the copies' are handed back weakly.
    std::vector<std::weak_ptr<EntityViewModel>> viewModelsForAll() {
        std::vector<std::weak_ptr<EntityViewModel>> made;
        for (const auto& [identifier, copy] : copies) made.push_back(factory->viewModelForDuplicate(copy));
        // The returned pointer is dropped at once; the maker has already put a weak entry in
        // madeGroupViewModels.
        for (const auto& group : groups) groupViewModelOf(group);
        return made;
    }
    // Looks at the given copies' view models and at the group view models made since the test
    // began, so a second call after a reset covers the earlier ones again.
    bool allFreed(const std::vector<std::weak_ptr<EntityViewModel>>& made) const {
        const auto expired = [](const auto& weak) { return weak.expired(); };
        return std::all_of(made.begin(), made.end(), expired) && std::all_of(madeGroupViewModels.begin(), madeGroupViewModels.end(), expired);
    }

    // Declared first and so destroyed last, after the context and the factory.
    SpecFolder folder;
    std::shared_ptr<DuplicatesDetectionRouter> router = std::make_shared<DuplicatesDetectionRouter>();
    std::shared_ptr<LocatorWithMixedPreferences> locator = std::make_shared<LocatorWithMixedPreferences>();
    std::shared_ptr<RecordingFactoryDelegate> delegate = std::make_shared<RecordingFactoryDelegate>();
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::map<std::int64_t, std::shared_ptr<QNDuplicate>> copies;
    std::vector<std::shared_ptr<QNEquivalence>> groups;
    // Grows with each run of the maker, including those that replace a view model lost to a fault.
    std::vector<std::weak_ptr<FactoryMadeGroupViewModel>> madeGroupViewModels;
    EntityViewModelsFactoryPtr factory;
    std::shared_ptr<RecordingFactoryListener> listener;
};

TEST_F(EntityViewModelsFactoryTest, OneViewModelPerEntityUntilItTurnsIntoAFault) {
    auto copy = copies.at(1);
    auto first = factory->viewModelForDuplicate(copy);
    ASSERT_TRUE(first);
    EXPECT_EQ(factory->viewModelForDuplicate(copy), first);
    EXPECT_EQ(factory->viewModelForDuplicate(copy, nullptr), first) << "the group argument does not matter";
    EXPECT_EQ(copy->privateViewModel(), first);
    EXPECT_EQ(first->delegate(), factory);
    EXPECT_EQ(first->fetchOperationQueue(), DuplicateViewModel::defaultFetchOperationQueue());
    EXPECT_EQ(first->utilityOperationQueue(), DuplicateViewModel::defaultUtilityOperationQueue());
    EXPECT_EQ(first->equivalence(), factory->viewModelForEquivalence(copy->equivalence())) << "the copy finds its group's view model";

    auto group = groups.front();
    auto groupViewModel = groupViewModelOf(group);
    EXPECT_EQ(groupViewModelOf(group), groupViewModel);

    // Refreshing without merging turns the entity into a fault, which is the moment its view model
    // has to let go.
    context->refresh(copy, false);
    context->refresh(group, false);
    EXPECT_FALSE(first->model()) << "the old view model lets go of its entity";
    EXPECT_FALSE(groupViewModel->group);
    // The entity itself stays usable after the fault: the next request gives it a fresh view
    // model, and the old one is not attached again.
    auto second = factory->viewModelForDuplicate(copy);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->model(), copy);
    EXPECT_FALSE(first->model());
    EXPECT_NE(groupViewModelOf(group), groupViewModel);
}

TEST_F(EntityViewModelsFactoryTest, ASlotHoldingAnotherKindIsReplaced) {
    auto copy = copies.at(1);
    auto group = groups.front();
    // The slot takes a value of any type, so the factory has to check what it finds. A string
    // there must count as no view model instead of being cast.
    copy->setTransient(EntityViewModelsFactory::kPrivateViewModelSlot, std::any(std::string("left over")));
    auto copyViewModel = factory->viewModelForDuplicate(copy);
    ASSERT_TRUE(copyViewModel);
    // A copy's view model in a group's slot is not a group view model.
    group->setTransient(EntityViewModelsFactory::kPrivateViewModelSlot, std::any(copyViewModel));
    auto groupViewModel = groupViewModelOf(group);
    ASSERT_TRUE(groupViewModel);
    EXPECT_EQ(groupViewModel->group, group);
    // The replacement has to be stored in the slot as well; otherwise the second request would
    // make another one.
    EXPECT_EQ(groupViewModelOf(group), groupViewModel);
    EXPECT_EQ(factory->viewModelForDuplicate(copy), copyViewModel);
}

// The entity keeps its view model and the view model its entity: only the context's reset or end
// breaks the pair. ASan's leak check sees any pair left behind.
TEST_F(EntityViewModelsFactoryTest, AResetFreesEveryViewModel) {
    auto beforeReset = viewModelsForAll();
    // Guards the check after the reset: if nothing had been kept alive here, that check would pass
    // without proving anything.
    ASSERT_FALSE(allFreed(beforeReset)) << "the entities keep their view models";
    context->reset();
    EXPECT_TRUE(allFreed(beforeReset));
    // Entities out of their context still answer, but do not keep what they get.
    auto afterReset = viewModelsForAll();
    // The weak list is empty of owners as soon as the requests return, because entities outside
    // their context did not store the view models.
    EXPECT_TRUE(allFreed(afterReset));
}

TEST_F(EntityViewModelsFactoryTest, NewResultsFreeEveryViewModel) {
    auto made = viewModelsForAll();
    // Taken before the owners are dropped. A weak pointer empties when its last owner goes, so a
    // view model or entity still holding the context or the factory would show below.
    std::weak_ptr<objectstore::ManagedObjectContext> oldContext = context;
    std::weak_ptr<EntityViewModelsFactory> oldFactory = factory;
    // The session drops its factory and the results their context; the test drops its entities.
    factory.reset();
    // Drops the fixture's pointer and is not the context's own reset(), so this covers the end of
    // a context as opposed to the emptying of one.
    context.reset();
    copies.clear();
    groups.clear();
    EXPECT_TRUE(oldContext.expired());
    EXPECT_TRUE(oldFactory.expired());
    EXPECT_TRUE(allFreed(made));
}

TEST_F(EntityViewModelsFactoryTest, SelectionChangesReachListenersAsDirectUndoAndRedo) {
    auto group = groups.front();
    selectFirstCopyOf(group);
    context->undoManager()->undo();
    context->undoManager()->redo();

    const std::vector<InteractionType> types{InteractionType::Direct, InteractionType::Undo, InteractionType::Redo};
    // Fatal, because the loop below indexes the list by the number of expected types.
    ASSERT_EQ(listener->heard.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(listener->heard[i].type, types[i]) << i;
        EXPECT_EQ(listener->heard[i].groups, std::vector<std::int64_t>{group->uniqueIdentifier()}) << i;
        // The same group changes three times, so the running total is 1 after the pick, 2 after
        // the undo and 3 after the redo. A detection that came after the listener would leave each
        // number one lower.
        EXPECT_EQ(listener->heard[i].detectionsSoFar, static_cast<int>(i) + 1) << "warnings detected before the listener hears, " << i;
    }
}

TEST_F(EntityViewModelsFactoryTest, AnUndoBackToTheSavedStateStillReachesListeners) {
    auto group = groups.front();
    selectFirstCopyOf(group);
    ASSERT_TRUE(context->save().ok());
    selectFirstCopyOf(groups.back());
    // The undo leaves the group as saved: nothing of it is changed since the save.
    context->undoManager()->undo();
    // Pick, second pick and undo make three notices; the save in between is not heard as a
    // selection change.
    ASSERT_EQ(listener->heard.size(), 3u);
    // With no changed values left, comparing the group with its saved state would miss the undo.
    // The news has to come from the keys the notice names.
    EXPECT_TRUE(groups.back()->changedValues().empty());
    EXPECT_EQ(listener->heard.back().type, InteractionType::Undo);
    EXPECT_EQ(listener->heard.back().groups, std::vector<std::int64_t>{groups.back()->uniqueIdentifier()});
}

TEST_F(EntityViewModelsFactoryTest, FoldingARowAfterATickIsNoSelectionChange) {
    auto group = groups.front();
    selectFirstCopyOf(group);
    foldOrUnfold(group);
    // The picked configuration is still unsaved when the fold's notice arrives, so a check of
    // unsaved values would report the selection a second time. One entry means that did not
    // happen.
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].type, InteractionType::Direct);
}

TEST_F(EntityViewModelsFactoryTest, AnUndoBackToTheSavedStateAfterAFoldStillReachesListeners) {
    auto group = groups.front();
    selectFirstCopyOf(group);
    ASSERT_TRUE(context->save().ok());
    selectFirstCopyOf(groups.back());
    // Now the group still differs from the save after the undo, but in its expansion alone, so
    // unsaved values would again give the wrong answer about the selection.
    foldOrUnfold(groups.back());
    context->undoManager()->undo();
    ASSERT_EQ(listener->heard.size(), 3u);
    EXPECT_EQ(listener->heard.back().type, InteractionType::Undo);
    EXPECT_EQ(listener->heard.back().groups, std::vector<std::int64_t>{groups.back()->uniqueIdentifier()});
}

// Notices made by hand: what reaches the listener is what each names, whatever differs from the save.
TEST_F(EntityViewModelsFactoryTest, OnlyNoticesNamingAConfigurationChangeReachListeners) {
    // Gives the first group an unsaved change while the second has none, so the cases can set what
    // a notice names against what really differs from the save.
    groups.front()->setExpanded(!groups.front()->expanded());
    const auto configurationKey = [](const std::shared_ptr<objectstore::ManagedObject>& object) {
        return objectstore::ChangedKeys::named(object->entity(), {QNEquivalence::kCurrentSelectionConfigurationKey});
    };
    const auto expansionKey = [](const std::shared_ptr<objectstore::ManagedObject>& object) {
        return objectstore::ChangedKeys::named(object->entity(), {"expanded"});
    };
    // The keys run parallel to the updated objects: the entry at an index belongs to the object at
    // that index. In the last case the first group pairs with the expansion key and the second
    // with the configuration key, so just the second is heard.
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<objectstore::ManagedObject>> updated;
        std::vector<objectstore::ChangedKeys> keys;
        std::vector<std::int64_t> heard;
    };
    const auto first = groups.front();
    const auto second = groups.back();
    const std::vector<Case> cases = {
        {"no updated objects", {}, {}, {}},
        {"only copies updated", {copies.at(1)}, {objectstore::ChangedKeys::all()}, {}},
        {"only the expansion changed", {first}, {expansionKey(first)}, {}},
        {"a group whose keys are not told", {second}, {}, {}},
        {"a group named without changes since the save", {second}, {configurationKey(second)}, {second->uniqueIdentifier()}},
        {"one group of two", {first, second}, {expansionKey(first), configurationKey(second)}, {second->uniqueIdentifier()}},
    };
    for (const auto& c : cases) {
        listener->heard.clear();
        objectstore::ObjectsDidChange notice;
        notice.context = context.get();
        notice.updated = c.updated;
        notice.updatedKeys = c.keys;
        // An inserted copy is in each notice to show that insertions alone do not call the
        // listener.
        notice.inserted = {copies.at(2)};
        // Handed straight to the factory, without the context, so the content of the notice is
        // entirely the test's.
        factory->didChangeManagedObjectContext(notice);
        if (c.heard.empty()) {
            EXPECT_TRUE(listener->heard.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(listener->heard.size(), 1u) << c.name;
        EXPECT_EQ(listener->heard[0].groups, c.heard) << c.name;
        // No undo or redo is running during these calls, which makes the change a direct one.
        EXPECT_EQ(listener->heard[0].type, InteractionType::Direct) << c.name;
    }
}

TEST_F(EntityViewModelsFactoryTest, ListenersRemovedOrGoneAreNotCalled) {
    auto removed = std::make_shared<RecordingFactoryListener>();
    auto gone = std::make_shared<RecordingFactoryListener>();
    factory->insertListener(EntityViewModelsFactory::ListenerHolder::weakHolderForObject(removed));
    factory->insertListener(EntityViewModelsFactory::ListenerHolder::weakHolderForObject(gone));
    factory->insertListener(EntityViewModelsFactory::ListenerHolder::weakHolderForObject(listener));
    // The fixture's listener was already inserted in SetUp, so the three are that one, the removed
    // one and the gone one.
    EXPECT_EQ(factory->listeners().size(), 3u) << "a second holder of the same listener is not added";
    // Leaves an expired holder in the factory's list, which the next round has to pass over.
    gone.reset();
    // An unowned holder removes what a weak holder inserted, because holders are matched by the
    // object they refer to.
    listener->onCall = [&](EntityViewModelsFactory& f) {
        f.removeListener(EntityViewModelsFactory::ListenerHolder::unownedHolderForObject(removed));
    };
    // The first listener removes the second while they are being told.
    selectFirstCopyOf(groups.front());
    EXPECT_EQ(listener->heard.size(), 1u);
    // The removal happens during the round, before this listener's turn, and must already count in
    // that same round.
    EXPECT_TRUE(removed->heard.empty());
    selectFirstCopyOf(groups.back());
    EXPECT_EQ(listener->heard.size(), 2u);
    EXPECT_TRUE(removed->heard.empty());
}

TEST_F(EntityViewModelsFactoryTest, RequestsForTheSessionGoToTheDelegate) {
    auto copyViewModel = factory->viewModelForDuplicate(copies.at(1));
    auto groupViewModel = groupViewModelOf(groups.front());
    // The copy's view model asks its delegate, which is the factory, and the factory passes the
    // copy itself on to the session's delegate.
    copyViewModel->putBack();
    factory->willRearrangeChildrenOfEquivalence(*groupViewModel);
    factory->didRearrangeChildrenOfEquivalence(*groupViewModel);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"put back 1", "suppress", "unsuppress"}));

    // Without a model, or without a delegate, nothing is asked.
    delegate->events.clear();
    ASSERT_TRUE(context->deleteObject(copies.at(1)).ok());
    copyViewModel->putBack();
    EXPECT_TRUE(delegate->events.empty());
    auto otherCopy = factory->viewModelForDuplicate(copies.at(2));
    // The fixture was the delegate's owner, so from here on the factory has none to ask and the
    // calls below must simply do nothing.
    delegate.reset();
    otherCopy->putBack();
    factory->willRearrangeChildrenOfEquivalence(*groupViewModel);

    int resolved = 0;
    // The factory keeps the resolver itself, so this works even though the delegate is gone.
    factory->populateSmartRuleSuggestionResolver(
        [&](const SmartSelectionRuleSuggestionPtr&, const std::shared_ptr<QNEquivalence>&) {
            ++resolved;
            return SmartRuleSuggestionHandler();
        },
        *otherCopy);
    ASSERT_TRUE(factory->latestSmartRuleSuggestionResolver());
    // Null arguments are enough, since the test's resolver ignores both and just counts the call.
    factory->latestSmartRuleSuggestionResolver()(nullptr, nullptr);
    EXPECT_EQ(resolved, 1);
}

}  // namespace
