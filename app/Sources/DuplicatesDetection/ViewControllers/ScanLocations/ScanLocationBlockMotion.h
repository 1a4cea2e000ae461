#pragma once
// How the two location screens fly their blocks in and out: each block is drawn through a motion
// effect of its own, shrunk to nothing and moved sideways when away, and springs its scale and its
// translation between there and its place (the scan-locations spring). Qt draws no graphics
// effect inside another one, so a screen drops its blocks' effects before its view moves as a whole
// and its view's effect before the blocks move. Main thread.

#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/layers/Layer.h"
#include "platform/layers/Transform3D.h"

class QWidget;

namespace quorin::scanlocationblocks {

inline constexpr double kAwayScale = 0.001;
inline constexpr const char* kScaleAnimationKey = "transformScaleAnimation";
inline constexpr const char* kTranslationAnimationKey = "transformTranslationAnimation";

// The block's motion layer; the effect is made on first use.
layers::Layer& motionOf(QWidget& block, const std::shared_ptr<layers::Animator>& animator);
void dropEffects(std::initializer_list<QWidget*> widgets);
// Shrunk to nothing (in depth too, so the uniform scale reads as that), then moved by `shift` on x.
layers::Transform3D awayTransform(double shift);
layers::Transform3D shownTransform(const layers::Layer& motion);
// Puts the block's model at `to` and springs scale and translation there from `from`; `onStop`
// (may be empty) hears each spring stop.
void springBlock(layers::Layer& motion, const layers::Transform3D& from, const layers::Transform3D& to, const std::function<void(bool)>& onStop);
// Puts the block at `to` at once, dropping any spring under way.
void placeBlock(layers::Layer& motion, const layers::Transform3D& to);

}  // namespace quorin::scanlocationblocks
