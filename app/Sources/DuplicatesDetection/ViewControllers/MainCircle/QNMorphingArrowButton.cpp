/*
 * Turns mouse, keyboard and focus events into changes of a drawn sign and calls to the host behind
 * the button. The sign is a layer tree in a child widget: hovering and pressing scale the whole
 * tree, while morphing moves only the stroked part of its triangle. Hover, press and morph are
 * kept as separate flags, and an arrow on show blocks hover changes. The host is locked anew for
 * each call, and its outline is what paintEvent draws as the focus ring.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMorphingArrowButton.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include "SpecificTools/UI/Controls/CommonAnimations.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

namespace {

// Fractions of the triangle's outline, about 236.7 points long, starting at the left end of the
// top edge. That edge is 102 points and ends at 0.43, so 0.03 to 0.4 covers points 7 to 95 of it:
// a bar of about 88, as long as the vertical line.
constexpr double kPlusStart = 0.03, kPlusEnd = 0.4;
// The apex lies at about 0.72 of the outline, so this range takes in some 37 points before it and
// 36 after it, two nearly equal arms.
constexpr double kArrowStart = 0.56, kArrowEnd = 0.87;

// The bounds start at zero, so the path's coordinates are the part's own and centring the part
// centres the drawing.
std::shared_ptr<layers::ShapeLayer> signPart(const std::shared_ptr<layers::Animator>& animator, QSizeF size, const QPainterPath& path) {
    auto part = std::make_shared<layers::ShapeLayer>(animator);
    part->setBounds(QRectF(QPointF(0, 0), size));
    part->setPath(path);
    part->setStrokeColor(QNMorphingArrowLayer::signColor());
    part->setLineWidth(QNMorphingArrowLayer::kLineWidth);
    part->setLineCap(layers::ShapeLayer::LineCap::Round);
    part->setLineJoin(layers::ShapeLayer::LineJoin::Round);
    return part;
}

}  // namespace

QColor QNMorphingArrowLayer::signColor() { return QColor::fromRgbF(0.33f, 0.29f, 0.42f, 1.0f); }

std::shared_ptr<QNMorphingArrowLayer> QNMorphingArrowLayer::layer(std::shared_ptr<layers::Animator> animator) {
    return std::make_shared<QNMorphingArrowLayer>(std::move(animator));
}

QNMorphingArrowLayer::QNMorphingArrowLayer(std::shared_ptr<layers::Animator> animator) : layers::Layer(animator) {
    layers::disableActionsForKeypathes(*this, {"frame", "bounds", "position", "transform", "hidden"});
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(0, kLineLength);
    line_ = signPart(animator, QSizeF(1, kLineLength), line);
    line_->setFillColor(signColor());
    // The tree's y grows upwards: the apex at y 0 points down on screen.
    QPainterPath triangle;
    triangle.moveTo(0, kTriangleHeight);
    triangle.lineTo(kTriangleWidth, kTriangleHeight);
    triangle.lineTo(50, 0);
    triangle.closeSubpath();
    triangle_ = signPart(animator, QSizeF(kTriangleWidth, kTriangleHeight), triangle);
    // Without this the closed triangle could show as a filled area behind the stroked part.
    triangle_->setFillColor(Qt::transparent);
    triangle_->setStrokeStart(kPlusStart);
    triangle_->setStrokeEnd(kPlusEnd);
    layers::embedLayerCentered(*this, line_);
    // The top edge is 22 points above the triangle's centre, so an offset of -24 brings it to 2
    // below the middle of the line, where it crosses as the plus's bar. The apex comes to -46,
    // just past the line's end at -44.
    layers::embedLayerCentered(*this, triangle_, QSizeF(0, kTriangleOffset));
}

// Both ends of the stroke move forward along the outline, so the bar slides round the right-hand
// corner and comes to rest around the apex. The vertical line serves both signs and does not
// change.
void QNMorphingArrowLayer::morphIn() {
    layers::setAnimated(*triangle_, "strokeStart", kArrowStart);
    layers::setAnimated(*triangle_, "strokeEnd", kArrowEnd);
}

void QNMorphingArrowLayer::morphOut() {
    layers::setAnimated(*triangle_, "strokeStart", kPlusStart);
    layers::setAnimated(*triangle_, "strokeEnd", kPlusEnd);
}

QNMorphingArrowButton::QNMorphingArrowButton(std::shared_ptr<layers::Animator> animator, QWidget* parent)
    : QAbstractButton(parent), sign_(new layers::LayerHostWidget(animator, layers::HostFlipping::Unflipped, this)) {
    // The button only takes the events; the sign is drawn by a child the mouse passes through.
    sign_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Lets what lies behind the sign, the focus ring painted by the button included, show through.
    sign_->setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QCoreApplication::translate("QNMorphingArrowButton", "Add Location\u2026"));
    arrow_ = QNMorphingArrowLayer::layer(animator);
    layers::embedLayer(*sign_->rootLayer(), arrow_);
    // Tied to the button's signals and not to mouse events, so a press from the keyboard or from
    // click() gives the same look.
    connect(this, &QAbstractButton::pressed, this, [this] { setButtonHighlighted(true); });
    connect(this, &QAbstractButton::released, this, [this] { setButtonHighlighted(false); });
}

void QNMorphingArrowButton::setUserInteractionEnabled(bool enabled) {
    interactionEnabled_ = enabled;
    // The attribute concerns mouse events alone; interactionEnabled_ keeps the choice for callers
    // to read.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void QNMorphingArrowButton::morphIn() {
    morphedIn_ = true;
    arrow_->morphIn();
}

void QNMorphingArrowButton::morphOut() {
    morphedIn_ = false;
    arrow_->morphOut();
}

void QNMorphingArrowButton::setButtonHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setArrowLayerScale(highlighted ? kHighlightedScale : 1.0, true);
    if (auto h = host()) h->morphingArrowButtonDidBecomeHighlighted(*this, highlighted);
}

void QNMorphingArrowButton::setButtonHovered(bool hovered) {
    // Returns before anything changes, so the flag, the scale and the host all keep their last
    // hover state.
    if (morphedIn_ || isHidden()) return;
    hovered_ = hovered;
    setArrowLayerScale(hovered ? kHoveredScale : 1.0, true);
    if (auto h = host()) h->morphingArrowButtonDidBecomeHovered(*this, hovered);
    update();
}

void QNMorphingArrowButton::setArrowLayerScale(double scale, bool animated) {
    // The model takes the scale in either case; the animation only affects how it gets there.
    arrow_->setTransform(layers::Transform3D::scale(scale, scale, scale));
    if (animated) arrow_->add(scanLocationsAnimationForKeyPath("transform.scale"), "transformAnimation");
}

// The locked pointer keeps the host alive during the call. Without a host the path is empty and
// paintEvent draws nothing.
QPainterPath QNMorphingArrowButton::focusRingPath() const {
    if (auto h = host_.lock()) return h->focusRingMaskForMorphingArrowButton(*this);
    return {};
}

void QNMorphingArrowButton::paintEvent(QPaintEvent*) {
    if (!showsFocusRing()) return;
    const QPainterPath ring = focusRingPath();
    if (ring.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so 1.5 points of the ring lie outside the outline and need
    // room within the widget.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.drawPath(ring);
}

void QNMorphingArrowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setButtonHovered(true);
}

void QNMorphingArrowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setButtonHovered(false);
}

void QNMorphingArrowButton::keyPressEvent(QKeyEvent* event) {
    // QAbstractButton answers Space by itself. click() sends pressed, released and clicked in
    // turn, so the highlight goes on and off again here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void QNMorphingArrowButton::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // A mouse click, a window becoming active or a plain setFocus() gives another reason and
    // therefore no ring.
    keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void QNMorphingArrowButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void QNMorphingArrowButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The sign is not in a layout, so it is stretched over the button by hand.
    sign_->setGeometry(rect());
}

}  // namespace quorin
