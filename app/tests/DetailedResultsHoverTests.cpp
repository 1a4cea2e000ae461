/*
 * Drives an expandable list of rows with synthetic pointer, leave and key events and checks which
 * row shows its hover parts, who receives a key, and when rows expand or scroll. The tests build a
 * fresh rig: a window, a two-level model and a view with a custom widget set on each row. Events
 * are sent synchronously to the viewport, so results can be read straight after. Visibility is
 * read back as six flags in row order, where the hovered copy and the selected copy count
 * separately. Hover needs an active window, so the tests that rely on it assert activation first.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/HoverTracker.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListOutlineView.h"

namespace quorin::app {
namespace {

// A copy's cell: its name and a reveal button that shows on hover; counts the Space presses it
// gets (a copy toggles its selection on Space).
class CopyCell final : public HoverableCell {
public:
    // The label expands while the button has a fixed width of 50, so hiding the button hands its
    // space to the label. The width checks in the first test depend on both settings and on the
    // zero margins.
    explicit CopyCell(const QString& name) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        title = new QLabel(name, this);
        title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        reveal = new QPushButton(QStringLiteral("Reveal"), this);
        reveal->setFixedWidth(50);
        layout->addWidget(title);
        layout->addWidget(reveal);
        setHoverableViews({reveal});
    }
    // isHidden() reads the button's own hidden state, so the answer does not change when an
    // ancestor is not on screen, as isVisible() would.
    bool showing() const { return !reveal->isHidden(); }
    int spaces = 0;
    QLabel* title = nullptr;
    QPushButton* reveal = nullptr;

protected:
    // Accepting Space stops Qt from offering it to the parent widgets, so one press counts once.
    // Other keys go to the base class.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space) {
            ++spaces;
            event->accept();
            return;
        }
        HoverableCell::keyPressEvent(event);
    }
};

// A group's cell: no hover parts, and it lets every key pass.
class GroupCell final : public QWidget {
public:
    explicit GroupCell(const QString& name) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(name, this));
    }

protected:
    // Qt offers an ignored key to the parent widget, so a Space handed to this cell can travel
    // back up towards the view. The Space test checks that this neither collapses the group nor
    // moves the current row.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// Returning true claims the key and keeps the tree from acting on it; false lets the tree handle
// it. Down is claimed by default and other keys are declined.
class RecordingNavigation final : public QObject, public NavigatableTableViewDelegate {
public:
    bool handleKeyDownWithEvent(QKeyEvent& event, QAbstractItemView&) override {
        // Recorded before the answer is given, so declined keys appear in the list too.
        keys.push_back(event.key());
        return event.key() == Qt::Key_Down ? takesDown : false;
    }
    std::vector<int> keys;
    bool takesDown = true;
};

// Two groups of three copies, expanded: rows group 0, copy 0.0, 0.1, 0.2, group 1, copy 1.0 ...
struct ListRig {
    // The order matters: the indexes passed to setIndexWidget must belong to the model already set
    // on the view, and setting a model later would discard the row widgets.
    ListRig() {
        for (int g = 0; g < 2; ++g) {
            // The cells show the names: the items paint nothing under them.
            auto* group = new QStandardItem;
            // appendRow hands the items to their parent, and the model takes the groups in the
            // same way, so nothing here is deleted by hand.
            for (int c = 0; c < 3; ++c) group->appendRow(new QStandardItem);
            model.appendRow(group);
        }
        view = new ListOutlineView(&window);
        view->setModel(&model);
        view->setHeaderHidden(true);
        // Without animation an expansion takes effect at once, so row positions can be read
        // without waiting.
        view->setAnimated(false);
        view->setUniformRowHeights(true);
        view->expandAll();
        for (int g = 0; g < 2; ++g) {
            const QModelIndex group = model.index(g, 0);
            view->setIndexWidget(group, new GroupCell(QStringLiteral("group %1").arg(g)));
            for (int c = 0; c < 3; ++c) {
                auto* cell = new CopyCell(QStringLiteral("copy %1.%2").arg(g).arg(c));
                // A plain pointer for the checks; the view owns the cell once it is set as the
                // index widget.
                copies[g][c] = cell;
                view->setIndexWidget(model.index(c, 0, group), cell);
            }
        }
        // The height leaves an empty strip below the eight rows. The tests aim at it with height -
        // 2 to be over no row.
        window.resize(320, 400);
        view->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        // Kept as a flag because a fatal gtest assertion cannot be used in a constructor; the
        // tests assert it themselves.
        active = QTest::qWaitForWindowActive(&window);
    }
    QModelIndex copyIndex(int g, int c) const { return model.index(c, 0, model.index(g, 0)); }
    // visualRect works in viewport coordinates, the same ones moveTo expects.
    QPoint centreOf(const QModelIndex& index) const { return view->visualRect(index).center(); }
    void moveTo(QPoint point) {
        // The local and global positions describe the same point, so a handler may use either one.
        QMouseEvent move(QEvent::MouseMove, point, view->viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    void leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->viewport(), &leave);
    }
    // The flag of copy g.c is at g * 3 + c, so copy 1.0 is flag 3 and copy 1.2 is flag 5.
    std::vector<bool> shown() const {
        std::vector<bool> result;
        for (const auto& group : copies) {
            for (const CopyCell* cell : group) result.push_back(cell->showing());
        }
        return result;
    }

    // Members are destroyed in reverse order: the model goes first, then the window with the view
    // it owns. Qt item views detach from a model that is destroyed before them.
    QWidget window;
    QStandardItemModel model;
    ListOutlineView* view = nullptr;
    CopyCell* copies[2][3] = {};
    bool active = false;
};

TEST(DetailedResultsHoverTests, HoverPartsFollowThePointerOverCopiesAndTheSelectionAndTakeNoWidthWhileHidden) {
    ListRig rig;
    ASSERT_TRUE(rig.active);
    using Shown = std::vector<bool>;
    EXPECT_EQ(rig.shown(), Shown(6, false));
    const int titleWidth = rig.copies[0][0]->title->width();
    EXPECT_EQ(titleWidth, rig.copies[0][0]->width()) << "a hidden part gives its width to the row";

    rig.moveTo(rig.centreOf(rig.copyIndex(0, 0)));
    EXPECT_EQ(rig.shown(), Shown({true, false, false, false, false, false}));
    rig.moveTo(rig.centreOf(rig.copyIndex(0, 1)));
    EXPECT_EQ(rig.shown(), Shown({false, true, false, false, false, false}));
    // With the button shown, the label loses its 50 pixels and one layout gap: in a cell 300 wide
    // with a gap of 6 it would get 244.
    EXPECT_EQ(rig.copies[0][1]->title->width(), rig.copies[0][1]->width() - 50 - rig.copies[0][1]->layout()->spacing());

    // A group row has no hover parts: the copy keeps showing until another copy or no row.
    rig.moveTo(rig.centreOf(rig.model.index(1, 0)));
    EXPECT_EQ(rig.shown(), Shown({false, true, false, false, false, false}));
    rig.moveTo(QPoint(5, rig.view->viewport()->height() - 2));
    EXPECT_EQ(rig.shown(), Shown(6, false)) << "below the last row";

    // Selecting a row while the pointer is over another: the selected keeps its parts.
    rig.moveTo(rig.centreOf(rig.copyIndex(0, 2)));
    // The pointer has not moved, yet copy 0.2 loses its parts: a change of selection ends the
    // hover, and just flag 3 stays set. The next move starts a new hover.
    rig.view->setCurrentIndex(rig.copyIndex(1, 0));
    EXPECT_EQ(rig.shown(), Shown({false, false, false, true, false, false}));
    rig.moveTo(rig.centreOf(rig.copyIndex(1, 1)));
    EXPECT_EQ(rig.shown(), Shown({false, false, false, true, true, false}));
    // Leaving clears the hovered copy 1.1 but not the selected copy 1.0.
    rig.leave();
    EXPECT_EQ(rig.shown(), Shown({false, false, false, true, false, false}));
    // Over the selected row and out: it keeps them.
    rig.moveTo(rig.centreOf(rig.copyIndex(1, 0)));
    rig.leave();
    EXPECT_EQ(rig.shown(), Shown({false, false, false, true, false, false}));
    // The selection moves them.
    rig.view->setCurrentIndex(rig.copyIndex(1, 2));
    EXPECT_EQ(rig.shown(), Shown({false, false, false, false, false, true}));
    EXPECT_EQ(rig.view->hoverTracker().selectedCell(), rig.copies[1][2]);

    // A move over a cell's own child goes up to the viewport, as the application delivers it.
    QLabel* title = rig.copies[0][0]->title;
    const QPoint overTitle = title->rect().center();
    // The position is in the label's coordinates; Qt shifts it at each parent as the event travels
    // up. The selected copy 1.2 keeps flag 5 while the hover sets flag 0.
    QMouseEvent move(QEvent::MouseMove, overTitle, title->mapToGlobal(overTitle), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    EXPECT_EQ(rig.shown(), Shown({true, false, false, false, false, true}));
}

TEST(DetailedResultsHoverTests, AnInactiveWindowShowsNoHoverPartsAndAssistiveTechnologyCanShowAndHideThem) {
    ListRig rig;
    ASSERT_TRUE(rig.active);
    rig.moveTo(rig.centreOf(rig.copyIndex(0, 1)));
    ASSERT_TRUE(rig.copies[0][1]->showing());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(rig.copies[0][1]->showing()) << "the window went inactive under the pointer";
    rig.moveTo(rig.centreOf(rig.copyIndex(0, 2)));
    EXPECT_FALSE(rig.copies[0][2]->showing()) << "moves over an inactive window count for nothing";

    // This copy was never hovered and its window is still inactive, so the parts can appear here
    // through the accessible action alone.
    CopyCell* cell = rig.copies[1][1];
    // QAccessible keeps the interface in its cache and owns it, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(cell);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QStringLiteral("ShowAlternateUI")));
    actions->doAction(QStringLiteral("ShowAlternateUI"));
    EXPECT_TRUE(cell->isAlternateUIVisible());
    actions->doAction(QStringLiteral("ShowDefaultUI"));
    EXPECT_FALSE(cell->isAlternateUIVisible());
}

TEST(DetailedResultsHoverTests, SpaceGoesToTheSelectedRowsCellOtherKeysToTheDelegateFirst) {
    ListRig rig;
    RecordingNavigation navigation;
    rig.view->setNavigationDelegate(&navigation);
    rig.view->setFocus();

    QTest::keyClick(rig.view, Qt::Key_Space);
    EXPECT_TRUE(navigation.keys.empty()) << "Space never reaches the delegate";

    rig.view->setCurrentIndex(rig.copyIndex(0, 1));
    QTest::keyClick(rig.view, Qt::Key_Space);
    EXPECT_EQ(rig.copies[0][1]->spaces, 1);
    EXPECT_EQ(rig.view->currentIndex(), rig.copyIndex(0, 1));

    // A group's cell ignores the key: nothing else happens (no collapse, no move).
    rig.view->setCurrentIndex(rig.model.index(1, 0));
    QTest::keyClick(rig.view, Qt::Key_Space);
    EXPECT_TRUE(rig.view->isExpanded(rig.model.index(1, 0)));
    EXPECT_EQ(rig.view->currentIndex(), rig.model.index(1, 0));

    // The delegate takes Down: the tree does not move; it declines Up: the tree moves.
    rig.view->setCurrentIndex(rig.copyIndex(0, 1));
    QTest::keyClick(rig.view, Qt::Key_Down);
    EXPECT_EQ(rig.view->currentIndex(), rig.copyIndex(0, 1));
    QTest::keyClick(rig.view, Qt::Key_Up);
    EXPECT_EQ(rig.view->currentIndex(), rig.copyIndex(0, 0));
    EXPECT_EQ(navigation.keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Up}));
    // The arrow keys never count as Space: the sum is 0 for copy 0.0 plus the 1 press copy 0.1 got
    // earlier.
    EXPECT_EQ(rig.copies[0][0]->spaces + rig.copies[0][1]->spaces, 1);
}

TEST(DetailedResultsHoverTests, DoubleClickTogglesTheRowsExpansionAndScrollingCanBeHeldOff) {
    ListRig rig;
    const QModelIndex group = rig.model.index(0, 0);
    // Sent to the viewport directly, so the group's cell widget takes no part in the toggle.
    QTest::mouseDClick(rig.view->viewport(), Qt::LeftButton, {}, rig.centreOf(group));
    EXPECT_FALSE(rig.view->isExpanded(group));
    QTest::mouseDClick(rig.view->viewport(), Qt::LeftButton, {}, rig.centreOf(group));
    EXPECT_TRUE(rig.view->isExpanded(group));
    QTest::mouseDClick(rig.view->viewport(), Qt::LeftButton, {}, QPoint(5, rig.view->viewport()->height() - 2));
    EXPECT_TRUE(rig.view->isExpanded(group)) << "over no row nothing changes";
    EXPECT_TRUE(rig.view->isExpanded(rig.model.index(1, 0)));

    // At 60 pixels the rows no longer fit, which gives the scroll bar a range to move in.
    rig.view->resize(320, 60);
    const QModelIndex last = rig.copyIndex(1, 2);
    // Three ways to scroll are tried while it is held off: a direct scrollTo, a new current row
    // and a key that moves the current row. The bar must stay at 0 through them all.
    rig.view->setIsScrollingToVisibleAllowed(false);
    rig.view->scrollTo(last);
    rig.view->setCurrentIndex(last);  // the tree's own scroll to a new current row
    QTest::keyClick(rig.view, Qt::Key_Up);
    EXPECT_EQ(rig.view->verticalScrollBar()->value(), 0);
    rig.view->setIsScrollingToVisibleAllowed(true);
    rig.view->scrollTo(last);
    // The same index now scrolls, which shows that the earlier 0 came from the hold and not from a
    // lack of range.
    EXPECT_GT(rig.view->verticalScrollBar()->value(), 0);
}

TEST(DetailedResultsHoverTests, Screenshots) {
    ListRig rig;
    rig.window.setAutoFillBackground(true);
    // Selected before the move, because changing the selection ends the hover; the picture then
    // holds one selected and one hovered copy.
    rig.view->setCurrentIndex(rig.copyIndex(0, 0));
    rig.moveTo(rig.centreOf(rig.copyIndex(1, 1)));
    ASSERT_TRUE(rig.copies[1][1]->showing());
    testkit::saveGallery(rig.window, QStringLiteral("list-hover-parts"));
}

}  // namespace
}  // namespace quorin::app
