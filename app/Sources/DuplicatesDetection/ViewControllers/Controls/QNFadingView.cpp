#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNFadingView.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>

namespace quorin {

QNFadingView::QNFadingView(QWidget* parent) : QWidget(parent), mask_(new QGraphicsOpacityEffect(this)) {
    mask_->setOpacity(1);
    setGraphicsEffect(mask_);
    updateMask();
}

void QNFadingView::updateMask() {
    // The gradient is in the view's own coordinates, so it is rebuilt for each new size.
    QLinearGradient gradient(0, height(), 0, 0);
    gradient.setColorAt(0, QColor(255, 255, 255, 255));
    gradient.setColorAt(1, QColor(255, 255, 255, 0));
    mask_->setOpacityMask(QBrush(gradient));
}

void QNFadingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

}  // namespace quorin
