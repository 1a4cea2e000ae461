// Constraint placement of sublayers: each axis of a constrained sublayer takes its size and then
// its place from the constraints on that axis, in that order of preference (an explicit size, two
// edges, an edge and the middle), keeping its current size or place where the constraints leave
// it open. Siblings named as sources are placed first; a cycle leaves the rest of it unplaced.

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "platform/layers/Layer.h"

namespace quorin::layers {

Constraint Constraint::topInset(std::string sourceName, double inset) {
    Constraint c;
    c.sourceName = std::move(sourceName);
    c.offset = inset;
    c.visualEdge = VisualEdge::Top;
    return c;
}

Constraint Constraint::bottomInset(std::string sourceName, double inset) {
    Constraint c = topInset(std::move(sourceName), inset);
    c.visualEdge = VisualEdge::Bottom;
    return c;
}

Constraint Constraint::resolved(bool flipped) const {
    if (visualEdge == VisualEdge::None) return *this;
    Constraint c = *this;
    // The top edge is min Y where y grows downwards, max Y where it grows upwards.
    const bool atMinY = (visualEdge == VisualEdge::Top) == flipped;
    c.attribute = c.sourceAttribute = atMinY ? ConstraintAttribute::MinY : ConstraintAttribute::MaxY;
    c.scale = 1;
    c.offset = atMinY ? offset : -offset;
    c.visualEdge = VisualEdge::None;
    return c;
}

void Layer::setConstraintLayout(bool enabled) {
    if (constraintLayout_ == enabled) return;
    constraintLayout_ = enabled;
    needsLayout_ = enabled;
    noteChanged();
}

void Layer::addConstraint(Constraint constraint) {
    constraints_.push_back(std::move(constraint));
    if (superlayer_) superlayer_->setNeedsLayout();
    if (maskOwner_) maskOwner_->setNeedsLayout();
    noteChanged();
}

void Layer::setConstraints(std::vector<Constraint> constraints) {
    constraints_ = std::move(constraints);
    if (superlayer_) superlayer_->setNeedsLayout();
    if (maskOwner_) maskOwner_->setNeedsLayout();
    noteChanged();
}

void Layer::setNeedsLayout() {
    needsLayout_ = true;
    noteChanged();
}

void Layer::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        if (constraintLayout_) layoutSublayersByConstraints();
    }
    for (const auto& sublayer : sublayers_) sublayer->layoutIfNeeded();
    if (mask_) mask_->layoutIfNeeded();
}

namespace {

double attributeOf(const QRectF& frame, ConstraintAttribute attribute) {
    switch (attribute) {
        case ConstraintAttribute::MinX: return frame.left();
        case ConstraintAttribute::MidX: return frame.center().x();
        case ConstraintAttribute::MaxX: return frame.right();
        case ConstraintAttribute::Width: return frame.width();
        case ConstraintAttribute::MinY: return frame.top();
        case ConstraintAttribute::MidY: return frame.center().y();
        case ConstraintAttribute::MaxY: return frame.bottom();
        case ConstraintAttribute::Height: return frame.height();
    }
    return 0;
}

// One axis: [min, mid, max, size] as the constraints give them.
using AxisValues = std::array<std::optional<double>, 4>;

void placeAxis(const AxisValues& v, double& origin, double& size) {
    const auto &min = v[0], &mid = v[1], &max = v[2], &extent = v[3];
    if (extent) {
        size = *extent;
    } else if (min && max) {
        size = *max - *min;
    } else if (min && mid) {
        size = 2 * (*mid - *min);
    } else if (mid && max) {
        size = 2 * (*max - *mid);
    }
    size = std::max(size, 0.0);
    if (min) {
        origin = *min;
    } else if (max) {
        origin = *max - size;
    } else if (mid) {
        origin = *mid - size / 2;
    }
}

}  // namespace

void Layer::layoutSublayersByConstraints() {
    inLayout_ = true;
    const bool flipped = isTreeFlipped();
    const QRectF own = bounds();
    std::vector<const Layer*> placed, placing;
    // Places `layer` after the siblings it reads; inside a cycle the sibling reached again keeps
    // the frame it has.
    std::function<void(Layer&)> place = [&](Layer& layer) {
        if (std::find(placed.begin(), placed.end(), &layer) != placed.end()) return;
        if (std::find(placing.begin(), placing.end(), &layer) != placing.end()) return;
        placing.push_back(&layer);
        AxisValues x, y;
        for (const Constraint& raw : layer.constraints_) {
            const Constraint c = raw.resolved(flipped);
            QRectF source;
            if (c.sourceName == kSuperlayerName) {
                source = own;
            } else {
                auto sibling = sublayerNamed(c.sourceName);
                if (!sibling || sibling.get() == &layer) continue;
                place(*sibling);
                source = sibling->frame();
            }
            const double value = attributeOf(source, c.sourceAttribute) * c.scale + c.offset;
            const int attribute = int(c.attribute);
            AxisValues& axis = attribute < 4 ? x : y;
            axis[std::size_t(attribute % 4)] = value;
        }
        if (!layer.constraints_.empty()) {
            const QRectF current = layer.frame();
            double left = current.x(), width = current.width(), top = current.y(), height = current.height();
            placeAxis(x, left, width);
            placeAxis(y, top, height);
            layer.setFrame(QRectF(left, top, width, height));
        }
        placing.pop_back();
        placed.push_back(&layer);
    };
    for (const auto& sublayer : sublayers_) place(*sublayer);
    // A mask lies in this layer's coordinates: its "superlayer" is this layer.
    if (mask_) place(*mask_);
    inLayout_ = false;
}

}  // namespace quorin::layers
