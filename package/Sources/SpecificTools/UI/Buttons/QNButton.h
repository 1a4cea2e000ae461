#pragma once
// QNButton: the application's push button. It keeps a push button's title, font, enabled and
// pressed states, clicks and keyboard handling, but draws no platform bezel: its look is a rounded,
// shadowed gradient fill (a layer) behind a title field and an optional image, which sit in three
// side-by-side containers (left, middle, right).
//
// The colours come from a style (ButtonStyle): a style number caches the style's normal,
// highlighted and disabled descriptors, and every change of the enabled or pressed state applies
// the right one. A number outside 0–9 other than -1 is logged and acts as -1, no style: then the
// fill stays transparent and the title and image are dimmed by themselves (0.7 while pressed, else
// 1.0 enabled and 0.6 disabled).
//
// Layout: the fill is inset 1 from the top, 0 from the bottom and sideways by the control size's
// alignment insets (10 at the regular size). An image on the left sits in the left container and
// the right one is 0 wide (on the right the mirror); with no image, or another image position, the
// side containers are equally wide, so the title stays in the middle.
//
// - Hover: with shouldShowBackgroundOnHover the fill shows (at the normal descriptor's opacity) only
//   while the pointer is over the button in the active window; turning the option off shows the
//   applied descriptor's fill again.
// - shouldAdjustImage: the image is tinted with the text colour (a copy, painted source-atop, so only
//   its opaque pixels change) whenever the text colour changes.
// - The focus ring outlines the fill, shown only for focus that came from the keyboard.
// - Its accessible name is its title.
//
// The title field comes from makeTextField(), which subclasses override for another field; it is
// made once, on first need after construction. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QImage>

#include "ButtonStyle/Sources/QNButtonStyleDescriptor.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "SpecificTools/UI/Controls/ImagePosition.h"
#include "Tools/UI/EdgeInsetsLayout.h"
#include "platform/layers/Constraint.h"

class QHBoxLayout;

namespace quorin {

class QNButtonImageView;
class QNLabel;

namespace layers {
class Animator;
class GradientLayer;
class Layer;
class LayerHostWidget;
}  // namespace layers

enum class ControlSize { regular, small, mini, large };

class QNButton : public QAbstractButton, public LoggingObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kNoStyle = -1;

    explicit QNButton(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);
    ~QNButton() override;

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    // The same as setTitle (QAbstractButton's would leave the title field as it was).
    void setText(const QString& text) { setTitle(text); }

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition position);
    // Read when the image view is made: its insets in its container, and a size it keeps (an
    // empty size: the image's own; a smaller one shows the image fitted into it).
    const EdgeInsets& imageInsets() const { return imageInsets_; }
    void setImageInsets(const EdgeInsets& insets) { imageInsets_ = insets; }
    QSize imageSize() const { return imageSize_; }
    void setImageSize(const QSize& size) { imageSize_ = size; }

    std::int64_t buttonStyle() const { return buttonStyle_; }
    void setButtonStyle(std::int64_t style);
    const QColor& textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    bool shouldAdjustImage() const { return shouldAdjustImage_; }
    void setShouldAdjustImage(bool adjust);
    bool shouldShowBackgroundOnHover() const { return showBackgroundOnHover_; }
    void setShouldShowBackgroundOnHover(bool show);

    ControlSize controlSize() const { return controlSize_; }
    void setControlSize(ControlSize size);
    // Top, left, bottom, right: regular 2, 10, 4, 10; small 1, 10, 2, 10; mini 1, 4, 2, 4; large as
    // regular.
    layers::EdgeInsets alignmentRectInsets() const;
    // Re-seats the fill: only the top and bottom are taken, the sides stay the alignment insets.
    void updateFillLayerEdgeInsets(const layers::EdgeInsets& insets);

    bool isHighlighted() const { return isDown(); }
    const std::optional<QNButtonStyleDescriptor>& currentStyle() const { return currentStyle_; }
    const std::optional<QNButtonStyleDescriptor>& normalStyle() const { return normalStyle_; }
    layers::GradientLayer& fillLayer() const { return *fill_; }
    bool showsFocusRing() const;
    // The alpha value the title and the image are drawn with.
    float titleAlpha() const { return titleAlpha_; }
    float imageAlpha() const { return imageAlpha_; }
    QNLabel* textField();
    QNButtonImageView* imageView() const { return imageView_; }
    QWidget* leftContainerView() const { return left_; }
    QWidget* middleContainerView() const { return middle_; }
    QWidget* rightContainerView() const { return right_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    virtual QNLabel* makeTextField();
    std::string logAuthor() const override { return "QNButton"; }

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void cacheButtonStyleDescriptors();
    void updateButtonState();
    void setCurrentStyle(const std::optional<QNButtonStyleDescriptor>& style);
    void makeImage();
    void showImage();
    void dropImageView();
    void resetContainerSizingConstraint();
    void adjustImage();
    void embedFill(double top, double bottom);
    void updateFocusRing();
    void setTitleAlpha(float alpha);
    void showTitleColor();

    QString title_;
    std::int64_t buttonStyle_ = kNoStyle;
    QColor textColor_;
    bool shouldAdjustImage_ = false;
    bool showBackgroundOnHover_ = false;
    QImage image_;
    ImagePosition imagePosition_ = ImagePosition::left;
    EdgeInsets imageInsets_;
    QSize imageSize_;
    ControlSize controlSize_ = ControlSize::regular;
    double fillTop_ = 1, fillBottom_ = 0;

    std::optional<QNButtonStyleDescriptor> normalStyle_, highlightedStyle_, disabledStyle_, currentStyle_;
    bool appliedDown_ = false;
    bool appliedEnabled_ = true;
    bool keyboardFocus_ = false;
    float titleAlpha_ = 1;
    float imageAlpha_ = 1;

    layers::LayerHostWidget* host_;
    std::shared_ptr<layers::GradientLayer> fill_;
    std::shared_ptr<layers::Layer> focusRing_;
    QHBoxLayout* containers_;
    QWidget* left_;
    QWidget* middle_;
    QWidget* right_;
    QNLabel* textField_ = nullptr;
    QNButtonImageView* imageView_ = nullptr;
};

}  // namespace quorin
