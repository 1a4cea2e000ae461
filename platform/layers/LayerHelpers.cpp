/*
 * Turns placement requests into constraints, moves anchor points without moving what is drawn, and
 * pairs a model change with a matching animation. The placing functions switch on constraint
 * layout in the layer that does the placing and add constraints to the placed one; positions are
 * worked out later, at layout. The anchoring and animating functions read the layer's current
 * values before they set new ones.
 */
#include "platform/layers/LayerHelpers.h"

#include "platform/layers/Animator.h"
#include "platform/layers/detail/Geometry.h"

namespace quorin::layers {

namespace {

// One constraint that ties an attribute to the same attribute of the named layer: the source's
// value times scale, plus offset.
Constraint pin(ConstraintAttribute attribute, const std::string& name, double offset, double scale = 1) {
    Constraint c;
    c.attribute = c.sourceAttribute = attribute;
    c.sourceName = name;
    c.offset = offset;
    c.scale = scale;
    return c;
}

}  // namespace

void addSublayerIfNeeded(Layer& receiver, const LayerPtr& layer) {
    if (layer && layer->superlayer() != &receiver) receiver.addSublayer(layer);
}

void setupLayoutConstraintManagerIfNeeded(Layer& receiver) { receiver.setConstraintLayout(true); }

void setupSuperlayerConstraintManagerIfNeeded(Layer& receiver) {
    if (Layer* parent = receiver.superlayer()) parent->setConstraintLayout(true);
    // A mask is placed in its owner's coordinates, by its owner.
    if (Layer* owner = receiver.maskOwner()) owner->setConstraintLayout(true);
}

void addAligningConstraintsToLayer(Layer& receiver, const std::string& name, EdgeInsets insets) {
    receiver.addConstraint(pin(ConstraintAttribute::MinX, name, insets.left));
    // Offsets grow with x, so the right inset is negated: against an edge at 200, an inset of 20
    // puts this edge at 180.
    receiver.addConstraint(pin(ConstraintAttribute::MaxX, name, -insets.right));
    receiver.addConstraint(Constraint::bottomInset(name, insets.bottom));
    receiver.addConstraint(Constraint::topInset(name, insets.top));
}

void embedLayer(Layer& receiver, const LayerPtr& layer, EdgeInsets insets) {
    setupLayoutConstraintManagerIfNeeded(receiver);
    addSublayerIfNeeded(receiver, layer);
    addAligningConstraintsToLayer(*layer, kSuperlayerName, insets);
}

void embedLayerCentered(Layer& receiver, const LayerPtr& layer, QSizeF offset) {
    setupLayoutConstraintManagerIfNeeded(receiver);
    addSublayerIfNeeded(receiver, layer);
    layer->addConstraint(pin(ConstraintAttribute::MidX, kSuperlayerName, offset.width()));
    layer->addConstraint(pin(ConstraintAttribute::MidY, kSuperlayerName, offset.height()));
}

void alignWithLayer(Layer& receiver, const std::string& name, EdgeInsets insets) {
    setupSuperlayerConstraintManagerIfNeeded(receiver);
    addAligningConstraintsToLayer(receiver, name, insets);
}

void alignCenteredToLayer(Layer& receiver, const std::string& name, QSizeF offset, QSizeF scale) {
    setupSuperlayerConstraintManagerIfNeeded(receiver);
    receiver.setConstraints({pin(ConstraintAttribute::MidX, name, offset.width(), scale.width()),
                             pin(ConstraintAttribute::MidY, name, offset.height(), scale.height())});
}

void disableActionsForKeypathes(Layer& layer, std::vector<std::string> keyPaths) { layer.setDisabledActions(std::move(keyPaths)); }

void setAnchorPointAndKeepPosition(Layer& layer, QPointF p) {
    const QRectF b = layer.bounds();
    const QPointF anchor = layer.anchorPoint();
    const QPointF n(b.width() * p.x(), b.height() * p.y());
    const QPointF o(b.width() * anchor.x(), b.height() * anchor.y());
    const QTransform affine = detail::toQTransform(layer.transform());
    const QPointF tn = affine.map(n), to = affine.map(o);
    const QPointF position = layer.position();
    // The position shifts by the transformed distance between the two anchors; a translation in
    // the transform cancels out. With bounds of 100 × 50, no transform and position (200, 100),
    // going from (0.5, 0.5) to (0, 0) gives (150, 75).
    layer.setPosition(QPointF(position.x() - to.x() + tn.x(), position.y() - to.y() + tn.y()));
    layer.setAnchorPoint(p);
}

void centerLayerAnchor(Layer& layer) {
    if (layer.anchorPoint() != QPointF(0.5, 0.5)) setAnchorPointAndKeepPosition(layer, QPointF(0.5, 0.5));
}

void setTransformAnchoredToCenter(Layer& layer, const Transform3D& transform) {
    centerLayerAnchor(layer);
    layer.setTransform(transform);
}

bool setAnimated(Layer& layer, std::string_view keyPath, const Value& value) {
    // Taken before setValue, and from what is shown rather than the model, so a change made in
    // mid-animation carries on from there without a jump.
    const auto before = layer.presentedValue(keyPath);
    if (!before || !layer.setValue(keyPath, value)) return false;
    Animator& animator = *layer.animator();
    // The model value is already set here, so leaving without an animation still counts as
    // success.
    if (animator.disableActions() || layer.actionsDisabled(keyPath) || !layer.isAnimatableKeyPath(keyPath)) return true;
    BasicAnimation animation{std::string(keyPath)};
    animation.from = *before;
    animation.duration = animator.animationDuration();
    animation.timingFunction = CubicBezier::defaultCurve();
    layer.add(animation, std::string(keyPath));
    return true;
}

}  // namespace quorin::layers
