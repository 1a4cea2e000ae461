/*
 * Draws a push button as a gradient layer under a row of three containers that hold the title
 * field and the image. A style number is turned into three cached descriptors; updateButtonState
 * picks one from the enabled and pressed states, and setCurrentStyle passes it on to the fill, the
 * title's alpha and the text colour, which in turn retints the image. The event handler compares
 * the live state with the last applied one to decide when to run this again. The title field and
 * the image view are made on demand, so the code that styles them has to cope with either being
 * absent.
 */
#include "SpecificTools/UI/Buttons/QNButton.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "SpecificTools/UI/Buttons/QNButtonImageView.h"
#include "SpecificTools/UI/Controls/QNLabel.h"
#include "Tools/UI/ViewExtensions.h"
#include "base/ui/ColorExtensions.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/LayerHelpers.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {

namespace {

constexpr double kFocusRingWidth = 3;

// A title is shown as it is: an ampersand is no mnemonic.
QString withoutMnemonic(const QString& title) { return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Only the low 32 bits of the packed value are kept.
QColor deviceColor(std::int64_t packed) { return colorWithDeviceRGBHex(std::uint32_t(packed)); }

}  // namespace

QNButton::QNButton(std::shared_ptr<layers::Animator> animator, QWidget* parent)
    : QAbstractButton(parent),
      host_(new layers::LayerHostWidget(animator, layers::HostFlipping::Flipped, this)),
      fill_(std::make_shared<layers::GradientLayer>(animator)),
      focusRing_(std::make_shared<layers::Layer>(animator)),
      containers_(new QHBoxLayout(this)),
      left_(new QWidget(this)),
      middle_(new QWidget(this)),
      right_(new QWidget(this)) {
    // The layer host covers the whole button, so it must let the mouse through and stay at the
    // bottom of the stack, below the containers.
    host_->setAttribute(Qt::WA_TransparentForMouseEvents);
    host_->lower();

    containers_->setContentsMargins(0, 0, 0, 0);
    containers_->setSpacing(0);
    // The containers and what they hold ignore the mouse, so that a press on the title or image
    // lands on the button itself.
    for (QWidget* container : {left_, middle_, right_}) {
        container->setAttribute(Qt::WA_TransparentForMouseEvents);
        containers_->addWidget(container);
    }

    fill_->setName("fill");
    layers::disableActionsForKeypathes(*fill_, {"colors", "opacity", "position", "bounds"});
    fill_->setShadowColor(QColor::fromRgbF(0, 0, 0, 0.14f));
    fill_->setShadowOffset(QSizeF(0, 1));
    fill_->setShadowOpacity(1);
    fill_->setShadowRadius(1);
    // The shadow falls outside the layer's bounds and would be cut off by masking.
    fill_->setMasksToBounds(false);
    fill_->setCornerRadius(4);
    embedFill(fillTop_, fillBottom_);

    // The ring outlines the fill wherever the fill is seated.
    focusRing_->setName("focusRing");
    focusRing_->setBorderWidth(kFocusRingWidth);
    // The ring lies 3 outside the fill, so its radius is the fill's 4 plus 3, which makes 7 and
    // keeps the corners concentric. Change the fill's radius and this one together.
    focusRing_->setCornerRadius(4 + kFocusRingWidth);
    focusRing_->setHidden(true);
    host_->rootLayer()->addSublayer(focusRing_);
    // The fill is found by its layer name, so this string must match the name set above.
    layers::alignWithLayer(*focusRing_, "fill", {-kFocusRingWidth, -kFocusRingWidth, -kFocusRingWidth, -kFocusRingWidth});
    focusRing_->setBorderColor(palette().color(QPalette::Highlight));

    resetContainerSizingConstraint();
    updateButtonState();
}

QNButton::~QNButton() = default;

QNLabel* QNButton::makeTextField() { return new QNLabel; }

// Creation waits for the first call because makeTextField is virtual: called from the constructor,
// it would not reach a subclass's override. Until then showTitleColor simply returns, and the
// final updateButtonState here gives the new field its colour and alpha.
QNLabel* QNButton::textField() {
    if (textField_) return textField_;
    textField_ = makeTextField();
    textField_->setText(title_);
    textField_->setSingleLine(true);
    textField_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    textField_->setFont(font());
    textField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    embedView(*middle_, *textField_, {0, 4, 1, 4});
    // A child added to a parent that is already visible stays hidden until it is shown.
    textField_->show();
    updateButtonState();
    return textField_;
}

void QNButton::setTitle(const QString& title) {
    title_ = title;
    // The base class reads a single ampersand as a shortcut marker: "R&D" would claim Alt+D, while
    // "R&&D" claims nothing. The call is qualified because this class's own setText leads back
    // here.
    QAbstractButton::setText(withoutMnemonic(title));
    if (textField_) textField_->setText(title);
    updateGeometry();
}

// image_ is stored first because the container sizing and the tinting both read it. A null image
// removes the view and gives the side containers equal shares again.
void QNButton::setImage(const QImage& image) {
    image_ = image;
    if (image_.isNull()) {
        if (imageView_) {
            dropImageView();
            resetContainerSizingConstraint();
        }
        return;
    }
    if (shouldAdjustImage_ && textColor_.isValid()) {
        // This also shows the result, making the view if there is none yet.
        adjustImage();
    } else if (!imageView_) {
        makeImage();
    } else {
        showImage();
    }
}

// The container is chosen when the view is made, so an existing view is rebuilt. Without one the
// position is just kept for the next image.
void QNButton::setImagePosition(ImagePosition position) {
    imagePosition_ = position;
    if (!imageView_) return;
    dropImageView();
    makeImage();
}

void QNButton::makeImage() {
    // The view is assigned before anything else, since updateButtonState below can come back
    // through setTextColor and adjustImage to showImage, which would make another view if it still
    // found none.
    imageView_ = new QNButtonImageView(this);
    imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!imageSize_.isEmpty()) imageView_->setFixedSize(imageSize_);
    showImage();
    if (imagePosition_ == ImagePosition::left || imagePosition_ == ImagePosition::right) {
        embedView(imagePosition_ == ImagePosition::left ? *left_ : *right_, *imageView_, imageInsets_);
        imageView_->show();
    } else {
        imageView_->hide();
    }
    resetContainerSizingConstraint();
    updateButtonState();
}

