#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleImages.h"

#include <map>
#include <string>

namespace quorin {

QNEstimationRadarLayer::ImageSource mainCircleImages(const NamedImages& images, double pixelRatio) {
    auto made = std::make_shared<std::map<std::string, layers::ImageRef, std::less<>>>();
    return [&images, pixelRatio, made](std::string_view name) -> layers::ImageRef {
        if (auto known = made->find(name); known != made->end()) return known->second;
        layers::ImageRef image;
        if (auto named = images.image(name, pixelRatio)) image = std::make_shared<const QImage>(named->image);
        made->emplace(std::string(name), image);
        return image;
    };
}

}  // namespace quorin
