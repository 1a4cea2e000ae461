/*
 * Keeps the last transform given so that it can be read back, and applies it to the host's root
 * layer about its centre; the host is built unflipped.
 */
#include "SpecificTools/UI/Views/QNLayerHostingContainerView.h"

#include "platform/layers/LayerHelpers.h"

namespace quorin {

QNLayerHostingContainerView::QNLayerHostingContainerView(std::shared_ptr<layers::Animator> animator, QWidget* parent)
    : LayerHostWidget(std::move(animator), layers::HostFlipping::Unflipped, parent) {}

void QNLayerHostingContainerView::setLayerTransform(const layers::Transform3D& transform) {
    layerTransform_ = transform;
    layers::setTransformAnchoredToCenter(*rootLayer(), transform);
}

}  // namespace quorin
