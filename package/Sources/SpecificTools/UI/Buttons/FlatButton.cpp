/*
 * Draws a button with layers and runs its press handling itself. A host widget carries the root
 * layer, whose container holds two icons and the title; setters store a value, then update the
 * layers, and colour changes go through animateColor() and transition(). Mouse and space key share
 * beginPress() and endPress(): the state flips at the press, and the action goes out at the
 * release unless the press was abandoned before. mouseDown_ marks a press of either kind, and
 * keyboardPress_ tells the space key's apart.
 */
#include "SpecificTools/UI/Buttons/FlatButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "SpecificTools/UI/Buttons/FlatButtonLayout.h"
#include "SpecificTools/UI/Controls/AnimationDurations.h"
#include "platform/layers/Animation.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {

namespace {

// A valid colour with zero alpha, unlike an invalid QColor, so an animation can start or end at
// it.
const QColor kClear(Qt::transparent);

// Two invalid colours count as equal, an invalid and a valid one never do, even if the valid one
// is fully transparent.
bool sameColor(const QColor& a, const QColor& b) { return a.isValid() == b.isValid() && (!a.isValid() || a.rgba() == b.rgba()); }

}  // namespace

FlatButton::FlatButton(std::shared_ptr<layers::Animator> animator, QWidget* parent)
    : QAbstractButton(parent),
      animator_(animator),
      host_(new layers::LayerHostWidget(animator, layers::HostFlipping::Flipped, this)),
      container_(std::make_shared<layers::Layer>(animator)),
      icon_(std::make_shared<layers::ShapeLayer>(animator)),
      alternateIcon_(std::make_shared<layers::ShapeLayer>(animator)),
      titleLayer_(std::make_shared<layers::TextLayer>(animator)) {
    // The host covers the whole button; this lets the pointer's events go to the button itself.
    host_->setAttribute(Qt::WA_TransparentForMouseEvents);
    host_->setGeometry(rect());
    // Pressed, the pointer's moves tell when it crosses the bounds.
    setMouseTracking(true);
    setup();
}

FlatButton::~FlatButton() = default;

layers::Layer& FlatButton::buttonLayer() const { return *host_->rootLayer(); }

// Called once, by the constructor. setupTitle() and setupImage() come last and both end by placing
// the title and icons in the container.
void FlatButton::setup() {
    layers::Layer& layer = buttonLayer();
    layer.setMasksToBounds(false);
    layer.setCornerRadius(cornerRadius_);
    layer.setBorderWidth(borderWidth_);
    container_->setMasksToBounds(false);
    icon_->setMasksToBounds(true);
    alternateIcon_->setMasksToBounds(true);
    container_->setShadowOffset(QSizeF(0, 0));
    container_->setShadowColor(kClear);
    container_->setFrame(QRectF(QPointF(0, 0), QSizeF(size())));
    container_->addSublayer(icon_);
    container_->addSublayer(alternateIcon_);
    container_->addSublayer(titleLayer_);
    layer.addSublayer(container_);
    setupTitle();
    setupImage();
}

QSizeF FlatButton::titleSize() const {
    const QFontMetricsF metrics(font());
    return QSizeF(metrics.horizontalAdvance(title_), metrics.height());
}

void FlatButton::setupTitle() {
    titleLayer_->setString(title_);
    titleLayer_->setFont(std::make_shared<const QFont>(font()));
    // The text layer's size is in pixels of the interface, as QFontMetricsF measures.
    const QFont& f = font();
    // pixelSize() is -1 for a font set in points, which are then converted: 12 points at 96 dots
    // per inch give 12 * 96 / 72 = 16 pixels.
    titleLayer_->setFontSize(f.pixelSize() > 0 ? double(f.pixelSize()) : f.pointSizeF() * logicalDpiY() / 72.0);
    positionTitleAndImage();
}

// The image serves as a mask over the layer's background colour, so animating that colour tints
// the icon. The frame set here matters for its size; positionTitleAndImage() moves it afterwards.
// A null image leaves an empty frame and no mask.
void FlatButton::maskIcon(layers::ShapeLayer& icon, const QImage& image) {
    if (image.isNull()) {
        icon.setMask(nullptr);
        icon.setFrame(QRectF(icon.frame().topLeft(), QSizeF(0, 0)));
        return;
    }
    const QRectF rect(QPointF(0, 0), image.deviceIndependentSize());
    auto mask = std::make_shared<layers::Layer>(animator_);
    mask->setContents(std::make_shared<const QImage>(image));
    mask->setFrame(rect);
    icon.setFrame(rect);
    icon.setMask(std::move(mask));
}

void FlatButton::setupImage() {
    maskIcon(*icon_, image_);
    // An alternate image without a main one is not shown.
    maskIcon(*alternateIcon_, image_.isNull() ? QImage() : alternateImage_);
    positionTitleAndImage();
}

