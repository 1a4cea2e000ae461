/*
 * Drives the selection control that shows how many files are selected in one or more groups and
 * offers strategies through a menu. Fake groups hold the counts and the current strategy. A
 * triggered menu item changes the groups, whose announcements bring the counters up to date. With
 * several groups the change goes through a replaceable batch runner, which lets the tests count
 * steps or wrap them in one undo action. The last test puts the same control inside a preview
 * pane, where it follows its group only between show and hide.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/EquivalenceSelectionStateViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/PreviewViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/DetailedScanResultsAnalyticsSender.h"
#include "app/tests/AnalyticsTestEnvironment.h"
#include "app/tests/DetailedResultsTestSupport.h"
#include "app/tests/SelectionStateTestGroup.h"

namespace quorin::app {
namespace {

using S = SelectionStrategy;
using testing::lines;
using Lines = std::vector<std::string>;

using testing::FakeGroup;

struct Rig {
    // The groups made below share this one set by pointer, so a test that rewrites it in place
    // changes the answer for groups already handed to the control.
    std::shared_ptr<std::set<S>> router = std::make_shared<std::set<S>>(std::set<S>{S::automatic, S::random, S::none});
    QWidget window;
    // Created without a parent; adding it to the window's layout makes the window its parent and
    // so its owner. The null first argument leaves out the analytics sender, and false selects the
    // list rather than the grid.
    EquivalenceSelectionStateViewController* control = new EquivalenceSelectionStateViewController(nullptr, false);
    int batches = 0;
    Rig() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(control);
        // The runner has to call the batch itself, or the choice would never reach the groups. It
        // captures this, so the rig must stay where it was built.
        control->setBatchRunner([this](const std::vector<SelectionStateGroupPtr>&, const std::function<void()>& batch) {
            ++batches;
            batch();
        });
    }
    std::shared_ptr<FakeGroup> group(std::int64_t selected, std::int64_t total, bool similar = false) {
        return std::make_shared<FakeGroup>(selected, total, similar, router);
    }
    // Looks the title up in the menu as it stands at that moment, and gives null if no action
    // carries it. Look items up again after the menu has been refilled.
    QAction* item(const QString& title) {
        for (QAction* action : control->selectionMenu().actions())
            if (action->text() == title) return action;
        return nullptr;
    }
};

TEST(ListViewSelectionStateTests, CountersAddUpOverTheGroupsWithCaptionsForDuplicatesOrSimilars) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, bool>> groups;  // selected, total, similar
        std::int64_t selected, total;
        QString selectedCaption, totalCaption;
    } cases[] = {
        {"one exact group", {{2, 5, false}}, 2, 5, QStringLiteral("duplicates selected"), QStringLiteral("duplicates found")},
        {"one similar group", {{1, 3, true}}, 1, 3, QStringLiteral("similar files selected"), QStringLiteral("similar files found")},
        {"several groups", {{2, 5, false}, {0, 2, false}, {3, 4, false}}, 5, 11, QStringLiteral("duplicates selected"),
         QStringLiteral("duplicates found")},
    };
    // One control serves all the cases, so each new list of groups must fully replace the counts
    // and captions of the one before.
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SelectionStateGroupPtr> groups;
        for (const auto& [selected, total, similar] : c.groups) groups.push_back(rig.group(selected, total, similar));
        // For the last case the sums are 2 + 0 + 3 = 5 selected and 5 + 2 + 4 = 11 in total.
        rig.control->setRepresentedGroups(groups);
        EXPECT_EQ(rig.control->selectedDuplicatesCount(), c.selected);
        EXPECT_EQ(rig.control->duplicatesCount(), c.total);
        EXPECT_EQ(rig.control->selectedString(), c.selectedCaption);
        EXPECT_EQ(rig.control->totalString(), c.totalCaption);
        EXPECT_EQ(rig.control->selectedDuplicatesNumberTextField().text(), QString::number(c.selected));
        EXPECT_EQ(rig.control->selectedDuplicatesNumberTextField().accessibleName(), QString::number(c.selected) + u' ' + c.selectedCaption);
    }
    // The 11 expected next is left over from the last case in the table, so reordering or adding
    // cases changes it.
    rig.control->setRepresentedGroups({});
    EXPECT_EQ(rig.control->duplicatesCount(), 11) << "no groups: the last values stay";
}

TEST(ListViewSelectionStateTests, OneGroupsMenuChecksItsStrategyAndAChoiceMovesTheCheck) {
    Rig rig;
    auto group = rig.group(2, 5);
    rig.control->setRepresentedGroups({group});
    // A single group's menu doesn't follow the router's set: Oldest and Newest are listed though
    // the set lacks them, and Random is missing though the set has it.
    EXPECT_EQ(lines(rig.control->selectionMenu()),
              (Lines{"Select Duplicates: [off]", "---", "Automatic [x]", "Oldest", "Newest", "---", "None"}));

    QAction* oldest = rig.item(QStringLiteral("Oldest"));
    ASSERT_TRUE(oldest);
    oldest->trigger();
    EXPECT_EQ(group->current, S::older);
    EXPECT_EQ(lines(rig.control->selectionMenu()),
              (Lines{"Select Duplicates: [off]", "---", "Automatic", "Oldest [x]", "Newest", "---", "None"}));
    // Of the 5 files one stays unselected, so the count goes from 2 to 4 without
    // setRepresentedGroups being called again.
    EXPECT_EQ(rig.control->selectedDuplicatesCount(), 4) << "the group's announcement reached the counters";

    // A change made elsewhere reaches the menu and the counters.
    group->setCurrentSelectionStrategy(S::none);
    EXPECT_EQ(rig.control->selectedDuplicatesCount(), 0);
    // None comes last in the menu, and a checked entry would read "None [x]".
    EXPECT_EQ(lines(rig.control->selectionMenu()).back(), "None") << "none is an act, never checked";
}

TEST(ListViewSelectionStateTests, OneGroupsChoiceIsReportedAsASelectionViaTheIndicatorOfItsView) {
    testing::AnalyticsAppRig analytics;
    auto sender = std::make_shared<DetailedScanResultsAnalyticsSender>(analytics.tracker);
    auto router = std::make_shared<std::set<S>>(std::set<S>{S::automatic, S::none});
    using Events = std::vector<std::pair<std::string, std::string>>;  // action, label
    struct Case {
        const char* name;
        bool inGrid;
        const char* chosen;
        Events expected;
    } cases[] = {
        {"from the list", false, "Oldest", {{"List View UI Stats", "Select Via Indicator Used - Select Oldest"}}},
        {"from the grid", true, "Newest", {{"Grid View UI Stats", "Select Via Indicator Used - Select Newest"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // The window owns the control and both are local to the loop body, so each case starts
        // with a fresh control.
        auto* control = new EquivalenceSelectionStateViewController(sender, c.inGrid, &window);
        auto group = std::make_shared<FakeGroup>(1, 3, false, router);
        control->setRepresentedGroups({group});
        // Drops whatever was recorded during setup, because the comparison below is with the exact
        // list of events.
        analytics.forget();
        QAction* item = nullptr;
        for (QAction* action : control->selectionMenu().actions())
            if (action->text() == QString::fromUtf8(c.chosen)) item = action;
        ASSERT_TRUE(item);
        item->trigger();
        EXPECT_EQ(testing::sentEvents(analytics, testing::kDataHubURL, DetailedScanResultsAnalyticsSender::kCategory), c.expected);

        // An item whose strategy is unknown changes nothing and reports nothing.
        analytics.forget();
        // The strategy travels as an identifier string in the action's data; the action's text
        // plays no part, and here it is empty.
        QAction unknown;
        unknown.setData(QStringLiteral("no such strategy"));
        control->changeSelectionConfiguration(unknown);
        EXPECT_TRUE(analytics.requestsTo(testing::kDataHubURL).empty());
    }
}

TEST(ListViewSelectionStateTests, SeveralGroupsGetTheRoutersStrategiesAsTheMenuOpensAndAChoiceIsOneBatch) {
    Rig rig;
    std::vector<std::shared_ptr<FakeGroup>> groups;
    std::vector<SelectionStateGroupPtr> represented;
    for (int i = 0; i < 3; ++i) {
        groups.push_back(rig.group(0, 3, true));
        represented.push_back(groups.back());
    }
    rig.control->setRepresentedGroups(represented);
    // Nothing is checked with several groups, even though all three are on the automatic strategy.
    EXPECT_EQ(lines(rig.control->selectionMenu()),
              (Lines{"Select Similars: [off]", "---", "Automatic", "Random", "---", "None"}));

    // The router's answer changes without notice: the opening menu reads it again.
    *rig.router = {S::older, S::none};
    // Random is still found although the set no longer holds it, which shows that changing the set
    // alone doesn't touch the menu. The pointer isn't used once the menu has been refilled.
    QAction* staleRandom = rig.item(QStringLiteral("Random"));
    ASSERT_TRUE(staleRandom);
    // Emitting the signal by hand stands in for opening the menu, with no pop-up on screen.
    // Automatic then stays listed but marked off, while Random disappears.
    emit rig.control->selectionMenu().aboutToShow();
    EXPECT_EQ(lines(rig.control->selectionMenu()),
              (Lines{"Select Similars: [off]", "---", "Automatic [off]", "Oldest", "---", "None"}));

    // A choice outside what the router allows now sends nothing.
    QAction stale;
    stale.setData(QString::fromStdString(selectionStrategyID(S::random)));
    rig.control->changeSelectionStrategyFromContextMenu(stale);
    // The refusal comes before the batch runner is called, so not even an empty batch is counted.
    EXPECT_EQ(rig.batches, 0);
    EXPECT_EQ(groups[0]->modelSets, 0);

    // Earlier steps have already summed the counters, so only the difference from this point is
    // meaningful.
    const int computationsBefore = rig.control->countersComputations();
    rig.item(QStringLiteral("Oldest"))->trigger();
    EXPECT_EQ(rig.batches, 1) << "one step for all groups";
    for (const auto& group : groups) EXPECT_EQ(group->current, S::older);
    EXPECT_EQ(rig.control->countersComputations(), computationsBefore + 1) << "summed once, not once per group";
    // Each group of 3 keeps one file unselected: 3 × 2 = 6.
    EXPECT_EQ(rig.control->selectedDuplicatesCount(), 6);
}

TEST(ListViewSelectionStateTests, AStrategyForSeveralGroupsIsTakenBackByOneUndo) {
    Rig rig;
    undo::UndoManager manager;
    // With grouping by event off, the single undo step has to come from the named action in the
    // batch runner.
    manager.setGroupsByEvent(false);
    // Replaces the rig's counting runner, so rig.batches stays at 0 in this test. The groups' own
    // undo steps are registered while batch() runs, and must therefore fall inside the named
    // action.
    rig.control->setBatchRunner([&](const std::vector<SelectionStateGroupPtr>&, const std::function<void()>& batch) {
        undo::performActionNamed(manager, "Change Selection", [&](undo::UndoManager&) { batch(); });
    });
    std::vector<std::shared_ptr<FakeGroup>> groups;
    for (int i = 0; i < 3; ++i) {
        groups.push_back(rig.group(0, 2));
        groups.back()->undoManager = &manager;
    }
    rig.control->setRepresentedGroups({groups.begin(), groups.end()});
    rig.item(QStringLiteral("Random"))->trigger();
    for (const auto& group : groups) EXPECT_EQ(group->current, S::random);
    manager.undo();
    for (const auto& group : groups) EXPECT_EQ(group->current, S::automatic);
    EXPECT_FALSE(manager.canUndo()) << "the groups' own steps folded into the one";
    // The groups began with 0 selected, but undo brings back the automatic strategy and the count
    // follows from it: 1 of 2 files in each group, 3 in all.
    EXPECT_EQ(rig.control->selectedDuplicatesCount(), 3) << "undoing reached the counters";
}

TEST(ListViewSelectionStateTests, TheGroupPaneHighlightsOnHoverFollowsItsGroupsOnlyWhileShownAndIsReachableByTab) {
    QWidget window;
    auto* pane = new EquivalencePreviewViewController;
    pane->setObjectName(QStringLiteral("groupPreview"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pane);
    window.resize(420, 420);
    auto router = std::make_shared<std::set<S>>(std::set<S>{S::automatic, S::none});
    auto group = std::make_shared<FakeGroup>(1, 4, false, router);
    auto entry = std::make_shared<PreviewEntry>();
    entry->name = QStringLiteral("Sea");
    entry->selectionGroup = group;
    // The model is set before the window is first shown, so the zero count below proves that
    // setting it doesn't bind the control.
    pane->setModel(std::make_shared<const std::vector<PreviewEntryPtr>>(std::vector<PreviewEntryPtr>{entry}));
    auto& control = pane->selectionStateViewController();
    EXPECT_EQ(control.duplicatesCount(), 0) << "not bound while not shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(control.duplicatesCount(), 4);
    window.hide();
    // Changed while the pane is hidden: the control keeps the old count of 1 until the next show
    // binds it again and reads 0.
    group->setCurrentSelectionStrategy(S::none);
    EXPECT_EQ(control.selectedDuplicatesCount(), 1) << "unbound while hidden";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(control.selectedDuplicatesCount(), 0);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Sent straight to the pane and handled before the call returns, so the result doesn't depend
    // on where the real pointer is.
    QCoreApplication::sendEvent(pane, &enter);
    EXPECT_TRUE(control.selectionHighlighted());
    // In Qt a widget counts as visible only if its ancestors are too, so this check needs the
    // window to be shown.
    EXPECT_TRUE(control.hoverBorderedView().isVisible());
    testkit::saveGallery(window, QStringLiteral("selection-state-hovered"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(pane, &leave);
    EXPECT_FALSE(control.hoverBorderedView().isVisible());

    // Looks for the pop-up button itself, since keyboard focus goes to that child and not to the
    // pane around it.
    const auto chain = testkit::tabChain(window);
    EXPECT_NE(std::find(chain.begin(), chain.end(), &control.selectionPopupButton()), chain.end()) << "Tab reaches the pop-up";
    const auto findings = testkit::auditKeyboardAccess(window);
    EXPECT_TRUE(findings.empty()) << testkit::describe(findings).toStdString();
}

}  // namespace
}  // namespace quorin::app
