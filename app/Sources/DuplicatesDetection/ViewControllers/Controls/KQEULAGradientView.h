#pragma once
// KQEULAGradientView: a 64-px strip at the bottom of the view, its colour (white unless set) at the
// bottom edge fading to clear at the top of the strip; above it the view is clear.

#include <QColor>
#include <QWidget>

namespace quorin {

class KQEULAGradientView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 64;

    explicit KQEULAGradientView(QWidget* parent = nullptr);

    const QColor& gradientColor() const { return color_; }
    void setGradientColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::white;
};

}  // namespace quorin
