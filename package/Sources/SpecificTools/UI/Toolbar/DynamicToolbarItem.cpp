/*
 * Keeps a toolbar item's size equal to its wrapped view's size hint. A layout request reaching the
 * container becomes needsSizeRecalc, which the item answers by reading the hint afresh and fixing
 * the container to it. setView runs the same step directly, so the size is right before any layout
 * request arrives.
 */
#include "SpecificTools/UI/Toolbar/DynamicToolbarItem.h"

#include <QEvent>

#include "Tools/UI/ViewExtensions.h"

namespace quorin {

void DynamicToolbarItemContainerView::setSubview(QWidget* view) {
    // Passing the view already shown must skip the deletion, which would otherwise destroy the
    // very view embedded below.
    if (subview_ && subview_ != view) {
        subview_->hide();
        subview_->deleteLater();
    }
    subview_ = view;
    embedView(*this, *view);
    view->show();
}

bool DynamicToolbarItemContainerView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A child's updateGeometry() arrives here as a layout request.
    if (event->type() == QEvent::LayoutRequest) emit needsSizeRecalc();
    return handled;
}

DynamicToolbarItem::DynamicToolbarItem(QObject* parent) : QWidgetAction(parent) {}

DynamicToolbarItem::~DynamicToolbarItem() = default;

void DynamicToolbarItem::setView(QWidget* view) {
    if (!view) return;
    if (!container_) {
        container_ = new DynamicToolbarItemContainerView;
        // Connected with the item as context: the notices stop when either goes.
        connect(container_, &DynamicToolbarItemContainerView::needsSizeRecalc, this, &DynamicToolbarItem::sizeNeedsRecalc);
        setDefaultWidget(container_);
    }
    container_->setSubview(view);
    sizeNeedsRecalc();
}

void DynamicToolbarItem::sizeNeedsRecalc() {
    if (!container_ || !container_->subview()) return;
    const QSize fitting = container_->subview()->sizeHint();
    minSize_ = fitting;
    maxSize_ = fitting;
    container_->setFixedSize(fitting);
}

}  // namespace quorin
