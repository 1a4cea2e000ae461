#pragma once
// QNView: a view whose background colour, border and corner radius are plain properties. With a
// corner radius its subviews are clipped to the rounded shape (and so are clicks); the border is
// drawn over the subviews, as a layer's border is. Changes show at the next paint, never animated.

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace quorin {

class QNView : public QWidget {
    Q_OBJECT
public:
    explicit QNView(QWidget* parent = nullptr);
    ~QNView() override;

    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    const QColor& borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    // The rounded shape in the view's coordinates.
    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    class BorderOverlay;
    void updateShape();

    QColor backgroundColor_;
    QColor borderColor_;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    BorderOverlay* border_ = nullptr;
};

}  // namespace quorin
