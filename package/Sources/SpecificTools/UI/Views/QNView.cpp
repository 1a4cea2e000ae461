#include "SpecificTools/UI/Views/QNView.h"

#include <QChildEvent>

#include <algorithm>
#include <QPainter>
#include <QPainterPath>

namespace quorin {

// Drawn above the subviews and invisible to the mouse, so the border covers what reaches the edge.
class QNView::BorderOverlay final : public QWidget {
public:
    explicit BorderOverlay(QNView& view) : QWidget(&view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (view_.borderWidth_ <= 0 || !view_.borderColor_.isValid()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A layer's border lies inside its bounds.
        const double half = view_.borderWidth_ / 2;
        const QRectF inner = QRectF(rect()).adjusted(half, half, -half, -half);
        const double radius = std::max(0.0, view_.cornerRadius_ - half);
        painter.setPen(QPen(view_.borderColor_, view_.borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, radius, radius);
    }

private:
    QNView& view_;
};

QNView::QNView(QWidget* parent) : QWidget(parent) {}

QNView::~QNView() = default;

void QNView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

void QNView::setBorderColor(const QColor& color) {
    borderColor_ = color;
    if (border_) border_->update();
}

void QNView::setBorderWidth(double width) {
    borderWidth_ = width;
    if (width > 0 && !border_) {
        border_ = new BorderOverlay(*this);
        border_->setGeometry(rect());
        border_->show();
        updateShape();
    }
    if (border_) {
        border_->raise();
        border_->update();
    }
}

void QNView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    updateShape();
    update();
}

QPainterPath QNView::shape() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    return path;
}

void QNView::updateShape() {
    const auto children = this->children();
    const bool hasSubviews = std::any_of(children.begin(), children.end(), [this](const QObject* child) {
        return child->isWidgetType() && child != border_;
    });
    // A mask clips the view and everything in it, painting and clicks alike, but only to whole
    // pixels: the view's own rounded drawing is left to anti-aliasing while nothing needs clipping.
    if (cornerRadius_ <= 0 || !hasSubviews) {
        clearMask();
        return;
    }
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
}

void QNView::paintEvent(QPaintEvent*) {
    if (!backgroundColor_.isValid() || backgroundColor_.alpha() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(), backgroundColor_);
}

void QNView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (border_) border_->setGeometry(rect());
    updateShape();
}

bool QNView::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
        // A subview added later would cover the border.
        if (event->type() == QEvent::ChildAdded && border_ && static_cast<QChildEvent*>(event)->child() != border_) border_->raise();
        updateShape();
    }
    return QWidget::event(event);
}

}  // namespace quorin