void QNButton::showImage() {
    if (!imageView_) {
        makeImage();
        return;
    }
    imageView_->setImage(image_);
    imageView_->setAlpha(imageAlpha_);
}

void QNButton::dropImageView() {
    delete imageView_;
    imageView_ = nullptr;
}

// An earlier fixed width set both the minimum and the maximum, so both are lifted before the new
// layout is chosen. The stretches then come out as 0, 1, 0 with an image at a side and 1, 0, 1
// without.
void QNButton::resetContainerSizingConstraint() {
    for (QWidget* side : {left_, right_}) {
        side->setMinimumWidth(0);
        side->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    const bool left = !image_.isNull() && imagePosition_ == ImagePosition::left;
    const bool right = !image_.isNull() && imagePosition_ == ImagePosition::right;
    if (left) right_->setFixedWidth(0);
    if (right) left_->setFixedWidth(0);
    // Without an image at a side the two sides share the spare width, which keeps the title in the
    // middle; with one, the title's container takes it.
    const int sides = left || right ? 0 : 1;
    containers_->setStretch(0, sides);
    containers_->setStretch(1, 1 - sides);
    containers_->setStretch(2, sides);
}

void QNButton::setButtonStyle(std::int64_t style) {
    if (style != kNoStyle && !buttonStyleFromRawValue(style)) {
        log("Button style " + std::to_string(style) + " names no look; the button is drawn without a style");
        style = kNoStyle;
    }
    buttonStyle_ = style;
    cacheButtonStyleDescriptors();
}

// currentStyle_ holds a copy of one of these descriptors, so replacing them changes nothing on
// screen until updateButtonState applies the new one.
void QNButton::cacheButtonStyleDescriptors() {
    if (const auto style = buttonStyleFromRawValue(buttonStyle_)) {
        normalStyle_.emplace(*style, QNButtonState::normal);
        highlightedStyle_.emplace(*style, QNButtonState::highlighted);
        disabledStyle_.emplace(*style, QNButtonState::disabled);
    } else {
        normalStyle_.reset();
        highlightedStyle_.reset();
        disabledStyle_.reset();
    }
    updateButtonState();
}

// Records the state it applies, which is what event() compares against. Disabled outranks pressed
// in choosing a descriptor; without a style, pressed outranks disabled in choosing the alpha.
void QNButton::updateButtonState() {
    appliedDown_ = isDown();
    appliedEnabled_ = isEnabled();
    setCurrentStyle(!appliedEnabled_ ? disabledStyle_ : appliedDown_ ? highlightedStyle_ : normalStyle_);
    // A style has already set the title's alpha, so the plain dimming below is for the unstyled
    // button.
    if (currentStyle_) return;
    const float alpha = appliedDown_ ? 0.7f : appliedEnabled_ ? 1.0f : 0.6f;
    setTitleAlpha(alpha);
    imageAlpha_ = alpha;
    if (imageView_) imageView_->setAlpha(alpha);
}

void QNButton::setTitleAlpha(float alpha) {
    titleAlpha_ = alpha;
    showTitleColor();
}

void QNButton::showTitleColor() {
    if (!textField_) return;
    // The alpha goes into the colour: a graphics effect on the field would not draw in place when
    // the window is rendered offscreen.
    QColor color = textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText);
    // The alpha is multiplied into a fresh copy of the text colour, not into the field's current
    // one, so repeated calls don't add up. A colour of alpha 0.5 at a title alpha of 0.7 gives
    // 0.35.
    color.setAlphaF(color.alphaF() * titleAlpha_);
    QPalette colors = textField_->palette();
    colors.setColor(QPalette::WindowText, color);
    textField_->setPalette(colors);
}

