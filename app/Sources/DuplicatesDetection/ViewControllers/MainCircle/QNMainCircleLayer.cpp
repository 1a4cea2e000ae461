/*
 * Builds the disc from four layers that share one coordinate space and keeps them in step. The
 * constructor makes the parts once; later calls change only their properties. setBounds lays out
 * the parts for a new size and rebuilds the paths that depend on it, while the fill, shadow and
 * border setters change looks and leave the geometry alone. Fill and shadow type meet in
 * shadowLayer_, whose offset and radius both of them set. addAnimation spreads a size animation
 * over the parts but does not set the model bounds, which stays the caller's task.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleLayer.h"

#include "base/ui/ColorExtensions.h"
#include "platform/layers/Animator.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleParts.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

using layers::Layer;

namespace {

// The hex value carries only the colour, so the alpha comes separately, from 0 for clear to 1 for
// opaque.
QColor withAlpha(std::uint32_t rgb, double alpha) {
    QColor color = colorWithDeviceRGBHex(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

// In square bounds this is a circle, which agrees with a corner radius of half the width.
QPainterPath ellipseIn(const QRectF& bounds) {
    QPainterPath path;
    path.addEllipse(bounds);
    return path;
}

}  // namespace

std::shared_ptr<layers::GradientLayer> makeMainCircleGradientLayer(std::shared_ptr<layers::Animator> animator) {
    auto gradient = std::make_shared<layers::GradientLayer>(std::move(animator));
    gradient->setColors({colorWithDeviceRGBHex(0xDADEE3), Qt::white});
    gradient->setLocations({0, 1});
    gradient->setShadowColor(withAlpha(0x4B4462, 0.62));
    // The border is on in a fresh gradient; QNMainCircleLayer's constructor turns it off at its
    // end through setBordered.
    gradient->setShadowOpacity(1.0);
    gradient->setShadowRadius(2);
    gradient->setShadowOffset(QSizeF(0, -1));
    return gradient;
}

std::shared_ptr<QNMainCircleLayer> QNMainCircleLayer::layer(std::shared_ptr<layers::Animator> animator) {
    return std::make_shared<QNMainCircleLayer>(std::move(animator));
}

QNMainCircleLayer::QNMainCircleLayer(std::shared_ptr<layers::Animator> animator) : Layer(std::move(animator)) {
    // Its shadows and clipped parts are costly to draw, at 6.3 times most of all, and still between
    // the circle's moves.
    setShouldRasterize(true);
    gradientLayer_ = makeMainCircleGradientLayer(this->animator());
    layers::disableActionsForKeypathes(*gradientLayer_, mainCircleFixedGeometryKeys());
    // With the anchor in the corner, a layer's position is the place of that corner, so setBounds
    // can use the disc's top left without adding half the size.
    gradientLayer_->setAnchorPoint(QPointF(0, 0));
    addSublayer(gradientLayer_);

    shadowLayer_ = std::make_shared<Layer>(this->animator());
    layers::disableActionsForKeypathes(*shadowLayer_, mainCircleFixedGeometryKeys());
    shadowLayer_->setAnchorPoint(QPointF(0, 0));
    // Hidden under the gradient disc: only its shadow shows.
    shadowLayer_->setBackgroundColor(colorWithDeviceRGBHex(0x8E8E93));
    shadowLayer_->setShadowColor(withAlpha(0x645D7A, 0.39));
    shadowLayer_->setShadowOpacity(1.0);
    // Index 0 puts it behind the gradient disc, which was added first.
    insertSublayer(shadowLayer_, 0);

    container_ = std::make_shared<Layer>(this->animator());
    container_->setAnchorPoint(QPointF(0, 0));
    // With the corner radius from setBounds this cuts the children to the disc. The inner shadow's
    // frame also fills the corners of the square, which would otherwise show.
    container_->setMasksToBounds(true);

    innerShadowLayer_ = std::make_shared<layers::ShapeLayer>(this->animator());
    innerShadowLayer_->setAnchorPoint(QPointF(0, 0));
    innerShadowLayer_->setFillColor(colorWithDeviceRGBHex(0x91919A));
    innerShadowLayer_->setFillRule(layers::ShapeLayer::FillRule::EvenOdd);
    // Only a starting shape: setBounds replaces it with one of growth 1.0.
    innerShadowLayer_->setPath(innerShadowPath(bounds(), 0.5));
    innerShadowLayer_->setShadowOpacity(0.2);
    innerShadowLayer_->setShadowOffset(QSizeF(0, -2));
    innerShadowLayer_->setShadowRadius(2);
    innerShadowLayer_->setMasksToBounds(true);
    innerShadowLayer_->setHidden(true);
    container_->addSublayer(innerShadowLayer_);
    addSublayer(container_);

    // The setters come last because they reach into the shadow, gradient and inner shadow layers,
    // which must exist by then.
    setBackgroundType(QNMainCircleBackgroundTypeLight);
    setShadowType(QNMainCircleShadowTypeNormal);
    // The flag and the look agree from the start: no border until one is asked for.
    setBordered(false);
}

// Under the odd-even rule the ellipse inside the rectangle becomes a hole. For a disc of 0 to 100
// and growth 1 the frame runs from -10 to 110 and the hole from -1 to 101, so the frame's own edge
// stays just outside the disc and only its shadow falls inside.
QPainterPath QNMainCircleLayer::innerShadowPath(const QRectF& bounds, double growth) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(bounds.adjusted(-10, -10, 10, 10));
    path.addEllipse(bounds.adjusted(-growth, -growth, growth, growth));
    return path;
}

void QNMainCircleLayer::setBounds(const QRectF& b) {
    Layer::setBounds(b);
    const double radius = roundsCorners_ ? b.width() * 0.5 : 0;
    for (Layer* part : {shadowLayer_.get(), static_cast<Layer*>(gradientLayer_.get()), container_.get()}) {
        part->setBounds(b);
        // Position and bounds origin are the same point, so a coordinate means the same in the
        // part and in this layer, also when the bounds do not start at zero.
        part->setPosition(b.topLeft());
        part->setCornerRadius(radius);
    }
    // Given the disc's bounds, so that its clip leaves the shadow along the inside of the edge.
    innerShadowLayer_->setBounds(b);
    innerShadowLayer_->setPosition(b.topLeft());
    innerShadowLayer_->setPath(innerShadowPath(b));
    const QPainterPath disc = ellipseIn(b);
    // The shadows are cast from these paths, so they have to be renewed with every size, or they
    // would keep the old disc's outline.
    shadowLayer_->setShadowPath(disc);
    gradientLayer_->setShadowPath(disc);
}

void QNMainCircleLayer::setBackgroundType(std::int64_t type) {
    backgroundType_ = type;
    switch (type) {
        case QNMainCircleBackgroundTypeLight:
            gradientLayer_->setColors({colorWithDeviceRGBHex(0xDADEE3), Qt::white});
            break;
        case QNMainCircleBackgroundTypeDark:
            gradientLayer_->setColors({colorWithDeviceRGBHex(0x727280), colorWithDeviceRGBHex(0x9A9AA3)});
            break;
        case QNMainCircleBackgroundTypePale:
            gradientLayer_->setColors({colorWithDeviceRGBHex(0xE4E7EB), Qt::white});
            break;
        default:
            break;
    }
    // Computed from the type and not from the colours, so an unknown type counts as not dark: the
    // inner shadow hides and the drop shadow returns.
    const bool dark = type == QNMainCircleBackgroundTypeDark;
    innerShadowLayer_->setHidden(!dark);
    if (dark) {
        // The dark disc sits in the surface: no drop shadow.
        shadowLayer_->setShadowOffset(QSizeF(0, 0));
        shadowLayer_->setShadowRadius(0);
    } else {
        // Dark overwrote the offset and radius but not shadowType_, so the chosen shadow can be
        // restored from there.
        applyShadowType();
    }
}

void QNMainCircleLayer::setShadowType(std::int64_t type) {
    shadowType_ = type;
    applyShadowType();
}

void QNMainCircleLayer::applyShadowType() {
    struct Shadow {
        QSizeF offset;
        double radius;
    };
    // Indexed by QNMainCircleShadowType, so the order of rows must follow the enum. Raised, 2,
    // gives an offset of 3 points down and a radius of 3.
    static constexpr Shadow kShadows[] = {{{0, -2}, 2}, {{0, -10}, 20}, {{0, -3}, 3}};
    // Guards the table index; the last applied shadow stays.
    if (shadowType_ < 0 || shadowType_ > 2) return;
    const Shadow& shadow = kShadows[shadowType_];
    shadowLayer_->setShadowOffset(shadow.offset);
    shadowLayer_->setShadowRadius(shadow.radius);
}

// Only the opacity switches, so the border's colour, radius and offset survive being turned off.
void QNMainCircleLayer::setBordered(bool bordered) {
    bordered_ = bordered;
    gradientLayer_->setShadowOpacity(bordered ? 1.0 : 0.0);
}

bool QNMainCircleLayer::addAnimation(const layers::Animation& animation, const std::string& key) {
    auto* property = dynamic_cast<const layers::PropertyAnimation*>(&animation);
    if (property && property->keyPath == "bounds") {
        for (Layer* part : {shadowLayer_.get(), static_cast<Layer*>(gradientLayer_.get()), container_.get(),
                            static_cast<Layer*>(innerShadowLayer_.get())}) {
            part->add(animation, key);
        }
        // A copy, because the key path and the ends are rewritten while the caller's animation
        // must still run unchanged on this layer below.
        auto asPath = animation.clone();
        auto& pathAnimation = static_cast<layers::PropertyAnimation&>(*asPath);
        pathAnimation.keyPath = "path";
        if (auto* basic = dynamic_cast<layers::BasicAnimation*>(&pathAnimation)) {
            // Rectangles of the disc stand for the inner shadow's shapes around them; an absent end
            // reads the shown or the model path.
            auto toPath = [](std::optional<layers::Value>& value) {
                if (!value) return;
                if (auto* rect = std::get_if<QRectF>(&*value)) {
                    value = innerShadowPath(*rect);
                } else {
                    // A value that is not a rectangle has no path to stand for it, so that end is
                    // left open.
                    value.reset();
                }
            };
            toPath(basic->from);
            toPath(basic->to);
            // A relative change of a rectangle has no meaning for a path.
            basic->by.reset();
        }
        innerShadowLayer_->add(pathAnimation, "pathAnimation");
    }
    return add(animation, key);
}

QNGradientBackgroundView::QNGradientBackgroundView(std::shared_ptr<layers::Animator> animator, QWidget* parent)
    : LayerHostWidget(animator, layers::HostFlipping::Unflipped, parent) {
    gradient_ = std::make_shared<layers::GradientLayer>(std::move(animator));
    gradient_->setColors({colorWithDeviceRGBHex(0x6A6B79), colorWithDeviceRGBHex(0xAAAAB1)});
    gradient_->setLocations({0, 1});
    layers::disableActionsForKeypathes(*gradient_, {"frame", "bounds", "position"});
    layers::embedLayer(*rootLayer(), gradient_);
    // Qt then skips erasing the background before painting, which needs the gradient to cover the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

}  // namespace quorin
