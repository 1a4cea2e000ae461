/*
 * Swaps the visible page of a container and reports when the swap is over. The first page comes in
 * through embed; later ones are recorded by prepare, inserted by the segue and shown by
 * transition. Both the plain and the fading path end in the same finish step, which hides the old
 * view before calling the completion.
 */
#include "SpecificTools/UI/Containment/QNContainerViewController.h"

#include <QWidget>

#include "SpecificTools/UI/Containment/ContainmentSegues.h"
#include "SpecificTools/UI/Controls/AnimationDurations.h"
#include "Tools/UI/ViewExtensions.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerAnimations.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {

QNContainerViewController::QNContainerViewController(std::shared_ptr<layers::Animator> animator, QObject* parent)
    : QNViewController(parent), animator_(std::move(animator)) {}

QNContainerViewController::~QNContainerViewController() = default;

void QNContainerViewController::show(QNViewController& page) {
    QWidget* pageView = page.view();
    // A view already inside the container is not embedded again, only raised and shown.
    if (pageView->parentWidget() != view()) embedView(*view(), *pageView);
    pageView->raise();
    pageView->show();
}

void QNContainerViewController::embed(QNViewController* page) {
    if (!page) return;
    addChildViewController(page);
    show(*page);
    current_ = page;
}

void QNContainerViewController::prepare(BaseContainmentSegue& segue) {
    // The segue must take the old child before current_ is overwritten, and perform() does nothing
    // without it, so prepare comes first.
    segue.currentViewController = current_;
    current_ = segue.destination();
}

void QNContainerViewController::transition(QNViewController* from, QNViewController* to, ContainerTransition transition,
                                           std::function<void()> completion) {
    if (!to) return;
    show(*to);
    // Asking for view() would create one, so a page that never loaded its view is left alone.
    QPointer<QWidget> fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    QPointer<QWidget> toView = to->view();
    const double duration = transition == ContainerTransition::crossfade ? scaledAnimationDuration(kCrossfadeDuration, view()) : 0;
    // A widget holds one graphics effect at a time, so a view that already has one makes the swap
    // plain, as does a zero duration.
    const bool fades = duration > 0 && !toView->graphicsEffect() && (!fromView || !fromView->graphicsEffect());
    // The views are held by guarded pointers because either may be deleted before the swap ends.
    auto finish = [fromView, toView, completion = std::move(completion)] {
        if (toView) toView->setGraphicsEffect(nullptr);
        if (fromView) {
            fromView->setGraphicsEffect(nullptr);
            fromView->hide();
        }
        if (completion) completion();
    };
    if (!fades) {
        animator_->post(std::move(finish));
        return;
    }
    auto fade = [this, duration](QWidget& widget, double fromOpacity, double toOpacity) {
        // The widget takes ownership of the effect, so clearing it in finish also deletes it.
        auto* effect = new layers::WidgetAnimationEffect(animator_, layers::HostFlipping::Flipped, &widget);
        widget.setGraphicsEffect(effect);
        effect->motion().setOpacity(fromOpacity);
        layers::fadeOpacity(effect->motion(), "crossfade", toOpacity, duration);
    };
    animator_->begin();
    animator_->setCompletion(std::move(finish));
    fade(*toView, 0, 1);
    if (fromView) fade(*fromView, 1, 0);
    animator_->commit();
}

}  // namespace quorin
