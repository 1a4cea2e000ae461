/*
 * Queues closures and runs them from the next paint or, while the view is hidden, from a turn
 * posted to the animator.
 */
#include "SpecificTools/UI/Views/QNLayerUpdatingView.h"

#include <QPointer>

#include "platform/layers/Animator.h"

namespace quorin {

QNLayerUpdatingView::QNLayerUpdatingView(std::shared_ptr<layers::Animator> animator, layers::HostFlipping flipping, QWidget* parent)
    : LayerHostWidget(std::move(animator), flipping, parent) {}

void QNLayerUpdatingView::enqueue(Closure closure) {
    closures_.push_back(std::move(closure));
    update();
    // At most one turn is pending: ten closures enqueued while hidden post once, and the turn
    // clears the flag when it runs.
    if (isVisible() || std::exchange(turnPosted_, true)) return;
    rootLayer()->animator()->post([view = QPointer<QNLayerUpdatingView>(this)] {
        if (!view) return;
        view->turnPosted_ = false;
        if (!view->isVisible()) view->runQueue();
    });
}

void QNLayerUpdatingView::runQueue() {
    // The queue is moved out first, so a closure that enqueues does not change the vector being
    // walked.
    auto closures = std::exchange(closures_, {});
    QPointer<QNLayerUpdatingView> self(this);
    for (auto& closure : closures) {
        if (!self) return;
        closure(*this, *rootLayer());
    }
}

void QNLayerUpdatingView::paintEvent(QPaintEvent* event) {
    runQueue();
    LayerHostWidget::paintEvent(event);
}

}  // namespace quorin
