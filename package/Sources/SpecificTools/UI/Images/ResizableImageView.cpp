/*
 * Shows a named image on a layer that stretches only its middle. Both a new name and a new pixel
 * ratio lead to updateImage, which fetches the picture and sets the layer's contents, centre and
 * scale together. The collection is held by reference, so it must outlive the view.
 */
#include "SpecificTools/UI/Images/ResizableImageView.h"

#include "SpecificTools/UI/Images/NamedImages.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

ResizableImageView::ResizableImageView(const NamedImages& images, std::shared_ptr<layers::Animator> animator, QWidget* parent)
    : LayerHostWidget(animator, layers::HostFlipping::Flipped, parent), images_(images), imageLayer_(makeImageLayer(animator)) {
    // A first ratio from the widget; prepareToDraw replaces it if drawing uses another.
    imageRatio_ = devicePixelRatioF();
    layers::embedLayer(*rootLayer(), imageLayer_);
}

layers::LayerPtr ResizableImageView::makeImageLayer(std::shared_ptr<layers::Animator> animator) {
    auto layer = std::make_shared<layers::Layer>(std::move(animator));
    layer->setContentsGravity(layers::ContentsGravity::Resize);
    layer->setMagnificationFilter(layers::ContentsFilter::Nearest);
    // Without this, each resize could animate the layer's edges behind the widget's own.
    layers::disableActionsForKeypathes(*layer, {"position", "frame", "bounds"});
    return layer;
}

void ResizableImageView::setImageName(std::optional<std::string> name) {
    imageName_ = std::move(name);
    updateImage();
}

QString ResizableImageView::imageNameText() const { return imageName_ ? QString::fromStdString(*imageName_) : QString(); }

void ResizableImageView::setImageNameText(const QString& name) {
    // Empty text stands for no name, matching what imageNameText returns when none is set.
    setImageName(name.isEmpty() ? std::nullopt : std::optional(name.toStdString()));
}

void ResizableImageView::updateImage() {
    const auto image = imageName_ ? images_.image(*imageName_, imageRatio_) : std::nullopt;
    // The empty-size test also guards the divisions by width and height below.
    if (!image || image->image.isNull() || image->pointSize.isEmpty()) {
        imageLayer_->setContents(nullptr);
        return;
    }
    const double w = image->pointSize.width(), h = image->pointSize.height();
    const QMargins caps = image->capInsets;
    imageLayer_->setContents(std::make_shared<const QImage>(image->image));
    // For 20 × 10 points with caps of 5 left and right and 2 top and bottom, the centre is (0.25,
    // 0.2, 0.5, 0.6).
    imageLayer_->setContentsCenter(QRectF(caps.left() / w, caps.top() / h, 1 - (caps.left() + caps.right()) / w,
                                          1 - (caps.top() + caps.bottom()) / h));
    // Taken from the picture's real width, not the ratio asked for: 40 pixels across 20 points
    // give 2.
    imageLayer_->setContentsScale(image->image.width() / w);
}

void ResizableImageView::prepareToDraw(double pixelRatio) {
    // Called with an unchanged ratio, this leaves the layer alone; otherwise the picture is
    // fetched again for the new one.
    if (pixelRatio == imageRatio_) return;
    imageRatio_ = pixelRatio;
    updateImage();
}

QSize ResizableImageView::sizeHint() const {
    if (!imageName_) return QSize(0, 0);
    const auto image = images_.image(*imageName_, imageRatio_);
    return image ? image->pointSize : QSize(0, 0);
}

}  // namespace quorin