void FlatButton::positionTitleAndImage() {
    // The image size comes from the icon's frame, so maskIcon() has to run before this when the
    // image changes. Both icons get the same place, which lets them cross-fade.
    const FlatButtonPlacement placement = flatButtonPlacement(QSizeF(size()), titleSize(), icon_->frame(), imagePosition_);
    icon_->setFrame(placement.image);
    alternateIcon_->setFrame(placement.image);
    titleLayer_->setFrame(placement.title);
    // The glow rises around the icon: a container's shadow comes from a shape, not from its sublayers.
    QPainterPath glow;
    if (!placement.image.isEmpty()) glow.addRoundedRect(placement.image, 2, 2);
    container_->setShadowPath(glow);
}

// Reaches the button's layer and its direct sublayers; the icons and the title sit deeper, inside
// the container.
void FlatButton::removeAnimations() {
    layers::Layer& layer = buttonLayer();
    layer.removeAllAnimations();
    for (const auto& sublayer : layer.sublayers()) sublayer->removeAllAnimations();
}

// Moves one colour of a layer to the target, using the key path as the animation's key too. The
// layer's own value is set to the target at once, while the animation shows the way there.
void FlatButton::transition(layers::Layer& layer, const char* keyPath, const QColor& target, double duration) {
    const auto current = layer.value(keyPath);
    const QColor* model = current ? std::get_if<QColor>(&*current) : nullptr;
    // Already at or on its way to this colour: nothing is added.
    if (model && sameColor(*model, target)) return;
    if (duration <= 0) {
        layer.removeAnimation(keyPath);
        layer.setValue(keyPath, target);
        return;
    }
    layers::BasicAnimation animation{keyPath};
    // A layer that never had the colour starts from clear.
    animation.from = model && model->isValid() ? *model : kClear;
    animation.to = target;
    animation.duration = duration;
    animation.removedOnCompletion = false;
    animation.fillMode = layers::FillMode::Forwards;
    layer.add(animation, keyPath);
    // The next transition compares with this value and starts from it.
    layer.setValue(keyPath, target);
}

// Brings the layers to the colours of the given state. Setters call it with an unchanged state as
// well; transition() then skips the colours that stayed the same.
void FlatButton::animateColor(bool on) {
    removeAnimations();
    const double duration = scaledAnimationDuration(on ? onAnimationDuration_ : offAnimationDuration_, this);
    layers::Layer& layer = buttonLayer();
    transition(layer, "backgroundColor", on ? activeButtonColor_ : buttonColor_, duration);
    transition(layer, "borderColor", on ? activeBorderColor_ : borderColor_, duration);
    titleLayer_->setForegroundColor(on ? activeTextColor_ : textColor_);
    if (!alternateImage_.isNull()) {
        // The two icons cross-fade.
        transition(*icon_, "backgroundColor", on ? kClear : iconColor_, duration);
        transition(*alternateIcon_, "backgroundColor", on ? activeIconColor_ : kClear, duration);
    } else {
        transition(*icon_, "backgroundColor", on ? activeIconColor_ : iconColor_, duration);
    }
    // Needs a radius and an opacity above zero. Both setters come back here, so the glow appears
    // whichever of them is set last.
    if (glowRadius_ > 0 && glowOpacity_ > 0) transition(*container_, "shadowColor", on ? activeIconColor_ : kClear, duration);
}

void FlatButton::setTitle(const QString& title) {
    title_ = title;
    // An ampersand is shown, not taken as a mnemonic.
    QAbstractButton::setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setupTitle();
    updateGeometry();
}

void FlatButton::setImage(const QImage& image) {
    image_ = image;
    setupImage();
    updateGeometry();
}

void FlatButton::setAlternateImage(const QImage& image) {
    alternateImage_ = image;
    // No updateGeometry() here: naturalSize() reads the main image alone.
    setupImage();
}

void FlatButton::setImagePosition(ImagePosition position) {
    imagePosition_ = position;
    positionTitleAndImage();
    updateGeometry();
}

void FlatButton::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    animateColor(on_);
}

void FlatButton::setMomentary(bool momentary) {
    momentary_ = momentary;
    animateColor(on_);
}

void FlatButton::setGlowRadius(double radius) {
    glowRadius_ = radius;
    container_->setShadowRadius(radius);
    animateColor(on_);
}

void FlatButton::setGlowOpacity(float opacity) {
    glowOpacity_ = opacity;
    container_->setShadowOpacity(opacity);
    animateColor(on_);
}

void FlatButton::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    buttonLayer().setCornerRadius(radius);
}

void FlatButton::setBorderWidth(double width) {
    borderWidth_ = width;
    buttonLayer().setBorderWidth(width);
}

