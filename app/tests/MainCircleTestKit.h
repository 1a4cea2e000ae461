#pragma once
// What the main circle's layer tests share: a virtual clock, small stand-in images and readers of
// model and shown values.

#include <QImage>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNEstimationRadarLayer.h"
#include "platform/layers/Layer.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin::maincircle_testing {

// 4 × 4 images of one colour per name, made once per name.
inline QNEstimationRadarLayer::ImageSource tinyImages() {
    auto made = std::make_shared<std::vector<std::pair<std::string, layers::ImageRef>>>();
    return [made](std::string_view name) -> layers::ImageRef {
        for (const auto& [known, image] : *made) {
            if (known == name) return image;
        }
        auto image = std::make_shared<QImage>(4, 4, QImage::Format_ARGB32_Premultiplied);
        image->fill(QColor::fromHsv(int(std::hash<std::string_view>{}(name) % 360), 200, 230));
        made->emplace_back(std::string(name), image);
        return image;
    };
}

// Answers the numbers it was given in turn, then repeats the last one.
inline QNEstimationRadarLayer::RandomSource scriptedRandom(std::vector<std::uint32_t> numbers) {
    auto state = std::make_shared<std::pair<std::vector<std::uint32_t>, std::size_t>>(std::move(numbers), 0);
    return [state] {
        auto& [list, next] = *state;
        const std::uint32_t n = list[std::min(next, list.size() - 1)];
        ++next;
        return n;
    };
}

// Moves the clock frame by frame, as a running event loop would: the test executor runs a timer's
// turn only after the clock has gone all the way.
inline void advanceInFrames(layers::fixtures::LayerTestClock& t, double seconds) {
    const double origin = t.animator->now();
    while (t.animator->now() - origin < seconds - 1e-9) {
        t.advanceTo(origin, std::min(seconds, t.animator->now() - origin + 1 / 60.0));
    }
}

template <class T>
T modelOf(const layers::Layer& layer, std::string_view keyPath) {
    return std::get<T>(*layer.value(keyPath));
}

template <class T>
T shownOf(const layers::Layer& layer, std::string_view keyPath) {
    return std::get<T>(*layer.presentedValue(keyPath));
}

inline std::vector<QRgb> rgbs(const std::vector<QColor>& colors) {
    std::vector<QRgb> out;
    for (const QColor& c : colors) out.push_back(c.rgba());
    return out;
}

}  // namespace quorin::maincircle_testing
