#pragma once
// QNLogoButton: the logo of the detection window's top bar, a borderless button that shows its
// image, and its alternate image while it is held down (none: the image). It takes no keyboard
// focus: it is a picture that also answers a click. Main thread only.

#include <QAbstractButton>
#include <QImage>
#include <QString>

namespace quorin {

class QNLogoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QNLogoButton(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    // The name is what the image was looked up by; tests and logs read it.
    const QString& imageName() const { return imageName_; }
    void setImage(const QString& name, const QImage& image);
    const QImage& alternateImage() const { return alternateImage_; }
    void setAlternateImage(const QImage& image);
    // The image drawn now.
    const QImage& shownImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString imageName_;
    QImage image_;
    QImage alternateImage_;
};

}  // namespace quorin