// The reference is to the member that keeps the colour; it is written first because animateColor()
// reads the members.
void FlatButton::setColor(QColor& stored, const QColor& color) {
    stored = color;
    animateColor(on_);
}

// A 40 by 16 title with a 16 by 16 image at its left gives 40 + 6 + 16 = 62 plus margins of 16, so
// 78 wide, and 16 + 8 = 24 high. Without an image the gap is left out too.
QSize FlatButton::naturalSize() const {
    const QSizeF t = titleSize();
    const QSizeF i = image_.isNull() ? QSizeF(0, 0) : image_.deviceIndependentSize();
    constexpr double kSideMargin = 8, kTopMargin = 4, kGap = 6;
    QSizeF content;
    if (i.isEmpty()) {
        content = t;
    } else if (imagePosition_ == ImagePosition::left || imagePosition_ == ImagePosition::right) {
        content = QSizeF(t.width() + kGap + i.width(), std::max(t.height(), i.height()));
    } else if (imagePosition_ == ImagePosition::above || imagePosition_ == ImagePosition::below) {
        content = QSizeF(std::max(t.width(), i.width()), t.height() + kGap + i.height());
    } else {
        content = t.expandedTo(i);
    }
    return QSize(int(std::ceil(content.width() + 2 * kSideMargin)), int(std::ceil(content.height() + 2 * kTopMargin)));
}

QSize FlatButton::sizeHint() const { return naturalSize(); }

void FlatButton::paintEvent(QPaintEvent*) {
    // The layers draw the button.
}

void FlatButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        buttonLayer().setOpacity(isEnabled() ? 1.0 : 0.5);
        // Disabled, it is not there for the pointer: clicks reach what lies below.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    } else if (event->type() == QEvent::FontChange) {
        setupTitle();
        updateGeometry();
    }
}

void FlatButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // No layout manages the host, so it has to follow the button's size here.
    host_->setGeometry(rect());
    positionTitleAndImage();
}

void FlatButton::toggle() { setOn(!on_); }

// Flips the state at the press, not at the release, so the new colours show while the button is
// held.
void FlatButton::beginPress(bool fromKeyboard) {
    mouseDown_ = true;
    keyboardPress_ = fromKeyboard;
    // The press lies inside, so the next move outside counts as a crossing even if no enter event
    // came before.
    if (!fromKeyboard) pointerInside_ = true;
    toggle();
}

// Does nothing for a press abandoned earlier. From off, a plain button stays on after the release;
// a momentary one flips back to off first, so the action and clicked() see the state it had before
// the press.
void FlatButton::endPress() {
    if (!mouseDown_) return;
    mouseDown_ = false;
    keyboardPress_ = false;
    if (momentary_) toggle();
    // The action may close the window and take the button with it.
    QPointer<FlatButton> self(this);
    action_.send(*this);
    if (self) emit clicked(on_);
}

// Move, release, enter and leave events may all report the same crossing; comparing with the
// stored side lets it count once.
void FlatButton::pointerCrossed(bool inside) {
    if (inside == pointerInside_) return;
    pointerInside_ = inside;
    // The pointer's side is still recorded, but it cannot abandon a press made with the space key.
    if (keyboardPress_) return;
    inside ? mouseEntered() : mouseExited();
}

void FlatButton::mouseEntered() {
    if (mouseDown_) toggle();
}

// Abandons the press: the flip is undone and mouseDown_ cleared, so the later release sends
// nothing and coming back does not resume it.
void FlatButton::mouseExited() {
    if (!mouseDown_) return;
    toggle();
    mouseDown_ = false;
}

void FlatButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!isEnabled() || mouseDown_) return;
    beginPress(false);
}

void FlatButton::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) pointerCrossed(rect().contains(event->position().toPoint()));
}

void FlatButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || keyboardPress_) return;
    // Checked before endPress(), so a release outside abandons the press even when no move
    // reported the leaving.
    pointerCrossed(rect().contains(event->position().toPoint()));
    endPress();
}

void FlatButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    pointerCrossed(true);
}

void FlatButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    pointerCrossed(false);
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // A held key repeats its press events; without the check on repeats and mouseDown_ they could
    // flip the state again.
    if (!event->isAutoRepeat() && isEnabled() && !mouseDown_) beginPress(true);
    event->accept();
}

void FlatButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) {
        QAbstractButton::keyReleaseEvent(event);
        return;
    }
    // False after the focus was lost, so a release that still arrives sends no action.
    if (!event->isAutoRepeat() && keyboardPress_) endPress();
    event->accept();
}

void FlatButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    // Space held while the focus goes elsewhere: the press is abandoned, as by the pointer leaving.
    if (keyboardPress_ && mouseDown_) {
        // Cleared first, so pointer crossings count again and the release of the key finds no
        // press to end.
        keyboardPress_ = false;
        mouseExited();
    }
}

}  // namespace quorin
