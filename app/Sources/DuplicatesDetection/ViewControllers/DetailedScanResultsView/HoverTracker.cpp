/*
 * Shows a row's extra controls while the row is hovered or selected. Mouse moves, scrolling and
 * selection changes all end in setCellUnderMouse or setSelectedCell, which compare the new cell
 * with the remembered one and show or hide the parts of the two cells involved. The hovered and
 * the selected cell are remembered separately and may be the same cell, so hover changes check the
 * selection before hiding anything. Cells are found as index widgets of column 0, so they must be
 * set there to take part.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/HoverTracker.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>

#include "SpecificTools/UI/Accessibility/LeafAccessibleWidget.h"

namespace quorin::app {

namespace {

const QString kShowAlternateUI = QStringLiteral("ShowAlternateUI");
const QString kShowDefaultUI = QStringLiteral("ShowDefaultUI");

class AccessibleHoverableCell final : public QAccessibleWidget {
public:
    explicit AccessibleHoverableCell(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Cell) {}

    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << kShowAlternateUI << kShowDefaultUI; }
    // The cast relies on the factory in HoverableCell's constructor, which pairs this interface
    // with that class. Names other than the two added here go to the base, so the standard actions
    // keep working.
    void doAction(const QString& name) override {
        auto* cell = static_cast<HoverableCell*>(widget());
        if (name == kShowAlternateUI) {
            cell->performShowAlternateUI();
        } else if (name == kShowDefaultUI) {
            cell->performShowDefaultUI();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

}  // namespace

QModelIndex selectedRowOf(const QItemSelectionModel* selection) {
    if (!selection) return {};
    const QModelIndex current = selection->currentIndex();
    // The current index can be unselected, for instance after a Ctrl-click takes the row out of
    // the selection, so being current is not enough.
    if (current.isValid() && selection->isSelected(current)) return current.siblingAtColumn(0);
    const auto indexes = selection->selectedIndexes();
    return indexes.isEmpty() ? QModelIndex() : indexes.back().siblingAtColumn(0);
}

HoverableCell::HoverableCell(QWidget* parent) : QWidget(parent) {
    installViewAccessibleFactory<HoverableCell, AccessibleHoverableCell>();
}

// Skips parts that were deleted since they were set, so callers get no null pointers.
std::vector<QWidget*> HoverableCell::hoverableViews() const {
    std::vector<QWidget*> views;
    for (const auto& view : hoverableViews_) {
        if (view) views.push_back(view);
    }
    return views;
}

// The pointers must not be null, as each is dereferenced here. Parts from an earlier call are
// dropped from the list and keep the visibility they had.
void HoverableCell::setHoverableViews(const std::vector<QWidget*>& views) {
    hoverableViews_.assign(views.begin(), views.end());
    for (QWidget* view : views) {
        // A hidden part gives its width back to the row.
        QSizePolicy policy = view->sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        view->setSizePolicy(policy);
    }
    hideHoverableViews();
}

void HoverableCell::showHoverableViews() {
    for (QWidget* view : hoverableViews()) view->setVisible(true);
}

void HoverableCell::hideHoverableViews() {
    for (QWidget* view : hoverableViews()) view->setVisible(false);
}

// Asks isHidden() rather than isVisible(), so the answer does not depend on whether the cell or
// its window is on screen.
bool HoverableCell::isAlternateUIVisible() const {
    for (QWidget* view : hoverableViews()) {
        if (!view->isHidden()) return true;
    }
    return false;
}

bool HoverableCell::performShowAlternateUI() {
    showHoverableViews();
    return true;
}

bool HoverableCell::performShowDefaultUI() {
    hideHoverableViews();
    return true;
}

// The view becomes the tracker's parent and deletes it.
HoverTracker::HoverTracker(QAbstractItemView& view) : QObject(&view), viewWidget_(&view) {
    view.viewport()->setMouseTracking(true);
    // A move over a cell's child that does not track the mouse itself ends there, seen only by
    // the application's filters: the tracker watches from there, and sees the viewport's leaving
    // and the view's activation changes there too (a filter on them as well saw each event twice).
    QCoreApplication::instance()->installEventFilter(this);
    // The rows move under a resting pointer when the view scrolls.
    for (QScrollBar* bar : {view.verticalScrollBar(), view.horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { updateAtPointer(); });
    }
    trackSelectionModel();
}

QAbstractItemView* HoverTracker::view() const { return qobject_cast<QAbstractItemView*>(viewWidget_.data()); }

HoverTracker::~HoverTracker() {
    for (const auto& connection : selectionConnections_) disconnect(connection);
}

// Must run again whenever the view gets another selection model. The old connections go first;
// otherwise a model used twice would fire each handler twice.
void HoverTracker::trackSelectionModel() {
    for (const auto& connection : selectionConnections_) disconnect(connection);
    selectionConnections_.clear();
    selectionModel_ = view() ? view()->selectionModel() : nullptr;
    if (!selectionModel_) return;
    selectionConnections_.push_back(
        connect(selectionModel_, &QItemSelectionModel::selectionChanged, this, [this] { updateSelectedCell(); }));
    selectionConnections_.push_back(
        connect(selectionModel_, &QItemSelectionModel::currentChanged, this, [this] { updateSelectedCell(); }));
}

HoverableCell* HoverTracker::cellOfRow(const QModelIndex& index) const {
    if (!view() || !index.isValid()) return nullptr;
    return qobject_cast<HoverableCell*>(view()->indexWidget(index.siblingAtColumn(0)));
}

// Over no row, or over a row without an index widget, the hover is cleared. A cell of another
// class, such as a group row's, changes nothing.
void HoverTracker::updateCellUnderMouse(QPoint point) {
    if (!view()) return;
    const QModelIndex index = view()->indexAt(point);
    QWidget* widget = index.isValid() ? view()->indexWidget(index.siblingAtColumn(0)) : nullptr;
    if (!widget) {
        setCellUnderMouse(nullptr);
        return;
    }
    // A row whose cell has no hover parts leaves the hovered cell as it was.
    if (auto* cell = qobject_cast<HoverableCell*>(widget)) setCellUnderMouse(cell);
}

// Moving from selected row A to B shows B and leaves A showing; moving on to C hides B and shows
// C. The new cell is stored before the parts change, so code run by showing or hiding already sees
// the new state.
void HoverTracker::setCellUnderMouse(HoverableCell* cell) {
    HoverableCell* previous = cellUnderMouse();
    if (previous == cell || !view()) return;
    cellUnderMouse_ = cell;
    if (previous && previous != selectedCell()) previous->hideHoverableViews();
    if (cell) cell->showHoverableViews();
}

void HoverTracker::setSelectedCell(HoverableCell* cell) {
    HoverableCell* previous = selectedCell();
    if (previous == cell || !view()) return;
    selectedCell_ = cell;
    if (previous) previous->hideHoverableViews();
    if (cell) cell->showHoverableViews();
}

// Hover is cleared first, because setSelectedCell would otherwise hide the old selected cell while
// it was still remembered as hovered. When the hovered row gets selected, its parts are hidden and
// then shown again. An unselected row under a resting pointer shows its parts again at the next
// move or scroll.
void HoverTracker::updateSelectedCell() {
    setCellUnderMouse(nullptr);
    setSelectedCell(cellOfRow(selectedRowOf(selectionModel_)));
}

// A hovered cell that is also selected stays remembered; the next hover change leaves its parts
// showing as long as it is still selected.
void HoverTracker::mouseExited() {
    if (!view() || !cellUnderMouse()) return;
    if (cellUnderMouse() != selectedCell()) setCellUnderMouse(nullptr);
}

// Scrolling sends no mouse move, so the pointer's position is read from the cursor. A pointer
// outside the viewport leaves the hover as it was.
void HoverTracker::updateAtPointer() {
    if (!view() || !view()->isActiveWindow() || !view()->isVisible()) return;
    const QPoint point = view()->viewport()->mapFromGlobal(QCursor::pos());
    if (view()->viewport()->rect().contains(point)) updateCellUnderMouse(point);
}

// Installed on the application, this sees events of objects all over the program, so it must
// return false on each path: true would swallow the event for its receiver.
bool HoverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // Moves are also delivered to window objects that are not widgets; the cast filters those
        // out.
        auto* widget = qobject_cast<QWidget*>(watched);
        QAbstractItemView* tracked = widget ? view() : nullptr;
        if (!tracked || !tracked->isActiveWindow()) return false;
        QWidget* viewport = tracked->viewport();
        if (widget == viewport || viewport->isAncestorOf(widget)) {
            // The event's own position is relative to the child that received it, so the global
            // one is mapped to the viewport that indexAt() expects.
            const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
            updateCellUnderMouse(viewport->mapFromGlobal(global).toPoint());
        }
        return false;
    }
    if (!view()) return false;
    if (watched == view()->viewport()) {
        if (event->type() == QEvent::Leave) mouseExited();
    } else if (watched == view() && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::ActivationChange)) {
        // ActivationChange also comes when the window becomes active, which must not end the
        // hover.
        if (!view()->isActiveWindow()) mouseExited();
    }
    return false;
}

}  // namespace quorin::app
