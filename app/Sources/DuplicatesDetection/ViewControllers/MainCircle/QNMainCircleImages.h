#pragma once
// The pictures the main circle's layers show, taken from the application's named images at one
// pixel ratio and kept once made (the sweep alone is 1560 points square).

#include "SpecificTools/UI/Images/NamedImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNEstimationRadarLayer.h"

namespace quorin {

// `images` must outlive the answer. Main thread only.
QNEstimationRadarLayer::ImageSource mainCircleImages(const NamedImages& images, double pixelRatio);

}  // namespace quorin
