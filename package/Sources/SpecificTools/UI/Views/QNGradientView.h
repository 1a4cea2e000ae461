#pragma once
// QNGradientView: a linear two-colour gradient over the whole view. The angle is in degrees,
// counter-clockwise: 0 runs from left to right, 90 from bottom to top. The gradient spans the
// rectangle's corners: the corner it starts from shows the start colour alone and the opposite one
// the end colour alone. With both colours clear (the default) nothing visible is drawn; with an
// invalid colour nothing at all.

#include <QColor>
#include <QLineF>
#include <QWidget>

namespace quorin {

// From the start colour's point to the end colour's, in y-down view coordinates.
QLineF gradientLine(const QRectF& rect, double angleDegrees);

class QNGradientView : public QWidget {
    Q_OBJECT
public:
    explicit QNGradientView(QWidget* parent = nullptr);

    const QColor& startColor() const { return startColor_; }
    void setStartColor(const QColor& color);
    const QColor& endColor() const { return endColor_; }
    void setEndColor(const QColor& color);
    double gradientAngle() const { return angle_; }
    void setGradientAngle(double degrees);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor startColor_ = Qt::transparent;
    QColor endColor_ = Qt::transparent;
    double angle_ = 0;
};

}  // namespace quorin
