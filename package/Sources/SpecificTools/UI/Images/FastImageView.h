#pragma once
// FastImageView: an image stretched to the view's bounds, drawn from a pixmap scaled once to the
// bounds at the pixel ratio it is drawn at and kept until the image, the size or the ratio
// changes. Setting the image it shows already (a copy of it included) asks for no repaint. "image"
// is a Qt property, so a binding can show a model's image. No size of its own: users size it.

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace quorin {

class FastImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage)
public:
    explicit FastImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    // What the last paint drew from: the image at the bounds' size in device pixels.
    const QPixmap& scaledPixmap() const { return scaled_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QPixmap scaled_;
    qint64 scaledFrom_ = 0;  // the cache key of the image it was scaled from
};

}  // namespace quorin
