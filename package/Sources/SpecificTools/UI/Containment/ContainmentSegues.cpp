/*
 * Turns a segue's source and destination into calls on view controllers: a page change inserts,
 * transitions and then removes the old page, and a dismissal is one call on the presenter.
 */
#include "SpecificTools/UI/Containment/ContainmentSegues.h"

namespace quorin {

BaseContainmentSegue::BaseContainmentSegue(QString identifier, QNViewController* source, QNViewController* destination)
    : identifier_(std::move(identifier)), source_(source), destination_(destination) {}

void BaseContainmentSegue::perform() {
    auto* container = qobject_cast<QNContainerViewController*>(source_.data());
    if (!container || !destination_ || !currentViewController) return;
    // The transition needs the destination to be a child already. Index 1 leaves the old page at
    // 0, the index the completion removes.
    container->insertChildViewController(destination_, 1);
    // The completion runs in a later turn, when the container may be gone, so it holds a guarded
    // pointer.
    QPointer<QNContainerViewController> keep(container);
    container->transition(currentViewController, destination_, animationOptions, [keep] {
        if (keep) keep->removeChildViewController(0);
    });
}

void CrossfadeContainmentSegue::perform() {
    animationOptions = ContainerTransition::crossfade;
    BaseContainmentSegue::perform();
}

BaseDismissalSegue::BaseDismissalSegue(QString identifier, QNViewController* source, QNViewController* destination)
    : identifier_(std::move(identifier)), source_(source), destination_(destination) {}

void BaseDismissalSegue::perform() {
    if (source_ && destination_) destination_->dismissViewController(source_);
}

}  // namespace quorin
