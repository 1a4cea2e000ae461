/*
 * Draws nine concentric rings by using their strokes as a mask over a gradient, so the rings take
 * their colours from whatever part of the gradient lies beneath them. The constructor builds the
 * layer tree once; afterwards just scale, line width and placement change. Both setters store
 * their value and run the same layout pass, which combines the stored position and progress type,
 * so they can be called in either order.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"

#include "SpecificTools/UI/Controls/CommonAnimations.h"
#include "base/ui/ColorExtensions.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleParts.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

using layers::Layer;

// Diameters before scaling, smallest first. Each is about 1.2 times the one before: 265 gives 319,
// and 958 gives 1150.
const std::vector<double>& QNConcentricCirclesLayer::circleDiameters() {
    static const std::vector<double> diameters{265, 319, 384, 460, 553, 666, 796, 958, 1150};
    return diameters;
}

double QNConcentricCirclesLayer::circlesScaleForProgressType(std::int64_t type) {
    // Single precision on purpose: the rings and the radar must land on the very same scale.
    switch (type) {
        // A finishing type keeps the scale of its running type, so the rings stay still through
        // the closing animation. Widening 0.85f gives about 0.850000024, which does not equal the
        // double 0.85.
        case QNMainCircleProgressTypeEstimation:
        case QNMainCircleProgressTypeEstimationFinishing:
            return double(0.85f);
        case QNMainCircleProgressTypeScanning:
        case QNMainCircleProgressTypeScanningFinishing:
        case QNMainCircleProgressTypeCleaning:
            return double(0.924f);
        default:
            return 1.0;
    }
}

QNConcentricCirclesLayer::QNConcentricCirclesLayer(std::shared_ptr<layers::Animator> animator) : Layer(std::move(animator)) {
    setMasksToBounds(true);
    // The masked gradient covers the window and is still most of the time: drawn once, then reused.
    setShouldRasterize(true);
    layers::disableActionsForKeypathes(*this, {"frame", "bounds", "position"});

    container_ = std::make_shared<Layer>(this->animator());
    container_->setBounds(QRectF(0, 0, kContainerSide, kContainerSide));
    layers::disableActionsForKeypathes(*container_, mainCircleFixedGeometryKeys());
    for (double d : circleDiameters()) {
        auto ring = std::make_shared<layers::ShapeLayer>(this->animator());
        ring->setBounds(QRectF(0, 0, kContainerSide, kContainerSide));
        // No fill: a filled disc in the mask would let the gradient through across the whole
        // circle.
        ring->setFillColor(QColor());
        // Only the coverage counts in a mask.
        ring->setStrokeColor(colorWithDeviceRGBHex(0xBFBFBF));
        ring->setFillRule(layers::ShapeLayer::FillRule::EvenOdd);
        ring->setLineWidth(kLineWidth);
        QPainterPath circle;
        // Puts every circle's centre at half the side, whatever its diameter, so the rings stay
        // concentric under a common scale.
        const double origin = (kContainerSide - d) / 2;
        circle.addEllipse(QRectF(origin, origin, d, d));
        ring->setPath(circle);
        layers::disableActionsForKeypathes(*ring, mainCircleFixedGeometryKeys());
        layers::embedLayerCentered(*container_, ring);
        rings_.push_back(std::move(ring));
    }

    gradient_ = std::make_shared<layers::GradientLayer>(this->animator());
    gradient_->setColors({colorWithDeviceRGBHex(0x47485B), colorWithDeviceRGBHex(0xC3C5CD)});
    gradient_->setLocations({0.01, 0.99});
    gradient_->setOpacity(0.264);
    gradient_->setConstraintLayout(true);
    layers::disableActionsForKeypathes(*gradient_, mainCircleFixedGeometryKeys());
    // The container serves as the mask, so moving it slides the rings across the gradient while
    // the colours stay in place.
    gradient_->setMask(container_);
    layers::embedLayer(*this, gradient_);
}

void QNConcentricCirclesLayer::setCirclesPosition(std::int64_t position, bool animated) {
    position_ = position;
    updateLayoutAnimated(animated);
}

void QNConcentricCirclesLayer::setMainCircleProgressType(std::int64_t type, bool animated) {
    progressType_ = type;
    updateLayoutAnimated(animated);
}

void QNConcentricCirclesLayer::updateLayoutAnimated(bool animated) {
    double scale = 1.0, offset = 0, factor = 1.0;
    // The progress type and the centre multiplier count only in the regular position. Shifted left
    // uses fixed values, and any other position keeps the defaults: scale 1, centred.
    if (position_ == QNMainCirclePositionRegular) {
        scale = circlesScaleForProgressType(progressType_);
        factor = xCenterMultiplier_;
    } else if (position_ == QNMainCirclePositionShiftedLeft) {
        scale = 4.2;
        offset = -542;
    }
    // No ends: the spring runs from what shows now to the new model value, so an interrupted move
    // goes on from where it was.
    layers::SpringAnimation spring = scanLocationsAnimationForKeyPath("transform.scale");
    for (const auto& ring : rings_) {
        ring->setBounds(QRectF(0, 0, kContainerSide, kContainerSide));
        // The transform scales the stroke too, so the width is divided beforehand: at scale 4.2
        // the line is set to kLineWidth / 4.2 and shows at kLineWidth again.
        ring->setLineWidth(kLineWidth / scale);
        if (animated) ring->add(spring, "transformAnimation");
        ring->setTransform(layers::Transform3D::scale(scale, scale, scale));
    }
    layers::alignCenteredToLayer(*container_, layers::kSuperlayerName, QSizeF(offset, 0), QSizeF(factor, 1));
    if (animated) {
        // Reuses the same spring so that the move and the scaling keep the same timing. The key
        // path changes only after the loop, since the rings need the scale path.
        spring.keyPath = "position";
        container_->add(spring, "positionAnimation");
    }
}

}  // namespace quorin
