#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNLayerSpring.h"

#include "SpecificTools/UI/Controls/CommonAnimations.h"

namespace quorin {

void applySpringByPosition(layers::Layer& layer, QPointF position, double damping, double stiffness, std::string key) {
    layers::SpringAnimation spring("position");
    spring.damping = damping;
    spring.stiffness = stiffness;
    spring.duration = settlingDurationSafe(spring, kPositionSpringBackupSeconds);
    // Added before the model moves: it starts from the position shown now and ends at the model's.
    layer.add(spring, std::move(key));
    layer.setPosition(position);
}

}  // namespace quorin
