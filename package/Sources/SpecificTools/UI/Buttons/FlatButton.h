#pragma once
// FlatButton: a push or toggle button drawn wholly with layers: a rounded, bordered background (the
// button's layer), a title text layer, an icon that is a colour masked by the image's alpha (and a
// second one for the alternate image) and an optional glow around them (a container layer's
// shadow, drawn only while both glowRadius and glowOpacity are above 0).
//
// Two colour sets, off and on. Each change of the state, a colour, the glow or `momentary` moves
// the layers to the set of the current state: a layer key whose model colour already equals the
// target is left alone; otherwise it runs from the model colour to the target over the state's
// duration (kept on the layer and holding its end, under the key path's name, replacing a running
// one), and the model takes the target. A duration of 0, the default for turning on, changes at
// once; turning off fades over 0.1 s. Durations scale with the style's animation speed. The title
// colour always changes at once.
//
// Mouse and keyboard, handled here: a press turns the state over (toggles it); the pointer leaving
// while pressed turns it back and abandons the press; the pointer coming back while a press is
// still held toggles again; the release of a held press toggles once more when `momentary`, then
// sends the action (ControlAction.h: to the target, or up the responder chain) and emits clicked.
// Qt withholds enter and leave from a grabbing button, so while pressed they come from moves that
// cross the bounds. Space works as a press and release.
//
// Disabled, the button is drawn at opacity 0.5 and clicks pass through it to whatever lies below.
// The size hint follows the title and the image (naturalSize). Main thread only.

#include <memory>

#include <QAbstractButton>
#include <QImage>

#include "SpecificTools/UI/Controls/ControlAction.h"
#include "SpecificTools/UI/Controls/ImagePosition.h"

namespace quorin {

namespace layers {
class Animator;
class Layer;
class LayerHostWidget;
class ShapeLayer;
class TextLayer;
}  // namespace layers

class FlatButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FlatButton(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);
    ~FlatButton() override;

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    // The same as setTitle (QAbstractButton's would leave the title layer as it was).
    void setText(const QString& text) { setTitle(text); }
    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    const QImage& alternateImage() const { return alternateImage_; }
    void setAlternateImage(const QImage& image);
    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition position);

    bool isOn() const { return on_; }
    // Changes the state and moves to its colours; nothing when it is the state already.
    void setOn(bool on);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary);

    double onAnimationDuration() const { return onAnimationDuration_; }
    void setOnAnimationDuration(double seconds) { onAnimationDuration_ = seconds; }
    double offAnimationDuration() const { return offAnimationDuration_; }
    void setOffAnimationDuration(double seconds) { offAnimationDuration_ = seconds; }
    double glowRadius() const { return glowRadius_; }
    void setGlowRadius(double radius);
    float glowOpacity() const { return glowOpacity_; }
    void setGlowOpacity(float opacity);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);

    // Off and on (active) colours of the border, background, icon (and glow) and title.
    const QColor& borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color) { setColor(borderColor_, color); }
    const QColor& activeBorderColor() const { return activeBorderColor_; }
    void setActiveBorderColor(const QColor& color) { setColor(activeBorderColor_, color); }
    const QColor& buttonColor() const { return buttonColor_; }
    void setButtonColor(const QColor& color) { setColor(buttonColor_, color); }
    const QColor& activeButtonColor() const { return activeButtonColor_; }
    void setActiveButtonColor(const QColor& color) { setColor(activeButtonColor_, color); }
    const QColor& iconColor() const { return iconColor_; }
    void setIconColor(const QColor& color) { setColor(iconColor_, color); }
    const QColor& activeIconColor() const { return activeIconColor_; }
    void setActiveIconColor(const QColor& color) { setColor(activeIconColor_, color); }
    const QColor& textColor() const { return textColor_; }
    void setTextColor(const QColor& color) { setColor(textColor_, color); }
    const QColor& activeTextColor() const { return activeTextColor_; }
    void setActiveTextColor(const QColor& color) { setColor(activeTextColor_, color); }

    // What a click sends besides clicked().
    ControlAction& action() { return action_; }

    layers::Layer& buttonLayer() const;
    layers::Layer& containerLayer() const { return *container_; }
    layers::ShapeLayer& iconLayer() const { return *icon_; }
    layers::ShapeLayer& alternateIconLayer() const { return *alternateIcon_; }
    layers::TextLayer& titleLayer() const { return *titleLayer_; }
    // The title's size in the button's font.
    QSizeF titleSize() const;

    QSize sizeHint() const override;
    // The title and the image side by side (or one above the other), with a margin around them.
    virtual QSize naturalSize() const;

protected:
    // In the order they build the button: setup() runs in the constructor.
    virtual void setup();
    virtual void setupTitle();
    virtual void positionTitleAndImage();
    virtual void setupImage();
    virtual void removeAnimations();
    virtual void animateColor(bool on);

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setColor(QColor& stored, const QColor& color);
    void transition(layers::Layer& layer, const char* keyPath, const QColor& target, double duration);
    void toggle();
    void beginPress(bool fromKeyboard);
    void endPress();
    void pointerCrossed(bool inside);
    void mouseEntered();
    void mouseExited();
    void maskIcon(layers::ShapeLayer& icon, const QImage& image);

    std::shared_ptr<layers::Animator> animator_;
    layers::LayerHostWidget* host_;
    std::shared_ptr<layers::Layer> container_;
    std::shared_ptr<layers::ShapeLayer> icon_;
    std::shared_ptr<layers::ShapeLayer> alternateIcon_;
    std::shared_ptr<layers::TextLayer> titleLayer_;

    QString title_;
    QImage image_;
    QImage alternateImage_;
    // A title alone is centred; a layout that gives an image says where it goes.
    ImagePosition imagePosition_ = ImagePosition::noImage;
    ControlAction action_;

    bool on_ = false;
    bool mouseDown_ = false;
    bool keyboardPress_ = false;
    bool pointerInside_ = false;
    bool momentary_ = true;
    double onAnimationDuration_ = 0.0;
    double offAnimationDuration_ = 0.1;
    double glowRadius_ = 0.0;
    float glowOpacity_ = 0.0f;
    double cornerRadius_ = 4.0;
    double borderWidth_ = 1.0;
    QColor borderColor_ = QColor::fromRgbF(1 / 3.0, 1 / 3.0, 1 / 3.0);
    QColor activeBorderColor_ = Qt::white;
    QColor buttonColor_ = Qt::white;
    QColor activeButtonColor_ = Qt::white;
    QColor iconColor_ = QColor::fromRgbF(0.5, 0.5, 0.5);
    QColor activeIconColor_ = Qt::black;
    QColor textColor_ = QColor::fromRgbF(0.5, 0.5, 0.5);
    QColor activeTextColor_ = QColor::fromRgbF(0.5, 0.5, 0.5);
};

}  // namespace quorin
