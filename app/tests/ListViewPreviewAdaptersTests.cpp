// The preview pane and the selection-state control over the workflow's own view models: what a
// copy's and a group's entry carry, what the selection-state group reads and announces, and a
// strategy for several groups as one named undo step on the results' context.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>
#include <set>
#include <vector>

#include "DuplicatesDetectionWorkflow/tests/RouterTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/DuplicatePreviewViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/EquivalenceSelectionStateViewController.h"
#include "app/tests/SelectionStateTestGroup.h"

namespace {

using namespace scanresultstest;
using quorin::app::EquivalenceSelectionStateViewController;
using quorin::app::previewEntryOf;
using quorin::app::runAsOneSelectionStep;
using quorin::app::selectionStateGroupOf;
using quorin::app::SelectionStateGroupPtr;
using S = SelectionStrategy;

// The folders the router was asked to select (true) or deselect (false) the copies within.
class WithinFolderRecorder final : public DuplicatesDetectionRouterListner {
public:
    // Keeps the direction and the folder of each request in order, so a test can compare the full
    // list.
    void selectAllDuplicatesWithinURL(const FileUrl& url, Router&) override { asked.emplace_back(true, url.path()); }
    void deselectAllDuplicatesWithinURL(const FileUrl& url, Router&) override { asked.emplace_back(false, url.path()); }
    std::vector<std::pair<bool, std::filesystem::path>> asked;
};

// The router's strategies for several groups are the ones the test names.
class ReselectionValidator final : public routertest::SettableValidator {
public:
    // Reads the member at each call, so a test can change the answer after the router has been
    // given this validator.
    SelectionStrategies validReselectionStrategies() const override { return strategies; }
    SelectionStrategies strategies{S::newer};
};

// Two exact groups and a similar one, each copy its own file below the scan location.
const std::vector<StoredGroup> kGroups = {
    {{{"Music", "a.mp3"}, 1000}, {{"Photos", "a.mp3"}, 1000}, {{"Backup", "a.mp3"}, 1000}},
    {{{"Music", "b.mp3"}, 2000}, {{"Backup", "b.mp3"}, 2000}},
    {{{"Photos", "c.jpg"}, 3000, NodeType::image}, {{"Backup", "c.jpg"}, 3000, NodeType::image}},
};

// Runs the adapters on view models made from a stored session, with only the router's validator
// and listener replaced. group() picks one of the shown groups, and makeRemovable() puts its
// copies into the state a finished scan would leave.
class ListViewPreviewAdaptersTest : public ScanResultsFixture {
protected:
    // The workflow's models read the edition the program sets first thing.
    static void SetUpTestSuite() { quorin::app::setProcessIdentity(); }
    // The validator and the recorder are attached before the session is shown. The 2 is the index
    // of the similar group in kGroups, the one with the two pictures.
    void SetUp() override {
        router->setValidator(validator);
        router->addListner(recorder);
        show(storedSession(kGroups, {2}));
        ASSERT_EQ(results()->groups().size(), 3u);
    }
    // The shown group with `copies` copies that is (or is not) similar.
    std::shared_ptr<EquivalenceViewModel> group(std::size_t copies, bool similar) const {
        // Searches by content instead of by index, so the tests do not depend on the order in
        // which groups are shown. Both properties are needed: two of the three groups have two
        // copies, and only similarity tells them apart.
        for (std::size_t i = 0; i < results()->groups().size(); ++i) {
            auto found = groupViewModel(i);
            if (found && found->duplicates().size() == copies && found->isSimilar() == similar) return found;
        }
        // Records the failure but goes on with null, so callers assert the pointer before they use
        // it.
        ADD_FAILURE() << copies << " copies";
        return nullptr;
    }

    // Every copy of the group found and writable, as a scan of files that are there leaves them.
    void makeRemovable(const std::shared_ptr<EquivalenceViewModel>& group) {
        // Undo recording is off while the copies are prepared, so this setup does not become a
        // step that a test could undo by accident.
        undoManager().disableUndoRegistration();
        for (const auto& duplicate : group->model()->duplicates()) {
            // Starts from the stored record and replaces just its flags, which leaves the copy's
            // other differences as they were.
            auto own = differences(*duplicate);
            own.flags = DuplicateDifferenceFlags{DuplicateDifferenceFlags::accessible, DuplicateDifferenceFlags::writable};
            setDifferences(*duplicate, own);
        }
        // The pending changes are processed while recording is still off; left for later, they
        // could be recorded as an undo step.
        session->results()->managedObjectContext()->processPendingChanges();
        undoManager().enableUndoRegistration();
        // The warnings depend on the copies' state, so they are worked out again after the flags
        // have changed.
        group->detectWarnings();
    }