// The fill is blanked first, so returning early for no style leaves it transparent.
void QNButton::setCurrentStyle(const std::optional<QNButtonStyleDescriptor>& style) {
    currentStyle_ = style;
    fill_->setColors({});
    fill_->setBackgroundColor(Qt::transparent);
    fill_->setBorderWidth(0);
    if (!style) return;
    fill_->setColors({deviceColor(style->backgroundColors()[0]), deviceColor(style->backgroundColors()[1])});
    fill_->setOpacity(showBackgroundOnHover_ ? 0 : style->backgroundOpacity());
    // Set before setTextColor, which repaints the title using this alpha.
    titleAlpha_ = style->textOpacity();
    setTextColor(deviceColor(style->textColor()));
}

void QNButton::setTextColor(const QColor& color) {
    textColor_ = color;
    showTitleColor();
    adjustImage();
}

void QNButton::setShouldAdjustImage(bool adjust) {
    shouldAdjustImage_ = adjust;
    if (adjust) adjustImage();
}

// The tinted copy replaces image_, so image() returns it and the next tint starts from it. That
// works for an opaque text colour because source-atop keeps the image's alpha and covers the
// former tint completely.
void QNButton::adjustImage() {
    if (image_.isNull() || !shouldAdjustImage_ || !textColor_.isValid()) return;
    QImage tinted = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&tinted);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        // The painter works in logical units: an image of 32 × 32 pixels at a device pixel ratio
        // of 2 is filled by a 16 × 16 rectangle.
        painter.fillRect(QRectF(QPointF(0, 0), tinted.deviceIndependentSize()), textColor_);
    }
    image_ = tinted;
    showImage();
}

void QNButton::setShouldShowBackgroundOnHover(bool show) {
    showBackgroundOnHover_ = show;
    // Turned off, the fill shows again as the applied look has it.
    fill_->setOpacity(show ? 0.0 : currentStyle_ ? double(currentStyle_->backgroundOpacity()) : 1.0);
}

void QNButton::setControlSize(ControlSize size) {
    controlSize_ = size;
    // The side insets depend on the control size; the top and bottom last asked for are kept.
    embedFill(fillTop_, fillBottom_);
    updateGeometry();
}

