// The list of chosen scan locations: row heights by count, the list following the phase while
// shown, removing a row's location through the router's validation, the add and scan buttons,
// drops, the row parts' identifiers, the keyboard loop and pictures of a list of one and of four.

#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddMoreScanLocationsViewController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTableView>
#include <QTest>

#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNTableViewHuggingView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/ScanLocationCell.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddScanLocationsViewController.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"
#include "app/tests/ScanLocationsPhaseTestSupport.h"

namespace quorin {
namespace {

using scanlocationtest::LocationsScreenFixture;

// Leaves building the screen to make(), so a test can choose whether folders are added before or
// after the controller exists. The clock, window, phase, router and log come from the base
// fixture, which outlives the controller held here.
class QNAddMoreScanLocationsViewControllerTests : public LocationsScreenFixture {
protected:
    void make() {
        controller = std::make_unique<QNAddMoreScanLocationsViewController>(clock.animator);
        controller->setPresentationFrontend(stand);
        embed(window, controller->view());
        clock.settle();
    }
    // Rows have no button widget to look up, so the cell works out the button's rectangle from the
    // row's. The result is in viewport coordinates, which is why moves and clicks go to the
    // viewport.
    QRect removeButtonOf(int row) {
        const QRect rect = controller->locationsTableView()->visualRect(controller->locationsTableView()->model()->index(row, 0));
        return ScanLocationCell::removeButtonRect(rect);
    }
    // The offscreen platform has no cursor to move: the move is sent as the view would get it.
    void hover(QPoint point) {
        QWidget* viewport = controller->locationsTableView()->viewport();
        QMouseEvent move(QEvent::MouseMove, QPointF(point), viewport->mapToGlobal(QPointF(point)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    void clickRemove(int row) {
        QWidget* viewport = controller->locationsTableView()->viewport();
        const QPoint centre = removeButtonOf(row).center();
        // The button shows only over the hovered row, so the pointer move comes before the click,
        // as it would with a real mouse.
        hover(centre);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre);
    }


    std::unique_ptr<QNAddMoreScanLocationsViewController> controller;
};

TEST_F(QNAddMoreScanLocationsViewControllerTests, RowHeightsFollowTheNumberOfLocations) {
    EXPECT_EQ(QNAddMoreScanLocationsViewController::rowHeightForLocationCount(1), 160);
    EXPECT_EQ(QNAddMoreScanLocationsViewController::rowHeightForLocationCount(2), 120);
    EXPECT_EQ(QNAddMoreScanLocationsViewController::rowHeightForLocationCount(3), 100);
    EXPECT_EQ(QNAddMoreScanLocationsViewController::rowHeightForLocationCount(7), 100);
    make();
    struct Case {
        std::string folder;
        int rows, height;
    };
    // Each step adds one folder; the shown list follows the phase by itself.
    const Case cases[] = {{"one", 1, 160}, {"two", 2, 120}, {"three", 3, 100}, {"four", 4, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        addFolders({c.folder});
        QTableView* table = controller->locationsTableView();
        ASSERT_EQ(table->model()->rowCount(), c.rows);
        // Earlier rows are measured again after each addition: the first goes from 160 to 120 to
        // 100 as its neighbours arrive.
        for (int row = 0; row < c.rows; ++row) EXPECT_EQ(table->rowHeight(row), c.height);
        // The wrapping view asks for exactly the rows' height: 160, 240, 300 and then 400.
        EXPECT_EQ(controller->locationsTableHuggingView()->intrinsicSize().height(), c.rows * c.height);
        // A new folder is appended, so its name is read from the last row.
        EXPECT_EQ(table->model()->index(c.rows - 1, 0).data(Qt::DisplayRole).toString(), QString::fromStdString(c.folder));
    }
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, RowsAreNeverSelectedAndNameTheirPartsForAutomation) {
    addFolders({"Pictures2"});
    make();
    QTableView* table = controller->locationsTableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    EXPECT_FALSE(table->selectionModel()->hasSelection());
    const QModelIndex index = table->model()->index(0, 0);
    const auto& cell = phase->accessibility().someScreen().locationCell();
    // The parts of a row are not widgets with object names, so their identifiers travel as data
    // roles of the index; the real buttons and the table below carry theirs as objectName.
    EXPECT_EQ(index.data(ScanLocationCell::labelIdentifierRole).toString().toStdString(), cell.label());
    EXPECT_EQ(index.data(ScanLocationCell::imageViewIdentifierRole).toString().toStdString(), cell.imageView());
    EXPECT_EQ(index.data(ScanLocationCell::removeButtonIdentifierRole).toString().toStdString(), cell.removeButton());
    // The comparisons above show only that both sides agree; this one pins the ending of the text
    // itself.
    EXPECT_TRUE(cell.removeButton().ends_with("remove.button"));
    EXPECT_EQ(controller->addMoreScanLocationsButton()->objectName().toStdString(), phase->accessibility().someScreen().addMoreScanLocationsButton());
    EXPECT_EQ(controller->scanForDuplicatesButton()->objectName().toStdString(), phase->accessibility().someScreen().scanForDuplicatesButton());
    EXPECT_EQ(table->objectName().toStdString(), phase->accessibility().someScreen().locationsTableView());
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, TheRemoveButtonRemovesItsRowsLocationOnlyWhenTheRouterAllowsIt) {
    auto validator = std::make_shared<routertest::SettableValidator>();
    router->setValidator(validator);
    addFolders({"a", "b"});
    make();
    // Taken before the clicks, so the logged removal can be matched with the second entry.
    const auto locations = phase->scanLocations();
    ASSERT_EQ(locations.size(), 2u);

    validator->answer = RouterValidationResult::disabled;
    // The same click as the later successful one, which shows that the validation alone holds it
    // back.
    clickRemove(1);
    EXPECT_TRUE(log->removed.empty());

    validator->answer = RouterValidationResult::enabled;
    // A click on the row beside the button removes nothing.
    QWidget* viewport = controller->locationsTableView()->viewport();
    // The point is 30 to the left of the button and 10 below its lower edge, so outside it both
    // ways, at a time when validation would allow a removal.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, removeButtonOf(1).bottomLeft() + QPoint(-30, 10));
    EXPECT_TRUE(log->removed.empty());
    clickRemove(1);
    // One request carrying one location: the refused click and the one beside the button have left
    // nothing in the log.
    ASSERT_EQ(log->removed.size(), 1u);
    ASSERT_EQ(log->removed[0].size(), 1u);
    EXPECT_EQ(log->removed[0][0], locations[1]);
    // A location leaves the list; its folder stays.
    EXPECT_TRUE(std::filesystem::is_directory(locations[1]->url()->path()));
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, TheRemoveButtonShowsOnlyOverItsRow) {
    addFolders({"a", "b"});
    make();
    QWidget* viewport = controller->locationsTableView()->viewport();
    EXPECT_FALSE(controller->locationCell()->hoveredIndex().isValid());
    hover(removeButtonOf(1).center());
    EXPECT_EQ(controller->locationCell()->hoveredIndex().row(), 1);
    const QImage shown = testkit::renderWidget(*viewport, 1);
    // Both samples have the same offset from their row's button rectangle, so equally drawn rows
    // would give equal colours and the difference comes from the hover.
    const QColor onButton = testkit::colorAt(shown, removeButtonOf(1).center() + QPointF(0.5, 4.5));
    const QColor sameSpotOfOtherRow = testkit::colorAt(shown, removeButtonOf(0).center() + QPointF(0.5, 4.5));
    EXPECT_NE(onButton, sameSpotOfOtherRow);
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, TheButtonsAddMoreAndScanOnlyWithLocationsAndWhileTheRouterAllowsIt) {
    auto validator = std::make_shared<routertest::SettableValidator>();
    router->setValidator(validator);
    make();
    // Called directly, past the state of the button, so the check inside startScan is what is
    // tested.
    controller->startScan(RouterActionSender::button);
    EXPECT_TRUE(log->lines.empty()) << "no scan without locations";
    addFolders({"a"});
    validator->answer = RouterValidationResult::disabled;
    controller->addMoreScanLocations(RouterActionSender::button);
    controller->startScan(RouterActionSender::button);
    EXPECT_TRUE(log->lines.empty()) << "nothing while the router's validation is off";
    validator->answer = RouterValidationResult::enabled;
    QTest::mouseClick(controller->addMoreScanLocationsButton(), Qt::LeftButton);
    QTest::mouseClick(controller->scanForDuplicatesButton(), Qt::LeftButton);
    // The log keeps growing, so matching it in full also proves that the three direct calls above
    // wrote nothing.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"launchAddScanLocationsPanel 1", "startScan 1"}));
    // The screen going: a second click starts no second scan.
    QNAddScanLocationsViewController first(clock.animator);
    // The clock is not moved after this, so the clicks below fall while the dismissal is still
    // running.
    controller->dismissToViewController(&first, [] {});
    QTest::mouseClick(controller->scanForDuplicatesButton(), Qt::LeftButton);
    QTest::mouseClick(controller->addMoreScanLocationsButton(), Qt::LeftButton);
    EXPECT_EQ(log->lines.size(), 2u);
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, DropsAddTheAcceptedFoldersAsDragAndDrop) {
    // The phase's own screen answers for the router here, in place of the settable validator used
    // in other tests.
    router->setValidator(phase->someScreen());
    addFolders({"a"});
    make();
    // Made on disk but not through addFolders, so it is not yet in the list when the drag arrives.
    const auto dropped = root.path() / "dropped";
    std::filesystem::create_directories(dropped);
    auto data = dragOf({dropped});
    EXPECT_EQ(controller->dropAcceptorView()->dragEntered(*data), Qt::CopyAction);
    EXPECT_TRUE(controller->dropAcceptorView()->performDrop(*data));
    // The folder from addFolders leaves no entry in this log, so the single one belongs to the
    // drop.
    ASSERT_EQ(log->addedURLs.size(), 1u);
    ASSERT_EQ(log->addedURLs[0].size(), 1u);
    EXPECT_EQ(log->addedURLs[0][0].path(), dropped);
    EXPECT_EQ(log->sources[0].sourceTypeCategory(), ScanLocationsSourceCategory::outsideApplication);
    // The constant is a plain integer whose meaning depends on the category, so the category is
    // checked first.
    EXPECT_EQ(log->sources[0].constantValue(), static_cast<int>(ScanLocationsSourceOutsideApplication::dragAndDrop));
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, TabReachesTheAddAndScanButtons) {
    auto validator = std::make_shared<routertest::SettableValidator>();
    router->setValidator(validator);
    addFolders({"a"});
    make();
    EXPECT_EQ(controller->firstKeyView(), controller->addMoreScanLocationsButton());
    EXPECT_EQ(controller->lastKeyView(), controller->scanForDuplicatesButton());
    // Focus starts on the scan button although it is last in the Tab order.
    EXPECT_EQ(controller->initialView(), controller->scanForDuplicatesButton());
    const auto chain = testkit::tabChain(window);
    const std::vector<QWidget*> expected{controller->addMoreScanLocationsButton(), controller->scanForDuplicatesButton()};
    // An exact match of the chain: the table or any other widget taking Tab would fail it.
    EXPECT_EQ(chain, expected);
    QTest::keyClick(controller->scanForDuplicatesButton(), Qt::Key_Space);
    EXPECT_EQ(log->lines, std::vector<std::string>{"startScan 1"});
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, TheBlocksSpringInFromTheRightAndTheListFadesIn) {
    addFolders({"a"});
    make();
    QNAddScanLocationsViewController first(clock.animator);
    controller->presentFromViewController(&first);
    // No time has passed yet: the list is fully clear and the blocks are at a thousandth of their
    // size, with m41, the horizontal shift, putting them to the right of their place.
    frames(0);
    EXPECT_EQ(shownOpacityOf(controller->locationsTableHuggingView()), 0.0);
    for (QWidget* block : {static_cast<QWidget*>(controller->addMoreLocationsContainerView()), static_cast<QWidget*>(controller->descriptionContainerView())}) {
        EXPECT_NEAR(shownTransformOf(block).decompose().scaleX, 0.001, 1e-6);
        EXPECT_GT(shownTransformOf(block).m41, 0);
    }
    frames(3.0);
    EXPECT_EQ(shownOpacityOf(controller->locationsTableHuggingView()), 1.0);
    for (QWidget* block : {static_cast<QWidget*>(controller->addMoreLocationsContainerView()), static_cast<QWidget*>(controller->descriptionContainerView())}) {
        // Compared exactly with a default Transform3D, so no trace of the shift or scale may
        // remain once the springs are done.
        EXPECT_EQ(shownTransformOf(block), layers::Transform3D());
    }
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, BackToTheFirstScreenTheBlocksSpringOutToTheRightAndHandOverOnce) {
    addFolders({"a"});
    make();
    QNAddScanLocationsViewController first(clock.animator);
    int completions = 0;
    controller->dismissToViewController(&first, [&completions] { ++completions; });
    frames(0);
    // The hand-over waits for the animation and is not made from within the call itself.
    EXPECT_EQ(completions, 0);
    frames(3.0);
    // A second stretch of time after the springs have ended would expose a repeated hand-over.
    frames(3.0);
    EXPECT_EQ(completions, 1) << "four springs, one hand-over";
    // The end state mirrors the start of the presentation: list clear, blocks tiny and shifted
    // right.
    EXPECT_EQ(shownOpacityOf(controller->locationsTableHuggingView()), 0.0);
    EXPECT_NEAR(shownTransformOf(controller->descriptionContainerView()).decompose().scaleX, 0.001, 1e-6);
    EXPECT_GT(shownTransformOf(controller->addMoreLocationsContainerView()).m41, 0);
}

TEST_F(QNAddMoreScanLocationsViewControllerTests, Screenshots) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;
    };
    // Each step adds to the list of the one before.
    const Case cases[] = {{"scan-locations-list-1", {"Pictures"}}, {"scan-locations-list-4", {"Music", "Documents", "A folder with a long name"}}};
    // A running total for the row check below: 1 after the first step, 1 + 3 = 4 after the second,
    // matching the picture names.
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addFolders(c.folders);
        rows += static_cast<int>(c.folders.size());
        // The second step reuses the screen, so its list grows while shown.
        if (!controller) make();
        window.setAutoFillBackground(true);
        QCoreApplication::processEvents();
        // Brings the first row's remove button into the picture.
        hover(removeButtonOf(0).center());
        clock.settle();
        // The buttons stay below the list, however long it is.
        QWidget* list = controller->locationsTableHuggingView();
        // Button and list may have different parents, so both are mapped into the window: the
        // button's top must not be above the list's lower edge.
        EXPECT_GE(controller->addMoreScanLocationsButton()->mapTo(&window, QPoint(0, 0)).y(), list->mapTo(&window, QPoint(0, list->height())).y());
        EXPECT_EQ(controller->locationsTableView()->model()->rowCount(), rows);
        testkit::saveGallery(window, QString::fromUtf8(c.name));
    }
}

}  // namespace
}  // namespace quorin
