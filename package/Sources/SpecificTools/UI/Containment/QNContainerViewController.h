#pragma once
// QNContainerViewController: shows one child's view at a time, filling its own view, and swaps it
// for another's plainly or by a cross-fade (0.25 s, scaled as the widget animations are; the fade
// steps on the animator's clock). During a swap both views are shown, the new one above; the
// completion runs once, in a later turn, when the swap is over, also for a plain swap.
//
// It records its current child for the containment segues: the page embedded first, then each
// segue's destination.

#include <functional>
#include <memory>

#include <QPointer>

#include "SpecificTools/UI/Containment/QNViewController.h"

namespace quorin::layers {
class Animator;
}

namespace quorin {

class BaseContainmentSegue;

enum class ContainerTransition { none = 0, crossfade = 1 };

class QNContainerViewController : public QNViewController {
    Q_OBJECT
public:
    static constexpr double kCrossfadeDuration = 0.25;

    explicit QNContainerViewController(std::shared_ptr<layers::Animator> animator, QObject* parent = nullptr);
    ~QNContainerViewController() override;

    // Adds the first page as the only child and shows it; it becomes the current child.
    void embed(QNViewController* page);
    QNViewController* currentChild() const { return current_; }
    // What preparing a containment segue does: the segue starts from the current child, and its
    // destination becomes the current one.
    void prepare(BaseContainmentSegue& segue);

    // `to` must be a child already.
    void transition(QNViewController* from, QNViewController* to, ContainerTransition transition, std::function<void()> completion);

private:
    void show(QNViewController& page);

    std::shared_ptr<layers::Animator> animator_;
    QPointer<QNViewController> current_;
};

}  // namespace quorin