layers::EdgeInsets QNButton::alignmentRectInsets() const {
    switch (controlSize_) {
        case ControlSize::regular:
        case ControlSize::large: return {2, 10, 4, 10};
        case ControlSize::small: return {1, 10, 2, 10};
        case ControlSize::mini: return {1, 4, 2, 4};
    }
    return {};
}

void QNButton::updateFillLayerEdgeInsets(const layers::EdgeInsets& insets) { embedFill(insets.top, insets.bottom); }

void QNButton::embedFill(double top, double bottom) {
    fillTop_ = top;
    fillBottom_ = bottom;
    const layers::EdgeInsets sides = alignmentRectInsets();
    // The fill may be seated already, so its former constraints go before it is embedded anew.
    fill_->setConstraints({});
    layers::embedLayer(*host_->rootLayer(), fill_, {top, sides.left, bottom, sides.right});
}

bool QNButton::showsFocusRing() const { return !focusRing_->isHidden(); }

void QNButton::updateFocusRing() { focusRing_->setHidden(!(hasFocus() && keyboardFocus_)); }

QSize QNButton::sizeHint() const {
    // The title counts towards the size, so the field has to exist before the layout is asked.
    // Content of 60 × 16 at the regular size gives 80 × 30: 20 more in width, and 6 + 8 in height.
    const_cast<QNButton*>(this)->textField();
    const QSize content = containers_->sizeHint();
    const layers::EdgeInsets a = alignmentRectInsets();
    return QSize(content.width() + int(a.left + a.right), content.height() + int(a.top + a.bottom) + 8);
}

void QNButton::paintEvent(QPaintEvent*) {
    // The fill, the title and the image draw themselves.
}

bool QNButton::event(QEvent* event) {
    // Polish arrives before the button is first shown, when construction is over and an overridden
    // makeTextField can be reached.
    if (event->type() == QEvent::Polish) textField();
    // The base class goes first because it is what changes the pressed state compared below.
    const bool handled = QAbstractButton::event(event);
    // Presses, releases, moves out and back and setDown all end here: apply the look they leave.
    if (isDown() != appliedDown_ || isEnabled() != appliedEnabled_) updateButtonState();
    return handled;
}

void QNButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    switch (event->type()) {
        // This runs inside event(), and it records the new state, so the comparison there finds
        // nothing left to apply.
        case QEvent::EnabledChange: updateButtonState(); break;
        case QEvent::FontChange:
            if (textField_) textField_->setFont(font());
            updateGeometry();
            break;
        case QEvent::PaletteChange:
            focusRing_->setBorderColor(palette().color(QPalette::Highlight));
            // With no valid text colour the title takes its colour from this palette. The result
            // is set on the field alone, so it doesn't trigger another palette change here.
            showTitleColor();
            break;
        default: break;
    }
}

void QNButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The host is not in the layout, so it has to be resized by hand.
    host_->setGeometry(rect());
}

void QNButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The normal descriptor exists only with a valid style; without one there is no fill to
    // reveal.
    if (showBackgroundOnHover_ && isActiveWindow() && normalStyle_) fill_->setOpacity(normalStyle_->backgroundOpacity());
}

void QNButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (showBackgroundOnHover_) fill_->setOpacity(0);
}

void QNButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: keyboardFocus_ = true; break;
        // The window coming back keeps how the focus came before.
        case Qt::ActiveWindowFocusReason: break;
        default: keyboardFocus_ = false; break;
    }
    updateFocusRing();
}

void QNButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    // keyboardFocus_ is left as it is, so that the ring can return when the window becomes active
    // again.
    updateFocusRing();
}

void QNButton::mousePressEvent(QMouseEvent* event) {
    // A button that already has the focus gets no focus-in event from a click, so a ring left from
    // tabbing would stay if the flag were not cleared here.
    keyboardFocus_ = false;
    QAbstractButton::mousePressEvent(event);
    updateFocusRing();
}

}  // namespace quorin
