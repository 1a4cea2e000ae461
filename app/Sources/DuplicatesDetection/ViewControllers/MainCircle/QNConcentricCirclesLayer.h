#pragma once
// QNConcentricCirclesLayer: the nine thin rings behind the main circle, fading from a dark bottom
// to a light top. They are shape layers in a 200 × 200 container that masks a gradient filling this
// layer, each ring drawn beyond the container (265 to 1150 points across), so only this layer's
// bounds clip them. The rings follow the main circle's position, grow large when it moves left for
// the locations list, and contract a little while an operation runs so the radar's dots fall on
// them. Their drawn line stays 2 points wide at every scale. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributeTypes.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"

namespace quorin {

class QNConcentricCirclesLayer : public layers::Layer {
public:
    static constexpr double kContainerSide = 200;
    static constexpr double kLineWidth = 2;

    // 265, 319, 384, 460, 553, 666, 796, 958, 1150 points, smallest first.
    static const std::vector<double>& circleDiameters();
    // 0.85 while estimating, 0.924 while scanning or cleaning, else 1.0, in single precision.
    static double circlesScaleForProgressType(std::int64_t type);

    explicit QNConcentricCirclesLayer(std::shared_ptr<layers::Animator> animator);

    std::int64_t circlePosition() const { return position_; }
    std::int64_t circleProgressType() const { return progressType_; }
    double mainCircleXCenterMultiplier() const { return xCenterMultiplier_; }

    void setCirclesPosition(std::int64_t position, bool animated);
    void setMainCircleProgressType(std::int64_t type, bool animated);
    // Kept for the next layout.
    void setMainCircleXCenterMultiplier(double multiplier) { xCenterMultiplier_ = multiplier; }
    // Scale and centre from the position (and, in Regular, the progress type and multiplier);
    // animated with the common spring, else at once.
    void updateLayoutAnimated(bool animated);

    const std::shared_ptr<layers::GradientLayer>& gradientLayer() const { return gradient_; }
    const std::shared_ptr<layers::Layer>& maskLayer() const { return container_; }
    const std::vector<std::shared_ptr<layers::ShapeLayer>>& rings() const { return rings_; }

private:
    std::int64_t position_ = QNMainCirclePositionCenter;
    std::int64_t progressType_ = QNMainCircleProgressTypeNone;
    double xCenterMultiplier_ = 0;
    std::shared_ptr<layers::GradientLayer> gradient_;
    std::shared_ptr<layers::Layer> container_;
    std::vector<std::shared_ptr<layers::ShapeLayer>> rings_;
};

}  // namespace quorin
