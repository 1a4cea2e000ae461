/*
 * Moves a widget by animating the layer of a graphics effect installed on it, leaving the widget's
 * own geometry alone. A caller takes the layer from motionOf and then either jumps it with
 * placeBlock or runs it with springBlock, which itself starts with placeBlock so that old springs
 * are gone before new ones are added.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/ScanLocationBlockMotion.h"

#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "SpecificTools/UI/Controls/CommonAnimations.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin::scanlocationblocks {

layers::Layer& motionOf(QWidget& block, const std::shared_ptr<layers::Animator>& animator) {
    // The cast gives null for a missing effect and for one of another type; in the second case
    // setGraphicsEffect deletes the old effect. The animator matters only when an effect is made
    // here.
    auto* effect = dynamic_cast<layers::WidgetAnimationEffect*>(block.graphicsEffect());
    if (!effect) {
        effect = new layers::WidgetAnimationEffect(animator, layers::HostFlipping::Flipped, &block);
        block.setGraphicsEffect(effect);
    }
    return effect->motion();
}

void dropEffects(std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
        // Qt deletes the effect here, so a layer reference obtained earlier from motionOf must not
        // be used afterwards.
        if (widget) widget->setGraphicsEffect(nullptr);
    }
}

layers::Transform3D awayTransform(double shift) { return layers::Transform3D::scale(kAwayScale, kAwayScale, kAwayScale).translated(shift, 0); }

// Reads the presented value, not the model, so a block caught in mid-flight can start its next
// spring from where it is seen.
layers::Transform3D shownTransform(const layers::Layer& motion) {
    return motion.presentedView().get<layers::Transform3D>(layers::LayerProperty::Transform);
}

void placeBlock(layers::Layer& motion, const layers::Transform3D& to) {
    motion.removeAnimation(kScaleAnimationKey);
    motion.removeAnimation(kTranslationAnimationKey);
    motion.setTransform(to);
}

void springBlock(layers::Layer& motion, const layers::Transform3D& from, const layers::Transform3D& to, const std::function<void(bool)>& onStop) {
    placeBlock(motion, from);
    const std::pair<const char*, const char*> parts[] = {{"transform.scale", kScaleAnimationKey}, {"transform.translation", kTranslationAnimationKey}};
    std::vector<std::pair<layers::SpringAnimation, const char*>> springs;
    for (const auto& [keyPath, key] : parts) {
        auto spring = scanLocationsAnimationForKeyPath(keyPath);
        // Both springs read their start while the model is still at `from`, and their end only
        // after it has moved to `to`; hence the two loops. From awayTransform(300) to the
        // identity, the scale runs from 0.001 to 1.
        spring.from = motion.value(keyPath);
        spring.onStop = onStop;
        springs.emplace_back(std::move(spring), key);
    }
    motion.setTransform(to);
    for (auto& [spring, key] : springs) {
        spring.to = motion.value(spring.keyPath);
        motion.add(spring, key);
    }
}

}  // namespace quorin::scanlocationblocks
