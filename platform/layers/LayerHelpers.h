#pragma once
// Placement and anchoring helpers on layers, and the one way to animate a model change.
//
// Placement names layers: a sibling by its name, or the parent as "superlayer". Insets are
// visual: top is the edge on top on screen, in flipped and unflipped trees alike.

#include <string>
#include <string_view>
#include <vector>

#include "platform/layers/Layer.h"

namespace quorin::layers {

// Gives `receiver` constraint layout, adds `layer` as its sublayer (unless it is one) and pins the
// layer's four edges to the receiver's, inside the insets.
void embedLayer(Layer& receiver, const LayerPtr& layer, EdgeInsets insets = {});
// The same, but only the layer's middle is pinned to the receiver's middle plus `offset`; the layer
// keeps its own size.
void embedLayerCentered(Layer& receiver, const LayerPtr& layer, QSizeF offset = QSizeF(0, 0));
// Gives the receiver's superlayer constraint layout and pins the receiver's edges to the sibling
// named `name`, inside the insets.
void alignWithLayer(Layer& receiver, const std::string& name, EdgeInsets insets = {});
// Replaces the receiver's constraints by two: its middle at the named layer's middle × scale +
// offset (per axis). Also gives the superlayer constraint layout, so every form places the layer.
void alignCenteredToLayer(Layer& receiver, const std::string& name, QSizeF offset = QSizeF(0, 0), QSizeF scale = {1, 1});
// Adds the four edge constraints to the named layer, inside the insets.
void addAligningConstraintsToLayer(Layer& receiver, const std::string& name, EdgeInsets insets);
void addSublayerIfNeeded(Layer& receiver, const LayerPtr& layer);
void setupLayoutConstraintManagerIfNeeded(Layer& receiver);
void setupSuperlayerConstraintManagerIfNeeded(Layer& receiver);

// Changes of these key paths made with setAnimated do not animate (replaces the earlier list).
void disableActionsForKeypathes(Layer& layer, std::vector<std::string> keyPaths);

// Moves the anchor point to `unitPoint` and the position with it, so the layer stays where it is
// on screen (its transform included); later rotations and scalings turn about the new anchor.
void setAnchorPointAndKeepPosition(Layer& layer, QPointF unitPoint);
// Moves the anchor to the middle (as above) unless it is there already.
void centerLayerAnchor(Layer& layer);
void setTransformAnchoredToCenter(Layer& layer, const Transform3D& transform);

// Sets the model value and, unless the transaction disables actions or the layer disabled them
// for the key path, animates from the value shown before over the transaction's animation duration
// (0.25 s) on the curve (0.25, 0.1, 0.25, 1.0), under the key path as key. False when the layer
// has no such key path or the value is of another kind (nothing changes then).
bool setAnimated(Layer& layer, std::string_view keyPath, const Value& value);

}  // namespace quorin::layers
