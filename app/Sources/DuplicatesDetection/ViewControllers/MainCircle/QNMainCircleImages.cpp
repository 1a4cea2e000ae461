#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleImages.h"

#include <algorithm>
#include <map>
#include <string>

namespace quorin {

QNEstimationRadarLayer::ImageSource mainCircleImages(const NamedImages& images, double pixelRatio) {
    auto made = std::make_shared<std::map<std::string, layers::ImageRef, std::less<>>>();
    return [&images, pixelRatio, made](std::string_view name) -> layers::ImageRef {
        if (auto known = made->find(name); known != made->end()) return known->second;
        layers::ImageRef image;
        // The sweep is a soft gradient 1560 points across: one pixel a point is all it shows (and a
        // quarter of the memory at ratio 2).
        const double ratio = name == "EstimationGradient" ? std::min(pixelRatio, 1.0) : pixelRatio;
        if (auto named = images.image(name, ratio)) image = std::make_shared<const QImage>(named->image);
        made->emplace(std::string(name), image);
        return image;
    };
}

}  // namespace quorin
