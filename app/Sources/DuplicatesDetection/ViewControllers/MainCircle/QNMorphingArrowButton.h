#pragma once
// QNMorphingArrowButton: the transparent button over the main circle on the first add-locations
// screen. It draws a plus sign that morphs into a downward arrow while files are dragged over the
// screen, and back. Hovering and pressing scale the sign and give the circle behind it (its host)
// the hovered and pressed looks; its keyboard focus ring is the circle's outline. Main thread only.

#include <QAbstractButton>
#include <QPainterPath>

#include <memory>

#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {

class QNMorphingArrowButton;

// What the button tells the circle behind it; every call is optional.
class QNMorphingArrowButtonHostingBackgroundLayer {
public:
    virtual ~QNMorphingArrowButtonHostingBackgroundLayer() = default;
    virtual void morphingArrowButtonDidBecomeHighlighted(QNMorphingArrowButton&, bool) {}
    virtual void morphingArrowButtonDidBecomeHovered(QNMorphingArrowButton&, bool) {}
    // In the button's coordinates; empty for no ring.
    virtual QPainterPath focusRingMaskForMorphingArrowButton(const QNMorphingArrowButton&) { return {}; }
};

// The sign: a vertical line and a triangle of which only a part is stroked, the top edge (a plus)
// or the two lower edges around the apex (an arrow head). Its two parts animate their changes.
class QNMorphingArrowLayer : public layers::Layer {
public:
    static constexpr double kLineLength = 88;
    static constexpr double kLineWidth = 4;
    static constexpr double kTriangleWidth = 102;
    static constexpr double kTriangleHeight = 44;
    static constexpr double kTriangleOffset = -24;

    static std::shared_ptr<QNMorphingArrowLayer> layer(std::shared_ptr<layers::Animator> animator);
    explicit QNMorphingArrowLayer(std::shared_ptr<layers::Animator> animator);
    static QColor signColor();

    void morphIn();
    void morphOut();

    const std::shared_ptr<layers::ShapeLayer>& verticalLineLayer() const { return line_; }
    const std::shared_ptr<layers::ShapeLayer>& triangleLayer() const { return triangle_; }

private:
    std::shared_ptr<layers::ShapeLayer> line_;
    std::shared_ptr<layers::ShapeLayer> triangle_;
};

class QNMorphingArrowButton : public QAbstractButton {
public:
    static constexpr double kHoveredScale = 1.05;
    static constexpr double kHighlightedScale = 0.98;

    QNMorphingArrowButton(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);

    // Held weakly: a host that is gone is not called.
    void setHostingLayer(std::weak_ptr<QNMorphingArrowButtonHostingBackgroundLayer> host) { host_ = std::move(host); }

    bool userInteractionEnabled() const { return interactionEnabled_; }
    // Off: the mouse reaches whatever lies below.
    void setUserInteractionEnabled(bool enabled);

    bool isMorphedIn() const { return morphedIn_; }
    void morphIn();
    void morphOut();

    bool buttonHighlighted() const { return highlighted_; }
    void setButtonHighlighted(bool highlighted);
    bool buttonHovered() const { return hovered_; }
    // Nothing happens while the arrow shows or the button is hidden.
    void setButtonHovered(bool hovered);
    void setArrowLayerScale(double scale, bool animated);

    // The ring shows only when the focus came from the keyboard.
    bool showsFocusRing() const { return keyboardFocus_ && hasFocus(); }
    QPainterPath focusRingPath() const;

    const std::shared_ptr<QNMorphingArrowLayer>& arrowLayer() const { return arrow_; }
    layers::LayerHostWidget& signView() { return *sign_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<QNMorphingArrowButtonHostingBackgroundLayer> host() const { return host_.lock(); }

    layers::LayerHostWidget* sign_;
    std::shared_ptr<QNMorphingArrowLayer> arrow_;
    std::weak_ptr<QNMorphingArrowButtonHostingBackgroundLayer> host_;
    bool interactionEnabled_ = true;
    bool morphedIn_ = false;
    bool highlighted_ = false;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
};

}  // namespace quorin