    // Created anew for each test, since GoogleTest makes a fresh fixture object every time; what
    // one test records or sets does not reach the next.
    std::shared_ptr<ReselectionValidator> validator = std::make_shared<ReselectionValidator>();
    std::shared_ptr<WithinFolderRecorder> recorder = std::make_shared<WithinFolderRecorder>();
};

// Compares a copy's entry with the view model it was made from, then acts through the entry and
// looks for the effect on the copy and at the router. The exact and the similar group differ in
// one expected value, whether selecting within a folder is offered.
TEST_F(ListViewPreviewAdaptersTest, ACopysEntryCarriesWhatItsViewModelSaysAndActsOnIt) {
    struct Case {
        const char* name;
        std::shared_ptr<EquivalenceViewModel> group;
        bool withinFolder;
    } cases[] = {
        {"a copy of an exact group", group(3, false), true},
        {"a copy of a similar group", group(2, true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.group);
        // The copies are made accessible before the entry is taken, because the entry's
        // accessibility is compared with the copy's further down.
        makeRemovable(c.group);
        const auto original = c.group->originalDuplicate();
        DuplicateViewModelPtr copy;
        // Keeps the last copy that is not the original; in a group of two that is the only other
        // one.
        for (const auto& member : copyViewModels(c.group->model()))
            if (member != original) copy = member;
        ASSERT_TRUE(copy);
        const auto entry = previewEntryOf(*copy);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->previewItemURL(), copy->previewItemURL());
        EXPECT_EQ(entry->url, copy->url());
        ASSERT_TRUE(entry->url);
        EXPECT_EQ(entry->name, copy->name());
        EXPECT_FALSE(entry->isFolder);
        EXPECT_FALSE(entry->cleaned);
        EXPECT_EQ(entry->urlsAccessible, copy->duplicateUrlsAccessible());
        EXPECT_EQ(entry->allowsSelectAllWithinFolder, c.withinFolder);
        ASSERT_TRUE(entry->pathComponents);
        EXPECT_FALSE(entry->pathComponents->empty());
        ASSERT_TRUE(entry->specifications);
        EXPECT_FALSE(entry->specifications->items().empty()) << "the copy's facts";
        EXPECT_FALSE(entry->selectionGroup) << "a copy shows no selection state";

        ASSERT_TRUE(entry->actions);
        // Selecting, clearing and selecting again makes the value change in both directions,
        // whatever it was at the start.
        for (const bool selected : {true, false, true}) {
            entry->actions->setSelected(selected);
            EXPECT_EQ(copy->selected(), selected) << "the checkbox ticks the copy itself";
            EXPECT_EQ(entry->actions->selected(), selected);
        }

        // The recorder is shared by both cases, so the requests of the earlier one have to be
        // dropped before the list is compared.
        recorder->asked.clear();
        const FileUrl folder = entry->url->deletingLastPathComponent();
        // This is also done for the similar group: allowsSelectAllWithinFolder only says whether
        // the choice is offered, and the action itself still reaches the router.
        entry->actions->withinFolder(true, folder);
        entry->actions->withinFolder(false, folder);
        EXPECT_EQ(recorder->asked, (std::vector<std::pair<bool, std::filesystem::path>>{{true, folder.path()}, {false, folder.path()}}));
    }
}

// A group is previewed through its original: the file and its URL come from that copy, while the
// name and the selection state come from the group. The state must also follow changes made on the
// group later, without a new entry.
TEST_F(ListViewPreviewAdaptersTest, AGroupsEntryIsItsOriginalsUnderTheGroupsNameWithTheGroupsSelectionState) {
    struct Case {
        const char* name;
        std::shared_ptr<EquivalenceViewModel> group;
        std::int64_t copies;
    } cases[] = {
        {"exact", group(3, false), 3},
        {"similar", group(2, true), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.group);
        const auto entry = previewEntryOf(c.group);
        ASSERT_TRUE(entry);
        const auto original = c.group->originalDuplicate();
        ASSERT_TRUE(original);
        EXPECT_EQ(entry->name, c.group->name());
        EXPECT_EQ(entry->previewItemURL(), original->previewItemURL());
        EXPECT_EQ(entry->url, original->url());

        const SelectionStateGroupPtr state = entry->selectionGroup;
        ASSERT_TRUE(state);
        EXPECT_TRUE(state->hasModel());
        EXPECT_EQ(state->duplicatesCount(), c.copies);
        // The expected count is read from the group itself, so the check holds for whichever
        // copies the current strategy has selected.
        EXPECT_EQ(state->selectedDuplicatesCount(), static_cast<std::int64_t>(c.group->selectedDuplicates().size()));
        EXPECT_EQ(state->isSimilar(), c.group->isSimilar());
        EXPECT_EQ(state->availableSelectionStrategies(), c.group->availableSelectionStrategies());
        EXPECT_EQ(state->currentSelectionStrategy(), c.group->currentSelectionStrategy());
        EXPECT_EQ(state->validReselectionStrategies(), (std::set<S>{S::newer})) << "the router's answer";

        // A change of the group's selection made elsewhere is announced to the control.
        int announced = 0;
        // The callback writes to the counter above, which is declared first and therefore outlives
        // the observation.
        auto watching = state->observeSelection([&] { ++announced; });
        // Looks for a strategy that is really a change: setting the current one again might
        // announce nothing. Manual is passed over as well.
        std::optional<S> other;
        for (const S strategy : c.group->availableSelectionStrategies())
            if (strategy != c.group->currentSelectionStrategy() && strategy != S::manual) other = strategy;
        ASSERT_TRUE(other);
        c.group->setCurrentSelectionStrategy(*other);
        // Only the fact of an announcement matters; one change may be announced more than once.
        EXPECT_GT(announced, 0);
        EXPECT_EQ(state->currentSelectionStrategy(), *other);
        EXPECT_EQ(state->selectedDuplicatesCount(), static_cast<std::int64_t>(c.group->selectedDuplicates().size()));
    }
    // Null in gives null out, for an entry as well as for a group's state.
    EXPECT_FALSE(previewEntryOf(std::shared_ptr<EquivalenceViewModel>()));
    EXPECT_FALSE(selectionStateGroupOf(nullptr));
}

// Drives the control as a user would, by choosing an item from its menu, and follows the change
// into two groups, the counters and the undo manager.
TEST_F(ListViewPreviewAdaptersTest, AStrategyForSeveralGroupsFromTheControlIsOneNamedUndoStep) {
    const auto first = group(3, false), second = group(2, false);
    ASSERT_TRUE(first && second);
    // Kept from before the change, as the undo has to bring back exactly these two.
    const S firstBefore = first->currentSelectionStrategy(), secondBefore = second->currentSelectionStrategy();
    // A strategy both groups have and neither follows now.
    std::optional<S> chosen;
    for (const S strategy : first->availableSelectionStrategies())
        if (strategy != firstBefore && strategy != secondBefore && strategy != S::manual && second->availableSelectionStrategies().contains(strategy))
            chosen = strategy;
    // The groups have to share such a strategy; without one the test stops here, since there would
    // be nothing to choose for both.
    ASSERT_TRUE(chosen);
    // The menu offers what the router allows, so the validator has to name the chosen strategy
    // before the menu is filled.
    validator->strategies = {*chosen};
    const QString title = QString::fromStdString(SelectionStrategyBox(*chosen).title());

    EquivalenceSelectionStateViewController control(nullptr, false);  // the batch runs as one step by default
    control.setRepresentedGroups({selectionStateGroupOf(first), selectionStateGroupOf(second)});
    // The menu is not opened here, so its signal is sent by hand to have the items ready before
    // they are searched.
    emit control.selectionMenu().aboutToShow();
    QAction* item = nullptr;
    for (QAction* action : control.selectionMenu().actions())
        if (action->text() == title) item = action;
    ASSERT_TRUE(item) << "the router allows " << title.toStdString();
    // The baseline for the check below: two groups change, yet the counters may be summed only one
    // more time.
    const int computations = control.countersComputations();
    item->trigger();

    EXPECT_EQ(first->currentSelectionStrategy(), *chosen);
    EXPECT_EQ(second->currentSelectionStrategy(), *chosen);
    EXPECT_EQ(control.countersComputations(), computations + 1) << "summed once after the batch";
    // The control's total has to equal the sum over both groups, each counted from its own view
    // model.
    EXPECT_EQ(control.selectedDuplicatesCount(),
              static_cast<std::int64_t>(first->selectedDuplicates().size() + second->selectedDuplicates().size()));
    EXPECT_EQ(undoManager().undoActionName(), "Change Selection");

    undoManager().undo();
    EXPECT_EQ(first->currentSelectionStrategy(), firstBefore) << "one undo takes both groups back";
    EXPECT_EQ(second->currentSelectionStrategy(), secondBefore);
    // Nothing is left to undo after a single step, which shows that the two changes were not
    // recorded separately.
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_EQ(control.selectedDuplicatesCount(),
              static_cast<std::int64_t>(first->selectedDuplicates().size() + second->selectedDuplicates().size()))
        << "undoing reached the counters";
}

// Covers groups from which no results context can be reached: an empty list, and a fake that has
// no view model behind it. The work must still run exactly once, just without an undo step around
// it.
TEST_F(ListViewPreviewAdaptersTest, WithoutAGroupOnAContextTheBatchRunsAsItIs) {
    auto shared = std::make_shared<std::set<S>>(std::set<S>{S::automatic});
    struct Case {
        const char* name;
        std::vector<SelectionStateGroupPtr> groups;
    } cases[] = {
        {"no groups", {}},
        {"a group that is no view model", {std::make_shared<quorin::app::testing::FakeGroup>(0, 2, false, shared)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is remembered instead of assumed, so the check does not depend on what the
        // fixture's setup left to undo.
        const bool couldUndo = undoManager().canUndo();
        int ran = 0;
        runAsOneSelectionStep(c.groups, [&] { ++ran; });
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(undoManager().canUndo(), couldUndo) << "no step was opened on the results";
    }
}

}  // namespace
