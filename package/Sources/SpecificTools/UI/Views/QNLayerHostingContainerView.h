#pragma once
// QNLayerHostingContainerView: a view that shows a layer tree (its root's sublayers) and turns and
// scales it about the view's centre by a 3-D transform: the layer host keeps the root centred on
// the view whatever its size, and the transform is the root's. Changes show after the animator's
// next commit (at the latest when the view paints).

#include "platform/layers/Transform3D.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {

class QNLayerHostingContainerView : public layers::LayerHostWidget {
public:
    explicit QNLayerHostingContainerView(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);

    const layers::Transform3D& layerTransform() const { return layerTransform_; }
    void setLayerTransform(const layers::Transform3D& transform);

private:
    layers::Transform3D layerTransform_;
};

}  // namespace quorin
