/*
 * Checks the view model of a single copy against real entities fetched from a results store that
 * is written anew for each test. Values are read from the entity, while selection, warnings and
 * shortened paths go through a group view model that the copy's view model asks its delegate for.
 * Here the delegate is a fake factory that counts and records those requests, so tests can assert
 * how often something was asked as well as what came back. Many tests take something away midway
 * (the entity, the group, the delegate, the last owner) and check which values fall back to
 * neutral and which are kept, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/RouterTestSupport.h"

using namespace detectiontest;
using namespace entityviewmodeltest;

namespace {

// Copies of two groups in a results store, opened in a main context as the session opens them.
class DuplicateViewModelTest : public ::testing::Test {
protected:
    // Writes the store, opens it in a main context and indexes the entities by identifier. Copies
    // 1 and 2 form the first group, 3 and 4 the second. The third name holds the lone byte E9,
    // which is not valid UTF-8, for the path test. The fatal assertions also guard the test
    // bodies: googletest does not run a body after a fatal failure in SetUp, so copies.at(1) to
    // copies.at(4) find their entries.
    void SetUp() override {
        const auto detection = folder.spec();
        const auto request = requestWith(folder.locator->extendedPreferences());
        auto written = writeNow(*detection, request, scanResultOf({{"a.jpg", "b.jpg"}, {"caf\xE9.jpg", "d.jpg"}}, request));
        ASSERT_TRUE(written.ok()) << written.error().description();
        context = DuplicatesDetectionResults::makeMainContext(written->coordinator);
        objectstore::FetchRequest byIdentifier;
        auto duplicates = context->fetch<QNDuplicate>(byIdentifier);
        ASSERT_TRUE(duplicates.ok());
        for (const auto& duplicate : *duplicates) copies[duplicate->identifier()] = duplicate;
        ASSERT_EQ(copies.size(), 4u);
    }

    // Attaches the new view model to the entity as well as returning it. The entity does not own
    // it, so the caller must keep the returned pointer for as long as the view model is needed.
    DuplicateViewModelPtr viewModelOf(const std::shared_ptr<QNDuplicate>& duplicate,
                                      const std::shared_ptr<QNDuplicateViewModelDelegate>& delegate) {
        auto viewModel = std::make_shared<DuplicateViewModel>(duplicate, router, locator, delegate, nullptr, nullptr);
        duplicate->setPrivateViewModel(viewModel);
        return viewModel;
    }
    DuplicateViewModelPtr viewModelOf(std::int64_t identifier) { return viewModelOf(copies.at(identifier), factory); }
    std::shared_ptr<FakeGroupViewModel> groupViewModelOf(std::int64_t identifier) {
        auto viewModel = viewModelOf(identifier);
        return std::static_pointer_cast<FakeGroupViewModel>(viewModel->equivalence());
    }

    // Members are destroyed in reverse order, so the folder goes last, after the context and the
    // entities fetched through it.
    SpecFolder folder;
    DuplicatesDetectionRouter router;
    // Separate from folder.locator, whose preferences shape the request in SetUp. View models get
    // this one, so a test can change or drop preferences after the store is written.
    std::shared_ptr<LocatorWithMixedPreferences> locator = std::make_shared<LocatorWithMixedPreferences>();
    // Delegate of the view models and source of their group view models, which it keeps in groups.
    // Resetting this pointer is how a test takes the delegate away.
    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    // Strong references by identifier. They keep an entity object alive after it is deleted from
    // the context, so tests can still read it.
    std::map<std::int64_t, std::shared_ptr<QNDuplicate>> copies;
};

// What the window reads, by key: with the copy's entity, and once it is deleted.
TEST_F(DuplicateViewModelTest, ValuesWithAndWithoutModel) {
    auto duplicate = copies.at(1);
    auto viewModel = viewModelOf(1);
    const FileUrl location("/Volumes/Data/Music/a.jpg");
    // Ignored and selected are set to true first because their neutral value is false; otherwise
    // the two columns below could not be told apart for these keys.
    duplicate->setIgnored(true);
    ASSERT_TRUE(viewModel->setValueForKey("selected", kv::AnyValue(true)).ok());
    const auto withModel = [&] { return kv::AnyValue(duplicate); };
    const auto none = kv::AnyValue();

    // One key with the value expected before and after the entity is deleted. The same table is
    // run twice, so a new key must be given both answers.
    struct Row {
        std::string key;
        kv::AnyValue withModel;
        kv::AnyValue withoutModel;
    };
    // Expected values are wrapped in the type the key yields, such as an empty optional of FileUrl
    // instead of an empty AnyValue. Neutral does not mean false throughout: shouldExist,
    // isPreviewItemURLEmpty and isLeaf stay true without a model.
    const std::vector<Row> rows = {
        {"model", withModel(), none},
        {"selected", kv::AnyValue(true), kv::AnyValue(false)},
        {"ignored", kv::AnyValue(true), kv::AnyValue(false)},
        {"size", kv::AnyValue(std::int64_t(1000)), kv::AnyValue(std::int64_t(0))},
        {"exactSize", kv::AnyValue(std::int64_t(1000)), kv::AnyValue(std::int64_t(0))},
        {"didTryToClean", kv::AnyValue(false), kv::AnyValue(false)},
        {"canPutBack", kv::AnyValue(false), kv::AnyValue(false)},
        {"shouldExist", kv::AnyValue(true), kv::AnyValue(true)},
        {"cleaningNote", kv::AnyValue(CleaningNotePtr()), kv::AnyValue(CleaningNotePtr())},
        {"cleanedDuplicateURL", kv::AnyValue(std::optional<FileUrl>()), kv::AnyValue(std::optional<FileUrl>())},
        {"url", kv::AnyValue(std::optional<FileUrl>(location)), kv::AnyValue(std::optional<FileUrl>())},
        // The file is not on disk: no preview either way.
        {"previewItemURL", kv::AnyValue(std::optional<FileUrl>()), kv::AnyValue(std::optional<FileUrl>())},
        {"isPreviewItemURLEmpty", kv::AnyValue(true), kv::AnyValue(true)},
        {"isPreviewItemURLNotEmpty", kv::AnyValue(false), kv::AnyValue(false)},
        {"rawWarning", kv::AnyValue(std::optional<std::int64_t>()), kv::AnyValue(std::optional<std::int64_t>())},
        {"selectionPermission", kv::AnyValue(SelectionPermission::allowed), kv::AnyValue(SelectionPermission::allowed)},
        {"isLeaf", kv::AnyValue(true), kv::AnyValue(true)},
    };
    for (const auto& row : rows) EXPECT_EQ(viewModel->valueForKey(row.key), row.withModel) << row.key << " with model";
    EXPECT_TRUE(viewModel->node());
    ASSERT_TRUE(viewModel->scanLocation());
    EXPECT_EQ(*viewModel->scanLocation(), *testScanLocation());
    EXPECT_TRUE(viewModel->differences());
    // Zero is the hash of a view model without an entity, so a present entity must give something
    // else.
    EXPECT_NE(viewModel->hash(), 0u);
    EXPECT_EQ(viewModel->dateOfModification(), viewModel->node()->dateOfModification());

    // The local pointer keeps the entity object alive, but the view model must stop using it from
    // here on. For size this means 1000 before and 0 after.
    ASSERT_TRUE(context->deleteObject(duplicate).ok());
    for (const auto& row : rows) EXPECT_EQ(viewModel->valueForKey(row.key), row.withoutModel) << row.key << " without model";
    EXPECT_FALSE(viewModel->node());
    EXPECT_FALSE(viewModel->scanLocation());
    EXPECT_FALSE(viewModel->differences());
    EXPECT_FALSE(viewModel->hardlinkedGroupID());
    EXPECT_EQ(viewModel->hash(), 0u);
    EXPECT_TRUE(viewModel->shorthandPathComponents().empty());
    EXPECT_FALSE(viewModel->customizedPathComponents());
    // Writes without a model change nothing.
    viewModel->setIgnored(false);
    // Read from the deleted entity itself: it still holds the true written at the start, so the
    // setter did not reach it.
    EXPECT_TRUE(duplicate->ignored());
    // The map has an entry because selecting the copy earlier made the view model ask for its
    // group. Comparing counts shows that the second setter never reached that group.
    const auto selectionsBefore = factory->groups.begin()->second->selections.size();
    viewModel->setSelected(false);
    EXPECT_EQ(factory->groups.begin()->second->selections.size(), selectionsBefore);
}

TEST_F(DuplicateViewModelTest, AFaultedEntityLeavesNeutralValuesAndObserversHearIt) {
    auto viewModel = viewModelOf(1);
    EXPECT_EQ(viewModel->size(), 1000);
    // Must exist before the refresh, since it records only notices sent while it is observing.
    NoticeLog log(*viewModel, {"model", "selected", "node"});
    context->refresh(copies.at(1), false);
    EXPECT_FALSE(viewModel->baseModel());
    EXPECT_FALSE(viewModel->model());
    EXPECT_EQ(viewModel->hash(), 0u);
    EXPECT_EQ(viewModel->size(), 0);
    EXPECT_FALSE(viewModel->selected());
    EXPECT_FALSE(viewModel->url());
    EXPECT_TRUE(viewModel->shouldExist());
    // Only the presence of each closing notice is checked, not the order or the number of notices.
    for (const auto* key : {"did model", "did selected", "did node"}) {
        EXPECT_NE(std::find(log.entries.begin(), log.entries.end(), key), log.entries.end()) << key;
    }
    // The entity fires again; the view model stays without it (the factory makes a new one).
    EXPECT_EQ(copies.at(1)->identifier(), 1);
    EXPECT_FALSE(viewModel->model());
    // The entity held its view model weakly: dropping the last owner frees it.
    std::weak_ptr<DuplicateViewModel> weak = viewModel;
    // The map still holds the entity, so expiry here proves that attaching a view model to an
    // entity adds no owner.
    viewModel.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(DuplicateViewModelTest, Equality) {
    auto first = viewModelOf(1);
    // A second view model for the same entity, which also replaces the first as the one attached
    // to it. Equality must follow the entity, not the object address.
    auto sameEntity = viewModelOf(1);
    auto other = viewModelOf(2);
    auto third = viewModelOf(3);
    EXPECT_TRUE(first->isEqual(*sameEntity));
    EXPECT_FALSE(first->isEqual(*other));
    EXPECT_EQ(first->hash(), sameEntity->hash());
    // Copies 2 and 3 come from different groups, so after both deletions the only thing their view
    // models share is having no model, and that alone makes them equal.
    ASSERT_TRUE(context->deleteObject(copies.at(2)).ok());
    ASSERT_TRUE(context->deleteObject(copies.at(3)).ok());
    EXPECT_TRUE(other->isEqual(*third));
    // One side with a model and one without differ, checked in both directions to keep the
    // comparison symmetric.
    EXPECT_FALSE(first->isEqual(*other));
    EXPECT_FALSE(other->isEqual(*first));
}

TEST_F(DuplicateViewModelTest, TheGroupViewModelIsCachedWeaklyAndFoundAgainThroughTheDelegate) {
    auto viewModel = viewModelOf(1);
    auto group = viewModel->equivalence();
    ASSERT_TRUE(group);
    // The second call returns the same object while the request count stays at 1, so it was
    // answered from the cache.
    EXPECT_EQ(viewModel->equivalence(), group);
    EXPECT_EQ(factory->groupRequests, 1);
    // A group view model whose group is gone is asked for again.
    factory->groups.begin()->second->modelPresent = false;
    // The local pointer still owns the old group view model, so the weak cache has not expired;
    // the missing group model is what forces the new request. Emptying the map makes the factory
    // build another one, and the living old object rules out a reused address in the comparison
    // below.
    factory->groups.clear();
    auto renewed = viewModel->equivalence();
    EXPECT_NE(renewed, group);
    EXPECT_EQ(factory->groupRequests, 2);
    // Held weakly: once the factory lets go and the delegate is gone, there is no group.
    group.reset();
    // Both locals and the factory's map must let go before the weak cache can expire. One
    // forgotten owner would leave the group reachable.
    renewed.reset();
    factory->groups.clear();
    std::weak_ptr<FakeFactory> weakFactory = factory;
    // With no delegate to ask, a lapsed group cannot be renewed. Values that depend on it then
    // read as false or empty, and selecting has no effect.
    factory.reset();
    EXPECT_FALSE(viewModel->equivalence());
    EXPECT_FALSE(viewModel->allowsSelectAllWithinFolder());
    EXPECT_FALSE(viewModel->warning());
    viewModel->setSelected(true);
    EXPECT_FALSE(viewModel->selected());
}

TEST_F(DuplicateViewModelTest, SelectingGoesThroughTheGroupAsOneUndoableStepAndObserversHearIt) {
    auto viewModel = viewModelOf(2);
    int resolved = 0;
    // Counts its calls and returns an empty handler. The test expects it to be passed along but
    // not run, so the count must still be 0 at the end.
    viewModel->populateSmartRuleSuggestionResolver([&](const SmartSelectionRuleSuggestionPtr&, const std::shared_ptr<QNEquivalence>&) {
        ++resolved;
        return SmartRuleSuggestionHandler();
    });
    EXPECT_EQ(factory->events, (std::vector<std::string>{"resolver"}));
    std::vector<bool> heard;
    // The subscription must stay in scope for the whole test, because observing ends with it. Only
    // real changes are recorded, so an extra entry would mean a duplicate notice.
    auto subscription = viewModel->observe("selected", kv::kObserveNew, [&](const kv::Change& change) {
        if (change.isChanged()) heard.push_back(change.newValue.as<bool>().value_or(false));
    });
    viewModel->setSelected(true);
    EXPECT_TRUE(viewModel->selected());
    EXPECT_EQ(heard, (std::vector<bool>{true}));
    // The kept resolver reaches the factory before the selection changes.
    EXPECT_EQ(factory->events, (std::vector<std::string>{"resolver", "resolver"}));
    // The factory's map is keyed by the address of the group entity. A single entry in selections
    // shows that one write makes one call on the group.
    const auto group = factory->groups.at(copies.at(2)->equivalence().get());
    EXPECT_EQ(group->selections, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_EQ(resolved, 0);
    // A change of the group's configuration made elsewhere (undo, another view) is heard too.
    copies.at(2)->equivalence()->setCurrentSelectionConfiguration(std::make_shared<SelectionConfiguration>(
        SelectionStrategy::manual, copies.at(1)->identifier(), SelectionConfiguration::IdentifierSet{}));
    // The new configuration names copy 1 and has an empty identifier set, so copy 2 now reads as
    // unselected although its own setter was not called.
    EXPECT_FALSE(viewModel->selected());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(DuplicateViewModelTest, WarningsMapToSelectionPermissions) {
    // A warning either denies selection, allows it with a warning, or is absent and leaves both
    // flags false; no row has both set.
    struct Case {
        std::optional<DuplicateWarning> warning;
        bool denied;
        bool withWarning;
    };
    // Only the last unselected copy of a group stays selectable with a warning; the other five
    // warnings deny selection. For isNonWritable that means denied is true and
    // isSelectableWithWarning is false.
    const std::vector<Case> cases = {
        {std::nullopt, false, false},
        {DuplicateWarning::isLastUnselectedDuplicateOfEquivalence, false, true},
        {DuplicateWarning::isMemberOfNonDefaultITunesLibrary, true, false},
        {DuplicateWarning::isMemberOfNonTestedITunesLibrary, true, false},
        {DuplicateWarning::isMemberOfNonTestedPhotosLibrary, true, false},
        {DuplicateWarning::isNonAccessible, true, false},
        {DuplicateWarning::isNonWritable, true, false},
    };
    auto viewModel = viewModelOf(1);
    for (const auto& c : cases) {
        const auto name = c.warning ? std::to_string(rawValue(*c.warning)) : std::string("none");
        // Writing an empty warning counts as an answer too. The first row would otherwise start a
        // detection and leave a group in the factory, which the last check rules out.
        viewModel->setWarning(c.warning);
        EXPECT_EQ(viewModel->warning(), c.warning) << name;
        EXPECT_EQ(viewModel->isSelectionDenied(), c.denied) << name;
        EXPECT_EQ(viewModel->valueForKey("isSelectableWithWarning"), kv::AnyValue(c.withWarning)) << name;
        EXPECT_EQ(viewModel->rawWarning(), c.warning ? std::optional<std::int64_t>(rawValue(*c.warning)) : std::nullopt) << name;
    }
    // Written warnings are the group's answer: reading runs no detection.
    EXPECT_EQ(factory->groups.size(), 0u);
}

TEST_F(DuplicateViewModelTest, TheGroupsDetectionRunsOnceUntilTheWarningsAreReset) {
    auto viewModel = viewModelOf(1);
    auto group = std::static_pointer_cast<FakeGroupViewModel>(viewModel->equivalence());
    // The group keeps the handler, so a weak capture stops the handler from becoming an owner of
    // the view model.
    std::weak_ptr<DuplicateViewModel> weak = viewModel;
    group->onDetect = [weak] {
        if (auto self = weak.lock()) self->setWarning(DuplicateWarning::isNonWritable);
    };
    // The first read finds no known warning and runs the group's detection, whose handler writes
    // the answer back. The next read uses that answer, so the count stays at 1.
    EXPECT_TRUE(viewModel->isSelectionDenied());
    EXPECT_EQ(viewModel->warning(), DuplicateWarning::isNonWritable);
    EXPECT_EQ(group->detections, 1);
    // Forgets the stored answer, so the next read detects again. With the handler removed, that
    // run counts but writes nothing.
    viewModel->resetWarnings();
    group->onDetect = nullptr;
    // A detection that writes nothing for this copy means no warning, and is not run again.
    EXPECT_EQ(viewModel->selectionPermission(), SelectionPermission::allowed);
    EXPECT_FALSE(viewModel->warning());
    EXPECT_FALSE(viewModel->isSelectionDenied());
    EXPECT_EQ(group->detections, 2);
    // Clearing the whole cache forgets the warning state as well, even when the remembered answer
    // was that there is none, so the count goes from 2 to 3.
    viewModel->resetCache();
    EXPECT_FALSE(viewModel->warning());
    EXPECT_EQ(group->detections, 3);
}

TEST_F(DuplicateViewModelTest, WithoutAGroupNoDetectionRunsAndALaterReadStillAsks) {
    // Set before the first read, so that the read finds no group to run a detection on.
    factory->answersGroups = false;
    auto viewModel = viewModelOf(1);
    // A read without a group must not be remembered as having no warning. If it were, the last
    // read would skip detection and the count would stay at 0.
    EXPECT_FALSE(viewModel->warning());
    factory->answersGroups = true;
    auto group = std::static_pointer_cast<FakeGroupViewModel>(viewModel->equivalence());
    // Fetching the group does not start a detection by itself; reading the warning does.
    EXPECT_EQ(group->detections, 0);
    EXPECT_FALSE(viewModel->warning());
    EXPECT_EQ(group->detections, 1);
}

TEST_F(DuplicateViewModelTest, WarningChangesAreGroupedNotices) {
    auto viewModel = viewModelOf(1);
    const std::vector<std::string> warningKeys = {"rawWarning", "isSelectionDenied", "isSelectableWithWarning"};
    const std::vector<std::string> cacheKeys = {"rawWarning", "isSelectionDenied", "isSelectableWithWarning", "image",
                                                "name",       "gridPreview",       "typeIcon",                "gridImage"};
    // Builds nested notices: all openings in key order, then all closings in reverse. Keys a and b
    // give will a, will b, did b, did a. The order of the key lists is therefore part of what is
    // checked.
    const auto grouped = [](const std::vector<std::string>& keys) {
        std::vector<std::string> entries;
        for (const auto& key : keys) entries.push_back("will " + key);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) entries.push_back("did " + *it);
        return entries;
    };
    struct Case {
        std::string name;
        std::function<void()> change;
        std::vector<std::string> notices;
    };
    const std::vector<Case> cases = {
        {"setWarning", [&] { viewModel->setWarning(DuplicateWarning::isNonAccessible); }, grouped(warningKeys)},
        {"resetWarnings", [&] { viewModel->resetWarnings(); }, grouped(warningKeys)},
        {"resetCache", [&] { viewModel->resetCache(); }, grouped(cacheKeys)},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, observing the full cache keys even when only the three
        // warning keys should change. A stray notice for image or name would then show up as an
        // extra entry.
        NoticeLog log(*viewModel, cacheKeys);
        c.change();
        EXPECT_EQ(log.entries, c.notices) << c.name;
    }
}

TEST_F(DuplicateViewModelTest, PathFormsAreKeptAndTheDisplayPathIsDecodedOnly) {
    auto viewModel = viewModelOf(3);
    ASSERT_EQ(viewModel->url()->native(), "/Volumes/Data/Music/caf\xE9.jpg");
    // The byte E9 followed by a dot is not valid UTF-8, so decoding puts the replacement character
    // in its place. The display text therefore cannot be turned back into the path, while the URL
    // keeps the original bytes.
    EXPECT_EQ(viewModel->fullPath(), QString::fromUtf8("/Volumes/Data/Music/caf\xE9.jpg"));
    EXPECT_TRUE(viewModel->fullPath()->contains(QChar(QChar::ReplacementCharacter)));
    viewModel->setFullPath(QStringLiteral("shown"));
    EXPECT_EQ(viewModel->valueForKey("fullPath"), kv::AnyValue(std::optional<QString>(QStringLiteral("shown"))));

    // Nothing is kept while the group has no builder; then it is built once.
    auto group = std::static_pointer_cast<FakeGroupViewModel>(viewModel->equivalence());
    // An empty answer given for lack of a builder must not be cached, or the builder set next
    // would go unnoticed.
    EXPECT_TRUE(viewModel->shorthandPathComponents().empty());
    group->builder = std::make_shared<const ShorthandPathBuilder>(
        ShorthandPathBuilder::Nodes{copies.at(3)->node(), copies.at(4)->node()});
    const auto shortened = viewModel->shorthandPathComponents();
    ASSERT_EQ(shortened.size(), 2u);
    // Both nodes lie in Music, so the shortened form starts at that shared folder. The titles keep
    // the raw bytes, unlike the decoded display path.
    EXPECT_EQ(shortened[0]->title(), "Music");
    EXPECT_EQ(shortened[1]->title(), "caf\xE9.jpg");
    // With the builder gone the components could not be built again, so getting the same ones
    // after the reset shows that resetCache leaves them in place.
    group->builder.reset();
    viewModel->resetCache();
    EXPECT_TRUE(equalPathComponents(viewModel->shorthandPathComponents(), shortened));

    const auto elements = viewModel->customizedPathComponents();
    ASSERT_TRUE(elements);
    EXPECT_EQ(elements->size(), 5u);
    // Kept past the loss of the model.
    ASSERT_TRUE(context->deleteObject(copies.at(3)).ok());
    // These were read while the entity existed. A view model that had not read them before the
    // deletion has nothing kept and answers with no value.
    EXPECT_TRUE(equalPathComponents(*viewModel->customizedPathComponents(), *elements));
    EXPECT_TRUE(equalPathComponents(viewModel->shorthandPathComponents(), shortened));
    EXPECT_EQ(viewModel->fullPath(), QStringLiteral("shown"));
}

TEST_F(DuplicateViewModelTest, PositionsInAHardLinkChain) {
    // Runs one step past each end of the range: -1 and 5 give no position, while 0 to 4 map to the
    // position with the same number.
    for (std::int64_t raw = -1; raw <= 5; ++raw) {
        const auto position = DuplicateViewModel::inEquivalencePositionFromRawValue(raw);
        EXPECT_EQ(position.has_value(), raw >= 0 && raw <= 4) << raw;
        if (position) {
            EXPECT_EQ(static_cast<std::int64_t>(*position), raw);
        }
    }
    auto viewModel = viewModelOf(1);
    EXPECT_EQ(viewModel->inEquivalencePosition(), DuplicateViewModel::InEquivalencePosition::none);
    ASSERT_TRUE(viewModel->setValueForKey("inEquivalencePosition", kv::AnyValue(std::int64_t(4))).ok());
    EXPECT_EQ(viewModel->inEquivalencePosition(), DuplicateViewModel::InEquivalencePosition::single);
    // A number outside the range is accepted without an error but ignored, so the position stays
    // at the 4 written before.
    ASSERT_TRUE(viewModel->setValueForKey("inEquivalencePosition", kv::AnyValue(std::int64_t(5))).ok());
    EXPECT_EQ(viewModel->inEquivalencePosition(), DuplicateViewModel::InEquivalencePosition::single);
}

TEST_F(DuplicateViewModelTest, ActionsGoToTheRouterAndTheDelegate) {
    auto viewModel = viewModelOf(1);
    struct IgnoreListener final : DuplicatesDetectionRouterListner {
        void addToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& viewModels, Router&) override { received = viewModels; }
        DuplicateViewModels received;
    };
    auto listener = std::make_shared<IgnoreListener>();
    router.addListner(listener);
    viewModel->addToIgnoreList();
    EXPECT_EQ(listener->received, DuplicateViewModels{viewModel});
    // With no validator set on the router the answer is hidden; once one is set, its answer is
    // passed through.
    EXPECT_EQ(viewModel->validationOfAddToIgnoreList(), RouterValidationResult::hidden);
    auto validator = std::make_shared<routertest::SettableValidator>();
    validator->answer = RouterValidationResult::disabled;
    router.setValidator(validator);
    EXPECT_EQ(viewModel->validationOfAddToIgnoreList(), RouterValidationResult::disabled);

    viewModel->putBack();
    EXPECT_EQ(factory->putBacks, std::vector<DuplicateViewModel*>{viewModel.get()});
    // Drops the fixture's reference to the delegate. The view model must not rely on it still
    // being there, and the next call has to do nothing.
    factory.reset();
    viewModel->putBack();  // without a delegate: nothing
}

TEST_F(DuplicateViewModelTest, PreferenceAndGroupDrivenFlags) {
    auto viewModel = viewModelOf(1);
    int heard = 0;
    auto subscription = viewModel->observe("originalSelectionWarningSuppressed", kv::kObserveNew, [&](const kv::Change& change) {
        if (change.isChanged()) ++heard;
    });
    EXPECT_FALSE(viewModel->originalSelectionWarningSuppressed());
    // Changed on the shared preferences object, not through the view model. The observer must
    // still hear it, and exactly once.
    locator->preferences->set_suppressOriginalSelectionWarning(true);
    EXPECT_TRUE(viewModel->originalSelectionWarningSuppressed());
    EXPECT_EQ(heard, 1);
    auto withoutPreferences = std::make_shared<LocatorWithMixedPreferences>();
    withoutPreferences->preferences = nullptr;
    // Built directly because the helper passes the fixture's locator, and this one needs a locator
    // without preferences. The flag then falls back to false.
    auto other = std::make_shared<DuplicateViewModel>(copies.at(2), router, withoutPreferences, factory, nullptr, nullptr);
    EXPECT_FALSE(other->originalSelectionWarningSuppressed());

    EXPECT_FALSE(viewModel->allowsSelectAllWithinFolder());
    // Changed on the group after a first read gave false. The same view model then answers true,
    // so the flag is read from the group and not cached.
    std::static_pointer_cast<FakeGroupViewModel>(viewModel->equivalence())->allowsSelectAll = true;
    EXPECT_TRUE(viewModel->allowsSelectAllWithinFolder());
}

}  // namespace

namespace {

TEST_F(DuplicateViewModelTest, DependenciesOnTheEntityCostNothingWhileUnobserved) {
    auto viewModel = viewModelOf(1);
    const auto& duplicate = copies.at(1);
    (void)viewModel->selected();
    (void)viewModel->ignored();
    // Plain reads must leave no observers on the entity.
    EXPECT_EQ(duplicate->observationCount("selected"), 0u);
    EXPECT_EQ(duplicate->observationCount("ignored"), 0u);
    {
        // Observing the view model's key attaches one observer to the entity. The inner scope ends
        // the subscription, and the entity's count must then return to 0.
        auto subscription = viewModel->observe("selected", kv::kObserveNew, [](const kv::Change&) {});
        EXPECT_EQ(duplicate->observationCount("selected"), 1u);
    }
    EXPECT_EQ(duplicate->observationCount("selected"), 0u);
}

TEST_F(DuplicateViewModelTest, HandlersBoundToTheViewModelAreDroppedWithIt) {
    auto viewModel = viewModelOf(1);
    int ran = 0;
    viewModel->executionContext().execute([&] { ++ran; });
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(ran, 1);
    // Queued but not yet run when the view model is released. As reset drops the last owner, the
    // loop must discard the handler and the count stays at 1.
    viewModel->executionContext().execute([&] { ++ran; });
    viewModel.reset();
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(ran, 1);
}

}  // namespace
