#pragma once
// QNButtonImageView: the image of a styled button, drawn as it is (centred, fitted into the view's
// size when it is smaller, at the image's own pixel ratio) and at an alpha of its own. Unlike a
// label it never draws a disabled variant: a disabled button's look comes from its style.

#include <QImage>
#include <QWidget>

namespace quorin {

class QNButtonImageView : public QWidget {
    Q_OBJECT
public:
    explicit QNButtonImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    float alpha() const { return alpha_; }
    void setAlpha(float alpha);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    float alpha_ = 1;
};

}  // namespace quorin
