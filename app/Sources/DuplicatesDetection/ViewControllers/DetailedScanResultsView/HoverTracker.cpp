#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/HoverTracker.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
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

HoverableCell::HoverableCell(QWidget* parent) : QWidget(parent) {
    installViewAccessibleFactory<HoverableCell, AccessibleHoverableCell>();
}

std::vector<QWidget*> HoverableCell::hoverableViews() const {
    std::vector<QWidget*> views;
    for (const auto& view : hoverableViews_) {
        if (view) views.push_back(view);
    }
    return views;
}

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

HoverTracker::HoverTracker(QAbstractItemView& view) : QObject(&view), view_(&view) {
    view.viewport()->setMouseTracking(true);
    view.viewport()->installEventFilter(this);
    view.installEventFilter(this);
    // The rows move under a resting pointer when the view scrolls.
    for (QScrollBar* bar : {view.verticalScrollBar(), view.horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { updateAtPointer(); });
    }
    trackSelectionModel();
}

HoverTracker::~HoverTracker() {
    for (const auto& connection : selectionConnections_) disconnect(connection);
}

void HoverTracker::trackSelectionModel() {
    for (const auto& connection : selectionConnections_) disconnect(connection);
    selectionConnections_.clear();
    selectionModel_ = view_ ? view_->selectionModel() : nullptr;
    if (!selectionModel_) return;
    selectionConnections_.push_back(
        connect(selectionModel_, &QItemSelectionModel::selectionChanged, this, [this] { updateSelectedCell(); }));
    selectionConnections_.push_back(
        connect(selectionModel_, &QItemSelectionModel::currentChanged, this, [this] { updateSelectedCell(); }));
}

HoverableCell* HoverTracker::cellOfRow(const QModelIndex& index) const {
    if (!view_ || !index.isValid()) return nullptr;
    return qobject_cast<HoverableCell*>(view_->indexWidget(index.siblingAtColumn(0)));
}

void HoverTracker::updateCellUnderMouse(QPoint point) {
    if (!view_) return;
    const QModelIndex index = view_->indexAt(point);
    QWidget* widget = index.isValid() ? view_->indexWidget(index.siblingAtColumn(0)) : nullptr;
    if (!widget) {
        setCellUnderMouse(nullptr);
        return;
    }
    // A row whose cell has no hover parts leaves the hovered cell as it was.
    if (auto* cell = qobject_cast<HoverableCell*>(widget)) setCellUnderMouse(cell);
}

void HoverTracker::setCellUnderMouse(HoverableCell* cell) {
    HoverableCell* previous = cellUnderMouse_;
    if (previous == cell || !view_) return;
    cellUnderMouse_ = cell;
    if (previous && previous != selectedCell_) previous->hideHoverableViews();
    if (cell) cell->showHoverableViews();
}

void HoverTracker::setSelectedCell(HoverableCell* cell) {
    HoverableCell* previous = selectedCell_;
    if (previous == cell || !view_) return;
    selectedCell_ = cell;
    if (previous) previous->hideHoverableViews();
    if (cell) cell->showHoverableViews();
}

void HoverTracker::updateSelectedCell() {
    setCellUnderMouse(nullptr);
    QModelIndex selected;
    if (selectionModel_) {
        const QModelIndex current = selectionModel_->currentIndex();
        if (current.isValid() && selectionModel_->isSelected(current)) {
            selected = current;
        } else if (const auto indexes = selectionModel_->selectedIndexes(); !indexes.isEmpty()) {
            selected = indexes.back();
        }
    }
    setSelectedCell(cellOfRow(selected));
}

void HoverTracker::mouseExited() {
    if (!view_ || !cellUnderMouse_) return;
    if (cellUnderMouse_ != selectedCell_) setCellUnderMouse(nullptr);
}

void HoverTracker::updateAtPointer() {
    if (!view_ || !view_->isActiveWindow() || !view_->isVisible()) return;
    const QPoint point = view_->viewport()->mapFromGlobal(QCursor::pos());
    if (view_->viewport()->rect().contains(point)) updateCellUnderMouse(point);
}

bool HoverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (!view_) return false;
    if (watched == view_->viewport()) {
        switch (event->type()) {
            case QEvent::MouseMove:
                if (view_->isActiveWindow()) updateCellUnderMouse(static_cast<QMouseEvent*>(event)->position().toPoint());
                break;
            case QEvent::Leave: mouseExited(); break;
            default: break;
        }
    } else if (watched == view_ && event->type() == QEvent::WindowDeactivate) {
        mouseExited();
    }
    return false;
}

}  // namespace quorin::app
