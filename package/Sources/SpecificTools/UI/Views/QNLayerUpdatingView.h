#pragma once
// QNLayerUpdatingView: a layer host that collects layer work as closures and runs them, in the
// order they came, just before its next paint draws the tree, so code may ask for layer changes at
// any time and they are drawn together. While the view is not shown there is no paint: the queue
// then runs in the next turn of the animator's executor. A closure that enqueues another during a
// pass has it run in the next pass.

#include <functional>
#include <vector>

#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {

class QNLayerUpdatingView : public layers::LayerHostWidget {
public:
    using Closure = std::function<void(QNLayerUpdatingView& view, layers::Layer& layer)>;

    explicit QNLayerUpdatingView(std::shared_ptr<layers::Animator> animator,
                                 layers::HostFlipping flipping = layers::HostFlipping::Flipped, QWidget* parent = nullptr);

    void enqueue(Closure closure);
    std::size_t pendingClosureCount() const { return closures_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void runQueue();

    std::vector<Closure> closures_;
    bool turnPosted_ = false;
};

}  // namespace quorin
