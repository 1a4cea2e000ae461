#pragma once
// ResizableImageView: a named image stretched to any size with its cap insets kept unstretched,
// shown as the contents of an image layer. The layer's contents centre is the part of the image
// between the caps, in the image's unit space from its top left:
//   (L / W, T / H, 1 - (L + R) / W, 1 - (T + B) / H)
// for an image of W × H points with caps left L, top T, right R, bottom B; the caps are drawn at
// their size in points (the contents scale is the image's pixel ratio), magnified pixels stay
// sharp (nearest filter), and a resize only moves the layer's edges, with no animation and no new
// picture. The picture is the one for the ratio the view is drawn at: the 2x image on a 2x screen.
//
// Its size is the named image's size in points, looked up each time it is asked (zero when the
// name finds no image); a new name does not itself ask the layout for a new size. A name that
// finds no image empties the layer (its contents centre stays).

#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "platform/layers/Layer.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {

class NamedImages;

class ResizableImageView : public layers::LayerHostWidget {
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageNameText WRITE setImageNameText)
public:
    ResizableImageView(const NamedImages& images, std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);

    // A plain layer that resizes its contents with the nearest filter and never animates its
    // geometry.
    static layers::LayerPtr makeImageLayer(std::shared_ptr<layers::Animator> animator);

    const layers::LayerPtr& imageLayer() const { return imageLayer_; }
    const std::optional<std::string>& imageName() const { return imageName_; }
    void setImageName(std::optional<std::string> name);
    // The ratio the layer's picture was made for.
    double imageRatio() const { return imageRatio_; }

    QSize sizeHint() const override;

protected:
    virtual void updateImage();
    void prepareToDraw(double pixelRatio) override;

private:
    QString imageNameText() const;
    void setImageNameText(const QString& name);

    const NamedImages& images_;
    layers::LayerPtr imageLayer_;
    std::optional<std::string> imageName_;
    double imageRatio_ = 1;
};

}  // namespace quorin
