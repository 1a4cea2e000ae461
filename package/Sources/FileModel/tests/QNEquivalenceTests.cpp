/*
 * Checks how a group of copies derives its original, its selection and its strategy id, and how
 * these stay right when the data changes beneath it. The stored side is the configurations, kept
 * as archived bytes, and the members, reached through a relationship. Since the group keeps a
 * member lookup and decoded configurations, many tests read once, change the data by some route
 * and read again. The routes are setters, raw writes, undo and redo, refreshes and saves from
 * other contexts on the same coordinator, whose changes are looked for after endTurn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "FileModel/tests/EntityTestSupport.h"

using namespace quorin;
using filemodeltest::configuration;
using filemodeltest::NoticeCounter;

namespace {

using IDs = std::vector<std::int64_t>;

class QNEquivalenceTests : public filemodeltest::EntityStore {
protected:
    // The group of `uniqueIdentifier` as `from` fetches it; none when it has none.
    static std::shared_ptr<QNEquivalence> fetchedGroup(objectstore::ManagedObjectContext& from, std::int64_t uniqueIdentifier) {
        // The request carries no filter, so the search is done by hand. A null result leaves the
        // ASSERT to the caller, because this function returns a value and cannot use one itself.
        auto groups = from.fetch<QNEquivalence>(objectstore::FetchRequest{});
        EXPECT_TRUE(groups.ok());
        if (!groups.ok()) return nullptr;
        for (const auto& group : *groups) {
            if (group->uniqueIdentifier() == uniqueIdentifier) return group;
        }
        return nullptr;
    }
    // Changes the group of `uniqueIdentifier` in another context of the store, saves it there and
    // ends the turn (a merge of the save is then posted here).
    void changedElsewhere(std::int64_t uniqueIdentifier, const std::function<void(QNEquivalence&)>& change) {
        // A new context for each call holds no objects yet, so the change starts from what the
        // store has at that moment.
        auto elsewhere = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
        elsewhere->performAndWait([&] {
            auto there = fetchedGroup(*elsewhere, uniqueIdentifier);
            // A failed ASSERT leaves just this lambda; the turn is still ended, and the caller's
            // own checks then miss the change.
            ASSERT_TRUE(there);
            change(*there);
            ASSERT_TRUE(elsewhere->save().ok());
        });
        endTurn();
    }
};

}  // namespace

TEST_F(QNEquivalenceTests, MembersAreListedInIdentifierOrderWhateverOrderTheyJoinedIn) {
    // More members than a sort handles by insertion alone, joined in a scrambled order; and a
    // member that changes its identifier moves to its new place.
    IDs joined;
    // 41 is prime, so i * 17 % 41 for i from 1 to 40 hits each of 1 to 40 once: 17, 34, 10, 27 and
    // so on. A repeat would give two members the same identifier.
    for (std::int64_t i = 1; i <= 40; ++i) joined.push_back(i * 17 % 41);
    auto g = group(1, joined, configuration(SelectionStrategy::none, 0, {}));
    IDs ordered(40);
    std::iota(ordered.begin(), ordered.end(), 1);
    EXPECT_EQ(identifiersOf(g->duplicates()), ordered);

    // Renumbering 1 to 100 moves that member from the front to the end, which the two edits of
    // ordered mirror.
    member(g, 1)->setIdentifier(100);
    ordered.erase(ordered.begin());
    ordered.push_back(100);
    EXPECT_EQ(identifiersOf(g->duplicates()), ordered);
}

// The selected identifiers {2, 3, 9} give the members {2, 3}, since no member has the identifier
// 9.
TEST_F(QNEquivalenceTests, OriginalAndSelectedMembersSkipUnknownIdentifiers) {
    auto g = group(1, {1, 2, 3}, configuration(SelectionStrategy::older, 1, {2, 3, 9}));
    ASSERT_TRUE(g->originalDuplicate());
    EXPECT_EQ(g->originalDuplicate()->identifier(), 1);
    EXPECT_EQ(identifiersOf(g->selectedDuplicates()), (IDs{2, 3}));
    EXPECT_EQ(g->initialOriginalDuplicate(), nullptr);  // its identifier was never set: 0 names no member
    g->setInitialOriginalDuplicateID(3);
    // The initial original comes from an identifier of its own, so it can be 3 while the current
    // original is 1.
    EXPECT_EQ(g->initialOriginalDuplicate(), member(g, 3));
    EXPECT_EQ(g->duplicatesByID().size(), 3u);

    g->setCurrentSelectionConfiguration(configuration(SelectionStrategy::manual, 7, {8}));
    // Neither 7 nor 8 is a member, so there is no original and no selection. The strategy id needs
    // only the configuration and still reads "Manual".
    EXPECT_EQ(g->originalDuplicate(), nullptr);
    EXPECT_TRUE(g->selectedDuplicates().empty());
    EXPECT_EQ(g->currentSelectionStrategyID(), "Manual");
}

// The configuration names 3 as the original and {1, 3} as selected before a member 3 exists. Each
// change to the members must then show although the lookup is already cached.
TEST_F(QNEquivalenceTests, MembersAddedOrRemovedAfterTheCacheWasBuiltAreSeen) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 3, {1, 3}));
    EXPECT_EQ(identifiersOf(g->selectedDuplicates()), (IDs{1}));  // builds the cache

    // The monitor adds a member through the plain relationship, past the entity's setters.
    undo->disableUndoRegistration();
    auto added = context->insertNewObject<QNDuplicate>();
    added->setIdentifier(3);
    added->setToOne(QNDuplicate::kEquivalenceKey, g);
    // The configuration named 3 from the start and only the member was missing, so nothing but the
    // new member can bring this answer about.
    EXPECT_EQ(g->originalDuplicate(), added);
    EXPECT_EQ(identifiersOf(g->selectedDuplicates()), (IDs{1, 3}));

    // A deleted member, and one moved to another group, are no longer found.
    ASSERT_TRUE(context->deleteObject(member(g, 1)).ok());
    // The deletion must show at once, without waiting for a save.
    EXPECT_EQ(identifiersOf(g->selectedDuplicates()), (IDs{3}));
    auto other = group(2, {}, configuration(SelectionStrategy::none, 0, {}));
    // Moving 3 out also frees that identifier in g, so member 2 can take it below without a clash.
    added->setToOne(QNDuplicate::kEquivalenceKey, other);
    EXPECT_EQ(g->originalDuplicate(), nullptr);
    EXPECT_TRUE(g->selectedDuplicates().empty());
    undo->enableUndoRegistration();

    // A member whose identifier changed is found under its new identifier only.
    member(g, 2)->setIdentifier(3);
    // Both directions matter: an entry left under 2 would be stale, and a missing one under 3
    // would hide the member.
    EXPECT_EQ(g->duplicateWithIdentifier(2), nullptr);
    EXPECT_EQ(g->duplicateWithIdentifier(3), member(g, 3));
}

// The first read fills the group's lookup with member 2, which another context then renumbers to 5
// in the store.
TEST_F(QNEquivalenceTests, RefreshDropsTheCacheAndReadsTheStoredMembers) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 2, {1}));
    EXPECT_EQ(g->originalDuplicate()->identifier(), 2);

    // Another context renumbers the original and saves; after the refresh the group answers from the store.
    auto background = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
    // This context reads from the store, and it finds the members because group has already saved
    // them.
    background->performAndWait([&] {
        auto duplicates = background->fetch<QNDuplicate>(objectstore::FetchRequest{});
        ASSERT_TRUE(duplicates.ok());
        for (const auto& duplicate : *duplicates) {
            if (duplicate->identifier() == 2) duplicate->setIdentifier(5);
        }
        ASSERT_TRUE(background->save().ok());
    });
    // The identifiers are stored with the members, so the members are refreshed as well as the
    // group. Members left as they were would still answer with their old identifiers.
    for (const auto& duplicate : g->duplicates()) context->refresh(duplicate, false);
    context->refresh(g, false);
    // The configuration still names 2, and after the refresh no member has that identifier.
    EXPECT_EQ(g->originalDuplicate(), nullptr);
    g->setCurrentSelectionConfiguration(configuration(SelectionStrategy::older, 5, {1}));
    ASSERT_TRUE(g->originalDuplicate());
    EXPECT_EQ(g->originalDuplicate()->identifier(), 5);
}

// Two configurations share the strategy older, whose id is "Oldest". The order of the list decides
// between them, so firstOldest is the expected choice and secondOldest must not be taken.
TEST_F(QNEquivalenceTests, StrategySwitchTakesTheFirstAvailableConfigurationOfThatStrategy) {
    const auto firstOldest = configuration(SelectionStrategy::older, 1, {2});
    const auto secondOldest = configuration(SelectionStrategy::older, 2, {1});
    const auto newest = configuration(SelectionStrategy::newer, 2, {1});
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::manual, 1, {}), {newest, firstOldest, secondOldest});

    g->setCurrentSelectionStrategyID("Oldest");
    EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), firstOldest));
    EXPECT_EQ(g->currentSelectionStrategyID(), "Oldest");

    // The id of the current strategy puts its first configuration back, whatever the selection was.
    g->setCurrentSelectionConfiguration(configuration(SelectionStrategy::older, 2, {1, 2}));
    g->setCurrentSelectionStrategyID("Oldest");
    EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), firstOldest));
    EXPECT_TRUE(sameConfiguration(g->configuration(SelectionStrategy::newer), newest));
    // A strategy the list does not offer gives null, not some other configuration.
    EXPECT_EQ(g->configuration(SelectionStrategy::random), nullptr);

    // An id no available configuration carries changes nothing.
    for (const std::string id : {"Random", "oldest", "Bogus", ""}) {
        // "Random" is a real strategy id that this list lacks, and "oldest" differs from a listed
        // one only in case. In both cases the current configuration must stay.
        SCOPED_TRACE(id);
        g->setCurrentSelectionStrategyID(id);
        EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), firstOldest));
    }
}

// Switching swaps the roles: automatic has original 1 and selects {2}, oldest has original 2 and
// selects {1}. So each direction changes the original and the selected state of both members.
TEST_F(QNEquivalenceTests, AStrategySwitchIsOneUndoStepAndNotifiesEachWay) {
    const auto automatic = configuration(SelectionStrategy::automatic, 1, {2});
    const auto oldest = configuration(SelectionStrategy::older, 2, {1});
    auto g = group(1, {1, 2}, automatic, {automatic, oldest});
    NoticeCounter original(*g, QNEquivalence::kOriginalDuplicateKey);
    NoticeCounter selectedOfFirst(*member(g, 1), QNDuplicate::kSelectedKey);
    NoticeCounter strategyID(*g, QNEquivalence::kCurrentSelectionStrategyIDKey);
    // Guards the later count of steps: building the group must not have left anything to undo.
    ASSERT_FALSE(undo->canUndo());

    // Set by key, so the route through setValueForKey has to bring the same single undo step and
    // the same notices as the setter.
    ASSERT_TRUE(g->setValueForKey(QNEquivalence::kCurrentSelectionStrategyIDKey, std::string("Oldest")).ok());
    // Ending the turn closes the undo step before undo is called.
    endTurn();
    EXPECT_EQ(original.count(), 1);
    EXPECT_EQ(selectedOfFirst.count(), 1);
    EXPECT_EQ(selectedOfFirst.last().newValue, kv::AnyValue(true));

    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    // One undo took back the whole switch, so no second step may be left behind.
    EXPECT_FALSE(undo->canUndo());
    EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), automatic));
    EXPECT_EQ(original.count(), 2);
    EXPECT_EQ(selectedOfFirst.count(), 2);
    EXPECT_EQ(selectedOfFirst.last().newValue, kv::AnyValue(false));
    // One notice for the switch and one for the undo. The id is derived from the current
    // configuration, so restoring that configuration has to announce the id as well.
    EXPECT_EQ(strategyID.count(), 2);
    EXPECT_EQ(strategyID.last().newValue, kv::AnyValue(std::string("Automatic")));

    undo->redo();
    EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), oldest));
    EXPECT_EQ(selectedOfFirst.count(), 3);
    EXPECT_TRUE(undo->canUndo());
}

// The configuration names 2 as the original while only 1 is a member, so the original starts as
// null and appears when 2 joins.
TEST_F(QNEquivalenceTests, DerivedMembersAreNotifiedWhenTheConfigurationOrTheMembersChange) {
    auto g = group(1, {1}, configuration(SelectionStrategy::older, 2, {1}));
    NoticeCounter original(*g, QNEquivalence::kOriginalDuplicateKey);
    NoticeCounter selected(*g, QNEquivalence::kSelectedDuplicatesKey);

    auto joined = addMember(g, 2);
    EXPECT_EQ(original.count(), 1);
    EXPECT_EQ(original.last().newValue.as<std::shared_ptr<QNDuplicate>>(), joined);
    // A joining member notifies selectedDuplicates although the selection is {1} before and after.
    // The key depends on the members, so a notice does not promise a different value.
    EXPECT_EQ(selected.count(), 1);

    g->setCurrentSelectionConfiguration(configuration(SelectionStrategy::older, 1, {2}));
    EXPECT_EQ(original.count(), 2);
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(identifiersOf(*selected.last().newValue.as<QNEquivalence::Duplicates>()), (IDs{2}));

    // expanded feeds no derived member, so the count stays at 2.
    g->setExpanded(true);
    EXPECT_EQ(original.count(), 2);

    EXPECT_EQ(QNEquivalence::keyPathsForValuesAffectingValue("originalDuplicate"),
              (std::set<std::string>{"currentSelectionConfiguration", "duplicates"}));
    EXPECT_TRUE(QNEquivalence::keyPathsForValuesAffectingValue("expanded").empty());
}

// Configurations that cannot be decoded must read like absent ones all the way through: in the
// group, in its strategy id and in the members that ask the group.
TEST_F(QNEquivalenceTests, UndecodableConfigurationsReadAsNone) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {2}), {configuration(SelectionStrategy::automatic, 1, {2})});
    // Bytes that are no archive, and an archive of another class the transformer refuses.
    g->setValue(QNEquivalence::kCurrentSelectionConfigurationKey, objectstore::Bytes{0xde, 0xad});
    g->setValue(QNEquivalence::kAvailableSelectionConfigurationsKey, objectstore::Bytes{1, 2, 3});
    EXPECT_EQ(g->currentSelectionConfiguration(), nullptr);
    EXPECT_EQ(g->originalDuplicate(), nullptr);
    EXPECT_TRUE(g->selectedDuplicates().empty());
    EXPECT_EQ(g->currentSelectionStrategyID(), "");
    EXPECT_TRUE(g->availableSelectionConfigurations().empty());
    for (const auto& duplicate : g->duplicates()) {
        EXPECT_FALSE(duplicate->selected());
        EXPECT_FALSE(duplicate->wasAutoselected());
    }
    // The available list cannot be read either, so the switch finds nothing to take and the
    // current configuration stays null.
    g->setCurrentSelectionStrategyID("Automatic");
    EXPECT_EQ(g->currentSelectionConfiguration(), nullptr);
}

// group stores the given configuration as the initial one too, which is why both are compared with
// current.
TEST_F(QNEquivalenceTests, ConfigurationsSurviveSaveAndRefetch) {
    const auto current = configuration(SelectionStrategy::random, 2, {1, 3});
    const QNEquivalence::Configurations available = {configuration(SelectionStrategy::automatic, 1, {2, 3}), current};
    auto g = group(4, {1, 2, 3}, current, available);
    g->setLastResortName("photo.jpg");
    ASSERT_TRUE(context->save().ok());
    // The refresh drops the values held in memory, so the reads below have to come from the saved
    // bytes.
    context->refresh(g, false);
    EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), current));
    EXPECT_TRUE(sameConfiguration(g->initialSelectionConfiguration(), current));
    // ASSERT, because the next check indexes the list.
    ASSERT_EQ(g->availableSelectionConfigurations().size(), 2u);
    EXPECT_TRUE(sameConfiguration(g->availableSelectionConfigurations()[0], available[0]));
    EXPECT_EQ(g->name(), "photo.jpg");
    EXPECT_EQ(g->valueForKey(QNEquivalence::kNameKey), kv::AnyValue(std::string("photo.jpg")));
    // The path goes through "model" and must reach the same derived id as the getter of the group.
    EXPECT_EQ(g->valueForKeyPath("model.currentSelectionStrategyID"), kv::AnyValue(std::string("Random")));
}

// A group fetched afresh leaves its first and available configurations in its row until they are
// first read: they read then as stored, whatever happened to the group in between.
TEST_F(QNEquivalenceTests, ConfigurationsLeftInTheRowReadAsStoredWhateverCameBeforeTheirFirstRead) {
    context->setAutomaticallyMergesChangesFromStore(true);
    using Group = std::shared_ptr<QNEquivalence>;
    const auto initial = configuration(SelectionStrategy::older, 1, {2});
    const auto automatic = configuration(SelectionStrategy::automatic, 2, {1});
    const auto replacement = configuration(SelectionStrategy::random, 1, {2});
    struct Case {
        const char* name;
        // What happens to the freshly fetched group before its first and available configurations
        // are read.
        std::function<void(const Group&)> before;
        // The list expected afterwards. The initial configuration is expected unchanged in each
        // case, so it needs no field.
        QNEquivalence::Configurations available;
    };
    const Case cases[] = {
        {"nothing", [](const Group&) {}, {initial, automatic}},
        {"its current configuration changed and saved",
         [&](const Group& g) {
             // Saving one changed value must not disturb the ones still unread in the row.
             g->setCurrentSelectionConfiguration(replacement);
             ASSERT_TRUE(context->save().ok());
             endTurn();
         },
         {initial, automatic}},
        {"its list replaced by another context's save",
         [&](const Group& g) {
             // The list from the other context must win, though this group never decoded the old
             // one.
             changedElsewhere(g->uniqueIdentifier(), [&](QNEquivalence& there) { there.setAvailableSelectionConfigurations({replacement}); });
         },
         {replacement}},
        // Undo brings back every value of the row deleted, those never read included.
        {"deleted, saved and the deletion undone",
         [&](const Group& g) {
             // The turn ends before the save, so the deletion is a closed undo step. The undo then
             // has to bring the group back after the deletion has reached the store.
             ASSERT_TRUE(context->deleteObject(g).ok());
             endTurn();
             ASSERT_TRUE(context->save().ok());
             undo->undo();
             endTurn();
         },
         {initial, automatic}},
        {"refreshed", [&](const Group& g) { context->refresh(g, false); }, {initial, automatic}},
    };
    std::int64_t uniqueIdentifier = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a group of its own, with identifiers 1 to 5, because the groups of
        // earlier cases stay in the store.
        group(++uniqueIdentifier, {1, 2}, initial, {initial, automatic});
        // Without the reset the fetch could hand back the object just built, whose configurations
        // were set in memory and are not waiting in the row.
        context->reset();
        const auto before = fetchedGroup(*context, uniqueIdentifier);
        ASSERT_TRUE(before);
        // An ASSERT that fails inside the step leaves only the step, so the checks below still
        // run.
        c.before(before);

        // The group as a fetch finds it now: after a saved deletion undone, another object holds it.
        const auto g = fetchedGroup(*context, uniqueIdentifier);
        ASSERT_TRUE(g);
        EXPECT_TRUE(sameConfiguration(g->initialSelectionConfiguration(), initial));
        const auto available = g->availableSelectionConfigurations();
        ASSERT_EQ(available.size(), c.available.size());
        for (std::size_t i = 0; i < available.size(); ++i) EXPECT_TRUE(sameConfiguration(available[i], c.available[i]));
        // The comparison with back() is one of pointers: a list ending in the automatic object
        // expects true, and {replacement} expects false. Automatic selects {1}, so member 1 was
        // autoselected exactly when the list offers it.
        const bool offersAutomatic = g->configuration(SelectionStrategy::automatic) != nullptr;
        EXPECT_EQ(offersAutomatic, c.available.back() == automatic);
        EXPECT_EQ(member(g, 1)->wasAutoselected(), offersAutomatic);
    }
}

// Follows one value along three routes: the setter, another context's save and a raw write. The
// setter announces at once, the other two by the end of the turn.
TEST_F(QNEquivalenceTests, ConfigurationsChangedElsewhereAreAnnouncedAtTheEndOfTheTurn) {
    context->setAutomaticallyMergesChangesFromStore(true);
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {2}));
    NoticeCounter current(*g, QNEquivalence::kCurrentSelectionConfigurationKey);
    NoticeCounter selectedOfFirst(*member(g, 1), QNDuplicate::kSelectedKey);
    EXPECT_FALSE(member(g, 1)->selected());

    // Written through the setter: announced once, not again when the turn ends.
    g->setCurrentSelectionConfiguration(configuration(SelectionStrategy::manual, 2, {1}));
    endTurn();
    // Still 1 after endTurn: the check at the end of the turn must know that the setter has
    // already announced this value.
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(selectedOfFirst.count(), 1);

    // Another context's save, merged into this one.
    auto backgroundQueue = std::make_shared<objectstore::ManualContextQueue>(false);
    auto background = objectstore::ManagedObjectContext::create(coordinator, backgroundQueue);
    // Saves the local change first, so the other context starts from it and nothing unsaved here
    // stands against the merge.
    ASSERT_TRUE(context->save().ok());
    background->performAndWait([&] {
        auto groups = background->fetch<QNEquivalence>(objectstore::FetchRequest{});
        ASSERT_TRUE(groups.ok());
        // With exactly one group stored, front() is sure to be the one under test.
        ASSERT_EQ(groups->size(), 1u);
        groups->front()->setCurrentSelectionConfiguration(configuration(SelectionStrategy::older, 1, {2}));
        ASSERT_TRUE(background->save().ok());
    });
    endTurn();
    // The second notice comes from the merge. The selection goes from {1} back to {2}, so the
    // first copy turns from true to false along with it.
    EXPECT_EQ(current.count(), 2);
    ASSERT_EQ(selectedOfFirst.count(), 2);
    EXPECT_EQ(selectedOfFirst.last().oldValue, kv::AnyValue(true));
    EXPECT_EQ(selectedOfFirst.last().newValue, kv::AnyValue(false));

    // A plain write past the setters.
    ASSERT_TRUE(setTransformableValue(*g, QNEquivalence::kCurrentSelectionConfigurationKey,
                                      archive::CodablePtr(configuration(SelectionStrategy::none, 1, {1})))
                    .ok());
    // Nothing yet: a raw write bypasses the setter's notice, and the change is picked up when the
    // turn ends.
    EXPECT_EQ(selectedOfFirst.count(), 2);
    endTurn();
    EXPECT_EQ(selectedOfFirst.count(), 3);
    // The raw configuration selects {1}, so the first copy is selected again.
    EXPECT_EQ(selectedOfFirst.last().newValue, kv::AnyValue(true));
    EXPECT_EQ(current.count(), 3);
}

// Contexts made one after another (a later one may take the address of one gone) each announce to
// their own objects what another context's save changed.
TEST_F(QNEquivalenceTests, EachNewContextAnnouncesChangesMadeElsewhereToItsObjects) {
    group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {2}));
    // Each entry differs from the one stored before it, starting from older with {2}, so each save
    // is a real change to announce.
    const SelectionConfigurationPtr written[] = {configuration(SelectionStrategy::manual, 2, {1}),
                                                 configuration(SelectionStrategy::older, 1, {2}),
                                                 configuration(SelectionStrategy::random, 2, {1})};
    for (const auto& next : written) {
        // Uses the fixture's queue, so the endTurn inside changedElsewhere also serves this
        // reader.
        auto reader = objectstore::ManagedObjectContext::create(coordinator, queue);
        reader->setAutomaticallyMergesChangesFromStore(true);
        const auto g = fetchedGroup(*reader, 1);
        ASSERT_TRUE(g);
        // The result is not needed: the read loads the old configuration before the observer is
        // set, so the merge has a known value to replace.
        g->currentSelectionConfiguration();
        NoticeCounter current(*g, QNEquivalence::kCurrentSelectionConfigurationKey);

        changedElsewhere(1, [&](QNEquivalence& there) { there.setCurrentSelectionConfiguration(next); });
        // One notice for each reader, the second and third included. Anything remembered about an
        // earlier context must not silence a later one.
        EXPECT_EQ(current.count(), 1);
        EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), next));
    }
}

// Copy 1 leaves, 2 stays, 3 comes from the other group and 5 from no group, so one call covers the
// ways a member can come, go or remain.
TEST_F(QNEquivalenceTests, ReplacingTheMembersIsOneNoticeForTheGroupAndOneForTheGroupLeft) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {2}));
    auto other = group(2, {3, 4}, configuration(SelectionStrategy::older, 3, {4}));
    NoticeCounter members(*g, QNEquivalence::kDuplicatesKey);
    NoticeCounter selected(*g, QNEquivalence::kSelectedDuplicatesKey);
    NoticeCounter otherMembers(*other, QNEquivalence::kDuplicatesKey);
    auto fresh = addMember(nullptr, 5);
    auto kept = member(g, 2);
    auto moved = member(other, 3);
    auto left = member(g, 1);

    g->setDuplicates({kept, moved, fresh});
    EXPECT_EQ(identifiersOf(g->duplicates()), (IDs{2, 3, 5}));
    EXPECT_EQ(identifiersOf(other->duplicates()), (IDs{4}));
    EXPECT_EQ(left->equivalence(), nullptr);
    // One notice carries the full lists, {1, 2} before and {2, 3, 5} after, instead of one notice
    // for each copy that moved.
    EXPECT_EQ(members.count(), 1);
    EXPECT_EQ(identifiersOf(*members.last().oldValue.as<QNEquivalence::Duplicates>()), (IDs{1, 2}));
    EXPECT_EQ(identifiersOf(*members.last().newValue.as<QNEquivalence::Duplicates>()), (IDs{2, 3, 5}));
    EXPECT_EQ(selected.count(), 1);
    // Nothing was set on the other group itself; it is told because copy 3 left it.
    EXPECT_EQ(otherMembers.count(), 1);

    // One undo step puts every copy back where it was.
    endTurn();
    undo->undo();
    EXPECT_EQ(identifiersOf(g->duplicates()), (IDs{1, 2}));
    EXPECT_EQ(identifiersOf(other->duplicates()), (IDs{3, 4}));
    EXPECT_EQ(fresh->equivalence(), nullptr);
}

// Every read of a configuration answers what decoding the stored bytes answers, whichever path wrote
// them: a setter, undo, redo, a write past the setters, a refresh, another context's save merged in.
TEST_F(QNEquivalenceTests, ReadsAnswerTheStoredBytesAfterEveryKindOfWrite) {
    context->setAutomaticallyMergesChangesFromStore(true);
    const auto first = configuration(SelectionStrategy::older, 1, {2});
    const auto second = configuration(SelectionStrategy::manual, 2, {1});
    const auto third = configuration(SelectionStrategy::none, 1, {});
    auto g = group(1, {1, 2}, first, {first});
    const std::string currentKey = QNEquivalence::kCurrentSelectionConfigurationKey;
    const std::string availableKey = QNEquivalence::kAvailableSelectionConfigurationsKey;
    // Compares the getter with the expected configuration and with a new decoding of the stored
    // bytes. A stale cache would differ from the decoded bytes, and a write that stored the wrong
    // thing would differ from the expected value.
    auto expectReadsMatchStore = [&](const char* step, const SelectionConfigurationPtr& expected, std::size_t available) {
        SCOPED_TRACE(step);
        const auto stored = transformableValue(*g, currentKey);
        const auto* decoded = stored.get<archive::CodablePtr>();
        // get gives null for a value of another type, so this must hold before the pointer is
        // followed below.
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), expected));
        EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), std::dynamic_pointer_cast<const SelectionConfiguration>(*decoded)));
        EXPECT_EQ(g->availableSelectionConfigurations().size(), available);
    };
    auto saveElsewhere = [&](const SelectionConfigurationPtr& written) {
        changedElsewhere(1, [&](QNEquivalence& there) { there.setCurrentSelectionConfiguration(written); });
    };

    expectReadsMatchStore("as saved", first, 1);
    // Both writes fall in one turn, so a single undo must bring back first with a list of 1, and a
    // single redo second with a list of 2.
    g->setCurrentSelectionConfiguration(second);
    g->setAvailableSelectionConfigurations({first, second});
    endTurn();
    expectReadsMatchStore("after the setters", second, 2);
    undo->undo();
    expectReadsMatchStore("after the undo", first, 1);
    undo->redo();
    expectReadsMatchStore("after the redo", second, 2);
    // This write goes around the setter that would replace the kept configuration, so the getter
    // has to notice the new bytes by itself.
    ASSERT_TRUE(setTransformableValue(*g, currentKey, archive::CodablePtr(third)).ok());
    expectReadsMatchStore("after a write past the setters", third, 2);
    // third is saved before the other context writes, so the merge meets no unsaved change here.
    ASSERT_TRUE(context->save().ok());
    saveElsewhere(first);
    expectReadsMatchStore("after another context's save", first, 2);
    saveElsewhere(second);
    // The refresh drops what is held in memory. The list still has 2 entries, since no step after
    // the redo has touched it.
    context->refresh(g, false);
    expectReadsMatchStore("after a refresh", second, 2);
    // Empty elements are not stored; the list read back after the write has none either.
    g->setAvailableSelectionConfigurations({nullptr, third});
    expectReadsMatchStore("after a list with an empty element", second, 1);
    EXPECT_TRUE(sameConfiguration(g->availableSelectionConfigurations().front(), third));
}

// A configuration written back as read stores the bytes it was read from; bytes that did not decode
// are never written back for an empty value.
TEST_F(QNEquivalenceTests, WritingBackAReadConfigurationStoresItsOwnBytes) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {2}));
    const std::string key = QNEquivalence::kCurrentSelectionConfigurationKey;
    // The raw stored value is kept for the comparison, because a comparison of decoded
    // configurations would not show whether the bytes are the same.
    const auto storedFirst = g->value(key);
    const auto read = g->currentSelectionConfiguration();
    g->setCurrentSelectionConfiguration(configuration(SelectionStrategy::newer, 2, {1}));
    // Makes sure the bytes really changed in between; otherwise the comparison after the write
    // back would prove nothing.
    ASSERT_NE(g->value(key), storedFirst);
    g->setCurrentSelectionConfiguration(read);
    EXPECT_EQ(g->value(key), storedFirst);
    // Pointers are compared: the getter returns the very object that was set, not an equal copy.
    EXPECT_EQ(g->currentSelectionConfiguration(), read);

    const objectstore::Value garbage = objectstore::Bytes{0xde, 0xad};
    g->setValue(key, garbage);
    ASSERT_EQ(g->currentSelectionConfiguration(), nullptr);
    // The unreadable bytes were read as null, so this writes back what was just read. Taking that
    // as unchanged would leave the garbage stored; the key must become empty.
    g->setCurrentSelectionConfiguration(nullptr);
    EXPECT_EQ(g->value(key), objectstore::Value());
    g->setValue(QNEquivalence::kAvailableSelectionConfigurationsKey, garbage);
    ASSERT_TRUE(g->availableSelectionConfigurations().empty());
    g->setAvailableSelectionConfigurations({});
    // For the list only the difference from the garbage is checked, so the stored form of an empty
    // list is left open.
    EXPECT_NE(g->value(QNEquivalence::kAvailableSelectionConfigurationsKey), garbage);
    EXPECT_TRUE(g->availableSelectionConfigurations().empty());
}

// The initial and the current configuration take each other's bytes for the same object; whichever
// way a configuration reaches either key, the key stores what archiving that configuration gives.
TEST_F(QNEquivalenceTests, EitherConfigurationKeyStoresWhatArchivingItsConfigurationGives) {
    const std::string initialKey = QNEquivalence::kInitialSelectionConfigurationKey;
    const std::string currentKey = QNEquivalence::kCurrentSelectionConfigurationKey;
    struct Case {
        const char* name;
        bool sameObjectUnderBothKeys;  // else the second key gets another configuration
        bool initialFirst;
    };
    const Case cases[] = {
        {"current, then the same object as initial", true, false},
        {"initial, then the same object as current", true, true},
        {"current, then another configuration as initial", false, false},
        {"initial, then another configuration as current", false, true},
    };
    // The cases cover both orders with the same object and with two different ones, because taking
    // the other key's bytes is right only for the same object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new group for each case, so the bytes stored by an earlier case cannot help a later
        // one.
        auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {2}));
        const auto first = configuration(SelectionStrategy::automatic, 2, {1});
        const auto second = c.sameObjectUnderBothKeys ? first : configuration(SelectionStrategy::newer, 1, {2});
        const std::string firstKey = c.initialFirst ? initialKey : currentKey;
        const std::string secondKey = c.initialFirst ? currentKey : initialKey;
        // The order of the two setters is the point: the key written second is the one that can
        // take the bytes of the key written first.
        if (c.initialFirst) {
            g->setInitialSelectionConfiguration(first);
            g->setCurrentSelectionConfiguration(second);
        } else {
            g->setCurrentSelectionConfiguration(first);
            g->setInitialSelectionConfiguration(second);
        }
        // Archives each configuration again, apart from the setters and for its own key, to get
        // the bytes that key should hold.
        const auto archivedFirst = transformedBytes(*g, firstKey, archive::CodablePtr(first));
        const auto archivedSecond = transformedBytes(*g, secondKey, archive::CodablePtr(second));
        ASSERT_TRUE(archivedFirst.ok());
        ASSERT_TRUE(archivedSecond.ok());
        EXPECT_EQ(g->value(firstKey), objectstore::Value(*archivedFirst));
        EXPECT_EQ(g->value(secondKey), objectstore::Value(*archivedSecond));
        // The two keys may hold equal bytes only when both got the same object. Equal bytes for
        // different configurations would mean that one of them was lost.
        EXPECT_EQ(c.sameObjectUnderBothKeys, g->value(firstKey) == g->value(secondKey));
        // first and second go by the order of writing, not by key, so they are mapped back to
        // initial and current here.
        EXPECT_TRUE(sameConfiguration(g->initialSelectionConfiguration(), c.initialFirst ? first : second));
        EXPECT_TRUE(sameConfiguration(g->currentSelectionConfiguration(), c.initialFirst ? second : first));
    }
}

// A group that is a fault, whether reached through one of its copies in another context or
// refreshed here, takes a change made before anything read it: the change is saved, not dropped.
TEST_F(QNEquivalenceTests, AChangeMadeToAGroupStillAFaultIsKeptAndSaved) {
    // Each entry pairs a label with a function that returns the group as a fault in the given
    // context. Neither function may read a value of the group just before returning it, or the
    // fault would be filled.
    const std::pair<const char*, std::function<std::shared_ptr<QNEquivalence>(objectstore::ManagedObjectContext&)>> faults[] = {
        {"reached through a copy",
         [](objectstore::ManagedObjectContext& in) -> std::shared_ptr<QNEquivalence> {
             auto duplicates = in.fetch<QNDuplicate>(objectstore::FetchRequest{});
             EXPECT_TRUE(duplicates.ok());
             for (const auto& duplicate : *duplicates) {
                 // The copy was fetched, not the group, so following the relationship gives a
                 // group whose row has not been loaded.
                 if (duplicate->identifier() == 1) return duplicate->equivalence();
             }
             return nullptr;
         }},
        {"refreshed",
         [](objectstore::ManagedObjectContext& in) {
             auto group = fetchedGroup(in, 1);
             // fetchedGroup had to read the identifier, which loads the group; the refresh turns
             // it back into a fault.
             in.refresh(group, false);
             return group;
         }},
    };
    // One group serves both rounds, so the second starts from what the first saved.
    group(1, {1, 2}, configuration(SelectionStrategy::older, 2, {1}));
    int round = 0;
    for (const auto& [how, fault] : faults) {
        SCOPED_TRACE(how);
        // The name differs per round, "renamed 1" then "renamed 2". The configuration written is
        // equal both times, so in the second round it is the name that shows whether the change
        // was saved.
        const auto name = "renamed " + std::to_string(++round);
        auto elsewhere = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
        elsewhere->performAndWait([&] {
            auto there = fault(*elsewhere);
            ASSERT_TRUE(there);
            // Checks the starting point: on a group already loaded, the rest would not test a
            // change made to a fault.
            ASSERT_TRUE(there->isFault());
            // Both setters run with no read before them. Loading the stored row afterwards must
            // not overwrite the new values.
            there->setLastResortName(name);
            there->setCurrentSelectionConfiguration(configuration(SelectionStrategy::manual, 1, {2}));
            EXPECT_TRUE(there->hasChanges());
            ASSERT_TRUE(elsewhere->save().ok());
        });
        // Another new context has none of the writer's objects, so what it reads comes from the
        // store.
        auto reader = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
        reader->performAndWait([&] {
            auto stored = fetchedGroup(*reader, 1);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->lastResortName(), name);
            // ASSERT, because the next check follows the pointer.
            ASSERT_TRUE(stored->currentSelectionConfiguration());
            EXPECT_EQ(stored->currentSelectionConfiguration()->selectedIDs(), (SelectionConfiguration::IdentifierSet{2}));
        });
    }
}
