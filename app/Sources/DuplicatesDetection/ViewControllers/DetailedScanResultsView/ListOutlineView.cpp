/*
 * Adds its own handling of keys, double clicks and scrolling to a tree view and keeps a hover
 * tracker in step with its selection model. A plain Space is resent to the selected row's cell,
 * and other keys pass through the navigation delegate before reaching the tree. A flag marks the
 * time a key spends in a cell, since an unhandled one climbs back to this same handler.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListOutlineView.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/HoverTracker.h"

namespace quorin::app {

ListOutlineView::ListOutlineView(QWidget* parent) : QTreeView(parent), hoverTracker_(new HoverTracker(*this)) {
    setAnimated(true);
    setExpandsOnDoubleClick(false);
}

void ListOutlineView::setSelectionModel(QItemSelectionModel* selectionModel) {
    // The base must take the model first, because the tracker reads it back from the view.
    QTreeView::setSelectionModel(selectionModel);
    hoverTracker_->trackSelectionModel();
}

void ListOutlineView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (isScrollingToVisibleAllowed_) QTreeView::scrollTo(index, hint);
}

QModelIndex ListOutlineView::selectedRow() const { return selectedRowOf(selectionModel()); }

void ListOutlineView::keyPressEvent(QKeyEvent* event) {
    if (routingToCell_) {
        // The cell let the key pass up to us: it is still handled.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && !event->modifiers()) {
        if (const QModelIndex row = selectedRow(); row.isValid()) {
            if (QWidget* cell = indexWidget(row)) {
                routingToCell_ = true;
                // The cell gets a copy, so whether it accepts or ignores the key does not touch
                // the original event.
                QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(), ushort(event->count()));
                QCoreApplication::sendEvent(cell, &copy);
                routingToCell_ = false;
            }
            // Accepted even when the row has no cell, so Space never falls through to the tree
            // while a row is selected.
            event->accept();
            return;
        }
        QTreeView::keyPressEvent(event);
        return;
    }
    // Null when no delegate is set, when it was destroyed, or when it does not adopt the
    // interface; the key then goes to the tree.
    if (auto* delegate = dynamic_cast<NavigatableTableViewDelegate*>(navigationDelegate_.data())) {
        if (delegate->handleKeyDownWithEvent(*event, *this)) {
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void ListOutlineView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler is not called, so the tree's own double-click signal and editing do not
    // start.
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    const QModelIndex row = index.siblingAtColumn(0);
    if (isExpanded(row)) {
        collapse(row);
    } else {
        expand(row);
    }
}

}  // namespace quorin::app
